#include "quiz/engine/QuizController.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "quiz/GoogleCloudSpeechTranscriber.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"
#include "quiz/records/PersistedQuizSession.h"
#include "quiz/records/QuizQuestionFingerprint.h"

#include <algorithm>

namespace {

constexpr int preparedQuizQuestionLimit = 8;

void reportSessionFlow(const QuizRuntime& runtime, const QString& message) {
  if (StatusStore* status = runtime.status) status->setCurrent(message);
}

QString sessionFlowDocumentId(const QuizRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  return documents ? documents->currentDocumentId() : QString();
}

// The question goes into the bank first, so that the attempt finds its row there.
void recordSessionFlowAttempt(const QuizQuestionState& question, std::optional<int> selectedIndex, bool wasSkipped,
                              const QuizRuntime& runtime) {
  const QuizStore* quiz = runtime.quiz;
  Database* database = runtime.database;
  if (!quiz || !database) return;
  const QString documentId = sessionFlowDocumentId(runtime);
  database->upsertBankedQuizQuestions({question}, documentId, quiz->continuousPurpose);
  const bool correct = selectedIndex && *selectedIndex == question.correctIndex;
  database->recordQuizQuestionAttempt(quiz->sessionId(), selectedIndex, correct, wasSkipped, documentId,
                                      quizQuestionFingerprint(question));
}

// The fields of the spoken turn that every move to another question clears.
void clearSessionFlowLiveInput(QuizStore& quiz) {
  quiz.setLiveTypedAnswer(QString());
  quiz.setLiveTranscript(QString());
  quiz.setLiveMatchStatus(QString());
}

}  // namespace

QString QuizController::pageRangeLabel(int firstPage, int lastPage) {
  if (firstPage == lastPage) return QStringLiteral("p.") + QString::number(firstPage);
  return QStringLiteral("p.") + QString::number(firstPage) + QLatin1Char('-') + QString::number(lastPage);
}

void QuizController::followReaderPage(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz || !quiz->questions().isEmpty()) return;
  const int page = std::max(runtime.viewport.currentPageNumber().value_or(1), 1);
  quiz->setRangeLabel(pageRangeLabel(page, page));
}

void QuizController::showQuizPanel(const QuizRuntime& runtime) {
  if (UIStore* ui = runtime.ui) {
    ui->setActiveModal(std::nullopt);
    ui->setShowAgentPanel(true);
    ui->setSidePanelTab(SidePanelTab::quiz);
  }
}

void QuizController::reloadHistoryRows(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  const Database* database = runtime.database;
  if (quiz && database) quiz->setHistoryRows(database->recentQuizSessions(QuizStore::historyLimit));
}

void QuizController::followStoredSession(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  Database* database = runtime.database;
  if (!quiz || !database) return;
  if (const std::optional<QString> sessionId = quiz->sessionId(); sessionId && !quiz->questions().isEmpty()) {
    const QList<QuizQuestionState>& questions = quiz->questions();
    const bool allAnswered = std::all_of(questions.cbegin(), questions.cend(),
                                         [](const QuizQuestionState& question) { return question.isAnswered(); });
    if (allAnswered) {
      const auto correct = std::count_if(questions.cbegin(), questions.cend(),
                                         [](const QuizQuestionState& question) { return question.isCorrect(); });
      database->completeQuizSession(*sessionId, double(correct) / double(questions.size()) * 100.0);
    }
  }
  reloadHistoryRows(runtime);
}

void QuizController::answer(int choice, const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  const QuizQuestionState* current = quiz ? quiz->currentQuestion() : nullptr;
  // A choice past the question's own options would be graded as an answer nobody could see.
  if (!current || choice < 0 || choice > 3 || choice >= current->options.size() || current->isAnswered()) return;
  QList<QuizQuestionState> questions = quiz->questions();
  QuizQuestionState& question = questions[quiz->index()];
  question.selectedIndex = choice;
  const bool correct = choice == question.correctIndex;
  const QString key = normalizedPromptKey(question);
  if (correct) {
    quiz->continuousWeakKeys.remove(key);
  } else {
    quiz->continuousWeakKeys.insert(key);
  }
  const QuizQuestionState answered = question;
  quiz->setQuestions(questions);
  const QString verdict = correct ? QStringLiteral("Correct.") : QStringLiteral("Incorrect.");
  quiz->setFeedback(verdict);

  if (Database* database = runtime.database) {
    if (const std::optional<QString> sessionId = quiz->sessionId()) {
      database->recordQuizAnswer(*sessionId, answered.id, choice, correct);
    }
  }
  recordSessionFlowAttempt(answered, choice, false, runtime);
  followStoredSession(runtime);
  reportSessionFlow(runtime, correct ? QStringLiteral("Quiz: correct") : QStringLiteral("Quiz: incorrect"));

  quiz->setHintText(QString());
  quiz->setShowSource(true);
  quiz->setLiveMatchStatus(verdict);
  quiz->setLiveVoicePhase(QuizLiveVoicePhase::answered);
  quiz->setLiveListening(false);
  quiz->startNewLiveTurn();
  logLiveQuizEvent(QStringLiteral("answered"), correct ? QStringLiteral("correct") : QStringLiteral("incorrect"),
                   *quiz);
  releaseListeningSession(runtime);
  speechTranscriber->cancel();
  ttsPlayer->stop();
  quiz->setLiveVoiceStatus(QStringLiteral("Answered. Review the explanation, then continue when ready."));
  topUpContinuousQuestions(runtime);
}

