/*
 * Checks the quiz store's state rules and the text forms of its enums. Store tests run on a manual
 * clock, so session stamps can be compared exactly. One helper lists the state of a store without
 * a quiz and serves both the new store and the reset, which holds the two to the same defaults.
 * History tests hand the store ready-made sessions and compare the ids that come back, order
 * included. The vocabulary tests at the end need no store and check conversion in both directions.
 */
#include "quiz/QuizStore.h"
#include "quiz/records/DeepQuizQuestionMode.h"
#include "quiz/records/QuizContentSource.h"
#include "quiz/records/QuizLiveVoicePhase.h"
#include "support/ManualClockFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// Questions made here differ only in id, so a test can tell them apart by that alone.
QuizQuestionState storeTestQuestion(const QString& id) {
  QuizQuestionState question;
  question.id = id;
  question.prompt = QStringLiteral("What produces ATP?");
  question.options = {"Mitochondria", "Ribosomes", "Nucleus", "Golgi"};
  return question;
}

// Score and completion are separate arguments, so a session can be finished without a score or
// scored without being finished; the history summary treats both cases specially. Completed
// sessions all get the same fixed time.
PersistedQuizSession storeTestSession(const QString& id, const QString& docId, int questionCount,
                                      std::optional<double> score = std::nullopt, bool completed = false) {
  PersistedQuizSession session;
  session.id = id;
  session.docId = docId;
  session.quizTitle = id;
  for (int i = 0; i < questionCount; ++i) session.questions.append(PersistedQuizQuestion{QString::number(i)});
  session.scorePercent = score;
  if (completed) session.completedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  return session;
}

// Keeps the order of the sessions, so comparing the result checks sorting as well as selection.
QStringList sessionIds(const QList<PersistedQuizSession>& sessions) {
  QStringList ids;
  for (const PersistedQuizSession& session : sessions) ids << session.id;
  return ids;
}

// Every field but the log, the history and the live turn, as a new store has it.
void expectNoQuiz(const QuizStore& quiz) {
  EXPECT_EQ(quiz.title(), "Quiz");
  EXPECT_EQ(quiz.rangeLabel(), "p.1");
  EXPECT_TRUE(quiz.questions().isEmpty());
  EXPECT_EQ(quiz.index(), 0);
  EXPECT_EQ(quiz.currentQuestion(), nullptr);
  EXPECT_EQ(quiz.feedback(), "");
  EXPECT_EQ(quiz.hintText(), "");
  EXPECT_FALSE(quiz.showSource());
  EXPECT_EQ(quiz.sessionId(), std::nullopt);
  EXPECT_EQ(quiz.sessionStartedAt(), std::nullopt);
  EXPECT_EQ(quiz.statusLine(), "");
  EXPECT_FALSE(quiz.loadingDeeperQuestions());
  // Continuous practice is the one switch here that starts on; a reset must turn it back on, not
  // off.
  EXPECT_TRUE(quiz.continuousPracticeEnabled());
  EXPECT_FALSE(quiz.continuousGenerating());
  EXPECT_FALSE(quiz.showPerformanceReport());
  EXPECT_EQ(quiz.continuousContext, "");
  EXPECT_EQ(quiz.continuousPageStart, 1);
  EXPECT_EQ(quiz.continuousPageEnd, 1);
  EXPECT_EQ(quiz.continuousMode, DeepQuizQuestionMode::mixed);
  EXPECT_EQ(quiz.continuousPurpose, "");
  EXPECT_EQ(quiz.continuousGenerationProvider, std::nullopt);
  EXPECT_TRUE(quiz.continuousSourceNames.isEmpty());
  EXPECT_EQ(quiz.sourceLabel(), "Pages");
  EXPECT_TRUE(quiz.sourceItems().isEmpty());
  EXPECT_TRUE(quiz.continuousWeakKeys.isEmpty());
  EXPECT_TRUE(quiz.continuousPrefetchedQuestions.isEmpty());
  EXPECT_FALSE(quiz.liveOverlayVisible());
  EXPECT_EQ(quiz.liveTypedAnswer(), "");
  EXPECT_TRUE(quiz.codeResponses().isEmpty());
  EXPECT_EQ(quiz.liveTranscript(), "");
  EXPECT_EQ(quiz.liveSubmittedTranscript(), "");
  EXPECT_EQ(quiz.liveMatchStatus(), "");
  EXPECT_FALSE(quiz.liveListening());
  EXPECT_EQ(quiz.liveVoiceStatus(), "");
  EXPECT_EQ(quiz.liveVoicePhase(), QuizLiveVoicePhase::idle);
  // The turn id is random, so only its presence is checked here; callers compare the value
  // themselves.
  EXPECT_FALSE(quiz.liveTurnID().isNull());
  EXPECT_EQ(quiz.liveInputLevel(), 0);
  EXPECT_EQ(quiz.liveInputPulse(), 0);
  EXPECT_FALSE(quiz.liveAudioPlaying());
  EXPECT_EQ(quiz.liveAudioCurrentTime(), 0);
  EXPECT_EQ(quiz.liveAudioDuration(), 0);
  EXPECT_EQ(quiz.liveAudioRate(), 1.0f);
  EXPECT_EQ(quiz.liveAudioGenerationStatus(), "");
  EXPECT_FALSE(quiz.questionAudioLoading());
}
}  // namespace

