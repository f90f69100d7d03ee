/*
 * Shows one of four contents on a centred card and swaps them as the stores change. A changed
 * signal runs sync(), which asks contentFor() what belongs on the card, calls build() if that
 * differs from what is there, and refills the header. build() makes the content anew; header parts
 * it lacks stay null, which the refresh methods take as their sign to do nothing. The sources
 * picker lies over the card and outlives these rebuilds. A clock ticker, started when the view is
 * first shown, moves the elapsed time on without any store change.
 */
#include "quiz/views/QuizView.h"

#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/SoftShadow.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "flashcards/FlashcardStore.h"
#include "quiz/QuizStore.h"
#include "quiz/views/QuizControlsColumn.h"
#include "quiz/views/QuizPerformanceReportView.h"
#include "quiz/views/QuizQuestionColumn.h"
#include "quiz/views/QuizSourcesPicker.h"
#include "quiz/views/QuizViewStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {
// The blur and the offset are used twice, for the margins cardRect() leaves free and for the
// painting itself. Both must use the same values, or the shadow no longer matches the room kept
// for it.
constexpr double quizShadowBlur = 28;
constexpr QPointF quizShadowOffset{0, 12};
constexpr double quizShadowOpacity = 0.35;
constexpr std::chrono::seconds quizTimerInterval{1};

TarnwickPlainButton* quizHeaderButton(const QString& title, const QString& symbol, const DynamicColor& colour,
                                      const char* name, QWidget* parent) {
  auto* button = new TarnwickPlainButton(title, parent);
  button->setObjectName(QLatin1String(name));
  button->setSymbol(symbol);
  button->setFont(FontToken::ui11Semibold());
  button->setForeground(colour);
  button->setPadding(QMargins(6, 4, 6, 4));
  return button;
}
}  // namespace

QuizView::QuizView(const QuizViewEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
  setObjectName(QStringLiteral("quizView"));
  chrome_ = new QWidget(this);
  chrome_->setObjectName(QStringLiteral("quizModalCard"));
  chromeColumn_ = new QVBoxLayout(chrome_);
  chromeColumn_->setContentsMargins(0, 0, 0, 0);
  chromeColumn_->setSpacing(0);
  // Made after chrome_, so it stacks above the card, and before sync(), because build() calls it.
  picker_ = new QuizSourcesPicker(environment_, this);
  if (QuizStore* quiz = environment_.quiz) connect(quiz, &QuizStore::changed, this, &QuizView::sync);
  if (UIStore* ui = environment_.ui) connect(ui, &UIStore::changed, this, &QuizView::sync);
  if (FlashcardStore* cards = environment_.flashcards) connect(cards, &FlashcardStore::changed, this, &QuizView::sync);
  // The first content is built here and not on a signal; if the quiz or UI store is missing, the
  // card stays blank.
  sync();
}

QuizView::~QuizView() = default;

QuizView::Content QuizView::contentFor(const QuizStore& quiz, const UIStore& ui) {
  if (ui.quizStudyMode() == QuizStudyMode::flashcards) return Content::flashcards;
  if (quiz.showPerformanceReport()) return Content::report;
  if (!quiz.currentQuestion()) return Content::empty;
  return Content::question;
}

