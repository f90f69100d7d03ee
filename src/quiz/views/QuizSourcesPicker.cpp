/*
 * Builds the popup that edits which content, page range and generator the next quiz uses. open()
 * loads a draft from the store, echoes it in the controls and shows the panel; from then on the
 * controls write to draft_ while the store stays untouched, until apply() turns the draft into a
 * command for the controller or cancel() hides the popup. The widget itself is a sheet over its
 * parent, whose size it follows through an event filter, and place() sets the panel within it from
 * the stored anchor_.
 */
#include "quiz/views/QuizSourcesPicker.h"

#include "app/style/FontToken.h"
#include "app/views/controls/CssColour.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/views/QuizViewStyle.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr double sourcesPanelRadius = 10;

// The panel itself: the popup's rounded background with a hairline edge.
class QuizSourcesPanel : public QWidget {
 public:
  explicit QuizSourcesPanel(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("sourcesPanel")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A 1-wide pen is centred on its path, so the half-unit inset keeps the whole hairline inside
    // the widget instead of clipping its outer half.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), sourcesPanelRadius, sourcesPanelRadius);
    painter.fillPath(shape, Palette::surface().current());
    painter.setPen(QPen(Palette::hairline().current(), 1));
    painter.drawPath(shape);
  }
};

QLabel* sourcesHeading(const QString& text, const char* name, QWidget* parent) {
  return makeToneLabel(text, FontToken::ui10Semibold(), Palette::mutedInk(), name, parent);
}
}  // namespace