// The clock and advance() used by the tests come from the base fixture, and time moves only when a
// test advances it.
class QuizStoreTest : public ManualClockTest {};

TEST_F(QuizStoreTest, ANewStoreHoldsNoQuiz) {
  const QuizStore quiz(clock);
  expectNoQuiz(quiz);
  EXPECT_TRUE(quiz.log().isEmpty());
  EXPECT_TRUE(quiz.historyRows().isEmpty());
  EXPECT_NE(QuizStore(clock).liveTurnID(), quiz.liveTurnID()) << "every store starts a turn of its own";
}

TEST_F(QuizStoreTest, ResetEndsARunningQuizButKeepsTheLogAndTheHistory) {
  // The values set here differ from those expectNoQuiz wants, so a field that reset() forgets
  // makes the check fail. A field added to the store needs a line both here and in the helper.
  QuizStore quiz(clock);
  quiz.appendLog("Quiz opened");
  quiz.setHistoryRows({storeTestSession("S1", "doc", 2)});
  quiz.setTitle("Comprehension Quiz · p.3-7");
  quiz.setRangeLabel("p.3-7");
  quiz.setQuestions({storeTestQuestion("Q1"), storeTestQuestion("Q2")});
  quiz.setIndex(1);
  quiz.setFeedback("Correct.");
  quiz.setHintText("Think of energy.");
  quiz.setShowSource(true);
  quiz.setSessionId("S1");
  quiz.setStatusLine("Quick quiz ready.");
  quiz.setLoadingDeeperQuestions(true);
  // Off is the changed value here, as a new store has it on.
  quiz.setContinuousPracticeEnabled(false);
  quiz.setContinuousGenerating(true);
  quiz.setShowPerformanceReport(true);
  quiz.continuousContext = "<document_pages>";
  quiz.continuousPageStart = 3;
  quiz.continuousPageEnd = 7;
  quiz.continuousMode = DeepQuizQuestionMode::fact;
  quiz.continuousPurpose = "exam";
  quiz.continuousGenerationProvider = "llm";
  quiz.continuousSourceNames = {"pages", "live"};
  quiz.setSourceLabel("live + pages");
  quiz.setSourceItems({"Pages 3-7"});
  quiz.continuousWeakKeys = {"what produces atp?"};
  quiz.continuousPrefetchedQuestions = {storeTestQuestion("Q3")};
  quiz.setLiveOverlayVisible(true);
  quiz.setLiveTypedAnswer("return x");
  quiz.setCodeResponses({{"Q1", "return x"}});
  quiz.setLiveTranscript("mitochondria");
  quiz.setLiveSubmittedTranscript("mitochondria");
  quiz.setLiveMatchStatus("Correct.");
  quiz.setLiveListening(true);
  quiz.setLiveVoiceStatus("Listening stopped for audio playback.");
  quiz.setLiveVoicePhase(QuizLiveVoicePhase::transcribing);
  quiz.setLiveAudioPlaying(true);
  quiz.setLiveAudioCurrentTime(2.5);
  quiz.setLiveAudioDuration(9);
  quiz.setLiveAudioRate(1.5f);
  quiz.setLiveAudioGenerationStatus("Generating question audio");
  quiz.setQuestionAudioLoading(true);
  // Read after all the setters, so the comparison below can only pass through a change made by
  // reset() itself.
  const QUuid turn = quiz.liveTurnID();

  quiz.reset();
  expectNoQuiz(quiz);
  EXPECT_NE(quiz.liveTurnID(), turn) << "a reset ends the live turn";
  EXPECT_EQ(quiz.log(), QStringList{"Quiz opened"});
  EXPECT_EQ(sessionIds(quiz.historyRows()), QStringList{"S1"});
}