void QuizController::skipQuestion(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  const QuizQuestionState* current = quiz ? quiz->currentQuestion() : nullptr;
  if (!current) return;
  const QuizQuestionState question = *current;
  quiz->continuousWeakKeys.insert(normalizedPromptKey(question));
  recordSessionFlowAttempt(question, std::nullopt, true, runtime);

  if (quiz->index() < quiz->questions().size() - 1) {
    quiz->setIndex(quiz->index() + 1);
    quiz->setFeedback(QStringLiteral("Skipped."));
    quiz->setHintText(QString());
    quiz->setShowSource(false);
    clearSessionFlowLiveInput(*quiz);
    quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle);
    stopLiveVoiceActivity(runtime);
    reportSessionFlow(runtime, QStringLiteral("Quiz: skipped"));
    return;
  }
  quiz->setFeedback(QStringLiteral("Skipped."));
  if (!quiz->continuousPracticeEnabled()) {
    finishQuiz(runtime);
    return;
  }
  requeueQuestion(question, runtime);
  quiz->setStatusLine(QStringLiteral("Revisit skipped questions before moving on."));
}

void QuizController::nextQuestion(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz || quiz->questions().isEmpty()) return;
  if (const QuizQuestionState* current = quiz->currentQuestion(); current && !current->isAnswered()) {
    skipQuestion(runtime);
    return;
  }
  if (quiz->index() >= quiz->questions().size() - 1) {
    if (quiz->continuousPracticeEnabled()) {
      continuePractice(runtime);
    } else {
      finishQuiz(runtime);
      quiz->setShowPerformanceReport(true);
    }
    return;
  }
  quiz->setIndex(quiz->index() + 1);
  quiz->setFeedback(QString());
  quiz->setHintText(QString());
  quiz->setShowSource(false);
  clearSessionFlowLiveInput(*quiz);
  quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle);
  const QuizQuestionState* now = quiz->currentQuestion();
  quiz->setLiveTypedAnswer(now ? quiz->codeResponses().value(now->id) : QString());
  stopLiveVoiceActivity(runtime);
}

void QuizController::previousQuestion(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz || quiz->questions().isEmpty() || quiz->index() <= 0) return;
  releaseListeningSession(runtime);
  speechTranscriber->cancel();
  ttsPlayer->onPlaybackFinished = nullptr;
  ttsPlayer->stop();
  quiz->startNewLiveTurn();

  // An index past the end (a quiz that shrank) steps back onto the last question.
  quiz->setIndex(std::min(quiz->index(), int(quiz->questions().size())) - 1);
  quiz->setHintText(QString());
  clearSessionFlowLiveInput(*quiz);
  quiz->setLiveSubmittedTranscript(QString());
  quiz->setLiveListening(false);
  const QuizQuestionState question = quiz->questions().at(quiz->index());
  quiz->setLiveTypedAnswer(quiz->codeResponses().value(question.id));
  if (!question.isAnswered()) {
    quiz->setFeedback(QString());
    quiz->setShowSource(false);
    quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle);
    quiz->setLiveVoiceStatus(QString());
    stopLiveVoiceActivity(runtime);
  } else {
    quiz->setFeedback(question.isCorrect() ? QStringLiteral("Correct.") : QStringLiteral("Incorrect."));
    quiz->setShowSource(true);
    quiz->setLiveVoicePhase(QuizLiveVoicePhase::answered);
    quiz->setLiveVoiceStatus(QStringLiteral("Reviewing answered question."));
  }
  reportSessionFlow(runtime, QStringLiteral("Reviewing Q") + QString::number(quiz->index() + 1) + QLatin1Char('/') +
                                 QString::number(quiz->questions().size()));
}

