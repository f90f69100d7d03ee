// The `:quiz` and `:fastquiz` commands as the command router hands them their argument text.
#include "QuizDeeperQuestionsFixture.h"
#include "app/state/QuizStudyMode.h"
#include "documents/CodeDriver.h"
#include "documents/text/PDFDriver.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Pages whose second page holds long sentences of its own; the first is too short for a cloze.
QStringList fastQuizPages() {
  // The list counts from zero while the commands count pages from one: `--pages 2` picks the
  // enzyme page, and questions made from it carry page index 1.
  return {
      "A short title.",
      "Enzymes accelerate chemical reactions by lowering their activation energy considerably. "
      "Substrates bind the active site of an enzyme with remarkable molecular specificity. "
      "Temperature changes alter enzyme activity because proteins denature when heated. "
      "Inhibitors compete with substrates for the active site and slow every reaction down.",
      "Another page entirely about cellular membranes and phospholipid bilayers in animal tissue.",
  };
}

}  // namespace

// Each test hands the controller the text that follows the command name and compares the returned
// `CommandResult` with the status line and the quiz state. The runtime passed in matters:
// `modelRuntime()` can reach the scripted server, so a request count of zero there shows that the
// command chose to work locally.
class QuizCommandsTest : public QuizDeeperQuestionsTest {
 protected:
  // The model is out of reach, so a quiz settles at once on its local questions.
  QuizRuntime localRuntime() {
    // The runtime's key callback reads this member when it is called, so clearing it also affects
    // runtimes built earlier in the same test, and it stays cleared until the test ends.
    geminiKey.clear();
    return modelRuntime();
  }

  void openCode() {
    QStringList lines;
    // `arg(i)` replaces every `%1`, so i = 7 gives `total_7 = compute_value(7) + offset_7`. Thirty
    // different lines leave room to pick distinct recall questions.
    for (int i = 1; i <= 30; ++i) lines << QString("total_%1 = compute_value(%1) + offset_%1").arg(i);
    documents.setDriver(
        std::make_shared<CodeDriver>(CodeDriver::Source{lines.join('\n'), "sums.py", "py", QUrl(), std::nullopt}));
  }
};

TEST_F(QuizCommandsTest, WithoutADocumentBothCommandsSaySoAndStartNothing) {
  // Starting from flashcards makes the switch visible: the command turns the study mode to
  // questions even though it then refuses to start.
  ui.setQuizStudyMode(QuizStudyMode::flashcards);
  const QuizController::CommandResult quizResult = controller.runQuizCommand("", runtime());
  EXPECT_FALSE(quizResult.started);
  EXPECT_EQ(quizResult.message, "Open a document first");
  EXPECT_EQ(ui.quizStudyMode(), QuizStudyMode::questions);
  // The options are well formed, so the refusal can only come from the missing document and not
  // from the usage check.
  const QuizController::CommandResult fastResult = controller.runFastQuizCommand("--count 3", runtime());
  EXPECT_EQ(fastResult.message, "Open a document first");
  EXPECT_EQ(status.current(), "Open a document first");
  EXPECT_TRUE(quiz.questions().isEmpty());
}

TEST_F(QuizCommandsTest, AnEmptyQuizTakesSourcesAndTypeFromTheSettingsAndAsksForSix) {
  openDocument(prosePages());
  // The text names no pages, so the range comes from the recently read ones. They are out of order
  // on purpose: the expected label runs from the lowest, 3, to the highest, 5.
  progress.recentPageHistory = {3, 5, 4};
  settings.setQuizQuestionType("fact");
  settings.setQuizSourceLiveEnabled(true);
  // The reply has to be queued before the command runs, because the command itself sends the
  // request. It holds one question only; the test checks how many were asked for, not how many
  // came back.
  server.enqueue(ScriptedReply::json(200, geminiQuizReply("Facts", {{"Where is ATP made?", 4}})));

  const QuizController::CommandResult result = controller.runQuizCommand("  ", modelRuntime());
  EXPECT_TRUE(result.started);
  // These labels are checked before the wait, so the command must set them itself and not leave
  // them to the arriving reply.
  EXPECT_EQ(quiz.rangeLabel(), "p.3-5");
  EXPECT_EQ(quiz.sourceLabel(), "live + pages") << "live gives nothing without a transcript; pages do";
  EXPECT_EQ(quiz.continuousSourceNames, (QSet<QString>{"live", "pages"}));
  ASSERT_TRUE(waitUntil([&] { return !quiz.loadingDeeperQuestions(); }));
  ASSERT_EQ(server.requestCount(), 1);
  const QByteArray request = server.requests().front().body;
  EXPECT_TRUE(request.contains("exactly 6 questions")) << request.toStdString();
  // The prompt travels as a string inside a JSON body, so its quotation marks arrive there as
  // backslash and quote.
  EXPECT_TRUE(request.contains("in the style \\\"fact\\\"")) << request.toStdString();
}