TEST_F(QuizStoreTest, TheSessionIdStampsWhenItStartedOnlyWhenItChanges) {
  QuizStore quiz(clock);
  // The spy is attached before the first id is set, so that change is counted too.
  QSignalSpy changes(&quiz, &Store::changed);
  const QDateTime first = clock.wallNow();
  quiz.setSessionId("A");
  EXPECT_EQ(quiz.sessionStartedAt(), first);
  EXPECT_EQ(changes.count(), 1);

  // Steps run in order on one store, and each starts from the id the step before left: A, A, B,
  // none, none, C.
  struct Step {
    const char* name;
    std::optional<QString> id;
    bool stampsNow;  // otherwise the stamp stays as it was, or clears with no id
  };
  const Step steps[] = {
      {"the same id keeps the stamp", QString("A"), false},  {"another id stamps the present", QString("B"), true},
      {"no id clears the stamp", std::nullopt, false},       {"no id again leaves it clear", std::nullopt, false},
      {"an id after none stamps again", QString("C"), true},
  };
  for (const Step& step : steps) {
    // Time moves before each step; otherwise a kept stamp and a fresh one would be equal and the
    // test could not tell them apart.
    advance(60);
    const std::optional<QDateTime> before = quiz.sessionStartedAt();
    quiz.setSessionId(step.id);
    if (step.stampsNow) {
      EXPECT_EQ(quiz.sessionStartedAt(), clock.wallNow()) << step.name;
    } else if (step.id) {
      EXPECT_EQ(quiz.sessionStartedAt(), before) << step.name;
    } else {
      EXPECT_EQ(quiz.sessionStartedAt(), std::nullopt) << step.name;
    }
  }
  // The four are A, B, none and C. Repeating A and repeating none add nothing.
  EXPECT_EQ(changes.count(), 4) << "an unchanged id announces nothing";
}

TEST_F(QuizStoreTest, HistoryQueriesPickOneDocumentsSessionsNewestFirst) {
  QuizStore quiz(clock);
  // The finished sessions share one completion time, so the order expected below is the order of
  // this list, which runs from newest to oldest.
  quiz.setHistoryRows({
      storeTestSession("A3", "doc-a", 4, 75, true), storeTestSession("B1", "doc-b", 5, 10, true),
      storeTestSession("A2", "doc-a", 3, std::nullopt, true),  // finished, unscored
      storeTestSession("A1", "doc-a", 2, 50, true),
      storeTestSession("A0", "doc-a", 6, 90, false),  // scored but never finished
  });
  EXPECT_EQ(sessionIds(quiz.historyRows("doc-a", 8)), (QStringList{"A3", "A2", "A1", "A0"}));
  EXPECT_EQ(sessionIds(quiz.historyRows("doc-a", 2)), (QStringList{"A3", "A2"}));
  // Zero and negative limits are raised to 1, so they still return the newest session and not an
  // empty list.
  EXPECT_EQ(sessionIds(quiz.historyRows("doc-a", 0)), QStringList{"A3"}) << "a limit below 1 counts as 1";
  EXPECT_EQ(sessionIds(quiz.historyRows("doc-a", -5)), QStringList{"A3"});
  EXPECT_TRUE(quiz.historyRows("DOC-A", 8).isEmpty()) << "ids compare exactly";
  EXPECT_TRUE(quiz.historyRows("unknown", 8).isEmpty());

  // 15 is 4 + 3 + 2 + 6. A2 has no score and A0 no completion, so the average is (75 + 50) / 2 =
  // 62.5, given as 63. Counting A0's 90 as well would give 72.
  EXPECT_EQ(quiz.historySummary("doc-a"), (QuizStore::HistorySummary{15, 63}))
      << "every session's questions count; only 75 and 50 are averaged, 62.5 rounding up";
  EXPECT_EQ(quiz.historySummary("doc-b"), (QuizStore::HistorySummary{5, 10}));
  // No average is kept apart from an average of zero: an unknown document has 0 questions and no
  // score at all.
  EXPECT_EQ(quiz.historySummary("unknown"), (QuizStore::HistorySummary{0, std::nullopt}));
}

