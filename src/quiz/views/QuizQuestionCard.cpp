/*
 * Draws one quiz question with its pressable answers and keeps both in step with the quiz store.
 * The card's constructor builds the fixed parts once; after that each change signal from the store
 * runs a refresh, which looks the question up again by id, updates the counter, bar and rows, and
 * adds or drops the feedback, hint and source blocks below the options. A press travels the other
 * way: the row's click hands its position to the controller, and the card redraws when the store
 * next signals a change.
 */
#include "quiz/views/QuizQuestionCard.h"

#include "app/style/FontToken.h"
#include "app/views/controls/OverlayTransition.h"
#include "app/views/controls/ProgressTransition.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "documents/views/CodeRecallPromptView.h"
#include "documents/views/CodeSyntaxText.h"
#include "platform/desktop/ReduceMotion.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizPerformanceAnalysis.h"
#include "quiz/views/QuizViewStyle.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>

#include <algorithm>
#include <chrono>

namespace {
using namespace std::chrono_literals;

// The wash at full strength. applyTint scales it by the transition's progress, so halfway through
// the row is filled at 0.05.
constexpr double optionTintOpacity = 0.10;
constexpr double optionRuleOpacity = 0.70;
constexpr std::chrono::milliseconds optionTintDuration{160};

// Anything but green gives the failure colour, clear included, so callers test for clear before
// they ask.
DynamicColor optionTintColour(QuizOptionRow::Tint tint) {
  return tint == QuizOptionRow::Tint::green ? QuizViewStyle::success() : QuizViewStyle::failure();
}

// The option's number on a small rounded square: secondary text on the surface colour, or white
// on the row's tint once the row is chosen or right.
class QuizOptionBadge : public QWidget {
 public:
  static constexpr int side = 28;

  QuizOptionBadge(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setObjectName(QStringLiteral("optionBadge"));
    setFixedSize(side, side);
    setFont(FontToken::mono12());
  }

  void setTint(QuizOptionRow::Tint tint) {
    tint_ = tint;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    const bool tinted = tint_ != QuizOptionRow::Tint::clear;
    painter.fillPath(shape, tinted ? optionTintColour(tint_).current() : Palette::surface().current());
    painter.setPen(tinted ? QColor(Qt::white) : Palette::mutedInk().current());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
  QuizOptionRow::Tint tint_ = QuizOptionRow::Tint::clear;
};

// The question type, upper-cased, on a small rounded surface.
class QuizTypeBadge : public ToneLabel {
 public:
  QuizTypeBadge(const QString& text, QWidget* parent) : ToneLabel(Palette::mutedInk(), 1, parent) {
    setObjectName(QStringLiteral("typeBadge"));
    setText(text);
    setFont(FontToken::ui10Semibold());
    // The margins hold the text clear of the edge, while paintEvent fills the whole rectangle,
    // margins included.
    setContentsMargins(7, 3, 7, 3);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // This painter has to end before the base class paints the text, since a widget takes one
      // active painter at a time; hence the inner block. The fill comes first so that the text
      // lies on top of it.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      QPainterPath shape;
      shape.addRoundedRect(QRectF(rect()), 4, 4);
      painter.fillPath(shape, Palette::surface().current());
    }
    ToneLabel::paintEvent(event);
  }
};

// A thin bar of the answered questions: the accent over a surface track.
class QuizAnsweredBar : public QProgressBar {
 public:
  explicit QuizAnsweredBar(QWidget* parent) : QProgressBar(parent) {
    setObjectName(QStringLiteral("answeredProgress"));
    setTextVisible(false);
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    const double radius = track.height() / 2;
    QPainterPath whole;
    whole.addRoundedRect(track, radius, radius);
    painter.fillPath(whole, Palette::surface().current());
    const int span = maximum() - minimum();
    // An empty range would divide by zero below, and a value at the minimum has nothing to fill,
    // so the bare track is left.
    if (span <= 0 || value() <= minimum()) return;
    // With 2 of 5 answered the share is 0.4, so a track 200 pixels wide is filled for 80.
    const double share = std::clamp(double(value() - minimum()) / double(span), 0.0, 1.0);
    QPainterPath done;
    done.addRoundedRect(QRectF(track.left(), track.top(), track.width() * share, track.height()), radius, radius);
    painter.fillPath(done, Palette::accent());
  }
};

// A fade for a reader who asked for less motion, else a slide and a fade along the spring.
void enterQuizBlock(QWidget* block, Qt::Edge from, const Motion& motion) {
  if (ReduceMotion::enabled()) {
    OverlayTransition::enter(block, TransitionStyle::fadeOnly(), Motion::easeInOut(optionTintDuration));
  } else {
    OverlayTransition::enter(block, TransitionStyle::fadeAndMoveFrom(from), motion);
  }
}
}  // namespace

