#include "QuizDeeperQuestionsFixture.h"
#include "documents/text/PDFDriver.h"
#include "quiz/records/GeneratedQuizQuestion.h"

#include <QFileInfo>

#include <gtest/gtest.h>

TEST_F(QuizDeeperQuestionsTest, DeeperQuestionsUpgradeTheQuickQuizWithoutMovingTheReader) {
  const QString context = proseContext();
  // The quick questions are the same whatever the random source: the reply repeats the first one.
  QuizController twin;
  const QList<QuizQuestionState> expectedQuick = twin.quickQuestions(context, 3, 5, 2);
  ASSERT_EQ(expectedQuick.size(), 2);
  ScriptedReply reply = ScriptedReply::json(
      200, geminiQuizReply(
               QString(90, QChar('T')),
               {{expectedQuick[0].prompt, 4}, {"Which organelle makes ATP?", 9}, {"What do ribosomes build?", {}}}));
  reply.held = true;
  server.enqueue(reply);

  quiz.setRangeLabel("p.3-5");
  const qsizetype before = status.events().size();
  controller.startQuizGeneration(context, 3, 5, "p.3-5", DeepQuizQuestionMode::mixed, 6, "exam", modelRuntime());
  ASSERT_EQ(quiz.questions().size(), 2);
  EXPECT_EQ(quiz.questions()[0].prompt, expectedQuick[0].prompt);
  EXPECT_EQ(status.current(), "Quick quiz ready…");
  EXPECT_EQ(quiz.statusLine(), "Quick quiz ready. Deeper questions are loading.");
  EXPECT_TRUE(quiz.loadingDeeperQuestions());
  EXPECT_EQ(quiz.title(), "Comprehension Quiz · p.3-5");
  EXPECT_FALSE(quiz.sessionId()) << "quick questions are stored once the deeper ones are merged";
  EXPECT_TRUE(ui.showAgentPanel());

  // The reader answers the first question and moves on before the model replies.
  QList<QuizQuestionState> answered = quiz.questions();
  answered[0].selectedIndex = answered[0].correctIndex;
  quiz.setQuestions(answered);
  quiz.setIndex(1);
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  server.release();
  ASSERT_TRUE(waitUntil([&] { return !quiz.loadingDeeperQuestions(); }));

  const QJsonObject request = server.requests().front().json().object();
  EXPECT_TRUE(QJsonDocument(request).toJson().contains("<learner_state>"));
  ASSERT_EQ(quiz.questions().size(), 4) << "the repeated quick prompt is not added again";
  EXPECT_EQ(quiz.questions()[2].prompt, "Which organelle makes ATP?");
  EXPECT_EQ(quiz.questions()[2].pageIndex, 4) << "a page beyond the range is its last";
  EXPECT_EQ(quiz.questions()[3].pageIndex, 2) << "no page is the first of the range";
  EXPECT_EQ(quiz.index(), 1);
  EXPECT_EQ(quiz.statusLine(), "Deeper questions loaded.");
  EXPECT_EQ(quiz.title(), QString(80, QChar('T')));
  EXPECT_EQ(status.current(), "Quiz upgraded · p.3-5 · 4 questions");
  ASSERT_FALSE(quiz.log().isEmpty());
  EXPECT_TRUE(quiz.log().last().startsWith("Quiz opened p.3-5 at "));

  ASSERT_TRUE(quiz.sessionId());
  EXPECT_EQ(database->quizQuestions(*quiz.sessionId()).size(), 4);
  EXPECT_EQ(database->quizAnswerSelections(*quiz.sessionId()),
            (QHash<QString, int>{{answered[0].id, answered[0].correctIndex}}));
  EXPECT_EQ(database->bankedQuizQuestions("doc-1", 3, 5).size(), 4);
  ASSERT_EQ(quiz.historyRows().size(), 1);
  EXPECT_EQ(quiz.historyRows().front().docTitle, "Biology");
  const QStringList posted = postedSince(before);
  EXPECT_TRUE(posted.contains("Generating quiz for p.3-5…"));
  EXPECT_TRUE(posted.contains("Quick quiz ready for p.3-5."));
  EXPECT_TRUE(posted.contains("Quiz ready: mixed, p.3-5, 4 questions."));
}