TEST_F(QuizCommandsTest, OptionTextsStartTheQuizTheyNameOrGiveTheUsage) {
  openDocument(prosePages());
  const QString usage =
      "Usage: :quiz [--pages range] [--source pages,artifacts,live] [--generator auto|llm|local] [--type type] "
      "[--count N]";
  // A repeated option takes its last value, so `--pages 3-5 --pages 4` gives p.4, and source names
  // match in any letter case. A second range, an option after `live`, or one unknown source among
  // known ones rejects the whole text. Rejected rows leave the labels empty because the loop skips
  // those checks for them.
  const struct {
    const char* text;
    bool started;
    QString rangeLabel;
    QString sourceLabel;
    QString title;
  } cases[] = {
      {"3-5", true, "p.3-5", "pages", "Comprehension Quiz · p.3-5"},
      {"--pages 3-5 --pages 4 --type cloze", true, "p.4", "pages", "Cloze Review · p.4"},
      {"--source LIVE,Pages --pages 3", true, "p.3", "live + pages", "Comprehension Quiz · p.3"},
      {"3-5 7", false, "", "", ""},
      {"live --count 3", false, "", "", ""},
      {"--source pages,foo", false, "", "", ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    // A marker value: without it, a label left by the previous case could hide that a rejected
    // text had changed the range.
    quiz.setRangeLabel("before");
    const QuizController::CommandResult result = controller.runQuizCommand(test.text, localRuntime());
    EXPECT_EQ(result.started, test.started);
    EXPECT_EQ(result.message, status.current());
    if (!test.started) {
      EXPECT_EQ(result.message, usage);
      EXPECT_EQ(quiz.rangeLabel(), "before");
      continue;
    }
    EXPECT_EQ(quiz.rangeLabel(), test.rangeLabel);
    EXPECT_EQ(quiz.sourceLabel(), test.sourceLabel);
    EXPECT_EQ(quiz.title(), test.title);
    // No wait is needed here, since without a key the local questions are in place when the
    // command returns.
    EXPECT_FALSE(quiz.questions().isEmpty());
  }
  EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(QuizCommandsTest, SubWordsAreComparedLowerCasedAndResumeSaysWhatItCouldNotFind) {
  openDocument(prosePages());
  // Nothing is stored yet, so each resume fails, and its message shows how the word was
  // understood: `P` as the current page, `2-3` as a range, `x-y` as malformed. These cases must
  // run before the session below is stored.
  const struct {
    const char* text;
    QString message;
  } missing[] = {
      {"resume", "No saved quiz to resume for this document/range"},
      {"resume P", "No saved quiz to resume for current page"},
      {"--resume 2-3", "No saved quiz to resume for this document/range"},
      {"resume x-y", "Usage: :quiz resume [p|page|a|all|start-end]"},
      {"LIVE", "No finalized Live transcript is available"},
  };
  for (const auto& test : missing) {
    SCOPED_TRACE(test.text);
    const QuizController::CommandResult result = controller.runQuizCommand(test.text, runtime());
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.message, test.message);
  }

  quiz.setQuestions({quizTestQuestion("Stored?")});
  QuizController::persistSession(quiz.questions(), "Stored quiz", 3, 5, runtime());
  // Emptying the shown quiz after storing it means that the resumed title and questions have to
  // come from the database.
  quiz.setQuestions({});
  const QuizController::CommandResult resumed = controller.runQuizCommand("RESUME 3-5", runtime());
  EXPECT_TRUE(resumed.started);
  EXPECT_EQ(resumed.message, "Quiz resumed · p.3-5");
  EXPECT_EQ(quiz.title(), "Stored quiz");
  // Page 4 lies inside the stored range 3-5 and is still not found: a session that merely contains
  // the requested page does not match.
  EXPECT_EQ(controller.runQuizCommand("resume 4", runtime()).message,
            "No saved quiz to resume for this document/range");

  // The count of one also shows that neither the failed resumes nor the successful one stored a
  // further session.
  EXPECT_EQ(controller.runQuizCommand("CLEAR", runtime()).message, "Cleared 1 stored quiz session(s)");
  EXPECT_TRUE(quiz.questions().isEmpty());
}

TEST_F(QuizCommandsTest, SourcesWithoutContentLeaveTheShownQuizAsItWas) {
  openDocument(prosePages());
  // The three labels describe an earlier quiz, so the checks at the end can tell whether the
  // refused command overwrote any of them.
  quiz.setTitle("Cloze Review · p.9");
  quiz.setRangeLabel("p.9");
  quiz.setSourceLabel("pages");
  // Page 3 has prose, but the text asks for artifacts alone and there are none. The command does
  // not fall back to the pages, and the message differs from the usage text because the options
  // themselves are valid.
  const QuizController::CommandResult result = controller.runQuizCommand("--source artifacts --pages 3", runtime());
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.message, "No content is available from the selected quiz sources");
  EXPECT_EQ(quiz.title(), "Cloze Review · p.9");
  EXPECT_EQ(quiz.rangeLabel(), "p.9");
  EXPECT_EQ(quiz.sourceLabel(), "pages");
}

