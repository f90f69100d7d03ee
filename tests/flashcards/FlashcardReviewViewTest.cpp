/*
 * Exercises the review screen from the keyboard and the mouse: which keys work when, what a grade
 * writes, and how a session ends. Most tests add cards, show the panel and start a session through
 * the controller, which fills the store that the panel reads; the checks then follow the panel's
 * mode, the store and the review rows in the database. Others place the panel in a window beside a
 * text field or a second panel, to see who gets a key. The last ones cover the card faces, with
 * and without the web engine, the timing of the animations, and a picture of both screens.
 */
#include "FlashcardPanelFixture.h"

#include "app/views/Theme.h"
#include "app/views/WebEngineEntries.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/PlainContentButton.h"
#include "assistant/views/AgentMarkdownMessageView.h"
#include "assistant/views/MarkdownMessagePresentation.h"
#include "flashcards/views/FlashcardDisclosure.h"
#include "flashcards/views/FlashcardFaceView.h"
#include "platform/web/WebEngineModule.h"
#include "support/ManualAnimationDriver.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <vector>

namespace {
// Adds keyboard input and a look at the stored grades to the panel fixture.
class FlashcardReviewViewTest : public FlashcardPanelTest {
 protected:
  // Counts the grades stored for one card. COUNT(*) yields a row even when it counts nothing, so
  // -1 means that the query itself gave no row and cannot pass for "not graded".
  int reviewRows(const QString& cardId) const {
    Statement query = state->database().prepare("SELECT COUNT(*) FROM flashcard_review WHERE card_id = ?;");
    query.bindAll(cardId);
    return query.next() ? query.integer(0) : -1;
  }
  // Finds the button whether or not it is on screen, which lets a test watch a hidden one. It is
  // null when the review screen has no child of that name.
  QAbstractButton* button(const char* name) const { return child<QAbstractButton>(review(), name); }
  // A key pressed as the window's keyboard sends it: to the widget with the focus.
  void key(Qt::Key key, QWidget* target = nullptr) {
    // An explicit target wins, then the focused widget, then the panel. A test that leaves `panel`
    // empty therefore needs a widget with the focus.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(target ? target : focus ? focus : panel.get(), key);
    QCoreApplication::processEvents();
  }
};

// What a script in the page answers, once the page has answered.
QVariant evaluateInCardPage(QWebEnginePage* page, const QString& script) {
  QVariant result;
  // A flag of its own is needed because the result alone can't tell "no answer yet" from an answer
  // that is an empty QVariant.
  bool answered = false;
  // The page answers later, through this callback, so the function has to wait with `waitUntil`
  // before it can return a value.
  page->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    answered = true;
  });
  EXPECT_TRUE(waitUntil([&] { return answered; })) << "no answer to " << script.toStdString();
  return result;
}
}  // namespace

TEST_F(FlashcardReviewViewTest, KeysBelongToTheButtonsOnScreen) {
  const Flashcard card = addCard("c1", "alpha");
  show();
  // Starts a session of this one card, so the progress reads 1/1 and a single grade completes it.
  state->flashcardController->reviewCard(card, state->flashcardRuntime());
  ASSERT_EQ(panel->mode(), FlashcardPanelView::Mode::review);
  EXPECT_EQ(textOf(review(), "progressLabel"), "1/1");
  EXPECT_EQ(child<ElidedLabel>(review(), "docTitle")->text(), "Title of alpha");
  EXPECT_EQ(textOf(review(), "jumpTitle"), "Jump to source · p.1");
  EXPECT_EQ(review()->frontFace()->markdown(), "Front c1");
  EXPECT_EQ(button("deleteCardButton")->toolTip(), "Delete this card");

  // Before the answer the grades are not on screen, and their keys do nothing.
  std::vector<std::unique_ptr<QSignalSpy>> gradePresses;
  // The spies sit on the buttons themselves, so a key that pressed a hidden grade button would be
  // counted even if nothing were stored. Their order matches the keys 1, 2 and 3.
  for (const char* name : {"missedButton", "hardButton", "easyButton"}) {
    gradePresses.push_back(std::make_unique<QSignalSpy>(button(name), &QAbstractButton::clicked));
  }
  for (Qt::Key grade : {Qt::Key_1, Qt::Key_2, Qt::Key_3}) key(grade);
  for (const auto& presses : gradePresses) EXPECT_EQ(presses->count(), 0);
  EXPECT_EQ(reviewRows("c1"), 0);
  EXPECT_FALSE(store().isFlipped());

  key(Qt::Key_F);
  EXPECT_TRUE(store().isFlipped());
  EXPECT_TRUE(review()->isAnswerShown());
  EXPECT_EQ(review()->backFace()->markdown(), "Back c1");
  EXPECT_FALSE(shown(button("showAnswerButton")));
  EXPECT_TRUE(shown(button("hardButton")));
  // Made after the first F, so it counts the second one alone.
  QSignalSpy showAnswer(button("showAnswerButton"), &QAbstractButton::clicked);
  key(Qt::Key_F);
  EXPECT_EQ(showAnswer.count(), 0) << "Show Answer is gone, and its key with it";

  key(Qt::Key_2);
  // Index 1 is the Hard button, the second name in the list above.
  EXPECT_EQ(gradePresses[1]->count(), 1);
  EXPECT_EQ(reviewRows("c1"), 1);
  const Flashcard graded = state->database().flashcards(std::nullopt, false).first();
  EXPECT_EQ(graded.repetitions, 1);
  // `addCard` starts the ease at 2.5. For quality 3 the SM-2 step gives 2.5 + 0.1 - 2 * (0.08 + 2
  // * 0.02) = 2.36.
  EXPECT_DOUBLE_EQ(graded.easeFactor, 2.36) << "Hard is quality 3";
  EXPECT_EQ(panel->mode(), FlashcardPanelView::Mode::complete);
}