TEST_F(QuizDeeperQuestionsTest, WithoutAModelTheQuickQuestionsAreTheQuiz) {
  struct Case {
    const char* name;
    std::optional<QString> generator;
    QString key;
  };
  for (const Case& row : {Case{"local generator", QString("local"), "g-key"}, Case{"no Gemini key", {}, ""}}) {
    SCOPED_TRACE(row.name);
    // A document of its own each time: the first run's questions are in the bank, unseen.
    const QString context = proseContext(row.name);
    quiz.continuousGenerationProvider = row.generator;
    geminiKey = row.key;
    const qsizetype before = status.events().size();
    controller.startQuizGeneration(context, 3, 5, "p.3-5", DeepQuizQuestionMode::cloze, 6, "", modelRuntime());

    EXPECT_FALSE(quiz.loadingDeeperQuestions());
    // Without the key the quiz says which one deeper questions need; the local generator wants none.
    const bool keyless = row.key.isEmpty();
    EXPECT_TRUE(postedSince(before).contains(keyless ? "Quick quiz ready · deeper questions need a Gemini API key"
                                                     : "Quick quiz ready"))
        << "no ellipsis without deeper questions";
    EXPECT_EQ(quiz.deeperQuestionsMissingProvider(), keyless ? "gemini" : "");
    EXPECT_EQ(quiz.questions().size(), 2);
    EXPECT_EQ(quiz.statusLine(), "Quick quiz ready.");
    EXPECT_EQ(quiz.title(), "Cloze Review · p.3-5");
    EXPECT_TRUE(status.current().startsWith("Quiz ready · p.3-5 · 2 questions"));
    ASSERT_TRUE(quiz.sessionId());
    EXPECT_EQ(database->quizQuestions(*quiz.sessionId()).size(), 2);
  }
  EXPECT_EQ(server.requestCount(), 0);
}

// Pages that make no question of their own, and no model question: the failure says what kept the
// model's questions away, and a missing key comes with the way to it.
TEST_F(QuizDeeperQuestionsTest, AContextWithoutSentencesAndNoModelQuestionsFailsSayingWhy) {
  struct Case {
    const char* name;
    std::optional<ScriptedReply> reply;
    QString key;
    QString reason;
  };
  const Case cases[] = {
      {"no question in the reply", ScriptedReply::json(200, geminiQuizReply("Empty", {})), "g-key",
       ": Could not parse quiz response"},
      {"the provider refuses", ScriptedReply::json(500, R"({"error":{"message":"down"}})"), "g-key",
       ": Gemini HTTP 500"},
      {"no Gemini key", std::nullopt, "", ": set a Gemini API key in Settings › Agent"},
  };
  openDocument(prosePages());
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.reply) server.enqueue(*row.reply);
    geminiKey = row.key;
    const qsizetype before = status.events().size();
    controller.startQuizGeneration("## Page 3\nToo short.", 3, 5, "p.3-5", DeepQuizQuestionMode::mixed, 6, "",
                                   modelRuntime());
    EXPECT_EQ(quiz.statusLine(), row.reply ? "Generating quiz…" : "");
    ASSERT_TRUE(waitUntil([&] { return !quiz.loadingDeeperQuestions(); }));

    EXPECT_TRUE(quiz.questions().isEmpty());
    EXPECT_EQ(quiz.statusLine(), "");
    EXPECT_EQ(status.current(), "Could not generate quiz from this range" + row.reason);
    EXPECT_TRUE(postedSince(before).contains("Quiz generation failed for p.3-5" + row.reason + "."));
    const auto shown = std::ranges::find_if(
        status.events(), [](const StatusEvent& event) { return event.message.startsWith("Could not generate"); });
    ASSERT_NE(shown, status.events().end());
    EXPECT_EQ(shown->action.has_value(), row.key.isEmpty()) << "Open Settings only for the missing key";
    EXPECT_FALSE(quiz.sessionId());
  }
  EXPECT_TRUE(database->recentQuizSessions(12).isEmpty());
}