TEST_F(QuizCommandsTest, AFastQuizAsksAtMostItsCountFromItsPagesAndKeepsPracticeGoingInCloze) {
  openDocument(fastQuizPages());
  // A leftover from an earlier quiz, which the fast quiz has to clear.
  quiz.continuousSourceNames = {"live"};
  // The history may already hold events, so the count taken here lets `postedSince` return just
  // those the command adds, oldest first.
  const qsizetype before = status.events().size();
  const QuizController::CommandResult result = controller.runFastQuizCommand("--count 3 --pages 2", modelRuntime());
  ASSERT_TRUE(result.started) << result.message.toStdString();
  // The page limits how many questions can be made, so `--count` is an upper bound. The expected
  // messages are built from the real number instead of a fixed 3.
  const int count = int(quiz.questions().size());
  ASSERT_GE(count, 1);
  ASSERT_LE(count, 3);
  const QString ready = "Fast quiz ready · cloze · p.2 · " + QString::number(count) + " questions";
  EXPECT_EQ(result.message, ready);
  EXPECT_EQ(postedSince(before),
            (QStringList{ready, "Fast quiz ready: cloze, p.2, " + QString::number(count) + " questions."}));
  EXPECT_EQ(quiz.title(), "Cloze Review · p.2");
  EXPECT_EQ(quiz.sourceLabel(), "pages");
  EXPECT_EQ(quiz.statusLine(), "Fast local quiz ready.");
  EXPECT_TRUE(quiz.continuousPracticeEnabled());
  EXPECT_EQ(quiz.continuousMode, DeepQuizQuestionMode::cloze);
  EXPECT_EQ(quiz.continuousGenerationProvider, "local");
  EXPECT_TRUE(quiz.continuousContext.startsWith("## Page 2\n"));
  EXPECT_TRUE(quiz.continuousSourceNames.isEmpty()) << "practice stays on these pages";
  for (const QuizQuestionState& question : quiz.questions()) EXPECT_EQ(question.pageIndex, 1);
  // The id must be present before it is dereferenced below. A fast quiz is stored as a session
  // with all its questions, not just shown.
  ASSERT_TRUE(quiz.sessionId());
  EXPECT_EQ(database->quizQuestions(*quiz.sessionId()).size(), count);
  EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(QuizCommandsTest, EachFastQuestionStandsOnThePageItsSentenceWasReadFrom) {
  openDocument(prosePages());
  // Pages 3 to 5 hold six sentences, fewer than the 12 questions asked for, so the request reaches
  // across all three pages.
  controller.runFastQuizCommand("--count 12 --pages 3-5", runtime());
  ASSERT_GE(quiz.questions().size(), 2);
  for (const QuizQuestionState& question : quiz.questions()) {
    SCOPED_TRACE(question.sourceExcerpt.toStdString());
    // The page blocks are joined with `## Page N` headers. None of the prose on these pages
    // contains the word, so finding it would mean that a header had run into a sentence.
    EXPECT_FALSE(question.prompt.contains("Page")) << "no page header inside a sentence";
    EXPECT_FALSE(question.options.contains("Page"));
    // `pageIndex` counts from zero and so indexes the list directly. Each page keeps to its own
    // subject, so an excerpt filed under the wrong page fails here.
    EXPECT_TRUE(prosePages().at(question.pageIndex).contains(question.sourceExcerpt));
  }
}

TEST_F(QuizCommandsTest, ARangeWithoutLongSentencesGivesNoFastQuiz) {
  openDocument(fastQuizPages());
  quiz.setTitle("Earlier quiz");
  const qsizetype before = status.events().size();
  // A bare `1` is accepted as a page range, like `--pages 1`. That page holds only the short
  // title, which gives no cloze sentence.
  const QuizController::CommandResult result = controller.runFastQuizCommand("1", modelRuntime());
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.message, "Could not generate fast quiz from this range");
  EXPECT_EQ(postedSince(before), (QStringList{result.message, "Fast quiz failed for p.1."}));
  EXPECT_EQ(quiz.title(), "Earlier quiz");
  // An option without its value yields the usage text, even with a document open.
  EXPECT_EQ(controller.runFastQuizCommand("--count", runtime()).message,
            "Usage: :fastquiz [--count N] [--pages p|page|a|all|start-end]");
}

