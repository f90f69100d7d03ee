/*
 * Shows the cited steps of a reply one at a time, on a card whose labels are built once and
 * refilled for each step. The constructor filters the steps, builds the widgets and ends in
 * showCurrent; from then on a change of step goes through select, which sets index_ and has
 * showCurrent rewrite the labels and replay the fade. Arrows and dots only work out an index for
 * select. The two buttons act on AppState and its passage thread store. Without a cited step the
 * constructor stops early and the widget pointers stay null, so the accessors test them.
 */
#include "assistant/views/CitationCarouselView.h"

#include "app/AppState.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/ProgressTransition.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "platform/desktop/ReduceMotion.h"
#include "threads/PassageThreadStore.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Both halves hold the same accent, so the colour is the same whichever one is picked. The static
// is filled on the first call and kept from then on.
const DynamicColor& carouselAccent() {
  static const DynamicColor accent{Palette::accent(), Palette::accent()};
  return accent;
}

// The rounded card behind the current step.
class CarouselCard : public QWidget {
 public:
  explicit CarouselCard(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("citationCard")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A 1 pixel pen is centred on its path, so the half pixel inset keeps the border inside the
    // widget and on whole pixels: at a width of 100 the path runs from 0.5 to 99.5 and the stroke
    // covers 0 to 100.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CitationCarouselView::cardRadius,
                         CitationCarouselView::cardRadius);
    painter.fillPath(shape, Palette::surface().current());
    painter.setPen(QPen(Palette::hairline().current(), 1));
    painter.drawPath(shape);
  }
};

// One dot a step, the current one in the accent; a click on a dot selects its step.
class CarouselDots : public QWidget {
 public:
  // Keeps no copy of the count or the current step: both are read from the carousel at each use,
  // so after a change of step a repaint is enough.
  CarouselDots(CitationCarouselView& carousel, QWidget* parent) : QWidget(parent), carousel_(carousel) {
    setObjectName(QStringLiteral("citationDots"));
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    const int count = carousel_.stepCount();
    // Three steps give 3 * 5 + 2 * 4 = 23 pixels. The max keeps the number of gaps from going
    // below zero when there are no steps.
    return QSize(count * CitationCarouselView::dotSize + std::max(count - 1, 0) * CitationCarouselView::dotSpacing,
                 CitationCarouselView::dotSize + 6);
  }
  // The dot under a point in the widget, or -1.
  int dotAt(const QPoint& point) const {
    // A dot owns its 5 pixels and the gap of 4 after it, so a click in the gap counts for the dot
    // on its left: x = 13 gives 13 / 9 = 1. With three steps, x = 27 gives 3, which is past the
    // end and becomes -1. The height of the point plays no part.
    const int step = CitationCarouselView::dotSize + CitationCarouselView::dotSpacing;
    const int index = point.x() / step;
    return index >= 0 && index < carousel_.stepCount() ? index : -1;
  }
  QPoint dotCentre(int index) const {
    // Uses the same 9 pixel pitch as dotAt, so the centre maps back to its own index: dot 1 has x
    // = 9 + 2 = 11, and 11 / 9 is 1.
    const int step = CitationCarouselView::dotSize + CitationCarouselView::dotSpacing;
    return QPoint(index * step + CitationCarouselView::dotSize / 2, height() / 2);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double top = (height() - CitationCarouselView::dotSize) / 2.0;
    for (int i = 0; i < carousel_.stepCount(); ++i) {
      // Colours are looked up while painting, so a repaint is all it takes to pick up another
      // palette or step.
      painter.setBrush(i == carousel_.index() ? Palette::accent() : withOpacity(Palette::mutedInk().current(), 0.3));
      painter.drawEllipse(QRectF(i * (CitationCarouselView::dotSize + CitationCarouselView::dotSpacing), top,
                                 CitationCarouselView::dotSize, CitationCarouselView::dotSize));
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const int index = dotAt(event->position().toPoint());
    if (index >= 0) carousel_.select(index);
  }

 private:
  CitationCarouselView& carousel_;
};

// The button belongs to `parent`; the caller still has to place it in a layout and connect it. An
// empty `text` leaves the symbol alone.
TarnwickPlainButton* carouselButton(const QString& text, const QString& symbol, const QFont& font,
                                    const DynamicColor& colour, const QString& help, QWidget* parent) {
  auto* button = new TarnwickPlainButton(text, parent);
  button->setSymbol(symbol);
  button->setFont(font);
  button->setForeground(colour);
  button->setToolTip(help);
  return button;
}

}  // namespace