TEST_F(FlashcardReviewViewTest, TheBrowsingKeysStartReviewsShowEveryDocumentAndEscapeEndsTheReview) {
  addCard("due", "alpha", -60);
  addCard("later", "alpha", 86400);
  addCard("other", "beta", 86400);
  // With a focus set, the All Cards button is on screen, and with it the key A.
  store().setFocusedDocId(QStringLiteral("alpha"));
  show();
  ASSERT_TRUE(shown(child(browse(), "allCardsButton")));
  key(Qt::Key_A);
  EXPECT_EQ(store().focusedDocId(), std::nullopt) << "A: All Cards";
  EXPECT_FALSE(shown(child(browse(), "allCardsButton")));

  key(Qt::Key_R);
  ASSERT_EQ(panel->mode(), FlashcardPanelView::Mode::review) << "R: Review Due";
  EXPECT_EQ(textOf(review(), "progressLabel"), "1/1");
  EXPECT_EQ(review()->card()->id, "due");
  key(Qt::Key_A);
  EXPECT_EQ(panel->mode(), FlashcardPanelView::Mode::review) << "no All Cards on the review screen";
  key(Qt::Key_Escape);
  EXPECT_EQ(panel->mode(), FlashcardPanelView::Mode::browsing) << "Esc: Exit Review";
  EXPECT_FALSE(store().isReviewing());

  key(Qt::Key_E);
  ASSERT_EQ(panel->mode(), FlashcardPanelView::Mode::review) << "E: Review All";
  // Three cards, due or not, from both documents. The focus was cleared above; alpha alone would
  // have given 1/2.
  EXPECT_EQ(textOf(review(), "progressLabel"), "1/3");
  key(Qt::Key_Escape);
  EXPECT_EQ(panel->mode(), FlashcardPanelView::Mode::browsing);

  // Without due cards Review Due is not on screen, and R starts nothing.
  state->database().deleteFlashcard("due");
  // The card was deleted straight from the database, which bypasses the controller. The counts
  // have to be refreshed by hand before the button can disappear.
  FlashcardController::refreshCounts(store(), state->database());
  ASSERT_FALSE(shown(child(browse(), "reviewDueButton")));
  key(Qt::Key_R);
  EXPECT_EQ(panel->mode(), FlashcardPanelView::Mode::browsing);
  EXPECT_FALSE(store().isReviewing());
}