TEST_F(QuizDeeperQuestionsTest, UnseenSavedQuestionsAreReusedWithoutAskingTheModel) {
  openDocument(prosePages());
  QList<QuizQuestionState> saved;
  for (const char* prompt : {"First saved?", "Second saved?", "Third saved?"}) {
    QuizQuestionState question = quizTestQuestion(prompt);
    question.pageIndex = 3;
    saved << question;
  }
  ASSERT_EQ(database->upsertBankedQuizQuestions(saved, "doc-1", ""), 3);

  quiz.continuousSourceNames = {"pages"};
  controller.startQuizGeneration(proseContext(), 3, 5, "p.3-5", DeepQuizQuestionMode::mixed, 6, "", modelRuntime());
  ASSERT_EQ(quiz.questions().size(), 3);
  QStringList prompts;
  for (const QuizQuestionState& question : quiz.questions()) {
    prompts << question.prompt;
    EXPECT_NE(question.id, question.prompt) << "a reused question gets a fresh id";
  }
  prompts.sort();
  EXPECT_EQ(prompts, (QStringList{"First saved?", "Second saved?", "Third saved?"}));
  EXPECT_EQ(quiz.statusLine(), "Using 3 unseen saved questions.");
  EXPECT_EQ(status.current(), "Quiz ready · 3 unseen questions · p.3-5");
  EXPECT_FALSE(quiz.loadingDeeperQuestions());
  ASSERT_TRUE(quiz.sessionId());
  EXPECT_EQ(database->quizQuestions(*quiz.sessionId()).size(), 3);
  EXPECT_EQ(server.requestCount(), 0);

  // With other sources beside the pages the bank is not the quiz.
  quiz.continuousSourceNames = {"pages", "artifacts"};
  quiz.continuousGenerationProvider = "local";
  controller.startQuizGeneration(proseContext(), 3, 5, "p.3-5", DeepQuizQuestionMode::mixed, 6, "", modelRuntime());
  EXPECT_EQ(quiz.statusLine(), "Quick quiz ready.");
}

TEST_F(QuizDeeperQuestionsTest, AModelQuestionBecomesAQuizQuestionOnlyWithFourOptionsAndTheAnswerAmongThem) {
  GeneratedQuizQuestion base;
  base.prompt = "  Which organelle makes ATP? ";
  base.options = {"Mitochondrion", "Ribosome", "Nucleus", "Golgi"};
  base.correctIndex = 0;
  base.sourcePage = 4;
  struct Case {
    const char* name;
    std::function<void(GeneratedQuizQuestion&)> change;
    bool kept;
  };
  const QList<Case> cases = {
      {"four options", [](GeneratedQuizQuestion&) {}, true},
      {"five options", [](GeneratedQuizQuestion& q) { q.options << "Vacuole"; }, false},
      {"three options", [](GeneratedQuizQuestion& q) { q.options.removeLast(); }, false},
      {"answer 7", [](GeneratedQuizQuestion& q) { q.correctIndex = 7; }, false},
      {"answer -1", [](GeneratedQuizQuestion& q) { q.correctIndex = -1; }, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    GeneratedQuizQuestion generated = base;
    row.change(generated);
    EXPECT_EQ(QuizController::generatedQuestionState(generated, 3, 5).has_value(), row.kept);
  }

  const std::optional<QuizQuestionState> bare = QuizController::generatedQuestionState(base, 3, 5);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->pageIndex, 3);
  EXPECT_EQ(bare->explanation, "Which organelle makes ATP?") << "no explanation: the prompt, trimmed";
  EXPECT_EQ(bare->sourceExcerpt, "Which organelle makes ATP?");
  EXPECT_EQ(bare->origin, QuizQuestionOrigin::deep);
  EXPECT_FALSE(bare->selectedIndex);

  GeneratedQuizQuestion sourced = base;
  sourced.sourcePage = 1;
  sourced.explanation = "Energy. ";
  sourced.sourceSection = "Energy";
  sourced.sourcePassage = "";
  sourced.prompt = "What is the powerhouse?";
  const std::optional<QuizQuestionState> cited = QuizController::generatedQuestionState(sourced, 3, 5);
  ASSERT_TRUE(cited);
  EXPECT_EQ(cited->pageIndex, 2) << "a page before the range is its first";
  EXPECT_EQ(cited->explanation, "Energy.");
  EXPECT_EQ(cited->sourceExcerpt, "Energy");
  EXPECT_EQ(cited->questionType, QuizQuestionType::definition) << "typed by prompt and excerpt";
}

