/*
 * Checks flashcards from the application state down to the database and up to the panels that show
 * them. Some tests put cards straight into the database and look at counts and review sessions;
 * others turn the pages of a PDF on a manual clock and let a fake HTTP server answer for Gemini.
 * The window tests then follow a review into the quiz modal. The environment is set before a test
 * makes its state, and work started in the background is waited for before its result is checked
 * or the state is taken down.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/Theme.h"
#include "app/views/controls/ProviderNeedNotice.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentStore.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardRuntime.h"
#include "flashcards/FlashcardStore.h"
#include "flashcards/views/FlashcardBrowseContent.h"
#include "flashcards/views/FlashcardFaceView.h"
#include "flashcards/views/FlashcardPanelView.h"
#include "flashcards/views/FlashcardReviewScreen.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "platform/net/ServiceEndpoint.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/HeatmapStore.h"
#include "progress/ProgressController.h"
#include "quiz/views/QuizView.h"
#include "shell/views/ViewSlots.h"
#include "support/FakeHttpServer.h"
#include "support/InWindowFixture.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// A document with a title and no text, for tests that need a current document but neither a file
// nor its contents.
class TitledDriver : public DocumentDriver {
 public:
  explicit TitledDriver(QString title) : title_(std::move(title)) {}
  QString title() const override { return title_; }
  int pageCount() const override { return 1; }
  QString text(int, int) const override { return {}; }
  QString readableText(int, int) const override { return {}; }
  QList<Section> outlineSections() const override { return {}; }
  QString docType() const override { return QStringLiteral("txt"); }

 private:
  QString title_;
};
}  // namespace

class FlashcardsInAppTest : public ManualClockTest {
 protected:
  // Sends requests meant for Gemini to the fake server and supplies a key. The state is left to
  // each test, so that a test can still change the environment before making it.
  void SetUp() override {
    ManualClockTest::SetUp();
    env.set(ServiceEndpoint::environmentName(Service::gemini), server.baseUrl().toString());
    env.set("GEMINI_API_KEY", "g-key");
  }
  void TearDown() override {
    // The shared viewport outlives the test, so it must let go of the view before the fixture
    // destroys it.
    DocumentViewportController::shared().setPdfView(nullptr);
    // A test may have stopped before it made a state. Otherwise the background work is finished
    // first, and the events it may have posted are delivered while the state they could refer to
    // still exists.
    if (state) {
      HeatmapStore::shared().executor().waitForDone();
      state->progressController->waitForCommentFiles();
      QCoreApplication::processEvents();
    }
    state.reset();
    // Waits once more, for work that taking the state down may have started, so that none of it
    // runs into the next test.
    HeatmapStore::shared().executor().waitForDone();
    ManualClockTest::TearDown();
  }

  FakeHttpServer server;
  ScopedEnvironment env;
  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
};

// The runtime is made once and kept. Its functions are called before a document is set, after
// that, and after the state is gone, and have to answer for the moment of the call, not for the
// moment the runtime was made.
TEST_F(FlashcardsInAppTest, TheRuntimeReadsTheStateWhenCalled) {
  state = std::make_unique<AppState>(clock);
  const FlashcardRuntime runtime = state->flashcardRuntime();
  EXPECT_EQ(runtime.flashcards, state->flashcardStore.get());
  EXPECT_EQ(runtime.database.data(), &state->database());
  EXPECT_EQ(runtime.currentDocumentTitle(), "") << "no driver, no title";
  EXPECT_FALSE(runtime.documentDriver());
  EXPECT_EQ(runtime.resolvedAPIKey(), "g-key");
  EXPECT_EQ(runtime.geminiModel(), state->settings->geminiModel());

  const auto driver = std::make_shared<TitledDriver>("Second Book");
  state->documents->setCurrentDocumentSource("/books/second.txt");
  state->documents->setDriver(driver);
  EXPECT_EQ(runtime.currentDocumentTitle(), "Second Book");
  EXPECT_EQ(runtime.currentDocumentSource(), "/books/second.txt");
  EXPECT_EQ(runtime.currentDocumentId(), state->documents->currentDocumentId());
  // Without this, two empty ids would pass the comparison above.
  EXPECT_FALSE(runtime.currentDocumentId().isEmpty());
  EXPECT_EQ(runtime.documentDriver(), driver);

  // The runtime outlives the state here. Its pointers must turn null and its functions give empty
  // answers instead of reaching into a destroyed state; the key comes back empty although it is
  // still in the environment.
  state.reset();
  EXPECT_FALSE(runtime.flashcards);
  EXPECT_FALSE(runtime.database);
  EXPECT_EQ(runtime.currentDocumentId(), "");
  EXPECT_EQ(runtime.currentDocumentTitle(), "");
  EXPECT_EQ(runtime.resolvedAPIKey(), "");
  EXPECT_FALSE(runtime.documentDriver());
}

TEST_F(FlashcardsInAppTest, StartUpLoadsTheCounts) {
  state = std::make_unique<AppState>(clock);
  const QDateTime now = clock.wallNow();
  // The first date is when the card was made and the second when it is next due. Both are now, so
  // the card counts as due at once.
  ASSERT_TRUE(state->database().insertFlashcard({"A", "doc", "Book", "/b.pdf", 0, "Q", "A", now, now, 2.5, 1, 0}));
  // The card went into the database without the store being told. A second state over the same
  // database has to find it while starting, with no review or refresh asked for.
  state.reset();
  state = std::make_unique<AppState>(clock);
  EXPECT_EQ(state->flashcardStore->totalCount(), 1);
  EXPECT_EQ(state->flashcardStore->dueCount(), 1);
  EXPECT_EQ(state->flashcardStore->docSummaries(), (QList<FlashcardDocSummary>{{"doc", "Book", 1, 1}}));
}

TEST_F(FlashcardsInAppTest, TheReviewCommandReviewsTheDueCardsOfEveryDocument) {
  state = std::make_unique<AppState>(clock);
  state->startFlashcardReview();
  EXPECT_FALSE(state->flashcardStore->isReviewing());
  EXPECT_EQ(state->statusStore->current(), "No flashcards due");

  const QDateTime now = clock.wallNow();
  // Card A is due now and card B in three days, in different documents. The session must hold A
  // alone, and no refresh of the counts is needed first, so the review does not rely on the
  // store's earlier figures.
  ASSERT_TRUE(state->database().insertFlashcard({"A", "one", "Book", "/a.pdf", 0, "Q1", "A1", now, now, 2.5, 1, 0}));
  ASSERT_TRUE(state->database().insertFlashcard(
      {"B", "two", "Other", "/b.pdf", 0, "Q2", "A2", now, now.addDays(3), 2.5, 1, 0}));
  state->startFlashcardReview();
  EXPECT_TRUE(state->flashcardStore->isReviewing());
  ASSERT_EQ(state->flashcardStore->sessionCards().size(), 1) << "only the due card, whatever its document";
  EXPECT_EQ(state->flashcardStore->currentCard()->id, "A");
}

// Page one has four lines of text and page two is blank. Six seconds on the first page and a turn
// to the second must send one request with the page's text, and store the two cards of the reply
// with their page, document and source.
TEST_F(FlashcardsInAppTest, LeavingAReadPageExtractsItsCards) {
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page page;
  const QStringList lines = {"Photosynthesis converts light energy into chemical energy.",
                             "It takes place in the chloroplasts of plant cells.",
                             "Chlorophyll absorbs mostly blue and red light.",
                             "The light reactions split water and release oxygen."};
  for (int i = 0; i < lines.size(); ++i) page.texts.append({72, 720.0 - 20 * i, 12, lines[i]});
  writer.pages = {page, PdfFixtureWriter::Page{}};
  const QString path = QDir(TestEnvironment::home()).filePath("Plants.pdf");
  writer.write(path);

  state = std::make_unique<AppState>(clock);
  state->openTarget(path);
  ASSERT_TRUE(state->documents->driver());
  view = std::make_unique<PdfView>();
  view->resize(600, 500);
  view->show();
  view->setDocument(*state->documents->driver()->pdfDocument());
  DocumentViewportController::shared().setPdfView(view.get());
  const QJsonObject cards{
      {"cards", QJsonArray{QJsonObject{{"front", "What do chloroplasts do?"}, {"back", "Photosynthesis."}},
                           QJsonObject{{"front", "What does chlorophyll absorb?"}, {"back", "Blue and red light."}}}}};
  // The cards travel as JSON inside JSON: the reply's text part is a string that itself holds the
  // cards object, so it has to be parsed a second time.
  const QJsonObject reply{
      {"candidates",
       QJsonArray{QJsonObject{
           {"content", QJsonObject{{"parts", QJsonArray{QJsonObject{
                                                 {"text", QString::fromUtf8(QJsonDocument(cards).toJson())}}}}}}}}}};
  // Queued before the page is turned, so that the answer is ready when the request comes.
  server.enqueue(ScriptedReply::json(200, QJsonDocument(reply).toJson()));

  DocumentViewportController::shared().goToPage(0);
  // The visit is timed from the page change reported here to the one reported after the clock has
  // moved; moving the viewport is followed by this call each time.
  state->refreshViewportStatus();
  advance(6);
  DocumentViewportController::shared().goToPage(1);
  state->refreshViewportStatus();

  // The request goes out over a real local connection, so the cards arrive some turns of the event
  // loop later and have to be waited for.
  EXPECT_TRUE(waitUntil([this] { return state->flashcardStore->totalCount() == 2; }));
  ASSERT_EQ(server.requestCount(), 1);
  EXPECT_TRUE(server.requests().first().json()["contents"][0]["parts"][0]["text"].toString().contains(
      "Chlorophyll absorbs mostly blue and red light."));
  EXPECT_EQ(state->flashcardStore->dueCount(), 2);
  const QList<Flashcard> stored = state->database().flashcards(std::nullopt, false);
  ASSERT_EQ(stored.size(), 2);
  EXPECT_EQ(stored[0].pageIndex, 0);
  EXPECT_EQ(stored[0].docId, state->documents->currentDocumentId());
  EXPECT_EQ(stored[0].docSource, path);
}

// Visits to the same page add up: 3 s are not enough, 3 + 2.5 = 5.5 s are, and a further second
// asks for nothing new. The second book's first page has the same index as the first book's, and
// must still get a request of its own.
TEST_F(FlashcardsInAppTest, ShortVisitsAddUpToOneRequestPerPageOfEachDocument) {
  const auto writeBook = [](const QString& name, const QString& subject) {
    PdfFixtureWriter writer;
    PdfFixtureWriter::Page page;
    for (int i = 0; i < 4; ++i) {
      page.texts.append({72, 720.0 - 20 * i, 12,
                         QStringLiteral("%1 fact %2 is written out here at some length.").arg(subject).arg(i + 1)});
    }
    writer.pages = {page, PdfFixtureWriter::Page{}};
    const QString path = QDir(TestEnvironment::home()).filePath(name);
    writer.write(path);
    return path;
  };
  const QJsonObject cards{{"cards", QJsonArray{QJsonObject{{"front", "Q"}, {"back", "A"}}}}};
  const QJsonObject reply{
      {"candidates",
       QJsonArray{QJsonObject{
           {"content", QJsonObject{{"parts", QJsonArray{QJsonObject{
                                                 {"text", QString::fromUtf8(QJsonDocument(cards).toJson())}}}}}}}}}};
  // Both replies hold the same card. The total still goes from 1 to 2, because the cards belong to
  // different documents.
  server.enqueue(ScriptedReply::json(200, QJsonDocument(reply).toJson()));
  server.enqueue(ScriptedReply::json(200, QJsonDocument(reply).toJson()));

  state = std::make_unique<AppState>(clock);
  state->settings->setAutoFlashcardsEnabled(true);
  view = std::make_unique<PdfView>();
  view->resize(600, 500);
  view->show();
  DocumentViewportController::shared().setPdfView(view.get());
  // The view is given the new document before the status is refreshed, so that the refresh sees
  // the page of the document just opened.
  const auto show = [this](const QString& path) {
    state->openTarget(path);
    view->setDocument(*state->documents->driver()->pdfDocument());
    state->refreshViewportStatus();
  };
  const auto visitFirstPage = [this](double seconds) {
    DocumentViewportController::shared().goToPage(0);
    state->refreshViewportStatus();
    advance(seconds);
    DocumentViewportController::shared().goToPage(1);
    state->refreshViewportStatus();
    // Gives a page handed over on a later turn the chance to be sent. Without these turns a check
    // that no request was made could pass too early.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  };

  show(writeBook("Cells.pdf", "Cell"));
  visitFirstPage(3);
  EXPECT_EQ(server.requestCount(), 0) << "3 s of reading";
  visitFirstPage(2.5);
  ASSERT_TRUE(waitUntil([this] { return state->flashcardStore->totalCount() == 1; }));
  EXPECT_EQ(server.requestCount(), 1) << "3 s and 2.5 s";
  visitFirstPage(1);
  EXPECT_EQ(server.requestCount(), 1) << "the page was asked for once";

  show(writeBook("Stars.pdf", "Star"));
  visitFirstPage(6);
  ASSERT_TRUE(waitUntil([this] { return state->flashcardStore->totalCount() == 2; }));
  ASSERT_EQ(server.requestCount(), 2);
  EXPECT_TRUE(server.requests()[1].json()["contents"][0]["parts"][0]["text"].toString().contains("Star fact 3"));
}

class FlashcardsInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override { return {.documentArea = WindowParts::DocumentArea::pdfView}; }
};

TEST_F(FlashcardsInWindowTest, FlashcardReviewHasAWindowInTheQuizModal) {
  show(std::nullopt);
  // Looked up afresh on each call, because the modal is closed and opened again during the test.
  // The panel lookup uses the modal without a check, so the modal has to be tested first.
  const auto modal = [this] { return qobject_cast<QuizView*>(root->documentArea()->modal()); };
  const auto panel = [&modal] { return qobject_cast<FlashcardPanelView*>(modal()->flashcardPanel()); };

  // No cards: the panel says so, with the reason the review did not start.
  state->startFlashcardReview();
  QCoreApplication::processEvents();
  ASSERT_TRUE(modal()) << "the quiz modal shows the flashcard panel";
  EXPECT_FALSE(root->findChild<UnavailablePanel*>());
  EXPECT_EQ(modal()->content(), QuizView::Content::flashcards);
  EXPECT_EQ(modal()->titleLabel()->text(), "Flashcard Quiz");
  ASSERT_TRUE(panel());
  FlashcardBrowseContent* browse = panel()->findChild<FlashcardBrowseContent*>();
  ASSERT_TRUE(browse);
  EXPECT_TRUE(browse->findChild<QLabel*>(QStringLiteral("emptyText"))->isVisibleTo(modal()));
  EXPECT_EQ(browse->findChild<QLabel*>(QStringLiteral("lastError"))->text(), "No cards due");
  QTest::mouseClick(modal()->collapseButton(), Qt::LeftButton);
  // The store forgets the modal at once, while the widget is checked after the events have been
  // processed.
  EXPECT_FALSE(state->ui->activeModal());
  QCoreApplication::processEvents();
  EXPECT_FALSE(root->documentArea()->modal());

  const QDateTime now = clock.wallNow();
  ASSERT_TRUE(state->database().insertFlashcard(
      {"A", "doc", "Book", "/b.pdf", 4, "What is a **chloroplast**?", "An organelle.", now, now, 2.5, 1, 0}));
  // The card was inserted behind the store's back. The counts are read again so that the subtitle
  // can say 1 due of 1 card.
  FlashcardController::refreshCounts(*state->flashcardStore, state->database());
  state->startFlashcardReview();
  QCoreApplication::processEvents();
  ASSERT_TRUE(modal() && panel());
  EXPECT_EQ(modal()->subtitleLabel()->text(), "1 due · 1 cards");
  FlashcardReviewScreen* review = panel()->findChild<FlashcardReviewScreen*>();
  ASSERT_TRUE(review && review->isVisibleTo(modal()));
  // The face keeps the Markdown source, so the asterisks are still there.
  EXPECT_EQ(review->frontFace()->markdown(), "What is a **chloroplast**?");
  EXPECT_TRUE(review->findChild<QAbstractButton*>(QStringLiteral("showAnswerButton"))->isVisibleTo(modal()));
  EXPECT_FALSE(root->findChild<UnavailablePanel*>());
  // With TARNWICK_GALLERY_SCREENSHOT naming a file, the window is saved there; meant for
  // xvfb-run build/bin/test_app -platform xcb --gtest_filter=*FlashcardReviewHasAWindow*
  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    Theme::apply(*qApp, Appearance::dark);
    QTest::qWait(2000);  // lets the engine paint; only for the picture
    EXPECT_TRUE(root->screen()->grabWindow(0).save(screenshot)) << screenshot.toStdString();
  }

  // Outside flashcard mode with no quiz, the same modal says there is none.
  state->ui->setActiveModal(std::nullopt);
  state->ui->setQuizStudyMode(QuizStudyMode::questions);
  state->ui->setActiveModal(ActiveModal::quiz);
  QCoreApplication::processEvents();
  ASSERT_TRUE(modal());
  EXPECT_EQ(modal()->content(), QuizView::Content::empty);
  EXPECT_FALSE(root->findChild<UnavailablePanel*>());
}

// Four cards: OLD and NEW are due in this document, LATER is in it but due in four days, and ELSE
// is due in another one. The session must be NEW, then OLD, since NEW was made a day later.
TEST_F(FlashcardsInAppTest, TheDocumentsFlashcardsAreItsDueCardsNewestFirstElseAllOfThem) {
  state = std::make_unique<AppState>(clock);
  const QDateTime now = clock.wallNow();
  state->documents->setCurrentDocumentSource("/books/first.txt");
  state->documents->setDriver(std::make_shared<TitledDriver>("First"));
  // Read after the source is set, so that the cards below carry the id the state will look for.
  const QString doc = state->documents->currentDocumentId();
  Database& database = state->database();
  Flashcard older{"OLD", doc, "First", "", 0, "Q1", "A1", now.addDays(-2), now, 2.5, 1, 0};
  Flashcard newer{"NEW", doc, "First", "", 1, "Q2", "A2", now.addDays(-1), now, 2.5, 1, 0};
  ASSERT_TRUE(database.insertFlashcard(older));
  ASSERT_TRUE(database.insertFlashcard(newer));
  ASSERT_TRUE(database.insertFlashcard({"LATER", doc, "First", "", 2, "Q3", "A3", now, now.addDays(4), 2.5, 1, 0}));
  ASSERT_TRUE(database.insertFlashcard({"ELSE", "other", "Other", "", 0, "Q4", "A4", now, now, 2.5, 1, 0}));

  state->openFlashcards();
  FlashcardStore& store = *state->flashcardStore;
  EXPECT_EQ(store.focusedDocId(), doc);
  ASSERT_TRUE(store.isReviewing());
  ASSERT_EQ(store.sessionCards().size(), 2) << "the document's due cards";
  EXPECT_EQ(store.sessionCards()[0].id, "NEW");
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::quiz);

  // Nothing due: all of its cards. A review of every document still running from before is not
  // one of this document's, so it does not stand in for them.
  for (Flashcard* card : {&older, &newer}) {
    // Puts both cards two days ahead, which leaves the document with nothing due.
    card->nextReviewAt = now.addDays(2);
    ASSERT_TRUE(database.rescheduleFlashcard(*card));
  }
  // Together with ELSE this gives the other document two due cards, so the review of every
  // document really starts. Opening the flashcards must then replace it with this document's
  // three, LATER first as the newest.
  ASSERT_TRUE(database.insertFlashcard({"ELSE2", "other", "Other", "", 1, "Q5", "A5", now, now, 2.5, 1, 0}));
  state->startFlashcardReview();
  ASSERT_TRUE(store.isReviewing());
  state->openFlashcards();
  ASSERT_EQ(store.sessionCards().size(), 3);
  EXPECT_EQ(store.sessionCards()[0].id, "LATER");
  EXPECT_FALSE(store.sessionDueOnly);
  EXPECT_EQ(state->statusStore->current(), "Review: 3 cards due");
}

TEST_F(FlashcardsInAppTest, WithoutADocumentFlashcardsAreEveryDocumentsInTheStudyPanel) {
  state = std::make_unique<AppState>(clock);
  // A focus left from before must be cleared when no document is open, or the panel would stay
  // narrowed to it.
  state->flashcardStore->setFocusedDocId(QStringLiteral("stale"));
  state->openFlashcards();
  EXPECT_EQ(state->flashcardStore->focusedDocId(), std::nullopt);
  EXPECT_FALSE(state->flashcardStore->isReviewing());
  EXPECT_EQ(state->ui->sidePanelTab(), SidePanelTab::quiz);
  EXPECT_EQ(state->ui->quizStudyMode(), QuizStudyMode::flashcards);
  EXPECT_TRUE(state->ui->showAgentPanel());
}

// Without the Gemini key reading makes no cards and says nothing about it: the reader never asked
// for cards. Study › Flashcards says which key the cards need, with the way to its card in Settings.
TEST_F(FlashcardsInAppTest, WithoutTheGeminiKeyReadingIsSilentAndThePanelSaysWhichKeyCardsNeed) {
  // Takes out the key that SetUp put in, before the state is made.
  env.unset("GEMINI_API_KEY");
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page page;
  page.texts.append({72, 720, 12, "Photosynthesis converts light energy into chemical energy in green plants."});
  page.texts.append({72, 700, 12, "It takes place in the chloroplasts of plant cells and releases oxygen."});
  // All three pages have text, so the lack of requests cannot be put down to a blank page.
  writer.pages = {page, page, page};
  const QString path = QDir(TestEnvironment::home()).filePath("Plants.pdf");
  writer.write(path);
  state = std::make_unique<AppState>(clock);
  state->openTarget(path);
  ASSERT_TRUE(state->documents->driver());
  view = std::make_unique<PdfView>();
  view->resize(600, 500);
  view->show();
  view->setDocument(*state->documents->driver()->pdfDocument());
  DocumentViewportController::shared().setPdfView(view.get());
  // Counts the status messages that mention Gemini or flashcards; leaving off the first letter
  // matches the word with a capital or a small one.
  const auto aboutCards = [this] {
    int count = 0;
    for (const StatusEvent& event : state->statusStore->events())
      count += event.message.contains("Gemini") || event.message.contains("lashcard");
    return count;
  };
  DocumentViewportController::shared().goToPage(0);
  state->refreshViewportStatus();
  // Leaves pages 0, 1 and 2 in turn, each after six seconds, the time for which a page is asked
  // about when there is a key.
  for (int next : {1, 2, 0}) {
    advance(6);
    DocumentViewportController::shared().goToPage(next);
    state->refreshViewportStatus();
    // The page left is handed over on the next turn.
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(aboutCards(), 0);
  EXPECT_FALSE(state->statusStore->actionToast());
  EXPECT_FALSE(state->statusStore->hotkeyToast());
  EXPECT_EQ(server.requestCount(), 0);

  state->openFlashcardLibrary();
  QWidget host;
  // The host owns the panel and goes out of scope at the end of the test, so the panel is gone
  // before TearDown takes away the state it refers to.
  auto* panel = new FlashcardPanelView(*state, *state->flashcardStore, *state->ui, &host);
  host.resize(340, 600);
  host.show();
  auto* notice = panel->findChild<ProviderNeedNotice*>();
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), "Flashcards need a Gemini API key");
  // The click has to do two things: open the settings, and leave word of which card to show there,
  // which is then taken from the state.
  QTest::mouseClick(notice->settingsButton(), Qt::LeftButton);
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::settings);
  EXPECT_EQ(state->takeRequestedSettingsCard(), (SettingsCardTarget{"agent", "gemini"}));
  // The notice must follow the setting while the panel is up, without the panel being built again
  // or the event loop being run.
  state->settings->setGeminiKey("g-key");
  EXPECT_FALSE(notice->isVisible()) << "a key set takes it away";
}
