#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentRuntime.h"
#include "assistant/AgentStore.h"
#include "assistant/records/AgentWalkthroughStep.h"
#include "assistant/records/PassageThreadReply.h"
#include "commands/HotkeyController.h"
#include "commands/HotkeyRuntime.h"
#include "commands/KeyEvent.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "platform/net/ServiceEndpoint.h"
#include "platform/pdf/views/PdfView.h"
#include "quiz/QuizStore.h"
#include "support/FakeHttpServer.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/TextPagesDriver.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace assistant_display {

// Six pages of a PDF shown in the window's viewer. Page 2 is about matrix inverses, page 3 about
// gradient descent, page 4 about nothing, page 5 about symmetric eigenvalue solvers.
const QList<QStringList> pageLines = {
    {"Chapter one opens the guide with a short welcome to linear algebra and its uses."},
    {"The matrix inverse exists when the determinant is not zero.", "A matrix inverse undoes the matrix.",
     "Rows and columns give every array its shape."},
    {"Gradient descent lowers the loss a little on every pass.", "The learning rate sets how far each pass moves."},
    {"Plain closing remarks about nothing in particular go here.",
     "They fill the page so that it has enough text to read."},
    {"Every symmetric matrix has real eigenvalue entries on its diagonal.",
     "Eigenvalue solvers prefer a symmetric matrix for speed."},
    {"The final page lists the index of terms and the credits of the guide."},
};

AgentWalkthroughStep walkthroughStep(const QString& title, std::optional<qint64> page, const QStringList& show = {}) {
  AgentWalkthroughStep step;
  step.title = title;
  step.page = page;
  step.show = show;
  return step;
}

PassageThreadReplyStep citedStep(const QString& matchedQuote, const QStringList& annotationQuotes,
                                 std::optional<QString> relevance) {
  PassageThreadReplyStep step;
  step.text = "Why it matters";
  AgentResolvedSourceAnchor citation;
  citation.quote = matchedQuote;
  citation.matchedQuote = matchedQuote;
  citation.matchConfidence = 1;
  step.citation = citation;
  step.annotationQuotes = annotationQuotes;
  step.relevance = std::move(relevance);
  return step;
}

class AssistantDisplayActionsTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    PdfFixtureWriter writer;
    for (const QStringList& lines : pageLines) {
      PdfFixtureWriter::Page page;
      double baseline = 700;
      for (const QString& line : lines) {
        page.texts.append({60, baseline, 10, line});
        baseline -= 30;
      }
      writer.pages.append(page);
    }
    const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("guide.pdf"));
    writer.write(path);
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->openTarget(path);
    ASSERT_TRUE(state->documents->driver());
    view = std::make_unique<PdfView>();
    view->resize(600, 500);
    view->show();
    view->setDocument(*state->documents->driver()->pdfDocument());
    DocumentViewportController::shared().setPdfView(view.get());
  }
  void TearDown() override {
    DocumentViewportController::shared().setPdfView(nullptr);
    view.reset();
    state.reset();
    ManualClockTest::TearDown();
  }
  int shownPage() const { return DocumentViewportController::shared().currentPageNumber().value_or(-1); }
  void openFindSidebar() {
    state->ui->setFindVisible(true);
    state->ui->setFindQuery("typed");
    state->ui->setFindResultText("2/5");
  }
  void expectFindSidebarClosed() const {
    EXPECT_FALSE(state->ui->findVisible());
    EXPECT_EQ(state->ui->findQuery(), "");
    EXPECT_EQ(state->ui->findResultText(), "0/0");
  }
  bool posted(const QString& message) const {
    return std::ranges::any_of(state->statusStore->events(),
                               [&](const StatusEvent& e) { return e.message == message; });
  }

  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
};

