/*
 * Shows the reader's results as three summary cards, a line for each question type and a button
 * for each open gap. Store changes are gathered into one queued refresh(), which computes a new
 * analysis and calls rebuild() only if it differs from the one drawn. rebuild() replaces the whole
 * body, so no figure is edited in place. A press on a gap first dismisses the report, then takes
 * the reader to the source. The accessors read the built widgets back by object name, so those
 * names must match on both sides.
 */
#include "quiz/views/QuizPerformanceReportView.h"

#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/records/QuizQuestionFingerprint.h"
#include "quiz/views/QuizViewStyle.h"
#include "shell/views/TarnwickMinimalPanelScroller.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// A summary card: its title over its value, on the surface colour with rounded corners.
class QuizStatCard : public QWidget {
 public:
  explicit QuizStatCard(QWidget* parent) : QWidget(parent) {
    // cardValue() finds the cards by this name.
    setObjectName(QStringLiteral("statCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 9, 9);
    painter.fillPath(shape, Palette::surface().current());
  }
};

QLabel* reportHeading(const QString& text, QWidget* parent) {
  return makeToneLabel(text, FontToken::ui10Semibold(), Palette::mutedInk(), "sectionHeading", parent);
}
}  // namespace

QuizPerformanceReportView::QuizPerformanceReportView(const QuizViewEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
  setObjectName(QStringLiteral("performanceReport"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("reportHeader"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(20, 20, 20, 20);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(3);
  titles->addWidget(makeToneLabel(QStringLiteral("Knowledge & Performance"),
                                  FontToken::make(21, QFont::DemiBold, FontToken::Design::serif), Palette::ink(),
                                  "reportTitle", header));
  quizTitle_ = makeToneLabel(QString(), FontToken::ui11(), Palette::mutedInk(), "quizTitle", header);
  titles->addWidget(quizTitle_);
  headerRow->addLayout(titles);
  headerRow->addStretch(1);
  done_ = new TarnwickPlainButton(QStringLiteral("Done"), header);
  done_->setObjectName(QStringLiteral("doneButton"));
  done_->setFont(FontToken::ui13Semibold());
  done_->setForeground(QuizViewStyle::accent());
  done_->setPadding(QMargins(8, 4, 8, 4));
  connect(done_, &QAbstractButton::clicked, this, &QuizPerformanceReportView::dismissReport);
  headerRow->addWidget(done_);
  column->addWidget(header);
  column->addWidget(new DividerLine(Qt::Horizontal, 1, this));

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("reportScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollContent_ = new QWidget(scroll);
  new TarnwickMinimalPanelScroller(scrollContent_);
  sections_ = new QVBoxLayout(scrollContent_);
  sections_->setContentsMargins(20, 20, 20, 20);
  sections_->setSpacing(0);
  // The stretch stays last: rebuild() inserts the body above it, which holds a short report at the
  // top.
  sections_->addStretch(1);
  scroll->setWidget(scrollContent_);
  // Has to come after setWidget(), which turns the content's background filling on.
  scrollContent_->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll, 1);

  if (QuizStore* quiz = environment_.quiz) {
    connect(quiz, &QuizStore::changed, this, &QuizPerformanceReportView::scheduleRefresh);
  }
  // The first drawing is made at once, not queued, so with a store the body exists as soon as the
  // constructor returns.
  refresh();
}

void QuizPerformanceReportView::scheduleRefresh() {
  // An answer changes the store several times over; the bank is read once for all of them.
  if (refreshPending_) return;
  refreshPending_ = true;
  // Queued, so it runs once control is back in the event loop, after the current burst of changes.
  // With this view as its context, the call is dropped if the view is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the refresh, so a change signalled during it can queue another one.
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

// Page indexes count from 0 and the reader's pages from 1, so index 4 reads "Review p.5".
QString QuizPerformanceReportView::gapLine(int pageIndex, const QString& typeLabel) {
  return QStringLiteral("Review p.%1 · %2").arg(pageIndex + 1).arg(typeLabel);
}

void QuizPerformanceReportView::refresh() {
  const QuizStore* quiz = environment_.quiz;
  if (!quiz) return;
  // Set at every refresh, ahead of the early return, because that return looks only at the figures
  // and would otherwise hold back a changed title.
  quizTitle_->setText(quiz->title());
  // One reading of the bank gives every figure of the drawing; the rows are made again only when
  // a figure changed.
  QuizPerformanceAnalysis analysis = QuizPerformanceAnalysis::of(environment_.runtime());
  // drawn_ makes the first build happen even when the analysis equals the default one that
  // analysis_ starts with.
  if (drawn_ && analysis == analysis_) return;
  analysis_ = std::move(analysis);
  drawn_ = true;
  rebuild();
}

// Makes the cards, type lines and gap rows anew from analysis_, which refresh() must have set
// before. body_ is pointed at the new body straight away, so the accessors do not see the outgoing
// one.
void QuizPerformanceReportView::rebuild() {
  // A gap row may be the button whose press brought this change: it goes once the press is over.
  if (body_) {
    // The old body lives on until its deferred deletion; hiding it takes it out of the layout, so
    // the two are not shown one above the other.
    body_->hide();
    body_->deleteLater();
  }
  body_ = new QWidget(scrollContent_);
  body_->setObjectName(QStringLiteral("reportBody"));
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  auto* cards = new QHBoxLayout();
  cards->setSpacing(10);
  // The equal stretch of 1 shares the width evenly among the three cards, whatever the length of
  // their values.
  cards->addWidget(statCard(QStringLiteral("ATTEMPT ACCURACY"), analysis_.accuracyText(), body_), 1);
  cards->addWidget(statCard(QStringLiteral("CURRENT MASTERY"), analysis_.masteryText(), body_), 1);
  cards->addWidget(statCard(QStringLiteral("GAPS"), analysis_.gapCountText(), body_), 1);
  column->addLayout(cards);
  column->addWidget(typeSection(body_));
  column->addWidget(gapSection(body_));
  sections_->insertWidget(0, body_);
}

QWidget* QuizPerformanceReportView::statCard(const QString& title, const QString& value, QWidget* parent) {
  auto* card = new QuizStatCard(parent);
  // Lets cardValue() pick a card by its title without reading the title label.
  card->setProperty("cardTitle", title);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(5);
  column->addWidget(makeToneLabel(title, FontToken::ui10Semibold(), Palette::mutedInk(), "cardTitle", card));
  // The design's rounded face has no counterpart here: the standard face stands in.
  column->addWidget(makeToneLabel(value, FontToken::make(24, QFont::DemiBold), Palette::ink(), "cardValue", card));
  return card;
}

// Makes one line for each type row of the analysis, in its order. With no rows only the heading is
// left.
QWidget* QuizPerformanceReportView::typeSection(QWidget* parent) {
  auto* section = new QWidget(parent);
  section->setObjectName(QStringLiteral("typeSection"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(reportHeading(QStringLiteral("PERFORMANCE BY QUESTION TYPE"), section));
  for (const QuizPerformanceAnalysis::TypeRow& row : analysis_.typeRows) {
    auto* line = new QWidget(section);
    line->setObjectName(QStringLiteral("typeLine"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeToneLabel(row.name, FontToken::ui12(), Palette::ink(), "typeName", line));
    layout->addStretch(1);
    // The success colour needs every answer right: 3/3 gets it, while 2/3 gets the accent.
    const DynamicColor tone = row.correct == row.total ? QuizViewStyle::success() : QuizViewStyle::accent();
    layout->addWidget(makeToneLabel(QString::number(row.correct) + QLatin1Char('/') + QString::number(row.total),
                                    FontToken::mono12(), tone, "typeFigures", line));
    column->addWidget(line);
  }
  return section;
}

QWidget* QuizPerformanceReportView::gapSection(QWidget* parent) {
  auto* section = new QWidget(parent);
  section->setObjectName(QStringLiteral("gapSection"));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(reportHeading(QStringLiteral("KNOWLEDGE GAPS"), section));
  // Without gaps, a single confirming row takes the place of the list, and the early return skips
  // the gap rows.
  if (analysis_.gapCount() == 0) {
    auto* none = new QWidget(section);
    none->setObjectName(QStringLiteral("noGaps"));
    auto* row = new QHBoxLayout(none);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(
        new SymbolGlyph(QStringLiteral("checkmark.circle.fill"), FontToken::ui12(), QuizViewStyle::success(), none));
    row->addWidget(makeToneLabel(QStringLiteral("No unresolved gaps in the questions assessed so far."),
                                 FontToken::ui12(), QuizViewStyle::success(), "noGapsText", none),
                   1);
    column->addWidget(none);
    return section;
  }
  // The mode decides which of the two lists is shown. The rows look alike but act differently: a
  // banked gap opens its page, while a session gap first selects its question in the running quiz.
  if (analysis_.mode == QuizPerformanceAnalysis::Mode::bank) {
    for (const BankedQuizQuestion& gap : analysis_.bankedGaps) {
      PlainContentButton* row =
          gapRow(gap.prompt, gapLine(gap.pageIndex, QuizPerformanceAnalysis::typeLabel(gap.questionType)), section);
      // The gap is captured by value, because refresh() replaces analysis_ while old rows still
      // await deletion; a reference into its list would dangle.
      connect(row, &QAbstractButton::clicked, this, [this, gap] { openBankedGap(gap); });
      column->addWidget(row);
    }
  } else {
    for (const QuizQuestionState& gap : analysis_.sessionGaps) {
      PlainContentButton* row =
          gapRow(gap.prompt, gapLine(gap.pageIndex, QuizPerformanceAnalysis::typeLabel(gap.questionType)), section);
      connect(row, &QAbstractButton::clicked, this, [this, gap] { openSessionGap(gap); });
      column->addWidget(row);
    }
  }
  return section;
}

// Builds the look of a gap row and leaves the press to the caller, which connects it to the
// handler for its kind of gap.
PlainContentButton* QuizPerformanceReportView::gapRow(const QString& prompt, const QString& line, QWidget* parent) {
  auto* row = new PlainContentButton(Qt::Horizontal, parent);
  row->setObjectName(QStringLiteral("gapRow"));
  // As tall as its prompt's two lines are at the width it is given.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without this flag the layout would not ask for a height that fits the width, and a prompt
  // wrapping to two lines could be cut off.
  policy.setHeightForWidth(true);
  row->setSizePolicy(policy);
  row->setText(prompt);
  row->setLook({Palette::surface(), 1, std::nullopt, 1, 8});
  QBoxLayout* content = row->content();
  content->setContentsMargins(10, 10, 10, 10);
  content->setSpacing(10);
  content->addWidget(new SymbolGlyph(QStringLiteral("exclamationmark.circle.fill"), FontToken::ui12Semibold(),
                                     QuizViewStyle::accent(), row),
                     0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(4);
  auto* promptLabel = new ClampedTextLabel(prompt, 2, Palette::ink(), row);
  promptLabel->setObjectName(QStringLiteral("gapPrompt"));
  promptLabel->setFont(FontToken::ui12Semibold());
  texts->addWidget(promptLabel);
  texts->addWidget(makeToneLabel(line, FontToken::ui10(), Palette::mutedInk(), "gapLine", row));
  // The stretch gives the texts all the width that the two symbols leave over.
  content->addLayout(texts, 1);
  content->addWidget(
      new SymbolGlyph(QStringLiteral("arrow.up.forward.square"), FontToken::ui12(), Palette::mutedInk(), row), 0,
      Qt::AlignTop);
  return row;
}

// Only clears the flag in the store; the view neither hides nor deletes itself here.
void QuizPerformanceReportView::dismissReport() {
  if (QuizStore* quiz = environment_.quiz) quiz->setShowPerformanceReport(false);
}

// Goes by page alone, since a gap from the bank need not be among the questions of the running
// quiz. Without a UI store the page is still opened, but no panel is shown.
void QuizPerformanceReportView::openBankedGap(const BankedQuizQuestion& gap) {
  dismissReport();
  QuizRuntime runtime = environment_.runtime();
  UIStore* ui = environment_.ui;
  // Closes the quiz modal only; if another modal is active, it stays.
  if (ui && ui->activeModal() == ActiveModal::quiz) ui->setActiveModal(std::nullopt);
  // From the 0-based index to a page number: index 4 opens page 5.
  runtime.viewport.goToPage(gap.pageIndex + 1);
  if (ui) {
    ui->setSidePanelTab(SidePanelTab::quiz);
    ui->setShowAgentPanel(true);
  }
  environment_.refreshViewportStatus();
}

// Selects the gap's question in the quiz, then jumps to its source. The index must be set first,
// because jumpToSource() is handed no question and has only the runtime to go by.
void QuizPerformanceReportView::openSessionGap(const QuizQuestionState& gap) {
  dismissReport();
  if (QuizStore* quiz = environment_.quiz) {
    const QString key = normalizedQuizPromptKey(gap.prompt);
    const QList<QuizQuestionState>& questions = quiz->questions();
    // Searched from the end, so the latest asking of a repeated prompt wins: if questions 2 and 7
    // share a key, 7 is chosen. Prompts are compared by key, so case and spacing do not matter.
    // With no match the index stays as it was.
    for (qsizetype i = questions.size() - 1; i >= 0; --i) {
      if (normalizedQuizPromptKey(questions[i].prompt) == key) {
        quiz->setIndex(int(i));
        break;
      }
    }
  }
  QuizController::jumpToSource(environment_.runtime());
  environment_.refreshViewportStatus();
}

// Looks a card up by its exact title, such as "GAPS", and gives its value as shown. An unknown
// title, or a report not yet built, gives an empty string.
QString QuizPerformanceReportView::cardValue(const QString& title) const {
  if (!body_) return {};
  for (const QWidget* card : body_->findChildren<QWidget*>(QStringLiteral("statCard"))) {
    if (card->property("cardTitle").toString() != title) continue;
    const auto* value = card->findChild<QLabel*>(QStringLiteral("cardValue"));
    return value ? value->text() : QString();
  }
  return {};
}

QStringList QuizPerformanceReportView::typeLines() const {
  QStringList lines;
  if (!body_) return lines;
  for (const QWidget* line : body_->findChildren<QWidget*>(QStringLiteral("typeLine"))) {
    // Both labels are used unchecked, so typeSection() must give every line a "typeName" and a
    // "typeFigures". The result is the type's name, a space and the figures, such as "3/4".
    lines << line->findChild<QLabel*>(QStringLiteral("typeName"))->text() + QLatin1Char(' ') +
                 line->findChild<QLabel*>(QStringLiteral("typeFigures"))->text();
  }
  return lines;
}

// The list is empty both before the first build and when the report has no gaps, so emptiness
// alone does not tell the two apart.
QList<PlainContentButton*> QuizPerformanceReportView::gapRows() const {
  return body_ ? body_->findChildren<PlainContentButton*>(QStringLiteral("gapRow")) : QList<PlainContentButton*>();
}

// Returns the whole row with its symbol, not just the text label. It is null while there are gaps
// and before the first build.
QWidget* QuizPerformanceReportView::noGapsLabel() const {
  return body_ ? body_->findChild<QWidget*>(QStringLiteral("noGaps")) : nullptr;
}

void QuizPerformanceReportView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A repaint is enough, since the cards look up their surface colour each time they are painted;
  // the figures do not depend on the palette, so nothing is rebuilt.
  if (event->type() == QEvent::ApplicationPaletteChange) update();
}