// Both panels belong to the window and `panel` stays empty, so the fixture helpers that read it,
// such as `review`, `shown` and `press`, can't be used. The lambdas below take the panel to look
// in instead.
TEST_F(FlashcardReviewViewTest, TwoPanelsOnScreenNeverBothTakeAKey) {
  addCard("c1", "alpha");
  addCard("c2", "alpha");
  // The study panel's and the quiz window's panel side by side, as when the quiz window opens
  // over the study panel.
  window = std::make_unique<QWidget>();
  auto* layout = new QHBoxLayout(window.get());
  // Both panels are built on the same store, so one key acting in each of them would act twice on
  // the same session.
  auto* side = new FlashcardPanelView(*state, store(), *state->ui, window.get());
  auto* modal = new FlashcardPanelView(*state, store(), *state->ui, window.get(), FlashcardPanelView::Placement::modal);
  layout->addWidget(side);
  layout->addWidget(modal);
  window->resize(760, 760);
  window->show();
  QApplication::setActiveWindow(window.get());
  state->flashcardController->startReview(false, std::nullopt, false, state->flashcardRuntime());
  QCoreApplication::processEvents();
  const auto screen = [](FlashcardPanelView* view) { return view->findChild<FlashcardReviewScreen*>(); };
  const auto reviewButton = [&](FlashcardPanelView* view, const char* name) {
    return child<QAbstractButton>(screen(view), name);
  };
  QSignalSpy sideSkips(reviewButton(side, "skipButton"), &QAbstractButton::clicked);
  QSignalSpy modalSkips(reviewButton(modal, "skipButton"), &QAbstractButton::clicked);
  const auto press = [&](Qt::Key pressed) { key(pressed); };

  press(Qt::Key_F);
  EXPECT_TRUE(store().isFlipped()) << "a key both panels name still works";
  press(Qt::Key_2);
  EXPECT_EQ(reviewRows("c1"), 1) << "graded once, not once per panel";
  // One grade moves the session from the first card to the second, and the next card starts with
  // its answer hidden.
  ASSERT_EQ(textOf(screen(modal), "progressLabel"), "2/2");
  EXPECT_FALSE(store().isFlipped());
  press(Qt::Key_N);
  EXPECT_EQ(modalSkips.count(), 1) << "the quiz window's panel takes the key";
  EXPECT_EQ(sideSkips.count(), 0);
  // Skipping the second of two cards leaves none, so the session is complete.
  EXPECT_EQ(modal->mode(), FlashcardPanelView::Mode::complete);

  // With the quiz window closed over a review, the study panel's takes the keys.
  delete modal;
  state->flashcardController->startReview(false, std::nullopt, false, state->flashcardRuntime());
  // Comes after `startReview`, so no modal is active by the time N is pressed.
  state->ui->setActiveModal(std::nullopt);
  QCoreApplication::processEvents();
  press(Qt::Key_N);
  EXPECT_EQ(sideSkips.count(), 1);
  EXPECT_EQ(textOf(screen(side), "progressLabel"), "2/2");
  press(Qt::Key_Escape);
  EXPECT_EQ(side->mode(), FlashcardPanelView::Mode::browsing) << "Esc ends the study panel's review too";
}

TEST_F(FlashcardReviewViewTest, TypingInATextFieldKeepsTheKeys) {
  const Flashcard card = addCard("c1", "alpha");
  addCard("c2", "alpha");
  window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(window.get());
  auto* field = new QLineEdit(window.get());
  layout->addWidget(field);
  // The panel is held by `panel` and is also a child of the window. TearDown resets the panel
  // first, which takes it out of the window's children, so it is deleted only once.
  panel = std::make_unique<FlashcardPanelView>(*state, store(), *state->ui, window.get(),
                                               FlashcardPanelView::Placement::modal);
  layout->addWidget(panel.get());
  window->resize(360, 760);
  window->show();
  QApplication::setActiveWindow(window.get());
  state->flashcardController->startReview(true, std::nullopt, false, state->flashcardRuntime());
  ASSERT_EQ(textOf(review(), "progressLabel"), "1/2");
  field->setFocus();
  QCoreApplication::processEvents();

  // Sent to the field explicitly. The text "nf" proves that both keys arrived there as typing, and
  // the unchanged progress and flip that neither also acted on the review.
  key(Qt::Key_N, field);
  key(Qt::Key_F, field);
  EXPECT_EQ(field->text(), "nf");
  EXPECT_EQ(textOf(review(), "progressLabel"), "1/2") << "n stays in the field";
  EXPECT_FALSE(store().isFlipped());

  // Takes the focus out of the field; the same key N then skips the card.
  panel->setFocus();
  key(Qt::Key_N);
  EXPECT_EQ(textOf(review(), "progressLabel"), "2/2") << "Skip takes n while the review is shown";
  EXPECT_EQ(reviewRows("c1"), 0) << "a skipped card is not graded";
}