QuizSourcesPicker::QuizSourcesPicker(const QuizViewEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
  setObjectName(QStringLiteral("sourcesPicker"));
  // The panel has to exist before refreshStyle(), which reads and sets its style sheet.
  panel_ = buildPanel();
  if (parent) {
    // No layout manages this widget, so it watches the parent's resizes itself to go on covering
    // it.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  refreshStyle();
  // An explicit hide keeps the picker from appearing together with its parent when that is first
  // shown.
  hide();
}

QString QuizSourcesPicker::sourceTitle(QuizContentSource source) {
  switch (source) {
    case QuizContentSource::pages: return QStringLiteral("Selected pages");
    case QuizContentSource::artifacts: return QStringLiteral("Artifacts");
    case QuizContentSource::live: return QStringLiteral("Current Live");
    case QuizContentSource::sessions: return QStringLiteral("Saved Live sessions");
    case QuizContentSource::workspace: return QStringLiteral("Workspace documents");
  }
  return {};
}

QString QuizSourcesPicker::sourceSubtitle(QuizContentSource source) {
  switch (source) {
    case QuizContentSource::pages: return QStringLiteral("Text from the page range");
    case QuizContentSource::artifacts: return QStringLiteral("Saved artifacts overlapping that range");
    case QuizContentSource::live: return QStringLiteral("Newest finalized transcript, refreshed continuously");
    case QuizContentSource::sessions: return QStringLiteral("Recent sessions associated with this document");
    case QuizContentSource::workspace: return QStringLiteral("Readable Markdown and text files in this workspace");
  }
  return {};
}

// Makes the controls once and keeps pointers to those that showDraft() and refreshIncluded() fill
// later; nothing here reads the draft. Each input's slot writes its own field of draft_.
QWidget* QuizSourcesPicker::buildPanel() {
  auto* panel = new QuizSourcesPanel(this);
  panel->setFixedWidth(panelWidth);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(14);

  auto* heading = new QVBoxLayout();
  heading->setSpacing(3);
  heading->addWidget(
      makeToneLabel(QStringLiteral("Quiz sources"), FontToken::ui12Semibold(), Palette::ink(), "pickerTitle", panel));
  heading->addWidget(makeToneLabel(QStringLiteral("Applying changes starts a new continuous quiz."), FontToken::ui10(),
                                   Palette::mutedInk(), "pickerSubtitle", panel));
  column->addLayout(heading);

  auto* sources = new QVBoxLayout();
  sources->setSpacing(9);
  for (const QuizContentSource source : allCases<QuizContentSource>()) {
    auto* row = new QVBoxLayout();
    row->setSpacing(1);
    auto* toggle = new QCheckBox(sourceTitle(source), panel);
    toggle->setObjectName(QStringLiteral("source_") + storedText(source));
    toggle->setFont(FontToken::ui11Semibold());
    // toggled also fires when setChecked() changes a box from code, so showDraft() has to reckon
    // with this slot; the range field and the generator segments use signals that only the user's
    // actions raise.
    connect(toggle, &QCheckBox::toggled, this, [this, source](bool on) {
      if (on) {
        draft_.sources.insert(source);
      } else {
        draft_.sources.remove(source);
      }
      // apply_ is made further down in this method. The boxes start unchecked and none is toggled
      // while the panel is built, so the slot does not run before the button exists.
      apply_->setEnabled(draft_.canApply());
    });
    row->addWidget(toggle);
    QLabel* subtitle = makeToneLabel(sourceSubtitle(source), FontToken::ui10(), Palette::mutedInk(), "sourceSubtitle",
                                     panel, /*wraps=*/true);
    // Under the title, past the box.
    subtitle->setContentsMargins(22, 0, 0, 0);
    row->addWidget(subtitle);
    sources->addLayout(row);
    toggles_.insert(source, toggle);
  }
  column->addLayout(sources);

  auto* range = new QVBoxLayout();
  range->setSpacing(6);
  range->addWidget(sourcesHeading(QStringLiteral("PAGE RANGE"), "rangeHeading", panel));
  range_ = new QLineEdit(panel);
  range_->setObjectName(QStringLiteral("rangeField"));
  range_->setPlaceholderText(QStringLiteral("currentpage or 12-18"));
  range_->setFont(FontToken::ui12());
  // textEdited, unlike textChanged, stays silent on setText(), so showing a draft does not write
  // the range back.
  connect(range_, &QLineEdit::textEdited, this, [this](const QString& text) { draft_.pageRange = text; });
  range->addWidget(range_);
  column->addLayout(range);

  auto* generator = new QVBoxLayout();
  generator->setSpacing(6);
  generator->addWidget(sourcesHeading(QStringLiteral("QUESTION GENERATOR"), "generatorHeading", panel));
  auto* segments = new QHBoxLayout();
  segments->setSpacing(0);
  auto* group = new QButtonGroup(panel);
  // Exclusive checking means that checking one segment unchecks the previous one, so showDraft()
  // needs to check just the chosen one.
  group->setExclusive(true);
  const std::pair<const char*, const char*> choices[] = {{"auto", "Auto"}, {"local", "Local"}, {"llm", "LLM"}};
  for (const auto& [value, title] : choices) {
    auto* segment = new QPushButton(QString::fromUtf8(title), panel);
    segment->setObjectName(QStringLiteral("generatorSegment"));
    segment->setProperty("generator", QString::fromUtf8(value));
    segment->setCheckable(true);
    segment->setFont(FontToken::ui11Medium());
    segment->setAccessibleName(QStringLiteral("Generator: ") + QString::fromUtf8(title));
    group->addButton(segment);
    segments->addWidget(segment, 1);
    generators_.insert(QString::fromUtf8(value), segment);
    connect(segment, &QPushButton::clicked, this,
            [this, chosen = QString::fromUtf8(value)] { draft_.generator = chosen; });
  }
  generator->addLayout(segments);
  column->addLayout(generator);

  included_ = new QWidget(panel);
  included_->setObjectName(QStringLiteral("currentlyIncluded"));
  includedLines_ = new QVBoxLayout(included_);
  includedLines_->setContentsMargins(0, 0, 0, 0);
  includedLines_->setSpacing(4);
  column->addWidget(included_);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = new TarnwickPlainButton(QStringLiteral("Cancel"), panel);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  cancel_->setFont(FontToken::ui12());
  cancel_->setForeground(Palette::ink());
  cancel_->setPadding(QMargins(8, 4, 8, 4));
  connect(cancel_, &QAbstractButton::clicked, this, &QuizSourcesPicker::cancel);
  buttons->addWidget(cancel_);
  apply_ = new QPushButton(QStringLiteral("Apply and regenerate"), panel);
  apply_->setObjectName(QStringLiteral("applyButton"));
  apply_->setFont(FontToken::ui12Semibold());
  connect(apply_, &QPushButton::clicked, this, &QuizSourcesPicker::apply);
  buttons->addWidget(apply_);
  column->addLayout(buttons);
  return panel;
}

// The draft and the controls are brought up to date before show(), so no earlier edits flash up.
// The closing place() is needed even though resizeEvent() calls it too: with an unchanged parent
// size there is no resize event, yet the anchor or the number of included lines may differ from
// the last opening. Without a store the draft stays as it was.
void QuizSourcesPicker::open(const QPoint& anchor) {
  anchor_ = anchor;
  if (const QuizStore* quiz = environment_.quiz) draft_ = QuizSourcesDraft::load(*quiz);
  showDraft();
  refreshIncluded();
  if (parentWidget()) setGeometry(parentWidget()->rect());
  show();
  raise();
  place();
}

void QuizSourcesPicker::showDraft() {
  // The controls echo the draft; their own signals would only write it back.
  const QuizSourcesDraft loaded = draft_;
  // Every box that changes here runs its toggled slot, which edits draft_.sources in the middle of
  // the loop. Reading from the copy keeps the loop independent of those edits.
  for (auto toggle = toggles_.cbegin(); toggle != toggles_.cend(); ++toggle) {
    toggle.value()->setChecked(loaded.sources.contains(toggle.key()));
  }
  draft_ = loaded;
  range_->setText(draft_.pageRange);
  // A generator with no segment of its own finds a null pointer here: the checked segment stays as
  // it was and the draft keeps its value.
  if (QAbstractButton* segment = generators_.value(draft_.generator)) segment->setChecked(true);
  // The toggled slot covers just the boxes that changed. On a first opening with no sources none
  // changes, and without this line the button would stay enabled, as it was made.
  apply_->setEnabled(draft_.canApply());
}

void QuizSourcesPicker::refreshIncluded() {
  // takeAt() hands over the layout item but leaves its widget a child of included_, so both are
  // deleted; otherwise old lines would remain and includedLines() would still find them.
  while (QLayoutItem* item = includedLines_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QuizStore* quiz = environment_.quiz;
  const QStringList items = quiz ? quiz->sourceItems() : QStringList();
  included_->setVisible(!items.isEmpty());
  if (items.isEmpty()) return;
  includedLines_->addWidget(sourcesHeading(QStringLiteral("CURRENTLY INCLUDED"), "includedHeading", included_));
  // mid() stops at the end of the list: of 8 items the first 6 are listed, of 3 all 3.
  for (const QString& item : items.mid(0, includedItemLimit)) {
    auto* line = new ElidedLabel(QStringLiteral("• ") + item, Qt::ElideRight, included_);
    line->setObjectName(QStringLiteral("includedItem"));
    line->setFont(FontToken::ui10());
    line->setColor(Palette::mutedInk());
    includedLines_->addWidget(line);
  }
}

QStringList QuizSourcesPicker::includedLines() const {
  QStringList lines;
  // isHidden() tells whether this block itself was hidden for want of items. isVisible() would
  // also be false whenever the picker is closed, and the lines could not be read then.
  if (included_->isHidden()) return lines;
  for (const ElidedLabel* line : included_->findChildren<ElidedLabel*>(QStringLiteral("includedItem"))) {
    lines << line->text();
  }
  return lines;
}

void QuizSourcesPicker::cancel() { hide(); }

void QuizSourcesPicker::apply() {
  // The button is disabled without a valid draft, but apply() is public and can be called
  // directly, so it checks again.
  if (!draft_.canApply()) return;
  const QString command = draft_.commandText();
  // The popup closes before the command runs, and it closes even when there is no controller to
  // run it.
  hide();
  if (environment_.controller) environment_.controller->runQuizCommand(command, environment_.runtime());
}

void QuizSourcesPicker::place() {
  if (!panel_) return;
  const QSize size = panel_->sizeHint().expandedTo(QSize(panelWidth, 0));
  // Centres the panel on the anchor and keeps 8 free at either side. In a width of 900 a 390-wide
  // panel may start between 8 and 502: an anchor at 450 gives 255, one at 800 gives 605 and is
  // held at 502. In a width of 300 the upper bound would be -98; the inner max raises it to 8,
  // since std::clamp requires its bounds in order.
  const int left = std::clamp(anchor_.x() - size.width() / 2, 8, std::max(8, width() - size.width() - 8));
  // The height is cut to what is left below the anchor: with a height of 700 and an anchor at 300,
  // a 500-high panel gets 400. An anchor past the bottom gives 0, not a negative height.
  panel_->setGeometry(left, anchor_.y(), size.width(), std::min(size.height(), std::max(0, height() - anchor_.y())));
}

// Presses that the panel's children leave unhandled also arrive here, which is why the position is
// tested. Accepting the event keeps the press from travelling on to the view underneath.
void QuizSourcesPicker::mousePressEvent(QMouseEvent* event) {
  // A press beside the panel closes it, as a click outside a popover does.
  if (!panel_->geometry().contains(event->position().toPoint())) cancel();
  event->accept();
}

void QuizSourcesPicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

bool QuizSourcesPicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  // The filter just observes: the base class returns false, so the parent still handles its own
  // resize.
  return QWidget::eventFilter(watched, event);
}

void QuizSourcesPicker::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The sheet holds the colours as plain text, so a repaint alone would keep the old ones; it has
  // to be written again.
  if (event->type() == QEvent::ApplicationPaletteChange) refreshStyle();
}

