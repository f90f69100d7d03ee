/*
 * Builds the screen that shows one card of a session and the screen shown at the session's end.
 * The constructors make the widgets once; after that present() only changes texts, the open state
 * of the answer and which buttons are visible. Clicks leave through the callbacks handed to the
 * constructors, so neither screen changes the session itself: the owner reacts and calls present()
 * again with the new state. The card last presented is kept, because deleting and jumping need to
 * say which card they mean.
 */
#include "flashcards/views/FlashcardReviewScreen.h"

#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/PlainContentButton.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "flashcards/views/FlashcardDisclosure.h"
#include "flashcards/views/FlashcardFaceView.h"
#include "flashcards/views/FlashcardPanelView.h"
#include "flashcards/views/FlashcardStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
// The card on the review screen: its sides on the card surface, outlined.
class FlashcardReviewCardFrame : public QWidget {
 public:
  explicit FlashcardReviewCardFrame(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("cardFace")); }

 protected:
  // The colours are looked up at each paint and not stored, so a repaint is enough to follow a
  // change of appearance. The path is inset by half a pixel so that the outline is not cut off at
  // the widget's edge.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, Palette::surface().current());
    painter.setPen(QPen(Palette::hairline().current(), 1));
    painter.drawPath(shape);
  }
};

// One of the three grades: its title over its key, in its colour on a tint of it.
PlainContentButton* reviewGradeButton(const QString& title, const QString& key, const DynamicColor& colour,
                                      const char* name, QWidget* parent) {
  auto* button = new PlainContentButton(Qt::Vertical, parent);
  button->setObjectName(QLatin1String(name));
  // The visible title is a label inside the button, so the button itself is given the name that
  // assistive technology reads.
  button->setAccessibleName(title);
  button->setLook({colour, 0.08, colour, 0.3, 6});
  button->content()->setSpacing(3);
  // This stretch and the equal one at the end share any spare height, which keeps the title and
  // its key centred together when the minimum height is more than they need.
  button->content()->addStretch(1);
  button->content()->addWidget(
      FlashcardStyle::text(title, FlashcardStyle::mono(11, QFont::DemiBold), colour, "gradeTitle", button), 0,
      Qt::AlignHCenter);
  button->content()->addWidget(FlashcardPanelView::keyHintBadge(key, button), 0, Qt::AlignHCenter);
  button->content()->addStretch(1);
  button->setMinimumHeight(44);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

// Skip, Jump to source and Exit Review: quiet text on the card surface, the key at the end.
PlainContentButton* quietReviewButton(const char* name, QWidget* parent) {
  // Returns the button without any content. The caller adds its symbol or title first and finishes
  // with endReviewButtonWithBadge(), since the row shows its items in the order they were added.
  auto* button = new PlainContentButton(Qt::Horizontal, parent);
  button->setObjectName(QLatin1String(name));
  button->setLook({Palette::surface(), 1, std::nullopt, 1, 6});
  button->content()->setContentsMargins(10, 0, 10, 0);
  button->content()->setSpacing(6);
  button->setMinimumHeight(28);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

// The stretch takes up the free width, which pushes the badge to the far end. Call this last:
// anything added afterwards would stand to the right of the badge.
void endReviewButtonWithBadge(PlainContentButton* button, const QString& key) {
  button->content()->addStretch(1);
  button->content()->addWidget(FlashcardPanelView::keyHintBadge(key, button));
}
}  // namespace

// The callbacks are called without a check, so each member of the actions must be set; calling an
// empty std::function throws. The texts that depend on the card start empty and are filled by the
// first present().
FlashcardReviewScreen::FlashcardReviewScreen(UIStore* ui, FlashcardReviewActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("reviewScreen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* header = new QHBoxLayout();
  header->setSpacing(6);
  progress_ = FlashcardStyle::text(QString(), FlashcardStyle::mono(11, QFont::DemiBold), FlashcardStyle::accent(),
                                   "progressLabel", this);
  header->addWidget(progress_);
  header->addWidget(
      FlashcardStyle::text(QStringLiteral("·"), FlashcardStyle::standard(11), Palette::mutedInk(), "separator", this));
  title_ = new ElidedLabel(QString(), Qt::ElideMiddle, this);
  title_->setObjectName(QStringLiteral("docTitle"));
  title_->setFont(FlashcardStyle::mono(10));
  title_->setColor(Palette::mutedInk());
  // With an ignored width the title's length puts no demand on the layout: a long title is
  // shortened in the middle instead of widening the panel. The stretch factor below gives it
  // whatever the progress, separator and trash leave.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  header->addWidget(title_, 1);
  auto* trash = new TarnwickPlainButton(QString(), this);
  trash->setObjectName(QStringLiteral("deleteCardButton"));
  trash->setSymbol(QStringLiteral("trash"));
  trash->setFont(FlashcardStyle::standard(10));
  trash->setForeground(FlashcardStyle::faded(Palette::mutedInk(), 0.6));
  trash->setToolTip(QStringLiteral("Delete this card"));
  header->addWidget(trash);
  column->addLayout(header);

  auto* face = new FlashcardReviewCardFrame(this);
  auto* sides = new QVBoxLayout(face);
  sides->setContentsMargins(10, 10, 10, 10);
  sides->setSpacing(8);
  front_ = new FlashcardFaceView(ui, face);
  front_->setObjectName(QStringLiteral("frontFace"));
  sides->addWidget(front_);
  // The divider sits in the same box as the back of the card, so the disclosure opens and closes
  // the two together and no stray line is left under a question shown alone.
  auto* answerBox = new QWidget();
  auto* answerColumn = new QVBoxLayout(answerBox);
  answerColumn->setContentsMargins(0, 0, 0, 0);
  answerColumn->setSpacing(8);
  answerColumn->addWidget(FlashcardStyle::divider(answerBox));
  back_ = new FlashcardFaceView(ui, answerBox);
  back_->setObjectName(QStringLiteral("backFace"));
  answerColumn->addWidget(back_);
  answer_ = new FlashcardDisclosure(answerBox, Palette::surface(), face);
  answer_->setObjectName(QStringLiteral("answer"));
  sides->addWidget(answer_);
  column->addWidget(face);

  showAnswer_ = new PlainContentButton(Qt::Horizontal, this);
  showAnswer_->setObjectName(QStringLiteral("showAnswerButton"));
  showAnswer_->setAccessibleName(QStringLiteral("Show Answer"));
  showAnswer_->setLook({Palette::surface(), 1, FlashcardStyle::accent(), 0.4, 6});
  showAnswer_->content()->setContentsMargins(10, 0, 10, 0);
  showAnswer_->content()->addWidget(FlashcardStyle::text(QStringLiteral("Show Answer"),
                                                         FlashcardStyle::mono(11, QFont::DemiBold),
                                                         FlashcardStyle::accent(), "showAnswerTitle", showAnswer_));
  endReviewButtonWithBadge(showAnswer_, QStringLiteral("F"));
  showAnswer_->setMinimumHeight(32);
  showAnswer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(showAnswer_);

  grades_ = new QWidget(this);
  grades_->setObjectName(QStringLiteral("gradeRow"));
  auto* gradeRow = new QHBoxLayout(grades_);
  gradeRow->setContentsMargins(0, 0, 0, 0);
  gradeRow->setSpacing(6);
  // One row for each grade ties its title, key, colour and object name to the value that its click
  // reports. The order here is also the order from left to right.
  const struct {
    const char* title;
    const char* key;
    DynamicColor colour;
    FlashcardGrade grade;
    const char* name;
  } grades[] = {
      {"Missed", "1", Palette::systemRed(), FlashcardGrade::missed, "missedButton"},
      // Hard is not a warning: it keeps the quiet colour.
      {"Hard", "2", Palette::mutedInk(), FlashcardGrade::hard, "hardButton"},
      {"Easy", "3", Palette::systemGreen(), FlashcardGrade::easy, "easyButton"},
  };
  for (const auto& grade : grades) {
    PlainContentButton* button =
        reviewGradeButton(QLatin1String(grade.title), QLatin1String(grade.key), grade.colour, grade.name, grades_);
    // The grade is captured by value because the table is local to the constructor and gone by the
    // time of a click; a reference to it would dangle.
    connect(button, &QAbstractButton::clicked, this, [this, value = grade.grade] { actions_.grade(value); });
    gradeRow->addWidget(button, 1);
  }
  // Hidden explicitly, so that showing the screen does not bring the grades up with it. They
  // appear when present() is called with the card flipped.
  grades_->hide();
  column->addWidget(grades_);

  PlainContentButton* skip = quietReviewButton("skipButton", this);
  skip->setAccessibleName(QStringLiteral("Skip"));
  skip->content()->addWidget(
      FlashcardStyle::text(QStringLiteral("Skip"), FlashcardStyle::mono(11), Palette::mutedInk(), "skipTitle", skip));
  endReviewButtonWithBadge(skip, QStringLiteral("N"));
  column->addWidget(skip);

  // Unlike its neighbours this button gets no accessible name here: its text holds the page
  // number, so present() sets both together.
  PlainContentButton* jump = quietReviewButton("jumpButton", this);
  jump->content()->addWidget(
      FlashcardStyle::symbol(QStringLiteral("book.pages"), FlashcardStyle::standard(10), Palette::mutedInk(), jump));
  jumpText_ = FlashcardStyle::text(QString(), FlashcardStyle::mono(11), Palette::mutedInk(), "jumpTitle", jump);
  jump->content()->addWidget(jumpText_);
  endReviewButtonWithBadge(jump, QStringLiteral("G"));
  column->addWidget(jump);

  // Escape ends the review: the panel's keys press this button.
  PlainContentButton* exit = quietReviewButton("exitReviewButton", this);
  exit->setAccessibleName(QStringLiteral("Exit Review"));
  exit->content()->addWidget(FlashcardStyle::text(QStringLiteral("Exit Review"), FlashcardStyle::mono(11),
                                                  Palette::mutedInk(), "exitTitle", exit));
  endReviewButtonWithBadge(exit, QStringLiteral("Esc"));
  column->addWidget(exit);

  note_ = FlashcardStyle::text(QString(), FlashcardStyle::mono(10), Palette::mutedInk(), "statusNote", this, true);
  // A hidden widget takes no room in the column, so an empty note leaves no gap under the last
  // button.
  note_->hide();
  column->addWidget(note_);

  // The actions get a copy of the card: what they change presents another one here.
  connect(trash, &QAbstractButton::clicked, this, [this] {
    // Until the first present() there is no card to delete, and the click does nothing.
    if (!card_) return;
    const Flashcard card = *card_;
    actions_.deleteCard(card);
  });
  connect(showAnswer_, &QAbstractButton::clicked, this, [this] { actions_.showAnswer(); });
  connect(skip, &QAbstractButton::clicked, this, [this] { actions_.skip(); });
  connect(jump, &QAbstractButton::clicked, this, [this] {
    if (!card_) return;
    const Flashcard card = *card_;
    actions_.jumpToCard(card);
  });
  connect(exit, &QAbstractButton::clicked, this, [this] { actions_.exitReview(); });
}

// Brings the whole screen in line with its arguments, whatever it showed before, so it can be
// called after any change of the session and repeated without harm. Both sides are filled even
// when the card is not flipped, so the answer's text is in place before the disclosure opens.
void FlashcardReviewScreen::present(const Flashcard& card, const QString& progress, bool flipped, const QString& note) {
  // Compared before card_ is overwritten; afterwards the ids would always match. Cards are matched
  // by id alone, so a card whose text was edited still counts as the same one.
  const bool sameCard = card_ && card_->id == card.id;
  card_ = card;
  progress_->setText(progress);
  title_->setText(card.docTitle);
  front_->setMarkdown(card.front);
  back_->setMarkdown(card.back);
  // The page index counts from zero and the label from one: index 4 reads "p.5".
  jumpText_->setText(QStringLiteral("Jump to source · p.%1").arg(card.pageIndex + 1));
  // The label was created with the jump button as its parent, and this line relies on that. With
  // another widget in between, the accessible name would land on that widget.
  jumpText_->parentWidget()->setAccessibleName(jumpText_->text());
  // The answer of the card on screen fades in; another card comes up with its question alone.
  answer_->setOpen(flipped, flipped && sameCard ? FlashcardPanelView::flipMotion : std::chrono::milliseconds(0));
  // Show Answer and the grade row trade places, so exactly one of them is offered. As the panel's
  // keys press only buttons on screen, F works before the flip and 1, 2 and 3 after it.
  showAnswer_->setVisible(!flipped);
  grades_->setVisible(flipped);
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
}

bool FlashcardReviewScreen::isAnswerShown() const { return answer_->isOpen(); }

// The callback is moved into the click handler and lives as long as that connection. It is called
// without a check, so it must not be empty.
FlashcardSessionCompleteScreen::FlashcardSessionCompleteScreen(std::function<void()> done, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("sessionCompleteScreen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(FlashcardStyle::text(QStringLiteral("Session complete"), FlashcardStyle::mono(12, QFont::DemiBold),
                                         Palette::ink(), "completeTitle", this));
  column->addWidget(FlashcardStyle::text(QStringLiteral("All cards reviewed. Keep reading to build more."),
                                         FlashcardStyle::mono(11), Palette::mutedInk(), "completeSubtitle", this,
                                         true));
  note_ = FlashcardStyle::text(QString(), FlashcardStyle::mono(10), Palette::mutedInk(), "statusNote", this, true);
  note_->hide();
  column->addWidget(note_);
  auto* doneButton = new TarnwickPlainButton(QStringLiteral("Done"), this);
  doneButton->setObjectName(QStringLiteral("doneButton"));
  doneButton->setFont(FlashcardStyle::mono(11, QFont::DemiBold));
  doneButton->setForeground(FlashcardStyle::accent());
  connect(doneButton, &QAbstractButton::clicked, this, [done = std::move(done)] { done(); });
  // Aligned to the left, the button keeps its natural width; without the alignment the column
  // would offer it the full width.
  column->addWidget(doneButton, 0, Qt::AlignLeft);
}

// An empty note hides its label, so a note from an earlier session does not linger.
void FlashcardSessionCompleteScreen::present(const QString& note) {
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
}