TEST_F(FlashcardReviewViewTest, DeletingTheOnlyCardCompletesAndDoneOrExitGoesBackToBrowsing) {
  const Flashcard card = addCard("c1", "alpha");
  show();
  state->flashcardController->reviewCard(card, state->flashcardRuntime());
  // Deleting the last card of a session leads to the completion screen, as grading it would, and
  // not straight to browsing.
  press(review(), "deleteCardButton");
  ASSERT_EQ(panel->mode(), FlashcardPanelView::Mode::complete);
  EXPECT_EQ(textOf(panel.get(), "completeTitle"), "Session complete");
  EXPECT_EQ(textOf(panel.get(), "completeSubtitle"), "All cards reviewed. Keep reading to build more.");
  EXPECT_EQ(store().totalCount(), 0);
  press(panel.get(), "doneButton");
  EXPECT_EQ(panel->mode(), FlashcardPanelView::Mode::browsing);
  EXPECT_TRUE(shown(child(browse(), "emptyText")));

  // A second session, left halfway through: Exit Review goes to browsing without passing the
  // completion screen.
  const Flashcard other = addCard("c2", "alpha");
  state->flashcardController->reviewCard(other, state->flashcardRuntime());
  press(review(), "exitReviewButton");
  EXPECT_EQ(panel->mode(), FlashcardPanelView::Mode::browsing);
  EXPECT_FALSE(store().isReviewing());
}

TEST_F(FlashcardReviewViewTest, TheSessionNoteShowsUnderExitReviewAndUnderTheSubtitle) {
  addCard("due", "alpha", -60);
  addCard("later", "alpha", 86400);
  show();
  // One card is due and one is not. Skipping the due card uses up the first set, and the session
  // carries on with the other.
  state->flashcardController->startReview(true, QStringLiteral("alpha"), false, state->flashcardRuntime());
  QLabel* note = child<QLabel>(review(), "statusNote");
  EXPECT_FALSE(shown(note)) << "an empty note leaves no gap";
  press(review(), "skipButton");
  ASSERT_EQ(review()->card()->id, "later") << "the due set ran out and the session went on";
  ASSERT_TRUE(shown(note));
  EXPECT_EQ(note->text(), "Revision set completed. Continuing with remaining cards.");
  // Lets the layout place the note that has just appeared; before that its geometry would be out
  // of date.
  QCoreApplication::processEvents();
  EXPECT_GT(note->geometry().top(), button("exitReviewButton")->geometry().bottom());

  press(review(), "skipButton");
  ASSERT_EQ(panel->mode(), FlashcardPanelView::Mode::complete);
  // The completion screen has a `statusNote` of its own. The search starts from that screen
  // because one from the panel could find the review screen's.
  auto* complete = panel->findChild<FlashcardSessionCompleteScreen*>();
  QLabel* completeNote = child<QLabel>(complete, "statusNote");
  ASSERT_TRUE(shown(completeNote));
  EXPECT_EQ(completeNote->text(), "Revision set completed. Continuing with remaining cards.");
  QCoreApplication::processEvents();
  EXPECT_GT(completeNote->geometry().top(), child(complete, "completeSubtitle")->geometry().bottom());
  EXPECT_LT(completeNote->geometry().bottom(), child(complete, "doneButton")->geometry().top());
}

TEST_F(FlashcardReviewViewTest, AHostileCardShowsItsTextAndRunsNothing) {
  addCard("c1", "alpha");
  // A copy is changed in memory only and handed to `reviewCard`, so the text on screen comes from
  // the record passed in, not from the stored row.
  Flashcard hostile = state->database().flashcards(std::nullopt, false).first();
  hostile.front = QStringLiteral(
      "What does <script>window.flashcardHacked = 1</script> mean?\n\n"
      "<img src=x onerror=\"window.flashcardHacked = 2\">");
  show();
  state->flashcardController->reviewCard(hostile, state->flashcardRuntime());
  // The cast is null when the face has fallen back to plain text, and there would be no page to
  // question.
  auto* view = dynamic_cast<AgentMarkdownMessageView*>(review()->frontFace()->message());
  ASSERT_TRUE(view) << "the card is shown through the message view";
  // Connected before any events run, so the first measurement can't be missed. A height is
  // reported only once the page has content, which makes it the sign that scripts can be
  // evaluated.
  QSignalSpy measured(view, &AgentMarkdownMessageView::heightMeasured);
  ASSERT_TRUE(waitUntil([&] { return measured.count() > 0; })) << "the card's page never loaded";
  EXPECT_TRUE(
      evaluateInCardPage(view->page(), QStringLiteral("document.body.innerText")).toString().contains("What does"));
  // Had the script element or the image's error handler run, the variable would hold 1 or 2 and
  // `typeof` would answer "number".
  EXPECT_EQ(evaluateInCardPage(view->page(), QStringLiteral("typeof window.flashcardHacked")).toString(), "undefined");
}