void QuizSourcesPicker::refreshStyle() {
  const QString ink = cssRgba(Palette::ink().current());
  const QString muted = cssRgba(Palette::mutedInk().current());
  const QString rule = cssRgba(Palette::hairline().current());
  const QString field = cssRgba(Palette::canvas().current());
  const QString accent = cssRgba(Palette::accent());
  const QString sheet =
      QStringLiteral(
          "QCheckBox { color: %1; }\n"
          "QLineEdit#rangeField { color: %1; background: %4; border: 1px solid %3; border-radius: 6px;"
          " padding: 4px 6px; }\n"
          "QPushButton#generatorSegment { color: %1; background: transparent; border: 1px solid %3;"
          " padding: 4px 8px; }\n"
          "QPushButton#generatorSegment:checked { color: black; background: %5; border-color: %5; }\n"
          "QPushButton#applyButton { color: black; background: %5; border: 1px solid %5; border-radius: 6px;"
          " padding: 5px 12px; }\n"
          "QPushButton#applyButton:disabled { color: %2; background: transparent; border-color: %3; }\n")
          .arg(ink, muted, rule, field, accent);
  // Setting a style sheet restyles the panel and its children, so an identical one is not set
  // again.
  if (panel_->styleSheet() != sheet) panel_->setStyleSheet(sheet);
}
