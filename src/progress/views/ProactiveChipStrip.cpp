#include "progress/views/ProactiveChipStrip.h"

#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/Motion.h"
#include "app/views/controls/OverlayTransition.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/PlainLabel.h"
#include "app/views/controls/SymbolGlyph.h"
#include "assistant/AgentStore.h"
#include "base/Clock.h"
#include "documents/tabs/DocumentStore.h"
#include "progress/views/MiniWaveformView.h"
#include "viewer/DocumentViewportController.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr auto tooltipDelay = 500ms;
const char* const kindProperty = "chipKind";
const char* const idProperty = "chipId";
const char* const tipProperty = "chipTip";

// A capsule that is not a button: the busy rows.
class CapsuleRow : public QWidget {
 public:
  explicit CapsuleRow(QWidget* parent) : QWidget(parent) {
    setFixedHeight(ProactiveChipStrip::capsuleHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(shape, withOpacity(Palette::canvas().current(), 0.88));
    painter.setPen(QPen(withOpacity(Palette::accent(), 0.25), 1));
    painter.drawPath(shape);
  }
};

// The tooltip over the hovered chip: wrapped text on a rounded card.
class ChipTooltip : public QWidget {
 public:
  ChipTooltip(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setObjectName(QStringLiteral("chipTooltip"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetrics metrics(FontToken::ui11());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, ProactiveChipStrip::tooltipWidthLimit - 20, 10'000),
                                              Qt::TextWordWrap | Qt::AlignLeft, text_);
    resize(bounds.width() + 20, bounds.height() + 12);
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, withOpacity(Palette::canvas().current(), 0.96));
    painter.setPen(QPen(Palette::hairline().current(), 1));
    painter.drawPath(shape);
    painter.setFont(FontToken::ui11());
    painter.setPen(Palette::ink().current());
    painter.drawText(rect().adjusted(10, 6, -10, -6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
};

const TransitionStyle tooltipStyle = TransitionStyle::fadeAndScale(0.96, Qt::AlignBottom | Qt::AlignHCenter);

Motion tooltipMotion() { return Motion::easeInOut(140ms).unlessMotionReduced(); }
Motion busyMotion() { return Motion::spring(0.2, 1.0).unlessMotionReduced(); }

}  // namespace

ProactiveChipStrip::ProactiveChipStrip(AppState& state, ProactiveTileStore& tiles, QWidget* parent)
    : QWidget(parent),
      state_(state),
      tiles_(tiles),
      clock_(Clock::shared()),
      viewportPage_([] { return DocumentViewportController::shared().currentPageNumber(); }),
      row_(new QHBoxLayout(this)) {
  setObjectName(QStringLiteral("proactiveChipStrip"));
  row_->setContentsMargins(14, 6, 14, 6);
  row_->setSpacing(6);
  row_->setSizeConstraint(QLayout::SetFixedSize);
  // What is shown follows the stores; the row is rebuilt only when it changed.
  for (Store* source :
       std::initializer_list<Store*>{&tiles_, &state_, state_.agent.get(), state_.documents.get(), state_.ui.get()}) {
    connect(source, &Store::changed, this, [this] { refresh(); });
  }
  refresh();
}

ProactiveChipStrip::~ProactiveChipStrip() {
  if (tooltip_) delete tooltip_;
}

void ProactiveChipStrip::setViewportPage(std::function<std::optional<int>()> page) {
  viewportPage_ = std::move(page);
  refresh();
}

int ProactiveChipStrip::currentPage() const {
  const std::optional<int> page = viewportPage_ ? viewportPage_() : std::nullopt;
  if (!page) return 1;
  const DocumentDriverPtr driver = state_.documents->driver();
  const int pageCount = driver ? driver->pageCount() : 0;
  const int limited = std::min(*page, std::max(pageCount, 1));
  return limited < 2 ? 1 : limited;
}

QList<ChipItem> ProactiveChipStrip::visibleChips() const {
  const int page = currentPage();
  const QString documentId = state_.documents->currentDocumentId();
  QPointer<AppState> weak(&state_);
  ChipActions actions;
  actions.clearAgentHighlights = [weak] {
    if (weak) weak->clearAgentHighlights();
  };
  actions.askAgentAboutPassage = [weak](const QString& question, const std::optional<QString>& quote) {
    if (weak) weak->askAgentAboutPassage(question, quote, std::nullopt);
  };

  QList<GeneratedChip> generated = tiles_.generatedChips().value(page);
  if (!tiles_.generatedChips().contains(page)) {
    const std::optional<ProactiveTileStore::GeneratedEntry>& latest = tiles_.latestGeneratedEntry();
    if (latest && std::abs(latest->page - page) <= 3) generated = latest->chips;
  }
  QList<ChipItem> result;
  if (!generated.isEmpty()) {
    for (const GeneratedChip& chip : generated.mid(0, 3)) {
      const QString id = QStringLiteral("gen-chip-") + documentId + QLatin1Char('-') + QString::number(page) +
                         QLatin1Char('-') + ProactiveChips::idHash(chip.title);
      if (tiles_.dismissedIDs().contains(id)) continue;
      result.append(
          ChipItem{id, QStringLiteral("sparkles"), chip.title, chip.title,
                   chip.grounding.isEmpty() ? std::nullopt : std::optional<QString>(chip.grounding),
                   [actions, chip] { ProactiveChips::runGeneratedChip(chip.title, chip.grounding, actions); }});
    }
    return result;
  }
  for (const ChipItem& chip : ProactiveChips::templateChips(tiles_.pageSignals(), documentId, page, actions)) {
    if (tiles_.dismissedIDs().contains(chip.id)) continue;
    result.append(chip);
    if (result.size() == 3) break;
  }
  return result;
}

bool ProactiveChipStrip::reportUnmetAskNeed() {
  return state_.reportUnmetProviderNeed(state_.assistantProviderNeed(), QStringLiteral("Ask"));
}

void ProactiveChipStrip::pressChip(const ChipItem& item) {
  // A chip that cannot be answered yet says what it needs and keeps its place for when it can.
  if (reportUnmetAskNeed()) return;
  tiles_.dismiss(item.id);
  if (item.action) item.action();
}

void ProactiveChipStrip::pressDeepQuestion(const ReadingQuestion& question) {
  if (reportUnmetAskNeed()) return;
  state_.clearAgentHighlights();
  state_.askAgentAboutPassage(question.question, std::nullopt, std::nullopt);
}

void ProactiveChipStrip::askBetter() {
  if (tiles_.isGeneratingDeepQuestions() || state_.agent->thinking()) return;
  if (reportUnmetAskNeed()) return;
  const int page = currentPage();
  const DocumentDriverPtr driver = state_.documents->driver();
  const QString text = driver ? driver->text(page - 1, page - 1) : QString();
  tiles_.requestDeepQuestions(*state_.agentClient, text, page);
}

void ProactiveChipStrip::returnToSavedPosition() { state_.returnToNavigationReturnPoint(); }

void ProactiveChipStrip::hover(const QString& id, const QString& text, bool isHovering, double anchorX) {
  if (isHovering) {
    hoveredID_ = id;
    tooltipAnchorX_ = anchorX;
    scheduleTooltip(text);
  } else {
    hoveredID_.reset();
    scheduleTooltip(std::nullopt);
  }
}

void ProactiveChipStrip::scheduleTooltip(const std::optional<QString>& text) {
  tooltipWorkItem_ = 0;
  if (!text) {
    tooltipText_.reset();
    hideTooltip();
    return;
  }
  const quint64 ticket = ++lastTooltipWorkItem_;
  tooltipWorkItem_ = ticket;
  clock_.schedule(tooltipDelay, this, [this, ticket, shown = *text] {
    if (tooltipWorkItem_ != ticket) return;
    tooltipWorkItem_ = 0;
    tooltipText_ = shown;
    showTooltip(shown);
  });
}

QString ProactiveChipStrip::deepQuestionLabel(const QString& question) {
  const QStringList words = question.trimmed().remove(QLatin1Char('?')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString label = words.mid(0, 5).join(QLatin1Char(' '));
  return label + (words.size() <= 5 ? QStringLiteral("?") : QStringLiteral("\u2026?"));
}

QList<PlainContentButton*> ProactiveChipStrip::chipButtons() const {
  QList<PlainContentButton*> result;
  for (const QPointer<QWidget>& item : items_) {
    auto* button = qobject_cast<PlainContentButton*>(item.data());
    if (!button) continue;
    const QString kind = button->property(kindProperty).toString();
    if (kind == QLatin1String("page") || kind == QLatin1String("deep")) result << button;
  }
  return result;
}

QString ProactiveChipStrip::busyText() const { return busyLabel_ ? busyLabel_->text() : QString(); }

ProactiveChipStrip::Group ProactiveChipStrip::group() const {
  if (state_.agent->thinking()) return Group::thinking;
  if (tiles_.isGeneratingDeepQuestions()) return Group::findingQuestions;
  if (!tiles_.deepQuestions().isEmpty()) return Group::deepQuestions;
  return Group::pageChips;
}

void ProactiveChipStrip::refresh() {
  const Group shownGroup = group();
  const std::optional<NavigationReturnPoint>& returnPoint = state_.navigationReturnPoint();
  const QList<ChipItem> chips = shownGroup == Group::pageChips ? visibleChips() : QList<ChipItem>();
  QStringList wanted;
  if (returnPoint) wanted << QStringLiteral("return:") + QString::number(returnPoint->page);
  wanted << QStringLiteral("group:") + QString::number(int(shownGroup));
  if (shownGroup == Group::deepQuestions) {
    for (const ReadingQuestion& question : tiles_.deepQuestions().mid(0, 3)) {
      wanted << question.id.toString() + question.question;
    }
  }
  for (const ChipItem& chip : chips) wanted << chip.id + chip.title;
  if (wanted == shown_) return;
  const bool busyFlipped =
      !shown_.isEmpty() && shown_.contains(QStringLiteral("group:1")) != wanted.contains(QStringLiteral("group:1"));
  shown_ = wanted;

  for (const QPointer<QWidget>& item : items_) {
    if (!item) continue;
    row_->removeWidget(item);
    item->hide();
    // Later: the row may be rebuilt from inside one of its own buttons' clicks.
    item->deleteLater();
  }
  items_.clear();
  busyLabel_ = nullptr;
  askBetter_ = nullptr;
  return_ = nullptr;

  if (returnPoint) addReturnButton(returnPoint->page);
  const qsizetype firstOfGroup = items_.size();
  switch (shownGroup) {
    case Group::thinking: addBusyRow(QStringLiteral("Thinking…")); break;
    case Group::findingQuestions: addBusyRow(QStringLiteral("Finding better questions…")); break;
    case Group::deepQuestions:
      for (const ReadingQuestion& question : tiles_.deepQuestions().mid(0, 3)) {
        addChip(QStringLiteral("deep-") + question.id.toString(QUuid::WithoutBraces).toUpper(), question.symbolName(),
                deepQuestionLabel(question.question), question.question, true,
                [this, question] { pressDeepQuestion(question); });
      }
      break;
    case Group::pageChips:
      for (const ChipItem& chip : chips) {
        addChip(chip.id, chip.icon, chip.title, chip.title, false, [this, chip] { pressChip(chip); });
      }
      break;
  }
  if (busyFlipped) {
    for (qsizetype i = firstOfGroup; i < items_.size(); ++i)
      OverlayTransition::enter(items_[i], TransitionStyle::fadeOnly(), busyMotion());
  }
  if (shownGroup != Group::thinking && shownGroup != Group::findingQuestions) addAskBetter();

  // The hovered chip may be gone.
  const bool hoveredShown =
      hoveredID_ && std::any_of(items_.cbegin(), items_.cend(), [&](const QPointer<QWidget>& item) {
        return item && item->property(idProperty).toString() == *hoveredID_;
      });
  if (hoveredID_ && !hoveredShown) hover(*hoveredID_, {}, false);
  // The new row is shown at once: left to the event loop, the strip would stand empty for a moment,
  // and the band the window keeps for it, with the page above, would shrink and grow again.
  for (const QPointer<QWidget>& item : items_) {
    if (item) item->show();
  }
  updateGeometry();
}

PlainContentButton* ProactiveChipStrip::addChip(const QString& id, const QString& icon, const QString& title,
                                                const QString& tip, bool deep, std::function<void()> press) {
  auto* button = new PlainContentButton(Qt::Horizontal, this);
  button->setObjectName(deep ? QStringLiteral("deepQuestionChip") : QStringLiteral("questionChip"));
  button->setProperty(kindProperty, deep ? QStringLiteral("deep") : QStringLiteral("page"));
  button->setProperty(idProperty, id);
  button->setProperty(tipProperty, tip);
  button->setAccessibleName(title);
  button->setFixedHeight(capsuleHeight);
  button->content()->setContentsMargins(10, 0, 10, 0);
  button->content()->setSpacing(5);
  button->content()->addWidget(
      new SymbolGlyph(icon, FontToken::ui10Semibold(), DynamicColor{Palette::accent(), Palette::accent()}, button));
  button->content()->addWidget(makePlainLabel(title, FontToken::ui11Medium(), Palette::ink(), "chipTitle", button));
  restyle(button);
  button->installEventFilter(this);
  connect(button, &QAbstractButton::clicked, this, std::move(press));
  row_->addWidget(button);
  items_ << button;
  return button;
}

void ProactiveChipStrip::addBusyRow(const QString& text) {
  auto* row = new CapsuleRow(this);
  row->setObjectName(QStringLiteral("busyRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(10, 0, 10, 0);
  layout->setSpacing(6);
  layout->addWidget(new MiniWaveformView({0.6, 1.0, 0.6}, clock_, row));
  busyLabel_ = makePlainLabel(text, FontToken::ui11Medium(),
                              withOpacity(DynamicColor{Palette::accent(), Palette::accent()}, 0.9), "busyLabel", row);
  layout->addWidget(busyLabel_);
  row_->addWidget(row);
  items_ << row;
}

void ProactiveChipStrip::addAskBetter() {
  auto* button = new PlainContentButton(Qt::Horizontal, this);
  button->setObjectName(QStringLiteral("askBetter"));
  button->setProperty(kindProperty, QStringLiteral("askBetter"));
  button->setProperty(idProperty, QStringLiteral("ask-better"));
  button->setProperty(tipProperty, QStringLiteral("Generate deeper reading questions using AI"));
  button->setAccessibleName(QStringLiteral("Ask Better"));
  button->setFixedHeight(capsuleHeight);
  button->content()->setContentsMargins(10, 0, 10, 0);
  button->content()->setSpacing(4);
  button->content()->addWidget(new SymbolGlyph(QStringLiteral("sparkles"), FontToken::ui10Semibold(),
                                               DynamicColor{Palette::accent(), Palette::accent()}, button));
  button->content()->addWidget(makePlainLabel(QStringLiteral("Ask Better"), FontToken::ui11Medium(),
                                              DynamicColor{Palette::accent(), Palette::accent()}, "askBetterTitle",
                                              button));
  button->setEnabled(!state_.agent->thinking() && !tiles_.isGeneratingDeepQuestions());
  restyle(button);
  button->installEventFilter(this);
  connect(button, &QAbstractButton::clicked, this, [this] { askBetter(); });
  row_->addWidget(button);
  items_ << button;
  askBetter_ = button;
}

void ProactiveChipStrip::addReturnButton(int page) {
  auto* button = new PlainContentButton(Qt::Horizontal, this);
  button->setObjectName(QStringLiteral("returnButton"));
  button->setProperty(kindProperty, QStringLiteral("return"));
  const QString title = QStringLiteral("Return p.") + QString::number(page);
  button->setAccessibleName(title);
  button->setFixedHeight(capsuleHeight);
  button->content()->setContentsMargins(10, 0, 10, 0);
  button->content()->setSpacing(5);
  button->content()->addWidget(
      new SymbolGlyph(QStringLiteral("arrow.uturn.backward"), FontToken::ui9Semibold(), Palette::ink(), button));
  button->content()->addWidget(makePlainLabel(title, FontToken::ui11Medium(), Palette::ink(), "returnTitle", button));
  button->setLook({Palette::canvas(), 0.88, Palette::hairline(), 1, capsuleHeight / 2.0});
  connect(button, &QAbstractButton::clicked, this, [this] { returnToSavedPosition(); });
  row_->addWidget(button);
  items_ << button;
  return_ = button;
}

void ProactiveChipStrip::restyle(PlainContentButton* button) {
  const QString kind = button->property(kindProperty).toString();
  const bool hovered = hoveredID_ && button->property(idProperty).toString() == *hoveredID_;
  const DynamicColor accent{Palette::accent(), Palette::accent()};
  PlainContentButton::Look look{Palette::canvas(), hovered ? 0.96 : 0.88, Palette::hairline(), 1, capsuleHeight / 2.0};
  if (kind == QLatin1String("page")) {
    if (hovered) look.outline = withOpacity(accent, 0.35);
  } else if (kind == QLatin1String("deep")) {
    look.outline = withOpacity(accent, hovered ? 0.4 : 0.25);
  } else if (kind == QLatin1String("askBetter")) {
    look.outline = withOpacity(accent, hovered ? 0.35 : 0.22);
    if (auto* glyph = button->findChild<SymbolGlyph*>()) glyph->setColor(withOpacity(accent, hovered ? 1.0 : 0.75));
    if (auto* label = button->findChild<QLabel*>()) {
      label->setStyleSheet(
          QStringLiteral("color: %1;").arg(withOpacity(Palette::accent(), hovered ? 1.0 : 0.8).name(QColor::HexArgb)));
    }
  }
  button->setLook(look);
}

bool ProactiveChipStrip::eventFilter(QObject* watched, QEvent* event) {
  auto* button = qobject_cast<PlainContentButton*>(watched);
  if (button && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
    const bool entering = event->type() == QEvent::Enter;
    const QRect frame = button->geometry();
    hover(button->property(idProperty).toString(), button->property(tipProperty).toString(), entering,
          frame.x() + frame.width() / 2.0);
    restyle(button);
  }
  return QWidget::eventFilter(watched, event);
}

void ProactiveChipStrip::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  placeTooltip();
}

void ProactiveChipStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeTooltip();
}

void ProactiveChipStrip::showTooltip(const QString& text) {
  hideTooltip();
  QWidget* host = parentWidget() ? parentWidget() : this;
  tooltip_ = new ChipTooltip(text, host);
  placeTooltip();
  OverlayTransition::enter(tooltip_, tooltipStyle, tooltipMotion());
  tooltip_->raise();
}

void ProactiveChipStrip::hideTooltip() {
  if (!tooltip_) return;
  OverlayTransition::leave(tooltip_, tooltipStyle, tooltipMotion());
  tooltip_ = nullptr;
}

void ProactiveChipStrip::placeTooltip() {
  if (!tooltip_) return;
  // Over the strip's leading bottom corner, raised above the capsules and moved to the chip,
  // never left of the strip.
  const QPoint origin = tooltip_->parentWidget() == this ? QPoint() : pos();
  const int left = origin.x() + int(std::max(tooltipAnchorX_ - 14, 0.0));
  const int bottom = origin.y() + height() - tooltipRaise;
  tooltip_->move(left, bottom - tooltip_->height());
  tooltip_->raise();
}