TEST_F(QuizDeeperQuestionsTest, QuickQuestionsTakeThePageOfTheirMarkerAndShowNoFraming) {
  const QString context = "<document_pages>\n" + proseContext() + "\n</document_pages>";
  const QList<QuizQuestionState> questions = controller.quickQuestions(context, 3, 5, 12);
  ASSERT_GE(questions.size(), 4);
  const QStringList pages = prosePages();
  for (const QuizQuestionState& question : questions) {
    SCOPED_TRACE(question.prompt.toStdString());
    EXPECT_TRUE(pages.at(question.pageIndex).contains(question.sourceExcerpt));
    EXPECT_FALSE(question.prompt.contains("## Page"));
    EXPECT_FALSE(question.prompt.contains("document_pages"));
  }

  // A transcript marks no pages: its sentences go round the range in turn.
  const QString transcript = pages.mid(2).join(' ');
  const QList<QuizQuestionState> spread = controller.quickQuestions(transcript, 3, 5, 12);
  ASSERT_EQ(spread.size(), 6);
  QList<int> spreadPages;
  for (const QuizQuestionState& question : spread) spreadPages << question.pageIndex + 1;
  EXPECT_EQ(spreadPages, (QList<int>{3, 4, 5, 3, 4, 5}));
}

TEST_F(QuizDeeperQuestionsTest, ALateReplyLeavesTheQuizThatReplacedItAlone) {
  const QString context = proseContext();
  ScriptedReply reply = ScriptedReply::json(200, geminiQuizReply("Old", {{"Which organelle makes ATP?", 3}}));
  reply.held = true;
  server.enqueue(reply);
  server.enqueue(reply);
  // The first quiz, and its deeper stage once more where the test can see it end.
  controller.startQuizGeneration(context, 3, 5, "p.3-5", DeepQuizQuestionMode::mixed, 6, "", modelRuntime());
  QCoro::Task<> stale = controller.loadDeeperQuestions(context, 6, DeepQuizQuestionMode::mixed, 3, 5, quiz.questions(),
                                                       "p.3-5", modelRuntime());
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2; }));

  quiz.continuousGenerationProvider = "local";
  controller.startQuizGeneration(context, 4, 4, "p.4", DeepQuizQuestionMode::fact, 6, "", modelRuntime());
  const QList<QuizQuestionState> shown = quiz.questions();
  const std::optional<QString> session = quiz.sessionId();
  const QString title = quiz.title();
  const qsizetype sessions = database->recentQuizSessions(12).size();
  server.release();
  ASSERT_TRUE(waitUntil([&] { return stale.isReady(); }));
  QCoreApplication::processEvents();

  EXPECT_EQ(quiz.questions(), shown);
  EXPECT_EQ(quiz.sessionId(), session);
  EXPECT_EQ(quiz.title(), title);
  EXPECT_EQ(database->recentQuizSessions(12).size(), sessions) << "no session is stored for the old quiz";
}