// The badge, checkmark and transition must all exist before showState runs at the end, because it
// uses each of them. A row for an answered question therefore starts out tinted and disabled.
QuizOptionRow::QuizOptionRow(const QuizQuestionState& question, int position, QWidget* parent)
    : PlainContentButton(Qt::Horizontal, parent), position_(position) {
  setObjectName(QStringLiteral("optionRow"));
  // As tall as its wrapped text is at the width it is given.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without this flag the layout would not ask the row for its height at a given width, and
  // wrapped text could be cut off.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // A position outside the list yields an empty string here, where operator[] would be out of
  // bounds.
  const QString option = question.options.value(position);
  setText(option);
  // Number and text are read out together, as in "2. Osmosis".
  setAccessibleName(badgeText(position) + QStringLiteral(". ") + option);
  QBoxLayout* row = content();
  row->setContentsMargins(4, 12, 4, 12);
  row->setSpacing(13);
  badge_ = new QuizOptionBadge(badgeText(position), this);
  row->addWidget(badge_, 0, Qt::AlignTop);
  if (question.questionType == QuizQuestionType::codeRecall) {
    auto* code = new CodeSyntaxText(option, 13.5, QString(), this);
    code->setObjectName(QStringLiteral("optionCode"));
    optionText_ = code;
  } else {
    optionText_ =
        makeToneLabel(option, FontToken::make(15, QFont::Medium), Palette::ink(), "optionText", this, /*wraps=*/true);
  }
  row->addWidget(optionText_, 1, Qt::AlignTop | Qt::AlignLeft);
  checkmark_ = new SymbolGlyph(QStringLiteral("checkmark.circle.fill"), FontToken::make(15, QFont::Medium),
                               QuizViewStyle::success(), this);
  checkmark_->setObjectName(QStringLiteral("correctMark"));
  row->addWidget(checkmark_, 0, Qt::AlignTop);
  // The progress passed in is ignored because applyTint reads it from the transition itself, which
  // lets one method serve every step.
  tintIn_ = new ProgressTransition(this, [this](double) { applyTint(); });
  showState(question);
}

QString QuizOptionRow::badgeText() const { return badgeText(position_); }

QString QuizOptionRow::badgeText(int position) {
  // Position 0 gives "1" and position 3 gives "4"; position 4 and negative ones give the dash.
  return position >= 0 && position < 4 ? QString::number(position + 1) : QStringLiteral("–");
}

// The right answer is tested first, so choosing it shows green and not red. With correctIndex 2
// and selectedIndex 0 on an answered question, row 2 is green, row 0 is red and the others stay
// clear.
QuizOptionRow::Tint QuizOptionRow::tintFor(const QuizQuestionState& question, int position) {
  if (question.isAnswered() && position == question.correctIndex) return Tint::green;
  if (question.selectedIndex == position) return Tint::red;
  return Tint::clear;
}

// Asks for the checkmark's own hidden flag. isVisible() would also be false whenever the card
// itself is not on screen.
bool QuizOptionRow::showsCheckmark() const { return !checkmark_->isHidden(); }