CitationCarouselView::CitationCarouselView(AppState& state, QList<PassageThreadReplyStep> steps,
                                           std::optional<QString> threadId, std::optional<QString> anchorQuote,
                                           QWidget* parent)
    : QWidget(parent), state_(&state), threadId_(std::move(threadId)), anchorQuote_(std::move(anchorQuote)) {
  setObjectName(QStringLiteral("citationCarousel"));
  for (PassageThreadReplyStep& step : steps) {
    // Later code reads step.citation without a test and relies on this filter. Indexes and the
    // counter run over the kept steps only: four steps, one of them uncited, read as "of 3".
    if (step.citation) steps_ << std::move(step);
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // Leaves before any child or connection exists. The fixed vertical policy works with the zero
  // size hints below to claim no height.
  if (steps_.isEmpty()) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    hide();
    return;
  }

  card_ = new CarouselCard(this);
  auto* rows = new QVBoxLayout(card_);
  rows->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
  rows->setSpacing(cardSpacing);

  auto* quoteRow = new QHBoxLayout;
  quoteRow->setSpacing(6);
  auto* mark = new SymbolGlyph(QStringLiteral("quote.opening"), FontToken::ui9Semibold(),
                               withOpacity(carouselAccent(), 0.7), card_);
  mark->setContentsMargins(0, 2, 0, 0);
  quoteRow->addWidget(mark, 0, Qt::AlignTop);
  quote_ = new ClampedTextLabel(QString(), 3, Palette::mutedInk(), card_);
  quote_->setObjectName(QStringLiteral("citationQuote"));
  quote_->setFont(FontToken::ui12());
  quoteRow->addWidget(quote_, 1);
  rows->addLayout(quoteRow);

  // A widget of its own rather than a bare layout, so that hiding it takes the glyph and the text
  // away together.
  relevanceRow_ = new QWidget(card_);
  auto* relevanceLayout = new QHBoxLayout(relevanceRow_);
  relevanceLayout->setContentsMargins(0, 0, 0, 0);
  relevanceLayout->setSpacing(5);
  relevanceLayout->addWidget(
      new SymbolGlyph(QStringLiteral("scope"), FontToken::ui9Semibold(), carouselAccent(), relevanceRow_), 0,
      Qt::AlignTop);
  relevance_ = new ClampedTextLabel(QString(), ClampedTextLabel::unlimitedLines, withOpacity(Palette::ink(), 0.9),
                                    relevanceRow_);
  relevance_->setObjectName(QStringLiteral("citationRelevance"));
  relevance_->setFont(FontToken::ui11());
  relevanceLayout->addWidget(relevance_, 1);
  rows->addWidget(relevanceRow_);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  page_ = makeToneLabel(QString(), FontToken::mono10(), withOpacity(Palette::mutedInk(), 0.7), "citationPage", card_);
  actions->addWidget(page_, 0, Qt::AlignVCenter);
  actions->addStretch(1);
  return_ = carouselButton(QStringLiteral("Return"), QStringLiteral("arrow.uturn.backward"), FontToken::ui10Medium(),
                           Palette::mutedInk(), QStringLiteral("Return to where you were reading"), card_);
  return_->setObjectName(QStringLiteral("citationReturn"));
  connect(return_, &QAbstractButton::clicked, this, &CitationCarouselView::returnToReading);
  actions->addWidget(return_, 0, Qt::AlignVCenter);
  jump_ =
      carouselButton(QStringLiteral("Jump to source"), QStringLiteral("arrow.right.to.line"), FontToken::ui10Semibold(),
                     carouselAccent(), QStringLiteral("Scroll to and highlight this passage"), card_);
  jump_->setObjectName(QStringLiteral("citationJump"));
  connect(jump_, &QAbstractButton::clicked, this, &CitationCarouselView::jumpToCitation);
  actions->addWidget(jump_, 0, Qt::AlignVCenter);
  rows->addLayout(actions);
  column->addWidget(card_);

  // The navigation widgets exist together or not at all, which is why showCurrent tests counter_
  // alone before it touches dots_ as well.
  if (steps_.size() > 1) {
    navigation_ = new QWidget(this);
    auto* nav = new QHBoxLayout(navigation_);
    nav->setContentsMargins(2, 0, 2, 0);
    nav->setSpacing(8);
    previous_ = carouselButton(QString(), QStringLiteral("chevron.left"), FontToken::ui9Semibold(), Palette::mutedInk(),
                               QString(), navigation_);
    // The arrow has no text, so this name is what a screen reader has to announce.
    previous_->setAccessibleName(QStringLiteral("Previous source"));
    connect(previous_, &QAbstractButton::clicked, this, &CitationCarouselView::showPrevious);
    nav->addWidget(previous_);
    dots_ = new CarouselDots(*this, navigation_);
    nav->addWidget(dots_);
    next_ = carouselButton(QString(), QStringLiteral("chevron.right"), FontToken::ui9Semibold(), Palette::mutedInk(),
                           QString(), navigation_);
    next_->setAccessibleName(QStringLiteral("Next source"));
    connect(next_, &QAbstractButton::clicked, this, &CitationCarouselView::showNext);
    nav->addWidget(next_);
    nav->addStretch(1);
    counter_ = makeToneLabel(QString(), FontToken::mono9(), withOpacity(Palette::mutedInk(), 0.7), "citationCounter",
                             navigation_);
    nav->addWidget(counter_);
    column->addWidget(navigation_);
  }

  // The effect sits on the card alone, so the navigation row stays fully visible while a new step
  // fades in.
  fade_ = new QGraphicsOpacityEffect(card_);
  fade_->setOpacity(1);
  card_->setGraphicsEffect(fade_);
  fadeIn_ = new ProgressTransition(this, [this](double value) { fade_->setOpacity(value); });
  fadeIn_->moveTo(1, std::chrono::milliseconds(0), true);
  // The return button shows while there is a place to return to.
  connect(&state, &Store::changed, this, &CitationCarouselView::updateReturnButton);
  // Fills the labels for step 0 directly; select(0) would return at once, as index_ is already 0.
  showCurrent(false);
}