TEST_F(QuizDeeperQuestionsTest, AReplyArrivingAfterItsStoresAreGoneTouchesNothing) {
  const QString context = proseContext();
  ScriptedReply reply = ScriptedReply::json(200, geminiQuizReply("Old", {{"Which organelle makes ATP?", 3}}));
  reply.held = true;
  server.enqueue(reply);
  auto owner = std::make_unique<QuizController>();
  auto ownStore = std::make_unique<QuizStore>(clock);
  auto databaseAnchor = std::make_unique<QObject>();
  QuizRuntime bundle = modelRuntime();
  bundle.quiz = ownStore.get();
  bundle.database = {database.get(), databaseAnchor.get()};
  QCoro::Task<> pending =
      owner->loadDeeperQuestions(context, 6, DeepQuizQuestionMode::mixed, 3, 5, {}, "p.3-5", bundle);
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));

  owner.reset();
  ownStore.reset();
  databaseAnchor.reset();
  const qsizetype before = status.events().size();
  server.release();
  ASSERT_TRUE(waitUntil([&] { return pending.isReady(); }));
  EXPECT_EQ(status.events().size(), before);
  EXPECT_TRUE(database->recentQuizSessions(12).isEmpty());
}

TEST_F(QuizDeeperQuestionsTest, QuickQuestionsOfTheOctaveManualComeFromThePagesTheyName) {
  const QString path = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  if (!QFileInfo::exists(path)) GTEST_SKIP() << "octave.pdf is not installed (Debian package octave-doc)";
  auto driver = PDFDriver::open(path);
  ASSERT_TRUE(driver) << driver.error().message.toStdString();
  documents.setDriver(*driver);
  const QString context = QuizController::documentPagesText(20, 22, runtime());
  ASSERT_TRUE(context.contains("## Page 21"));

  quiz.continuousGenerationProvider = "local";
  controller.startQuizGeneration(context, 20, 22, "p.20-22", DeepQuizQuestionMode::mixed, 6, "", modelRuntime());
  ASSERT_FALSE(quiz.questions().isEmpty());
  const QList<QuizQuestionState> questions = controller.quickQuestions(context, 20, 22, 12);
  ASSERT_GE(questions.size(), 2);
  for (const QuizQuestionState& question : quiz.questions() + questions) {
    SCOPED_TRACE(question.prompt.toStdString());
    // The page as quizzes read it: its words broken at line ends made whole again.
    const QString page = QuizController::collapsedWhitespace(
        QuizController::documentPagesText(question.pageIndex + 1, question.pageIndex + 1, runtime()));
    EXPECT_TRUE(page.contains(question.sourceExcerpt));
    EXPECT_FALSE(question.prompt.contains("## Page"));
    EXPECT_FALSE(question.prompt.contains("<document_pages>"));
  }
  EXPECT_EQ(server.requestCount(), 0);
}