TEST_F(AssistantDisplayActionsTest, ACitationLooksForItsFirstFourTermsAndListsThemAll) {
  const QStringList absent{"absent one", "absent two", "absent three"};
  openFindSidebar();
  state->showCitationSource(citedStep("Gradient descent", absent + QStringList{"learning rate", "x5", "x6"}, ""), 2);
  EXPECT_EQ(state->agent->activeHighlights().size(), 7);
  EXPECT_EQ(state->agent->activeHighlights().first(), "Gradient descent");
  EXPECT_EQ(state->agent->reflexSourceLabel(), "Tour source");
  EXPECT_EQ(state->agent->toolActivity(), "") << "an empty relevance is shown as it is";
  EXPECT_EQ(shownPage(), 3);
  EXPECT_TRUE(state->ui->viewportPageText().startsWith("p.3")) << "the labels follow the move";
  expectFindSidebarClosed();

  // The fifth term is on the page, but only four are looked for.
  state->showCitationSource(citedStep("not on the page", absent + QStringList{"learning rate"}, std::nullopt), 2);
  EXPECT_TRUE(state->agent->activeHighlights().isEmpty());
  EXPECT_EQ(state->agent->reflexSourceLabel(), "Source page");
  EXPECT_EQ(state->agent->toolActivity(), "Showing why this source matters");

  const QString before = state->agent->toolActivity();
  PassageThreadReplyStep uncited;
  uncited.text = "No citation";
  state->showCitationSource(uncited, 4);
  EXPECT_EQ(state->agent->toolActivity(), before) << "a step without a citation does nothing";
  EXPECT_EQ(shownPage(), 3);
}

TEST_F(AssistantDisplayActionsTest, APassageIsShownOnItsPageOrThePageIsShownWithoutIt) {
  openFindSidebar();
  state->showSourcePassage("  learning rate \n", 2);
  EXPECT_EQ(shownPage(), 3);
  EXPECT_EQ(state->agent->activeHighlights(), QStringList{"learning rate"});
  EXPECT_EQ(state->agent->reflexSourceLabel(), "Source highlight");
  EXPECT_EQ(state->agent->toolActivity(), "Showing source context");
  expectFindSidebarClosed();

  state->showSourcePassage("a passage the page lacks", 3);
  EXPECT_EQ(shownPage(), 4);
  EXPECT_TRUE(state->ui->viewportPageText().startsWith("p.4"));
  EXPECT_TRUE(state->agent->activeHighlights().isEmpty());
  EXPECT_EQ(state->agent->reflexSourceLabel(), "Passage page");
  EXPECT_EQ(state->agent->toolActivity(), "Showing anchored page");

  state->showSourcePassage("  ", 5);
  EXPECT_EQ(shownPage(), 4) << "a blank passage does nothing at all";
  EXPECT_EQ(state->agent->reflexSourceLabel(), "Passage page");

  // Anywhere in the document: the first match is shown.
  state->highlightSourceText("determinant");
  EXPECT_EQ(shownPage(), 2);
  EXPECT_EQ(state->agent->activeHighlights(), QStringList{"determinant"});
  EXPECT_EQ(state->agent->reflexSourceLabel(), "Source highlight");
  state->highlightSourceText("words of no page");
  EXPECT_TRUE(state->agent->activeHighlights().isEmpty());
  EXPECT_EQ(state->agent->reflexSourceLabel(), "No exact source match");
  EXPECT_EQ(state->agent->toolActivity(), "Could not highlight source");
}

TEST_F(AssistantDisplayActionsTest, ASeriesOfCitationsReturnsToWhereTheReadingWasBeforeTheFirst) {
  state->goToPage(1);
  for (int page : {2, 4, 3}) state->showCitationSource(citedStep("the", {}, std::nullopt), page);
  EXPECT_EQ(shownPage(), 4);
  state->returnToNavigationReturnPoint();
  EXPECT_EQ(shownPage(), 1);
  EXPECT_EQ(state->statusStore->current(), "Returned to p.1");

  // A passage shown on its own page sets the point afresh each time.
  state->showSourcePassage("Gradient descent", 2);
  state->showSourcePassage("symmetric matrix", 4);
  state->returnToNavigationReturnPoint();
  EXPECT_EQ(shownPage(), 3);
}