// Needs at least one step: with none the upper bound would be -1, below the lower one, which
// std::clamp does not allow.
const PassageThreadReplyStep& CitationCarouselView::current() const {
  return steps_.at(std::clamp(index_, 0, int(steps_.size()) - 1));
}

// Stops at the ends instead of wrapping: on the first step this asks for 0 again, which select
// ignores, and showNext does the same on the last.
void CitationCarouselView::showPrevious() { select(std::max(index_ - 1, 0)); }

void CitationCarouselView::showNext() { select(std::min(index_ + 1, int(steps_.size()) - 1)); }

// The one place that changes index_. Asking for the step already shown does nothing, so a click on
// the current dot does not replay the fade.
void CitationCarouselView::select(int index) {
  if (steps_.isEmpty() || index < 0 || index >= steps_.size() || index == index_) return;
  index_ = index;
  showCurrent(true);
}

void CitationCarouselView::showCurrent(bool fade) {
  if (steps_.isEmpty()) return;
  const PassageThreadReplyStep& step = current();
  quote_->setText(step.citation->matchedQuote);
  const QString relevance = step.relevance.value_or(QString());
  relevance_->setText(relevance);
  // Hidden rather than left blank, so a step without a relevance text leaves no lone glyph or
  // empty line.
  relevanceRow_->setVisible(!relevance.isEmpty());
  page_->setText(QStringLiteral("p. ") + QString::number(step.citation->page));
  if (counter_) {
    counter_->setText(QStringLiteral("Stop %1 of %2").arg(index_ + 1).arg(steps_.size()));
    dots_->update();
  }
  updateReturnButton();
  if (fade) {
    // The labels already hold the new step, so the card drops to transparent at once and only the
    // new text fades in. Without this jump the transition would start from 1, where the last one
    // ended, with nothing left to animate.
    fadeIn_->moveTo(0, std::chrono::milliseconds(0), true);
    fadeIn_->moveTo(1, std::chrono::milliseconds(fadeMs), ReduceMotion::enabled());
  }
  // Quotes and relevance texts differ in length, so the enclosing layout has to ask for the size
  // again.
  updateGeometry();
}