// The reader leaves the tab while the deeper questions load: the tab keeps the quiz, and when
// the model answers the quiz is settled and stored there, under its own document, while the quiz
// shown in the other tab is left alone.
TEST_F(QuizDeeperQuestionsTest, AQuizSetAsideWhileItsDeeperQuestionsLoadIsStoredInItsTab) {
  const QString context = proseContext();
  ScriptedReply reply = ScriptedReply::json(
      200, geminiQuizReply("Cells", {{"Which organelle makes ATP?", 4}, {"What do ribosomes build?", 5}}));
  reply.held = true;
  server.enqueue(reply);
  controller.startQuizGeneration(context, 3, 5, "p.3-5", DeepQuizQuestionMode::mixed, 6, "exam", modelRuntime());
  ASSERT_TRUE(quiz.loadingDeeperQuestions());
  ASSERT_EQ(quiz.questions().size(), 2);

  // The switch as the tab keeps it: the quiz's fields go into the tab and another quiz shows.
  DocumentTabState biology;
  biology.title = "Biology";
  biology.source = "/books/doc-1.pdf";
  biology.driver = documents.driver();
  biology.quiz = {quiz.title(),
                  quiz.rangeLabel(),
                  quiz.questions(),
                  quiz.index(),
                  quiz.feedback(),
                  quiz.hintText(),
                  quiz.showSource(),
                  quiz.sessionId(),
                  quiz.statusLine(),
                  true,
                  quiz.deeperQuestionsGeneration};
  quiz.startNewQuizGeneration();
  quiz.setQuestions({});
  quiz.setLoadingDeeperQuestions(false);
  openDocument(prosePages(), "/books/other.pdf", "doc-2");
  DocumentTabState other;
  other.title = "Other";
  other.source = "/books/other.pdf";
  other.driver = documents.driver();
  documents.setTabs({biology, other});
  documents.setActiveTabId(other.id);

  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  server.release();
  ASSERT_TRUE(waitUntil([&] { return !documents.tab(biology.id)->quiz.loadingDeeperQuestions; }));
  const TabQuizFields kept = documents.tab(biology.id)->quiz;
  EXPECT_EQ(kept.statusLine, "Deeper questions loaded.");
  EXPECT_EQ(kept.title, "Cells");
  EXPECT_FALSE(kept.deeperQuestionsGeneration);
  ASSERT_EQ(kept.questions.size(), 4);
  ASSERT_TRUE(kept.sessionId) << "stored, so it comes back saved";
  EXPECT_EQ(database->quizQuestions(*kept.sessionId).size(), 4);
  const QList<PersistedQuizSession> sessions = database->recentQuizSessions(12);
  ASSERT_EQ(sessions.size(), 1);
  EXPECT_EQ(sessions.front().docId, "doc-1");
  EXPECT_EQ(sessions.front().docTitle, "Biology");
  EXPECT_EQ(database->bankedQuizQuestions("doc-1", 3, 5).size(), 4);
  EXPECT_TRUE(quiz.questions().isEmpty()) << "the quiz on show is not touched";
  EXPECT_FALSE(quiz.sessionId());
  EXPECT_EQ(status.current(), "Quiz ready in Biology · p.3-5 · 4 questions");
}

// A decimal point ends no sentence, so no quick question is cut at one; a new quiz of the same
// pages opens with another question than the last one did, from the bank and from the pages alike.
TEST_F(QuizDeeperQuestionsTest, QuickQuestionsKeepDecimalsAndANewQuizOpensWithAnotherQuestion) {
  QStringList pages = prosePages();
  pages[3] += " The resting membrane potential of a typical neuron is namely 70.5 millivolts below zero.";
  openDocument(pages);
  const QString context = QuizController::documentPagesText(3, 5, runtime());
  const QList<QuizQuestionState> all = controller.quickQuestions(context, 3, 5, 12);
  const auto decimal = std::ranges::find_if(
      all, [](const QuizQuestionState& question) { return question.sourceExcerpt.contains("namely 70"); });
  ASSERT_NE(decimal, all.end());
  EXPECT_TRUE(decimal->sourceExcerpt.endsWith("namely 70.5 millivolts below zero"))
      << decimal->sourceExcerpt.toStdString();
  EXPECT_FALSE(std::ranges::any_of(all, [](const QuizQuestionState& q) { return q.sourceExcerpt.startsWith("5 "); }));

  quiz.continuousGenerationProvider = "local";
  QStringList openers;
  for (int run = 0; run < 3; ++run) {
    // The first two read the pages anew; the third takes the banked questions of those two.
    quiz.continuousSourceNames = run < 2 ? QSet<QString>{"passage"} : QSet<QString>{};
    controller.startQuizGeneration(context, 3, 5, "p.3-5", DeepQuizQuestionMode::cloze, 6, "", modelRuntime());
    ASSERT_GE(quiz.questions().size(), 2) << run;
    openers << quiz.questions().first().sourceExcerpt;
  }
  EXPECT_NE(openers[1], openers[0]);
  EXPECT_NE(openers[2], openers[1]);
  EXPECT_EQ(server.requestCount(), 0);
}