TEST_F(FlashcardReviewViewTest, WithoutTheWebEngineACardShowsItsTextPlainAndSaysWhyInTheLog) {
  // Takes away the entry provided in the process, and the next line points the library path at a
  // missing file, so neither way to the engine is left.
  WebEngineModule::provide(QString::fromLatin1(MarkdownMessagePresentation::entryName), nullptr);
  WebEngineModule::setLibraryPathForTesting(QDir(TestEnvironment::home()).filePath(QStringLiteral("missing.so")));
  // These settings belong to the process, not to the test. The guard puts them back even when an
  // ASSERT returns early, or later tests would get plain cards.
  const auto restore = qScopeGuard([] {
    WebEngineModule::setLibraryPathForTesting({});
    provideWebEngineEntries();
  });
  // A Qt message handler is a plain function pointer, so the lambda can't capture a local list; a
  // static needs no capture. It outlives the test, hence the clear before each run.
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg) warnings << message;
      });
  // Built while the handler is in place, so the one warning expected below comes from building the
  // face. The former handler is back before any check can fail.
  FlashcardFaceView face(state->ui.get());
  qInstallMessageHandler(previous);
  face.setMarkdown(QStringLiteral("**Mitosis** makes two nuclei."));
  EXPECT_FALSE(face.message());
  ASSERT_TRUE(face.plainText());
  // The asterisks stay: the fallback shows the Markdown source without rendering it.
  EXPECT_EQ(face.plainText()->text(), "**Mitosis** makes two nuclei.");
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings.first().contains("missing.so")) << warnings.first().toStdString();
}

TEST_F(FlashcardReviewViewTest, ListsAnswersAndTheFlipMoveOnAnEaseInOutCurveOfTheirOwnLength) {
  // Undoes the reduced motion from SetUp, before the panel is built; otherwise the changes would
  // appear at once with nothing to measure.
  env.set(QStringLiteral("TARNWICK_REDUCE_MOTION"), QStringLiteral("0"));
  ManualAnimationDriver animations;
  addCard("c1", "alpha");
  show();
  const auto settle = [&] {
    // 1000 ms is well past the longest move of 150 ms, so each one has ended before the next
    // starts.
    animations.advance(1000);
    QCoreApplication::processEvents();
  };
  struct Move {
    const char* name;
    std::function<void()> start;
    // Looked up after `start`, not before: the row and its answer can be found only once the list
    // is open.
    std::function<FlashcardDisclosure*()> part;
    int duration;
  };
  // The moves build on each other and must keep this order: the first opens the list that holds
  // the row, and the other two press buttons in that row.
  const Move moves[] = {
      {"card list", [&] { press(summary("alpha"), "toggleButton", true); },
       [&] { return summary("alpha")->findChild<FlashcardDisclosure*>(QStringLiteral("cardList")); }, 150},
      {"answer in the list", [&] { press(row("alpha", "c1"), "chevronButton"); },
       [&] { return row("alpha", "c1")->findChild<FlashcardDisclosure*>(); }, 120},
      {"flip",
       [&] {
         press(row("alpha", "c1"), "frontButton");
         key(Qt::Key_F);
       },
       [&] { return review()->answer(); }, 150},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.name);
    move.start();
    FlashcardDisclosure* part = move.part();
    ASSERT_TRUE(part && part->animation());
    EXPECT_EQ(part->animation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(part->animation()->duration(), move.duration);
    EXPECT_EQ(part->animation()->easingCurve().type(), QEasingCurve::InOutQuad);
    // A quarter of the time on InOutQuad is 2 * 0.25 * 0.25 = 0.125 of the way, so the part is
    // already moving but less than half shown.
    animations.advance(move.duration / 4);
    EXPECT_GT(part->shownFraction(), 0);
    EXPECT_LT(part->shownFraction(), 0.5) << "eased in";
    settle();
    EXPECT_EQ(part->shownFraction(), 1);
    EXPECT_TRUE(part->isVisible());
  }
}