QString QuizView::elapsedText(const std::optional<QDateTime>& startedAt, const QDateTime& now) {
  if (!startedAt) return QStringLiteral("00:00");
  // Whole seconds, rounded down and never below zero: 65,900 ms gives 65 and "01:05", 4,503 s
  // gives "75:03", and a start 5 s ahead of now gives "00:00". The 2 in each arg() is a minimum
  // width, so minutes above 99 keep all their digits.
  const qint64 seconds = std::max<qint64>(startedAt->msecsTo(now) / 1000, 0);
  return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QMargins QuizView::shadowMargins() const { return SoftShadow::margins(quizShadowBlur, quizShadowOffset); }

// Takes the shadow's margins off the view, caps what is left at the maximum size and centres it.
// If 1200 by 700 remain, the card is 980 by 700, 110 in from the left of that room and flush with
// its top. In a smaller room it fills the room.
QRect QuizView::cardRect() const {
  const QRect room = rect().marginsRemoved(shadowMargins());
  const QSize size = room.size().boundedTo(QSize(maximumWidth, maximumHeight));
  return QRect(room.left() + (room.width() - size.width()) / 2, room.top() + (room.height() - size.height()) / 2,
               size.width(), size.height());
}

// Safe to run on any store change, however small: while the kind of content stays the same, the
// widgets are kept and just the header texts are set again. A move from one question to the next
// therefore does not rebuild the question column.
void QuizView::sync() {
  const QuizStore* quiz = environment_.quiz;
  const UIStore* ui = environment_.ui;
  if (!quiz || !ui) return;
  const Content wanted = contentFor(*quiz, *ui);
  // content_ starts out as empty, so without built_ a first sync that wants the empty state would
  // look like no change and leave the card blank.
  if (!built_ || wanted != content_) build(wanted);
  refreshHeader();
}

void QuizView::build(Content content) {
  content_ = content;
  built_ = true;
  // A control of the old content may be the one whose press brought the change: it goes once the
  // press is over.
  if (shown_) {
    // Deletion waits for the event loop, so the old content is hidden at once; a hidden widget
    // takes no room in the layout beside its successor.
    shown_->hide();
    shown_->deleteLater();
  }
  // An open picker hangs from the old header's "Sources" button, which is about to go.
  picker_->cancel();
  // The parts of the old content are going: nothing refreshes them any more.
  for (QPointer<QWidget>* part : {&header_, &flashcardPanel_, &empty_}) *part = nullptr;
  title_ = nullptr;
  sourceItems_ = nullptr;
  subtitle_ = nullptr;
  timer_ = nullptr;
  sources_ = nullptr;
  collapse_ = nullptr;
  performance_ = nullptr;
  questionColumn_ = nullptr;
  controls_ = nullptr;
  report_ = nullptr;
  auto* shown = new QWidget(chrome_);
  shown->setObjectName(QStringLiteral("quizContent"));
  auto* column = new QVBoxLayout(shown);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (content == Content::report) {
    // The report comes without a header, so header_ stays null and refreshHeader() returns at
    // once.
    report_ = new QuizPerformanceReportView(environment_, shown);
    column->addWidget(report_, 1);
  } else {
    header_ = makeHeader(content == Content::flashcards, shown);
    column->addWidget(header_);
    column->addWidget(new DividerLine(Qt::Horizontal, 1, shown));
    QWidget* body = nullptr;
    if (content == Content::flashcards) {
      body = environment_.makeFlashcardPanel ? environment_.makeFlashcardPanel(shown, true) : nullptr;
      flashcardPanel_ = body;
    } else if (content == Content::empty) {
      body = makeEmptyState(shown);
      empty_ = body;
    } else {
      body = makeQuestionLayout(shown);
    }
    if (body) {
      column->addWidget(body, 1);
    } else {
      // With no body, when there is no factory or it returns null, the stretch takes up the height
      // and the header stays at the top.
      column->addStretch(1);
    }
  }
  shown_ = shown;
  chromeColumn_->addWidget(shown);
  // A child made while its parent is already visible starts hidden. Before the view's first
  // showing, this just marks the content to appear along with it.
  shown->show();
}

// Makes the parts with empty texts; the refreshHeader() call that follows build() in sync() fills
// them. For flashcards the source line, the timer, "Sources" and "Performance" are left out and
// their pointers stay null.
QWidget* QuizView::makeHeader(bool flashcards, QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("quizHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(22, 15, 22, 15);
  row->setSpacing(14);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(3);
  title_ = new ElidedLabel(QString(), Qt::ElideRight, header);
  title_->setObjectName(QStringLiteral("quizTitle"));
  title_->setFont(FontToken::make(18, QFont::DemiBold, FontToken::Design::serif));
  title_->setColor(Palette::ink());
  titles->addWidget(title_);
  subtitle_ = makeToneLabel(QString(), FontToken::ui10(), Palette::mutedInk(), "quizSubtitle", header);
  titles->addWidget(subtitle_);
  if (!flashcards) {
    sourceItems_ = new ElidedLabel(QString(), Qt::ElideRight, header);
    sourceItems_->setObjectName(QStringLiteral("quizSourceItems"));
    sourceItems_->setFont(FontToken::ui9Semibold());
    sourceItems_->setColor(withOpacity(Palette::mutedInk(), 0.8));
    titles->addWidget(sourceItems_);
  }
  row->addLayout(titles, 1);
  row->addStretch(0);
  if (!flashcards) {
    auto* elapsed = new QHBoxLayout();
    elapsed->setSpacing(4);
    elapsed->addWidget(new SymbolGlyph(QStringLiteral("timer"), FontToken::mono12(), Palette::mutedInk(), header));
    timer_ = makeToneLabel(QStringLiteral("00:00"), FontToken::mono12(), Palette::mutedInk(), "quizTimer", header);
    elapsed->addWidget(timer_);
    row->addLayout(elapsed);
    sources_ = quizHeaderButton(QStringLiteral("Sources"), QStringLiteral("square.stack.3d.up"),
                                QuizViewStyle::accent(), "sourcesButton", header);
    connect(sources_, &QAbstractButton::clicked, this, &QuizView::toggleSourcesPicker);
    row->addWidget(sources_);
  }
  collapse_ = quizHeaderButton(QStringLiteral("Collapse"), QStringLiteral("arrow.down.right.and.arrow.up.left"),
                               Palette::mutedInk(), "collapseButton", header);
  collapse_->setToolTip(QStringLiteral("Return to the quiz panel (Esc)"));
  connect(collapse_, &QAbstractButton::clicked, this, &QuizView::collapse);
  row->addWidget(collapse_);
  if (!flashcards) {
    performance_ = quizHeaderButton(QStringLiteral("Performance"), QStringLiteral("chart.bar.xaxis"),
                                    Palette::mutedInk(), "performanceButton", header);
    connect(performance_, &QAbstractButton::clicked, this, &QuizView::showPerformance);
    row->addWidget(performance_);
  }
  return header;
}

QWidget* QuizView::makeEmptyState(QWidget* parent) {
  auto* empty = new QWidget(parent);
  empty->setObjectName(QStringLiteral("noActiveQuiz"));
  auto* column = new QVBoxLayout(empty);
  column->setContentsMargins(40, 40, 40, 40);
  column->setSpacing(8);
  column->addStretch(1);
  column->addWidget(new SymbolGlyph(QStringLiteral("rectangle.stack"), FontToken::make(30, QFont::Normal),
                                    Palette::mutedInk(), empty),
                    0, Qt::AlignHCenter);
  column->addWidget(makeToneLabel(QStringLiteral("No active quiz"), FontToken::make(17, QFont::DemiBold),
                                  Palette::ink(), "emptyTitle", empty),
                    0, Qt::AlignHCenter);
  QLabel* description = makeToneLabel(QStringLiteral("Create or resume a quiz from the Quiz panel."), FontToken::ui12(),
                                      Palette::mutedInk(), "emptyDescription", empty, /*wraps=*/true);
  description->setAlignment(Qt::AlignHCenter);
  // Added without an alignment, unlike the glyph and the title, so it gets the full column width
  // to wrap in; its text is centred within the label instead.
  column->addWidget(description);
  column->addStretch(1);
  return empty;
}

// The stretch of 1 gives spare width to the question column, while the controls have none.
// QuizView makes the two columns but passes them no later updates.
QWidget* QuizView::makeQuestionLayout(QWidget* parent) {
  auto* layout = new QWidget(parent);
  layout->setObjectName(QStringLiteral("questionLayout"));
  auto* row = new QHBoxLayout(layout);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  questionColumn_ = new QuizQuestionColumn(environment_, layout);
  row->addWidget(questionColumn_, 1);
  row->addWidget(new DividerLine(Qt::Vertical, 1, layout));
  controls_ = new QuizControlsColumn(environment_, layout);
  row->addWidget(controls_);
  return layout;
}

void QuizView::refreshHeader() {
  const QuizStore* quiz = environment_.quiz;
  if (!header_ || !quiz) return;
  if (content_ == Content::flashcards) {
    title_->setText(QStringLiteral("Flashcard Quiz"));
    const FlashcardStore* cards = environment_.flashcards;
    subtitle_->setText(
        QStringLiteral("%1 due · %2 cards").arg(cards ? cards->dueCount() : 0).arg(cards ? cards->totalCount() : 0));
    // The lines below use sourceItems_ unchecked, and the flashcard header has none.
    return;
  }
  title_->setText(quiz->title());
  subtitle_->setText(quiz->rangeLabel() + QStringLiteral(" · ") + quiz->sourceLabel());
  const QStringList items = quiz->sourceItems();
  sourceItems_->setVisible(!items.isEmpty());
  sourceItems_->setText(items.join(QStringLiteral(" · ")));
  // The label may be elided, so the tooltip gives the full list, one item to a line.
  sourceItems_->setToolTip(items.join(QLatin1Char('\n')));
  refreshTimer();
}

// Runs on header refreshes, on each tick and on each showing. Flashcards and the report have no
// timer label, so the ticker can run on across content changes without touching anything.
void QuizView::refreshTimer() {
  const QuizStore* quiz = environment_.quiz;
  if (!timer_ || !quiz) return;
  timer_->setText(elapsedText(quiz->sessionStartedAt(), environment_.clock->wallNow()));
}

void QuizView::toggleSourcesPicker() {
  // While the picker is open it covers this view, so a mouse press on "Sources" lands on the
  // picker and closes it there. This branch serves the keyboard and direct calls.
  if (picker_->isVisible()) {
    picker_->cancel();
    return;
  }
  if (!sources_) return;
  // The picker covers this view from its origin, so the button's place is worked out in the view's
  // coordinates. A button at (600, 30) of size 80 by 24 has its centre at x 639 and its bottom at
  // 53, so the anchor is (639, 59).
  const QRect button(sources_->mapTo(this, QPoint(0, 0)), sources_->size());
  picker_->open(QPoint(button.center().x(), button.bottom() + 6));
}

void QuizView::collapse() {
  // The modal's own return reopens the study panel on its quiz tab when it was left from there.
  if (UIStore* ui = environment_.ui) ui->setActiveModal(std::nullopt);
}

void QuizView::showPerformance() {
  // Sets just the flag; the report replaces the question when sync() next finds it set. In
  // flashcard mode the flag changes nothing on the card, because contentFor() tests the mode
  // first.
  if (QuizStore* quiz = environment_.quiz) quiz->setShowPerformanceReport(true);
}

void QuizView::place() {
  // Neither child is in a layout, so both are placed by hand: the content on the card, the picker
  // over the whole view, shadow margins included.
  chrome_->setGeometry(cardRect());
  picker_->setGeometry(rect());
}

void QuizView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void QuizView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  place();
  // Once a second from the first showing on; the text is worked out from the start time each time.
  if (!ticker_ && environment_.clock) {
    ticker_ = environment_.clock->startRepeating(quizTimerInterval, this, [this] { refreshTimer(); });
  }
  // The next tick may be up to a second away, so the time is set right now.
  refreshTimer();
}

void QuizView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card(cardRect());
  // The shadow goes first, so the card's fill covers the part of it that lies beneath the card.
  SoftShadow::paint(painter, card, cornerRadius, withAlpha(QColor(Qt::black), quizShadowOpacity), quizShadowBlur,
                    quizShadowOffset);
  QPainterPath shape;
  shape.addRoundedRect(card, cornerRadius, cornerRadius);
  painter.fillPath(shape, Palette::canvas().current());
}

void QuizView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The canvas colour is looked up on each paint, so a repaint is enough to pick up the new
  // palette.
  if (event->type() == QEvent::ApplicationPaletteChange) update();
}