TEST_F(AssistantDisplayActionsTest, AnAnchorIsResolvedOnItsPageBlindToCaseAndAccents) {
  state->documents->setDriver(std::make_shared<TextPagesDriver>(
      QStringList{"Le café au lait est chaud ce matin.", "A second page without much.",
                  "Third page: the café au lait was poured into a wide bowl for breakfast."},
      "Cafés"));
  const auto resolve = [this](std::optional<qint64> page, const QString& quote, qint64 fallback = 2,
                              bool current = false) {
    return state->resolveSourceAnchor(AgentSourceAnchor{page, 5, 9, quote}, fallback, current);
  };
  const std::optional<AgentResolvedSourceAnchor> exact = resolve(3, "  CAFÉ au lait ");
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->page, 3);
  EXPECT_EQ(exact->quote, "CAFÉ au lait");
  EXPECT_EQ(exact->matchedQuote, "café au lait") << "the page's own letters";
  EXPECT_EQ(exact->startOffset, 16);
  EXPECT_EQ(exact->endOffset, 28);
  EXPECT_DOUBLE_EQ(exact->matchConfidence, 1.0);

  EXPECT_EQ(resolve(0, "café")->page, 1);
  EXPECT_EQ(resolve(-4, "café")->page, 1);
  EXPECT_EQ(resolve(99, "café")->page, 3);
  EXPECT_EQ(resolve(std::nullopt, "second")->page, 2) << "the fallback page";
  EXPECT_EQ(resolve(std::nullopt, "café", 7)->page, 3);
  EXPECT_NE(exact->id, resolve(3, "café")->id) << "every resolution is new";

  const std::optional<AgentResolvedSourceAnchor> sentence = resolve(3, "poured wide bowl breakfast");
  ASSERT_TRUE(sentence);
  EXPECT_EQ(sentence->matchedQuote, "Third page: the café au lait was poured into a wide bowl for breakfast");
  EXPECT_EQ(sentence->startOffset, 0);
  EXPECT_NEAR(sentence->matchConfidence, 4.0 / 9.0, 1e-12);

  const std::optional<AgentResolvedSourceAnchor> none = resolve(3, "zebra xylophone quartet");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->matchedQuote, "");
  EXPECT_EQ(none->startOffset, 5) << "the anchor's own offsets";
  EXPECT_EQ(none->endOffset, 9);
  EXPECT_EQ(none->matchConfidence, 0);

  EXPECT_FALSE(state->resolveSourceAnchor(std::nullopt, 1, false));
  EXPECT_FALSE(resolve(1, " \n "));
}

TEST_F(AssistantDisplayActionsTest, AFallbackSourceHighlightsLikelySentencesOfTheBeatsPage) {
  state->goToPage(4);
  AgentWalkthroughStep beat = walkthroughStep("Matrix inverse and determinant", std::nullopt);
  EXPECT_FALSE(state->showFallbackTourSource(beat)) << "page 4 holds none of it";
  EXPECT_EQ(shownPage(), 4) << "no page of its own: no jump";

  beat.page = 2;
  ASSERT_TRUE(state->showFallbackTourSource(beat));
  EXPECT_EQ(shownPage(), 2);
  EXPECT_EQ(state->agent->activeHighlights(), (QStringList{"The matrix inverse exists when the determinant is not zero",
                                                           "A matrix inverse undoes the matrix"}));
  EXPECT_EQ(state->agent->reflexSourceLabel(), "p.2 · fallback source");

  AgentWalkthroughStep single = walkthroughStep("Determinant", 2);
  EXPECT_FALSE(state->showFallbackTourSource(single)) << "one keyword is not enough";

  state->goToPage(5);
  openFindSidebar();
  ASSERT_TRUE(state->showFallbackTourSource(walkthroughStep("Symmetric eigenvalue solvers", std::nullopt)));
  EXPECT_EQ(state->agent->reflexSourceLabel(), "p.5 · fallback source");
  expectFindSidebarClosed();
}