void QuizController::resetQuiz(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz || quiz->questions().isEmpty()) return;
  releaseListeningSession(runtime);
  speechTranscriber->cancel();
  ttsPlayer->onPlaybackFinished = nullptr;
  ttsPlayer->stop();
  quiz->startNewLiveTurn();

  if (const std::optional<QString> sessionId = quiz->sessionId()) {
    if (Database* database = runtime.database) database->resetQuizSession(*sessionId);
    reloadHistoryRows(runtime);
  }
  QList<QuizQuestionState> questions = quiz->questions();
  for (QuizQuestionState& question : questions) question.selectedIndex.reset();
  quiz->setQuestions(questions);
  quiz->setCodeResponses({});

  quiz->setIndex(0);
  quiz->setFeedback(QString());
  quiz->setHintText(QString());
  quiz->setShowSource(false);
  clearSessionFlowLiveInput(*quiz);
  quiz->setLiveSubmittedTranscript(QString());
  quiz->setLiveListening(false);
  quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle);
  // The turn ends before the ready line is set: ending it empties the voice status.
  stopLiveVoiceActivity(runtime);
  const SettingsStore* settings = runtime.settings;
  quiz->setLiveVoiceStatus(settings && settings->quizReadAloudEnabled() ? QStringLiteral("Quiz reset. Ready.")
                                                                        : QString());
  reportSessionFlow(runtime, QStringLiteral("Quiz reset"));
}

void QuizController::exitQuizAndReport(const QuizRuntime& runtime) {
  exitQuiz(runtime);
  reportSessionFlow(runtime, QStringLiteral("Exited quiz"));
}

void QuizController::resume(const PersistedQuizSession& session, const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  if (UIStore* ui = runtime.ui) ui->setQuizStudyMode(QuizStudyMode::questions);
  quiz->continuousGenerationProvider.reset();
  quiz->setSourceLabel(QStringLiteral("pages"));

  const Database* database = runtime.database;
  const QHash<QString, int> answers = database ? database->quizAnswerSelections(session.id) : QHash<QString, int>();
  QList<QuizQuestionState> questions;
  questions.reserve(session.questions.size());
  for (const PersistedQuizQuestion& stored : session.questions) {
    QuizQuestionState question;
    question.id = stored.id;
    question.pageIndex = stored.pageIndex;
    question.prompt = stored.prompt;
    question.options = stored.options;
    question.correctIndex = stored.correctIndex;
    question.explanation = stored.explanation;
    question.sourceExcerpt = stored.explanation;
    question.origin = QuizQuestionOrigin::deep;
    question.questionType = inferQuestionType(stored.prompt, stored.explanation);
    if (const auto answer = answers.constFind(stored.id); answer != answers.cend()) question.selectedIndex = *answer;
    questions << question;
  }
  if (questions.isEmpty()) {
    reportSessionFlow(runtime, QStringLiteral("Resume failed: empty quiz session"));
    return;
  }

  // Whatever was still being made for the quiz shown until now belongs to that quiz.
  quiz->startNewQuizGeneration();
  quiz->setQuestions(questions);
  quiz->setSessionId(session.id);
  quiz->setTitle(session.quizTitle);
  const QString label = pageRangeLabel(session.pageStart, session.pageEnd);
  quiz->setRangeLabel(label);
  // The lines under the title name the session's pages, not those of the quiz shown before.
  quiz->setSourceLabel(quizSourceLabel({QuizContentSource::pages}));
  quiz->setSourceItems(sourceItems({QuizContentSource::pages}, session.pageStart, session.pageEnd, runtime));

  quiz->setContinuousPracticeEnabled(true);
  quiz->setContinuousGenerating(false);
  quiz->continuousContext = documentPagesText(session.pageStart, session.pageEnd, runtime);
  quiz->continuousPageStart = session.pageStart;
  quiz->continuousPageEnd = session.pageEnd;
  quiz->continuousMode = DeepQuizQuestionMode::mixed;
  quiz->continuousPurpose.clear();
  // The sources of an earlier quiz would otherwise replace the pages as practice goes on.
  quiz->continuousSourceNames.clear();
  quiz->continuousWeakKeys.clear();
  quiz->continuousPrefetchedQuestions.clear();

  quiz->setHintText(QString());
  quiz->setStatusLine(QString());
  quiz->setShowSource(false);
  quiz->setLoadingDeeperQuestions(false);
  quiz->setDeeperQuestionsMissingProvider(QString());
  const SettingsStore* settings = runtime.settings;
  quiz->setLiveOverlayVisible(settings && settings->quizLiveOverlayDefault());
  clearSessionFlowLiveInput(*quiz);
  quiz->setLiveSubmittedTranscript(QString());
  quiz->setLiveVoiceStatus(QString());
  quiz->setLiveListening(false);
  quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle);

  const auto unanswered = std::find_if(questions.cbegin(), questions.cend(),
                                       [](const QuizQuestionState& question) { return !question.isAnswered(); });
  if (unanswered != questions.cend()) {
    quiz->setIndex(int(unanswered - questions.cbegin()));
    quiz->setFeedback(QString());
  } else {
    quiz->setIndex(int(questions.size()) - 1);
    quiz->setFeedback(QStringLiteral("All questions answered."));
  }

  showQuizPanel(runtime);
  reloadHistoryRows(runtime);
  reportSessionFlow(runtime, QStringLiteral("Quiz resumed · ") + label);
  stopLiveVoiceActivity(runtime);
}