void QuizOptionRow::showState(const QuizQuestionState& question) {
  const Tint tint = tintFor(question, position_);
  setEnabled(!question.isAnswered());
  checkmark_->setVisible(question.isAnswered() && position_ == question.correctIndex);
  // The store signals for many reasons, so an unchanged tint stops here; otherwise each refresh
  // would restart the wash from zero.
  if (tint == tint_) return;
  tint_ = tint;
  // The cast holds because the constructor puts nothing but a QuizOptionBadge in badge_; the
  // header can only name it as a QWidget, the class being local to this file.
  static_cast<QuizOptionBadge*>(badge_)->setTint(tint);
  // The wash eases in; with reduced motion it is there at once.
  tintIn_->moveTo(0, Motion::none());
  // Progress was just put back to 0, so a new colour starts from nothing instead of taking over
  // the old one's strength. The last argument skips the easing.
  tintIn_->moveTo(tint == Tint::clear ? 0 : 1, optionTintDuration, ReduceMotion::enabled());
}

// The look is built anew on each step, so a row whose tint is clear ends up with no fill left over
// from before.
void QuizOptionRow::applyTint() {
  Look look;
  look.cornerRadius = 7;
  if (tint_ != Tint::clear) {
    look.fill = optionTintColour(tint_);
    look.fillOpacity = optionTintOpacity * tintIn_->value();
  }
  setLook(look);
}

void QuizOptionRow::paintEvent(QPaintEvent* event) {
  PlainContentButton::paintEvent(event);
  QPainter painter(this);
  // Drawn after the base class so that the rule lies over the wash. It takes the bottom pixel
  // line: y is 49 in a row 50 high.
  painter.fillRect(QRect(0, height() - 1, width(), 1), withOpacity(Palette::hairline().current(), optionRuleOpacity));
}