TEST_F(QuizCommandsTest, ACodeDocumentGetsACodeRecallQuizTitledAfterItsLanguage) {
  openCode();
  controller.runFastQuizCommand("", runtime());
  EXPECT_EQ(quiz.title(), "Python Fast Code Recall");
  EXPECT_EQ(quiz.sourceLabel(), "code");
  EXPECT_EQ(quiz.statusLine(), "Fast local code quiz ready.");
  // With no count in the text, a fast code quiz has four questions.
  EXPECT_EQ(quiz.questions().size(), 4);
  EXPECT_EQ(quiz.questions()[0].questionType, QuizQuestionType::codeRecall);

  // No transcript exists, yet the quiz starts: for a code document the questions come from its
  // lines, whatever source is named.
  const QuizController::CommandResult result = controller.runQuizCommand("--count 3 --source live", runtime());
  EXPECT_TRUE(result.started);
  EXPECT_EQ(quiz.title(), "Python Code Recall");
  EXPECT_EQ(quiz.statusLine(), "Generated locally from meaningful lines.");
  EXPECT_EQ(quiz.questions().size(), 3);
  EXPECT_FALSE(quiz.continuousPracticeEnabled());
  EXPECT_EQ(status.current(), "Artifact quiz ready · 3 questions");
}

TEST_F(QuizCommandsTest, AFastQuizOfTheOctaveManualPutsEachQuestionOnItsSentencesPage) {
  const QString path = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  // The test needs a real PDF from the system, so it is skipped, not failed, on machines without
  // it.
  if (!QFileInfo::exists(path)) GTEST_SKIP() << "octave.pdf is not installed (Debian package octave-doc)";
  auto driver = PDFDriver::open(path);
  ASSERT_TRUE(driver) << driver.error().message.toStdString();
  documents.setDriver(*driver);

  const QuizController::CommandResult result = controller.runFastQuizCommand("--pages 2-4", runtime());
  ASSERT_TRUE(result.started) << result.message.toStdString();
  EXPECT_EQ(result.message,
            "Fast quiz ready · cloze · p.2-4 · " + QString::number(quiz.questions().size()) + " questions");
  for (const QuizQuestionState& question : quiz.questions()) {
    SCOPED_TRACE(question.sourceExcerpt.toStdString());
    // Pages 2 to 4 are indexes 1 to 3. These are assertions because the index is used next to
    // fetch the page's text.
    ASSERT_GE(question.pageIndex, 1);
    ASSERT_LE(question.pageIndex, 3);
    // The page as quizzes read it: its words broken at line ends made whole again.
    const QString page = QuizController::collapsedWhitespace(
        QuizController::documentPagesText(question.pageIndex + 1, question.pageIndex + 1, runtime()));
    EXPECT_TRUE(page.contains(question.sourceExcerpt));
    EXPECT_FALSE(question.prompt.contains("## Page"));
  }
}

TEST_F(QuizCommandsTest, APythonFileGetsACodeRecallQuizNamedAfterPython) {
  // The macro has to expand to a string literal, since it is joined to the path at compile time.
  auto driver = CodeDriver::openFile(QStringLiteral(TARNWICK_SOURCE_DIR "/tests/fixtures/code/inventory.py"));
  ASSERT_TRUE(driver) << driver.error().message.toStdString();
  documents.setDriver(*driver);
  const QuizController::CommandResult result = controller.runQuizCommand("--count 5 --pages 1-3", runtime());
  EXPECT_TRUE(result.started);
  EXPECT_EQ(quiz.title(), "Python Code Recall");
  // The requested pages are kept as the label for a code file too.
  EXPECT_EQ(quiz.rangeLabel(), "p.1-3");
  EXPECT_EQ(quiz.questions().size(), 5);
  EXPECT_EQ(quiz.sourceLabel(), "code");
  for (const QuizQuestionState& question : quiz.questions()) {
    EXPECT_EQ(question.questionType, QuizQuestionType::codeRecall);
    EXPECT_EQ(question.options.size(), 4);
  }
}