// The panel in the window's dark appearance: on the left the cards of two documents with one
// list open and an answer shown, on the right a review card with its answer. With
// TARNWICK_GALLERY_SCREENSHOT naming a file, the screen is saved there; meant for
// xvfb-run build/bin/test_flashcards -platform xcb --gtest_filter=*Gallery*
TEST_F(FlashcardReviewViewTest, GalleryOfTheBrowsingAndReviewScreens) {
  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  // The window's own style, for the picture only: it stays with the process.
  if (!screenshot.isEmpty()) Theme::apply(*qApp, Appearance::dark);
  const QDateTime now = clock.wallNow();
  // Built by hand because `addCard` makes up its own titles and texts. m1 and m2 are due; m3 and
  // s1 come up in three and two days.
  const Flashcard cards[] = {
      {"m1", "cells", "Molecular Biology of the Cell", "/books/cells.pdf", 11, "What does **mitosis** produce?",
       "Two nuclei with the same chromosomes as the parent nucleus.", now.addSecs(-900), now.addSecs(-60), 2.5, 1, 0},
      {"m2", "cells", "Molecular Biology of the Cell", "/books/cells.pdf", 14,
       "Why does meiosis halve the chromosome number?",
       "So that two gametes joined at fertilisation restore the diploid number.", now.addSecs(-800), now.addSecs(-30),
       2.5, 1, 0},
      {"m3", "cells", "Molecular Biology of the Cell", "/books/cells.pdf", 20, "What is a chloroplast?",
       "The organelle where photosynthesis happens.", now.addSecs(-700), now.addDays(3), 2.5, 1, 0},
      {"s1", "stats", "Statistical Rethinking", "/books/stats.pdf", 3, "What is a prior?",
       "The plausibility of each value before seeing the data.", now.addSecs(-60), now.addDays(2), 2.5, 1, 0},
  };
  for (const Flashcard& card : cards) ASSERT_TRUE(state->database().insertFlashcard(card));
  // Inserting into the database does not tell the store, so the counts are read once after all the
  // cards are in.
  FlashcardController::refreshCounts(store(), state->database());

  window = std::make_unique<QWidget>();
  window->setWindowTitle(QStringLiteral("Tarnwick flashcards"));
  auto* sides = new QHBoxLayout(window.get());
  // Holds a still picture of the browsing screen, because the one live panel goes on to show the
  // review.
  auto* browsed = new QLabel(window.get());
  sides->addWidget(browsed, 0, Qt::AlignTop);
  panel = std::make_unique<FlashcardPanelView>(*state, store(), *state->ui, window.get());
  panel->setFixedSize(380, 640);
  sides->addWidget(panel.get(), 0, Qt::AlignTop);
  window->show();
  QApplication::setActiveWindow(window.get());
  press(summary("cells"), "toggleButton", true);
  press(row("cells", "m2"), "chevronButton");
  // Several rounds, since handling one event can post further layout and paint work; the picture
  // is taken after that.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  browsed->setPixmap(panel->grab());

  state->flashcardController->reviewCard(cards[0], state->flashcardRuntime());
  // Each spy is made as soon as its face exists and before events run, so neither page can report
  // its height unseen.
  QSignalSpy front(review()->frontFace()->findChild<AgentMarkdownMessageView*>(),
                   &AgentMarkdownMessageView::heightMeasured);
  press(review(), "showAnswerButton");
  QSignalSpy back(review()->backFace()->findChild<AgentMarkdownMessageView*>(),
                  &AgentMarkdownMessageView::heightMeasured);
  ASSERT_TRUE(waitUntil([&] { return front.count() > 0 && back.count() > 0; }));
  // The card's page index is 11, shown counted from 1.
  EXPECT_EQ(textOf(review(), "jumpTitle"), "Jump to source · p.12");

  if (!screenshot.isEmpty()) {
    QTest::qWait(1500);  // lets the engine paint; only for the picture
    // Window 0 stands for the whole screen, so the saved picture holds whatever else is on it.
    EXPECT_TRUE(window->screen()->grabWindow(0).save(screenshot)) << screenshot.toStdString();
  }
}