TEST_F(AssistantDisplayActionsTest, TheBeatLogNamesUntitledBeatsAndKeepsTheNewestForty) {
  state->agent->setShowWalkthroughIndex(2);
  AgentWalkthroughStep beat = walkthroughStep("  ", 4);
  beat.say = " It says this. ";
  AgentResolvedSourceAnchor source;
  source.page = 6;
  state->logBeatAction(beat, AgentBeatActionLogEntry::Kind::fallback, source, {"a"}, std::nullopt);
  const AgentBeatActionLogEntry first = state->agent->beatActionLog().first();
  EXPECT_EQ(first.title, "Beat 3");
  EXPECT_EQ(first.text, "It says this.");
  EXPECT_EQ(first.page, 6) << "the source's page wins";
  state->logBeatAction(beat, AgentBeatActionLogEntry::Kind::beat, std::nullopt, {}, std::nullopt);
  EXPECT_EQ(state->agent->beatActionLog().last().page, 4);

  for (int i = 3; i <= 41; ++i) {
    state->logBeatAction(walkthroughStep(QString::number(i), 1), AgentBeatActionLogEntry::Kind::beat, std::nullopt, {},
                         std::nullopt);
  }
  ASSERT_EQ(state->agent->beatActionLog().size(), 40);
  EXPECT_EQ(state->agent->beatActionLog().first().title, "Beat 3") << "the 41st entry removed the first";
  EXPECT_EQ(state->agent->beatActionLog().first().kind, AgentBeatActionLogEntry::Kind::beat);
  EXPECT_EQ(state->agent->beatActionLog().last().title, "41");
}

TEST_F(AssistantDisplayActionsTest, AStepHighlightsItsFirstThreePhrasesWhereTheReaderIs) {
  state->goToPage(1);
  AgentWalkthroughStep step = walkthroughStep(
      "Three ideas", 3,
      {" matrix inverse ", "matrix inverse", "", "determinant", "eigenvalue", "symmetric", "final page"});
  step.sourceAnchor = AgentSourceAnchor{std::nullopt, std::nullopt, std::nullopt, "\nGradient descent "};
  state->startWalkthrough({step}, 0);

  EXPECT_EQ(state->agent->activeHighlights(), (QStringList{"Gradient descent", "matrix inverse", "determinant"}));
  EXPECT_EQ(shownPage(), 1) << "a step is shown where the reader is";
  EXPECT_EQ(state->agent->reflexSourceLabel(), "Three ideas · p.3");
  EXPECT_EQ(state->agent->toolActivity(), "Three ideas");
  EXPECT_TRUE(state->agent->showModeEnabled());
  EXPECT_EQ(state->agent->visualReturnLocation()->page, 1);
  EXPECT_TRUE(posted("Walkthrough step · p.3"));
  EXPECT_EQ(state->statusStore->current(), "Show started");
  ASSERT_EQ(state->agent->beatActionLog().size(), 1);
  const AgentBeatActionLogEntry& entry = state->agent->beatActionLog().first();
  EXPECT_EQ(entry.kind, AgentBeatActionLogEntry::Kind::beat);
  EXPECT_EQ(entry.highlightedQueries.size(), 3);
  ASSERT_TRUE(entry.source);
  EXPECT_EQ(entry.source->page, 3) << "the anchor without a page is looked for on the step's page";
  EXPECT_EQ(entry.source->matchedQuote, "Gradient descent");
  EXPECT_EQ(entry.locationBefore->page, 1);
}

TEST_F(AssistantDisplayActionsTest, AStepWithoutATargetSaysSoAndOneWithoutPhrasesFallsBack) {
  state->goToPage(1);
  state->startWalkthrough({walkthroughStep("Nothing", 4, {"absent phrase here"})}, 0);
  EXPECT_TRUE(state->agent->activeHighlights().isEmpty());
  EXPECT_EQ(state->agent->reflexSourceLabel(), "No exact match for this step");
  EXPECT_EQ(state->agent->toolActivity(), "No visual target found");
  EXPECT_TRUE(posted("Walkthrough step · no visual target"));
  EXPECT_EQ(state->agent->beatActionLog().last().kind, AgentBeatActionLogEntry::Kind::noTarget);

  AgentWalkthroughStep quiet = walkthroughStep("", std::nullopt);
  quiet.say = "Zzz.";
  state->showWalkthroughStep(quiet);
  EXPECT_EQ(state->agent->reflexSourceLabel(), "No visual target found for this step");

  state->showWalkthroughStep(walkthroughStep("Symmetric eigenvalue solvers", 5));
  EXPECT_EQ(shownPage(), 5) << "the fallback goes to the step's page";
  EXPECT_EQ(state->agent->activeHighlights().size(), 2);
  EXPECT_EQ(state->agent->reflexSourceLabel(), "p.5 · fallback source");
  EXPECT_EQ(state->agent->toolActivity(), "Symmetric eigenvalue solvers");
  EXPECT_EQ(state->statusStore->current(), "Walkthrough step · p.5");
  EXPECT_EQ(state->agent->visualReturnLocation()->page, 1) << "the show's first place is kept";
}