void QuizController::startPreparedQuiz(const QString& title, const QList<QuizQuestionState>& questions, int pageStart,
                                       int pageEnd, const QString& rangeLabel, const QString& sourceText,
                                       const QuizRuntime& runtime) {
  if (UIStore* ui = runtime.ui) ui->setQuizStudyMode(QuizStudyMode::questions);
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  if (questions.isEmpty()) {
    reportSessionFlow(runtime, QStringLiteral("This artifact does not contain enough structure to quiz"));
    return;
  }
  quiz->startNewQuizGeneration();
  quiz->setSessionId(std::nullopt);
  quiz->setTitle(title);
  quiz->setRangeLabel(rangeLabel);
  quiz->continuousGenerationProvider = QStringLiteral("local");
  quiz->setSourceLabel(QStringLiteral("artifact"));
  quiz->setSourceItems({});

  quiz->setQuestions(questions.mid(0, preparedQuizQuestionLimit));
  quiz->setCodeResponses({});
  quiz->setIndex(0);
  quiz->setFeedback(QString());
  quiz->setHintText(QString());
  quiz->setShowSource(false);
  quiz->setStatusLine(QStringLiteral("Generated directly from the artifact."));
  quiz->setLoadingDeeperQuestions(false);
  quiz->setDeeperQuestionsMissingProvider(QString());
  quiz->setContinuousPracticeEnabled(false);
  quiz->setContinuousGenerating(false);
  quiz->continuousContext = sourceText;
  quiz->continuousPageStart = pageStart;
  quiz->continuousPageEnd = pageEnd;
  quiz->continuousSourceNames.clear();

  showQuizPanel(runtime);
  persistSession(quiz->questions(), title, pageStart, pageEnd, runtime);
  reloadHistoryRows(runtime);
  reportSessionFlow(runtime, QStringLiteral("Artifact quiz ready · ") + QString::number(quiz->questions().size()) +
                                 QStringLiteral(" questions"));
  stopLiveVoiceActivity(runtime);
}

void QuizController::clearStoredQuizzes(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  Database* database = runtime.database;
  if (!quiz || !database) return;
  // Every session of the document by its id, each with its answers and questions, in one
  // transaction; the bank and its attempts stay.
  const std::optional<int> cleared = database->deleteQuizSessions(sessionFlowDocumentId(runtime));
  if (!cleared) {
    // Nothing was deleted: the quiz on screen and its stored session stay as they are.
    reportSessionFlow(runtime, QStringLiteral("Could not clear stored quizzes"));
    return;
  }

  quiz->startNewQuizGeneration();
  reloadHistoryRows(runtime);
  quiz->setQuestions({});
  quiz->setSessionId(std::nullopt);
  quiz->setIndex(0);
  quiz->setTitle(QStringLiteral("Quiz"));
  quiz->setFeedback(QString());
  quiz->setHintText(QString());
  quiz->setStatusLine(QString());
  quiz->setShowSource(false);
  quiz->setLoadingDeeperQuestions(false);
  quiz->setDeeperQuestionsMissingProvider(QString());
  quiz->setLiveOverlayVisible(false);
  quiz->setLiveListening(false);
  clearSessionFlowLiveInput(*quiz);
  quiz->setLiveSubmittedTranscript(QString());
  quiz->setLiveVoiceStatus(QString());
  quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle);
  quiz->startNewLiveTurn();
  speechTranscriber->cancel();
  ttsPlayer->stop();
  followReaderPage(runtime);

  const QString message =
      *cleared > 0 ? QStringLiteral("Cleared ") + QString::number(*cleared) + QStringLiteral(" stored quiz session(s)")
                   : QStringLiteral("No stored quizzes to clear");
  reportSessionFlow(runtime, message);
  if (runtime.pushAgentStatus) runtime.pushAgentStatus(message, std::nullopt);
}