QuizQuestionCard::QuizQuestionCard(const QuizViewEnvironment& environment, const QString& questionId, QWidget* parent)
    : QWidget(parent), environment_(environment), questionId_(questionId) {
  setObjectName(QStringLiteral("questionCard"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(padding, padding, padding, padding);
  column_->setSpacing(spacing);
  // If the store does not hold the question, nothing is built and counter_ stays null, which makes
  // every later refresh return early.
  if (const QuizQuestionState* shown = question()) build(*shown);
  if (QuizStore* quiz = environment_.quiz) connect(quiz, &QuizStore::changed, this, &QuizQuestionCard::refresh);
  // build leaves the counter's text and the bar's range and value unset; this first refresh fills
  // them in.
  refresh();
}

// Searches the list by id on each call. The pointer leads into the store's data, so callers use it
// at once and look it up again next time.
const QuizQuestionState* QuizQuestionCard::question() const {
  const QuizStore* quiz = environment_.quiz;
  if (!quiz) return nullptr;
  for (const QuizQuestionState& question : quiz->questions()) {
    if (question.id == questionId_) return &question;
  }
  return nullptr;
}

QString QuizQuestionCard::counterText(int index, int count, bool continuous) {
  if (continuous) return QStringLiteral("QUESTION %1 · CONTINUOUS").arg(index + 1);
  return QStringLiteral("QUESTION %1 OF %2").arg(index + 1).arg(count);
}

void QuizQuestionCard::build(const QuizQuestionState& question) {
  auto* header = new QHBoxLayout();
  header->setSpacing(9);
  counter_ = makeToneLabel(QString(), FontToken::ui10Semibold(), QuizViewStyle::accent(), "questionCounter", this);
  header->addWidget(counter_);
  typeBadge_ = new QuizTypeBadge(QuizPerformanceAnalysis::typeLabel(question.questionType).toUpper(), this);
  header->addWidget(typeBadge_);
  header->addStretch(1);
  column_->addLayout(header);

  progress_ = new QuizAnsweredBar(this);
  column_->addWidget(progress_);

  if (question.questionType == QuizQuestionType::codeRecall) {
    prompt_ = new CodeRecallPromptView(question.prompt, false, this);
    prompt_->setObjectName(QStringLiteral("codePrompt"));
  } else {
    prompt_ = makeToneLabel(question.prompt, FontToken::make(23, QFont::DemiBold, FontToken::Design::serif),
                            Palette::ink(), "prompt", this, /*wraps=*/true);
  }
  column_->addWidget(prompt_);

  auto* options = new QWidget(this);
  options->setObjectName(QStringLiteral("options"));
  auto* optionColumn = new QVBoxLayout(options);
  optionColumn->setContentsMargins(0, 0, 0, 0);
  optionColumn->setSpacing(11);
  for (int position = 0; position < question.options.size(); ++position) {
    auto* row = new QuizOptionRow(question, position, options);
    // The position is captured by value, since the loop variable has moved on by the time of a
    // click.
    connect(row, &QAbstractButton::clicked, this, [this, position] { answer(position); });
    optionColumn->addWidget(row);
    rows_ << row;
  }
  column_->addWidget(options);
  // Counts the header, bar, prompt and options, so 4. insertBlock starts from this number, so a
  // new fixed part has to be added above this line.
  fixedParts_ = column_->count();
}

void QuizQuestionCard::refresh() {
  const QuizStore* quiz = environment_.quiz;
  const QuizQuestionState* shown = question();
  // Only the current question's card follows the store: feedback, hint and source are the current
  // question's, and a card on its way out keeps what it showed.
  const QuizQuestionState* current = quiz ? quiz->currentQuestion() : nullptr;
  // A null counter_ means that build never ran, so there are no parts to update.
  if (!shown || !current || current->id != questionId_ || !counter_) return;
  const QList<QuizQuestionState>& questions = quiz->questions();
  counter_->setText(counterText(quiz->index(), int(questions.size()), quiz->continuousPracticeEnabled()));
  const auto answered = std::count_if(questions.cbegin(), questions.cend(),
                                      [](const QuizQuestionState& question) { return question.isAnswered(); });
  // The upper end is kept at 1 or more because QProgressBar treats a range of 0 to 0 as a busy
  // indicator.
  progress_->setRange(0, std::max(int(questions.size()), 1));
  progress_->setValue(int(answered));
  for (QuizOptionRow* row : rows_) row->showState(*shown);
  refreshFeedback(*shown, shown->isAnswered());
  refreshHint();
  refreshSource(*shown);
}

void QuizQuestionCard::refreshFeedback(const QuizQuestionState& question, bool answered) {
  if (!answered) {
    // Deleting the block clears the QPointer, so a later answer builds a new one. feedbackText_ is
    // the block's child and goes with it; it is not touched again until makeFeedbackBlock sets it.
    delete feedback_;
    return;
  }
  // A block already up is kept, and only its text and colour are rewritten, so it enters once.
  const bool appearing = !feedback_;
  if (appearing) {
    feedback_ = makeFeedbackBlock(question);
    insertBlock(feedback_, 0);
  }
  feedbackText_->setText(environment_.quiz->feedback());
  // Grey for no choice would read as neither: without a right choice the verdict is red.
  feedbackText_->setColor(question.isCorrect() ? QuizViewStyle::success() : QuizViewStyle::failure());
  // Shown with the card it came with; answering while the card is up brings it in.
  if (appearing && isVisible()) enterQuizBlock(feedback_, Qt::TopEdge, Motion::spring(0.3, 0.88));
}

void QuizQuestionCard::refreshHint() {
  const QString hint = environment_.quiz->hintText();
  // Returns when the text is the same and the line's presence agrees with it: no hint and no line,
  // or a hint and its line. A hint whose line has gone is built again.
  if (hint == shownHint_ && (hint.isEmpty() == !hint_)) return;
  shownHint_ = hint;
  delete hint_;
  if (hint.isEmpty()) return;
  hint_ = makeHintLine(hint);
  insertBlock(hint_, 1);
}

void QuizQuestionCard::refreshSource(const QuizQuestionState& question) {
  const bool wanted = environment_.quiz->showSource();
  // The block is made or removed only when the switch flips, so other store changes leave the
  // excerpt, and any text selected in it, alone.
  if (wanted == bool(source_)) return;
  delete source_;
  if (!wanted) return;
  source_ = makeSourceBlock(question);
  insertBlock(source_, 2);
}

QWidget* QuizQuestionCard::makeFeedbackBlock(const QuizQuestionState& question) {
  auto* block = new QuizRuledBlock(1, this);
  block->setObjectName(QStringLiteral("feedbackBlock"));
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 14, 0, 0);
  column->setSpacing(8);
  auto* verdict = new QHBoxLayout();
  verdict->setSpacing(12);
  // Made empty and red for now; refreshFeedback sets the text and colour right after the block is
  // inserted.
  feedbackText_ = makeToneLabel(QString(), FontToken::ui12Semibold(), QuizViewStyle::failure(), "feedback", block);
  verdict->addWidget(feedbackText_);
  verdict->addStretch(1);
  auto* jump = new PlainContentButton(Qt::Horizontal, block);
  jump->setObjectName(QStringLiteral("jumpToSourceButton"));
  jump->setText(QStringLiteral("Jump to source"));
  jump->setLook({QuizViewStyle::accent(), 0.10, std::nullopt, 1, 6});
  jump->content()->setContentsMargins(10, 0, 10, 0);
  jump->content()->setSpacing(5);
  jump->setFixedHeight(30);
  jump->content()->addWidget(new SymbolGlyph(QStringLiteral("arrow.up.forward.square"), FontToken::ui11Semibold(),
                                             QuizViewStyle::accent(), jump));
  jump->content()->addWidget(makeToneLabel(QStringLiteral("Jump to source"), FontToken::ui11Semibold(),
                                           QuizViewStyle::accent(), "title", jump));
  connect(jump, &QAbstractButton::clicked, this, &QuizQuestionCard::jumpToSource);
  verdict->addWidget(jump);
  column->addLayout(verdict);
  column->addWidget(QuizViewStyle::selectableText(question.explanation,
                                                  FontToken::make(14, QFont::Normal, FontToken::Design::serif),
                                                  Palette::mutedInk(), "explanation", block));
  return block;
}

QWidget* QuizQuestionCard::makeHintLine(const QString& hint) {
  auto* line = new QWidget(this);
  line->setObjectName(QStringLiteral("hintLine"));
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new SymbolGlyph(QStringLiteral("lightbulb.fill"), FontToken::ui12(), QuizViewStyle::accent(), line), 0,
                 Qt::AlignTop);
  row->addWidget(makeToneLabel(hint, FontToken::ui12(), QuizViewStyle::accent(), "hint", line, /*wraps=*/true), 1);
  return line;
}