TEST_F(AssistantDisplayActionsTest, AWalkthroughKeepsItsShowableStepsAndClampsItsStart) {
  AgentWalkthroughStep blank = walkthroughStep(" ", std::nullopt);
  blank.say = "\n";
  state->startWalkthrough({blank, blank}, 0);
  EXPECT_EQ(state->statusStore->current(), "No walkthrough steps to show");
  EXPECT_FALSE(state->agent->showModeEnabled());
  EXPECT_TRUE(state->agent->showWalkthroughSteps().isEmpty());
  EXPECT_TRUE(state->agent->beatActionLog().isEmpty());

  AgentWalkthroughStep pointing = blank;
  pointing.page = 2;
  const QList<AgentWalkthroughStep> steps{walkthroughStep("First", 1), blank, pointing,
                                          walkthroughStep("Last", 6, {"final page"})};
  state->startWalkthrough(steps, 9);
  ASSERT_EQ(state->agent->showWalkthroughSteps().size(), 3) << "the blank step without page or phrases goes";
  EXPECT_EQ(state->agent->showWalkthroughIndex(), 2);
  EXPECT_EQ(state->agent->beatActionLog().last().title, "Last");
  state->startWalkthrough(steps, -3);
  EXPECT_EQ(state->agent->showWalkthroughIndex(), 0);
  EXPECT_EQ(state->agent->beatActionLog().last().title, "First");
}

TEST_F(AssistantDisplayActionsTest, StartingAShowStopsVoiceInputAndTheLiveQuizOverlay) {
  state->agent->setVoiceModeEnabled(true);
  state->quiz->setLiveOverlayVisible(true);
  state->startWalkthrough({walkthroughStep("Matrix inverse", 2, {"matrix inverse"})}, 0);
  EXPECT_FALSE(state->agent->voiceModeEnabled());
  EXPECT_EQ(state->agent->voiceStatus(), "Cancelled");
  EXPECT_FALSE(state->quiz->liveOverlayVisible());
  EXPECT_TRUE(state->agent->showModeEnabled());
}

TEST_F(AssistantDisplayActionsTest, ClearingTheMarksKeepsTheConversation) {
  AgentMessage question = AgentMessage::agent();
  question.text = "Earlier answer";
  state->agent->appendMessage(question);
  state->agent->setCurrentQuery("What is a determinant?");
  state->agent->setPendingCallout("Determinants");
  state->agent->setThinking(true);
  state->startWalkthrough({walkthroughStep("Matrix inverse", 2, {"matrix inverse"})}, 0);
  state->agent->setSuggestedJumpPage(4);
  openFindSidebar();
  ASSERT_FALSE(DocumentViewportController::shared().findHighlights().isEmpty());

  state->clearAgentHighlights();
  EXPECT_EQ(state->statusStore->current(), "Agent marks cleared");
  ASSERT_EQ(state->agent->messages().size(), 1);
  EXPECT_EQ(state->agent->messages().first().text, "Earlier answer");
  EXPECT_EQ(state->agent->currentQuery(), "What is a determinant?");
  EXPECT_EQ(state->agent->pendingCallout(), "Determinants");
  EXPECT_TRUE(state->agent->activeHighlights().isEmpty());
  EXPECT_FALSE(state->agent->reflexSourceLabel());
  EXPECT_FALSE(state->agent->showModeEnabled());
  EXPECT_TRUE(state->agent->showWalkthroughSteps().isEmpty());
  EXPECT_TRUE(state->agent->beatActionLog().isEmpty());
  EXPECT_FALSE(state->agent->visualReturnLocation());
  EXPECT_FALSE(state->agent->suggestedJumpPage());
  expectFindSidebarClosed();
  EXPECT_TRUE(DocumentViewportController::shared().findHighlights().isEmpty());
}