TEST(QuizVocabularyTest, RawWordsConvertExactlyAndNothingElseDoes) {
  // A round trip passes whatever the words are, as long as both directions agree; the literal
  // lists further down fix the words themselves.
  for (DeepQuizQuestionMode mode : allDeepQuizQuestionModes) {
    EXPECT_EQ(deepQuizQuestionModeFromRaw(deepQuizQuestionModeRaw(mode)), mode);
  }
  EXPECT_EQ(deepQuizQuestionModeFromRaw("mixed"), DeepQuizQuestionMode::mixed);
  EXPECT_EQ(fromStoredText<QuizLiveVoicePhase>("transcribing"), QuizLiveVoicePhase::transcribing);
  EXPECT_EQ(fromStoredText<QuizContentSource>("sessions"), QuizContentSource::sessions);
  // Matching neither ignores case nor trims, and unknown text gives no value instead of a default
  // mode.
  for (const char* text : {"Mixed", "", " mixed", "MIXED"}) {
    EXPECT_EQ(deepQuizQuestionModeFromRaw(text), std::nullopt) << text;
  }
  for (const char* text : {"Idle", "", "listening_for_answer", "answered "}) {
    EXPECT_EQ(fromStoredText<QuizLiveVoicePhase>(text), std::nullopt) << text;
  }
  // A shortened word such as "page" is refused too, so no prefix matching takes place.
  for (const char* text : {"Pages", " pages", "", "page"}) {
    EXPECT_EQ(fromStoredText<QuizContentSource>(text), std::nullopt) << text;
  }
  QStringList modes;
  for (DeepQuizQuestionMode mode : allDeepQuizQuestionModes) modes << deepQuizQuestionModeRaw(mode);
  // Fixes both the words and their order. Renaming an enumerator's word would make text written
  // with the old one unreadable, since conversion is exact.
  EXPECT_EQ(modes, (QStringList{"mixed", "supported", "cloze", "definition", "fact"}));
  QStringList phases;
  for (QuizLiveVoicePhase phase : allCases<QuizLiveVoicePhase>()) phases << storedText(phase);
  // The phase words are camel case, so the snake case form tried above is not accepted.
  EXPECT_EQ(phases, (QStringList{"idle", "speakingQuestion", "bargeInDetected", "listeningForAnswer", "silenceDetected",
                                 "transcribing", "answered"}));
  QStringList sources;
  for (QuizContentSource source : allCases<QuizContentSource>()) sources << storedText(source);
  EXPECT_EQ(sources, (QStringList{"pages", "artifacts", "live", "sessions", "workspace"}));
}

TEST(QuizVocabularyTest, TheSourceLabelListsRawWordsAlphabetically) {
  // The declared order has pages before live, so this pair shows that the label sorts by word and
  // not by enum order.
  EXPECT_EQ(quizSourceLabel({QuizContentSource::pages, QuizContentSource::live}), "live + pages");
  // Passed in neither alphabetical nor declared order, to show that the caller's order does not
  // matter.
  EXPECT_EQ(quizSourceLabel({QuizContentSource::workspace, QuizContentSource::artifacts, QuizContentSource::sessions}),
            "artifacts + sessions + workspace");
  EXPECT_EQ(quizSourceLabel({QuizContentSource::pages}), "pages");
}