void CitationCarouselView::updateReturnButton() {
  if (!return_ || !state_) return;
  // The anchor quote never changes, so with one the button stays up; without one it comes and goes
  // with the return point in AppState.
  return_->setVisible(state_->navigationReturnPoint().has_value() || anchorQuote_.has_value());
}

void CitationCarouselView::jumpToCitation() {
  if (!state_ || index_ < 0 || index_ >= steps_.size()) return;
  const PassageThreadReplyStep step = steps_.at(index_);
  if (!step.citation) return;
  if (threadId_) {
    PassageThreadStore& store = *state_->passageThreads;
    store.setPinnedThreadId(*threadId_);
    // The set is read, extended and written back, so threads that are already open stay open.
    QSet<QString> expanded = store.expandedThreadIds();
    expanded.insert(*threadId_);
    store.setExpandedThreadIds(expanded);
  }
  // The citation counts pages from 1 and the call takes an index from 0: page 12 becomes 11. The
  // lower bound turns a page of 0 into index 0 instead of -1.
  state_->showCitationSource(step, int(std::max<qint64>(step.citation->page - 1, 0)));
}

// A return point recorded in AppState wins; the thread's own passage is the fallback and needs
// both the quote and the thread id.
void CitationCarouselView::returnToReading() {
  if (!state_) return;
  PassageThreadStore& store = *state_->passageThreads;
  if (state_->navigationReturnPoint()) {
    state_->returnToNavigationReturnPoint();
  } else if (anchorQuote_ && threadId_) {
    // The carousel holds only the thread's id, so the page is looked up in the store. If the
    // thread is no longer there, no passage is shown.
    for (const PassageThread& thread : store.threads()) {
      if (thread.id != *threadId_) continue;
      state_->showSourcePassage(*anchorQuote_, thread.pageIndex);
      break;
    }
  }
  // Runs whichever branch was taken, and even if neither was: it lifts the pin that jumpToCitation
  // set. The thread stays expanded.
  store.setPinnedThreadId(std::nullopt);
}

QString CitationCarouselView::quoteText() const { return quote_ ? quote_->text() : QString(); }
QString CitationCarouselView::relevanceText() const {
  // isHidden looks at the row's own flag and not at its ancestors, so the answer holds even while
  // the carousel itself is not on screen.
  return relevanceRow_ && !relevanceRow_->isHidden() ? relevance_->text() : QString();
}
QString CitationCarouselView::pageText() const { return page_ ? page_->text() : QString(); }
QString CitationCarouselView::counterText() const { return counter_ ? counter_->text() : QString(); }
bool CitationCarouselView::showsNavigation() const { return navigation_ && !navigation_->isHidden(); }
bool CitationCarouselView::showsReturn() const { return return_ && !return_->isHidden(); }

// Zero in both hints lets a layout give the empty carousel no room at all.
QSize CitationCarouselView::sizeHint() const { return steps_.isEmpty() ? QSize(0, 0) : QWidget::sizeHint(); }
QSize CitationCarouselView::minimumSizeHint() const {
  return steps_.isEmpty() ? QSize(0, 0) : QWidget::minimumSizeHint();
}