// Escape over a reply's source marks takes them off the page with their label, not only out of
// the stored list.
TEST_F(AssistantDisplayActionsTest, EscapeTakesTheAssistantsMarksOffThePage) {
  state->installHotkeyMonitors();
  // The shared viewer may still hold a read-along word of an earlier narration.
  DocumentViewportController::shared().clearKaraoke();
  state->highlightSourceText("determinant");
  ASSERT_EQ(state->agent->activeHighlights(), QStringList{"determinant"});
  ASSERT_FALSE(view->highlights().isEmpty());
  KeyEvent escape;
  escape.keyCode = KeyCodes::escape;
  EXPECT_TRUE(state->handleKeyDown(escape));
  EXPECT_TRUE(view->highlights().isEmpty()) << "the page's marks are gone";
  EXPECT_FALSE(state->agent->reflexSourceLabel()) << "and their label";
  EXPECT_EQ(state->statusStore->current(), "Agent marks cleared");
}

// Escape over show mode closes the live layer through the window's key handling.
TEST_F(AssistantDisplayActionsTest, EscapeClosesTheShowAndKeepsTheConversationAndCtrlAltMTogglesVoiceInput) {
  AgentMessage answer = AgentMessage::agent();
  answer.text = "Earlier answer";
  state->agent->appendMessage(answer);
  state->startWalkthrough({walkthroughStep("Matrix inverse", 2, {"matrix inverse"})}, 0);
  ASSERT_TRUE(state->agent->showModeEnabled());
  KeyEvent escape;
  escape.keyCode = KeyCodes::escape;
  EXPECT_TRUE(state->hotkeyController->handle(escape, state->hotkeyRuntime()));
  EXPECT_FALSE(state->agent->showModeEnabled());
  EXPECT_TRUE(state->agent->activeHighlights().isEmpty());
  EXPECT_EQ(state->agent->messages().size(), 1) << "one Escape never loses the conversation";
  EXPECT_EQ(state->statusStore->current(), "Cleared");

  state->settings->setQuizVoiceInputEnabled(false);
  KeyEvent toggle;
  toggle.keyCode = 0xFFFF;
  toggle.modifierFlags = ModifierFlags::command | ModifierFlags::option;
  toggle.charactersIgnoringModifiers = QStringLiteral("m");
  EXPECT_TRUE(state->hotkeyController->handle(toggle, state->hotkeyRuntime()));
  EXPECT_EQ(state->agent->voiceStatus(), "Voice input disabled");
}

// The assistant's own reply, through its runtime and a fake Anthropic server.
TEST_F(AssistantDisplayActionsTest, AWalkthroughReplyStartsShowMode) {
  FakeHttpServer server;
  ScopedEnvironment env;
  env.set(ServiceEndpoint::environmentName(Service::anthropic), server.baseUrl().toString());
  env.set("MODEL_PROVIDER", "claude");
  env.set("CLAUDE_API_KEY", "sk-ant");
  const QJsonArray steps{QJsonObject{{"title", "Inverses"},
                                     {"say", "An inverse undoes."},
                                     {"page", 2},
                                     {"quote", "A matrix inverse undoes the matrix"}},
                         QJsonObject{{"title", "Descent"}, {"say", "Descent lowers the loss."}, {"page", 3}}};
  const QJsonObject input{{"callout", "Two ideas"},
                          {"answer", "First inverses, then descent."},
                          {"steps", QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact))}};
  server.enqueue(ScriptedReply::json(
      200, QJsonDocument(
               QJsonObject{{"content",
                            QJsonArray{QJsonObject{
                                {"type", "tool_use"}, {"id", "t1"}, {"name", "tarnwick_response"}, {"input", input}}}}})
               .toJson(QJsonDocument::Compact)));
  state->submitQuery("Walk me through it");
  ASSERT_TRUE(waitUntil([this, &server] {
    advance(0.05);
    return server.requestCount() == 1 && !state->agent->thinking();
  }));
  EXPECT_TRUE(state->agent->showModeEnabled());
  ASSERT_EQ(state->agent->showWalkthroughSteps().size(), 2);
  EXPECT_EQ(state->agent->showWalkthroughSteps().first().title, "Inverses");
  EXPECT_EQ(state->agent->activeHighlights(), QStringList{"A matrix inverse undoes the matrix"});
  EXPECT_TRUE(posted("Show started"));
}

}  // namespace assistant_display