QWidget* QuizQuestionCard::makeSourceBlock(const QuizQuestionState& question) {
  auto* block = new QuizRuledBlock(1, this);
  block->setObjectName(QStringLiteral("sourceBlock"));
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 14, 0, 0);
  column->setSpacing(8);
  // pageIndex counts from 0, so index 4 reads "p.5".
  column->addWidget(makeToneLabel(QStringLiteral("SOURCE · p.%1").arg(question.pageIndex + 1),
                                  FontToken::ui10Semibold(), QuizViewStyle::accent(), "sourceHeading", block));
  column->addWidget(QuizViewStyle::selectableText(question.sourceExcerpt,
                                                  FontToken::make(13, QFont::Normal, FontToken::Design::serif),
                                                  Palette::mutedInk(), "sourceExcerpt", block));
  return block;
}

void QuizQuestionCard::insertBlock(QWidget* block, int order) {
  // Feedback, hint and source keep that order below the options, whichever came first.
  int at = fixedParts_;
  // Callers store the new block in its member before inserting it, so a block must not count
  // itself. With feedback and hint both up, the source goes in at 4 + 1 + 1 = 6; with the hint
  // alone, at 5.
  if (order > 0 && feedback_ && feedback_ != block) ++at;
  if (order > 1 && hint_ && hint_ != block) ++at;
  column_->insertWidget(at, block);
}

// Changes nothing on the card itself: the tints and feedback follow from the store's signal.
// Without a controller the press does nothing.
void QuizQuestionCard::answer(int position) {
  if (environment_.controller) environment_.controller->answer(position, environment_.runtime());
}

// The jump needs only the runtime, so it works without a controller. The viewport status is
// refreshed after it, not before.
void QuizQuestionCard::jumpToSource() {
  QuizController::jumpToSource(environment_.runtime());
  environment_.refreshViewportStatus();
}

void QuizQuestionCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ApplicationPaletteChange) update();
}
