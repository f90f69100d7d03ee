#include "quiz/engine/QuizController.h"

#include "ai/AgentClient.h"
#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizQuestionText.h"
#include "quiz/records/GeneratedQuizQuestion.h"
#include "quiz/records/PersistedQuizQuestion.h"
#include "quiz/records/QuizQuestionFingerprint.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr int practiceBatchSize = 6;

QString practiceDocumentId(const QuizRuntime& runtime) {
  const DocumentStore* documents = runtime.documents;
  return documents ? documents->currentDocumentId() : QString();
}

void reportPracticeStatus(const QuizRuntime& runtime, const QString& message) {
  if (StatusStore* status = runtime.status) status->setCurrent(message);
}

bool practiceUsesModel(const QuizRuntime& runtime) {
  if (QuizController::effectiveGenerationProvider(runtime) == QLatin1String("local")) return false;
  return runtime.resolvedGoogleAPIKey && !runtime.resolvedGoogleAPIKey().isEmpty();
}

// The unseen bank rows of the practice range in review order, as fresh questions, leaving out
// those the quiz has already asked.
QList<QuizQuestionState> unseenPracticeQuestions(const QSet<QString>& askedFingerprints, const QuizRuntime& runtime) {
  const QuizStore* quiz = runtime.quiz;
  const Database* database = runtime.database;
  const QString documentId = practiceDocumentId(runtime);
  if (!quiz || !database || documentId.isEmpty()) return {};
  QList<BankedQuizQuestion> rows =
      database->bankedQuizQuestions(documentId, quiz->continuousPageStart, quiz->continuousPageEnd);
  QuizController::sortInReviewOrder(rows, Clock::shared().wallNow());
  QList<QuizQuestionState> questions;
  for (const BankedQuizQuestion& row : rows) {
    if (row.attemptCount != 0 || askedFingerprints.contains(row.fingerprint)) continue;
    questions << QuizController::freshQuestionFromBank(row);
  }
  return questions;
}

}  // namespace

void QuizController::topUpContinuousQuestions(const QuizRuntime& runtime) {
  const QuizStore* quiz = runtime.quiz;
  if (!quiz || !quiz->continuousPracticeEnabled() || quiz->continuousGenerating()) return;
  if (!quiz->continuousPrefetchedQuestions.isEmpty()) return;
  if (quiz->questions().size() - quiz->index() - 1 > 1) return;
  prepareNextPracticeBatch(false, runtime);
}

void QuizController::continuePractice(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz || quiz->continuousGenerating()) return;
  // One entry per prompt: a later answer to the same question replaces an earlier one.
  QHash<QString, QuizQuestionState> answered;
  for (const QuizQuestionState& question : quiz->questions()) {
    if (question.isAnswered()) answered.insert(normalizedPromptKey(question), question);
  }
  QList<QuizQuestionState> missed;
  for (auto it = answered.cbegin(); it != answered.cend(); ++it) {
    if (quiz->continuousWeakKeys.contains(it.key())) missed << it.value();
  }
  std::stable_sort(missed.begin(), missed.end(),
                   [](const QuizQuestionState& a, const QuizQuestionState& b) { return a.pageIndex < b.pageIndex; });
  if (!missed.isEmpty()) {
    requeueQuestion(missed.first(), runtime);
    quiz->setStatusLine(QStringLiteral("Reviewing a question you missed."));
    reportPracticeStatus(runtime, QStringLiteral("Continuous practice · strengthening a weak area"));
    return;
  }
  if (!quiz->continuousPrefetchedQuestions.isEmpty()) {
    applyPrefetchedQuestions(runtime);
    return;
  }
  prepareNextPracticeBatch(true, runtime);
}

void QuizController::requeueQuestion(const QuizQuestionState& question, const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  QuizQuestionState copy = question;
  copy.id = newQuizQuestionId();
  copy.selectedIndex.reset();
  const int start = int(quiz->questions().size());
  quiz->setQuestions(quiz->questions() + QList<QuizQuestionState>{copy});
  persistAppendedQuestions({copy}, start, runtime);
  showAppendedQuestions(1, runtime);
}

void QuizController::applyPrefetchedQuestions(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz || quiz->continuousPrefetchedQuestions.isEmpty()) return;
  const QList<QuizQuestionState> batch = std::exchange(quiz->continuousPrefetchedQuestions, {});
  const int start = int(quiz->questions().size());
  quiz->setQuestions(quiz->questions() + batch);
  persistAppendedQuestions(batch, start, runtime);
  quiz->setStatusLine(QStringLiteral("Continuing with ") + QString::number(batch.size()) +
                      QStringLiteral(" ready questions."));
  showAppendedQuestions(int(batch.size()), runtime);
}

void QuizController::persistAppendedQuestions(const QList<QuizQuestionState>& questions, int startPosition,
                                              const QuizRuntime& runtime) {
  const QuizStore* quiz = runtime.quiz;
  Database* database = runtime.database;
  if (!quiz || !database) return;
  database->upsertBankedQuizQuestions(questions, practiceDocumentId(runtime), quiz->continuousPurpose);
  const std::optional<QString>& sessionId = quiz->sessionId();
  if (!sessionId) return;
  QList<PersistedQuizQuestion> persisted;
  for (const QuizQuestionState& question : questions) {
    persisted << PersistedQuizQuestion{question.id,      question.pageIndex,    question.prompt,
                                       question.options, question.correctIndex, question.explanation};
  }
  database->appendQuizQuestions(*sessionId, persisted, startPosition);
  // Questions still to answer: a session done before is in progress again.
  database->reopenQuizSession(*sessionId);
}

void QuizController::showAppendedQuestions(int count, const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  quiz->setIndex(std::max(0, int(quiz->questions().size()) - std::max(count, 1)));
  quiz->setFeedback(QString());
  quiz->setHintText(QString());
  quiz->setShowSource(false);
  const QuizQuestionState* current = quiz->currentQuestion();
  quiz->setLiveTypedAnswer(current ? quiz->codeResponses().value(current->id) : QString());
  quiz->setLiveTranscript(QString());
  quiz->setLiveMatchStatus(QString());
  quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle);
  stopLiveVoiceActivity(runtime);
}

void QuizController::prepareNextPracticeBatch(bool applyWhenReady, const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  QSet<QuizContentSource> sources;
  for (const QString& name : std::as_const(quiz->continuousSourceNames)) {
    if (const std::optional<QuizContentSource> source = fromStoredText<QuizContentSource>(name)) sources << *source;
  }
  // A fresh context: the pages, the transcript or the artifacts may have grown since the last batch.
  if (!sources.isEmpty()) {
    quiz->continuousContext = sourceContext(sources, quiz->continuousPageStart, quiz->continuousPageEnd, runtime);
  }
  const QString context = quiz->continuousContext;
  if (context.isEmpty()) {
    quiz->setContinuousPracticeEnabled(false);
    finishQuiz(runtime);
    reportPracticeStatus(runtime, QStringLiteral("Continuous practice unavailable for this restored quiz"));
    return;
  }
  quiz->setContinuousGenerating(true);
  quiz->setStatusLine(QStringLiteral("Generating the next practice questions…"));

  QSet<QString> asked;
  for (const QuizQuestionState& question : quiz->questions()) asked.insert(quizQuestionFingerprint(question));

  const QList<QuizQuestionState> unseen = unseenPracticeQuestions(asked, runtime);
  if (!unseen.isEmpty()) {
    quiz->setContinuousGenerating(false);
    quiz->continuousPrefetchedQuestions = unseen.mid(0, practiceBatchSize);
    quiz->setStatusLine(QStringLiteral("Unseen saved questions are ready next."));
    if (applyWhenReady) applyPrefetchedQuestions(runtime);
    return;
  }
  // Not kept: the task checks on its own whether its quiz is still the one shown.
  loadPracticeBatch(context, quiz->continuousMode, quiz->continuousPageStart, quiz->continuousPageEnd, asked,
                    applyWhenReady, runtime);
}

QCoro::Task<> QuizController::loadPracticeBatch(QString context, DeepQuizQuestionMode mode, int pageStart, int pageEnd,
                                                QSet<QString> askedFingerprints, bool applyWhenReady,
                                                QuizRuntime runtime) {
  if (!runtime.quiz) co_return;
  const quint64 generation = runtime.quiz->quizGeneration();
  QList<QuizQuestionState> candidates;
  AgentClient* client = runtime.agentClient;
  if (client && practiceUsesModel(runtime)) {
    QPointer<QObject> alive = lifetime_.get();
    const QString prompt = learnerStatePrompt(context, runtime);
    auto generating = client->generateQuiz(prompt, practiceBatchSize, mode);
    const Result<GeneratedQuiz> reply = co_await generating;
    // A batch for a quiz that has been replaced or left is dropped; the new quiz cleared the flag.
    if (!alive || !runtime.quiz || runtime.quiz->quizGeneration() != generation) co_return;
    if (reply) {
      for (const GeneratedQuizQuestion& question : reply->questions) {
        if (std::optional<QuizQuestionState> state = generatedQuestionState(question, pageStart, pageEnd)) {
          candidates << *state;
        }
      }
    }
  }
  if (candidates.isEmpty()) candidates = quickQuestions(context, pageStart, pageEnd, practiceBatchSize);
  keepPracticeBatch(candidates, askedFingerprints, applyWhenReady, runtime);
}

void QuizController::keepPracticeBatch(const QList<QuizQuestionState>& candidates,
                                       const QSet<QString>& askedFingerprints, bool applyWhenReady,
                                       const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  QList<QuizQuestionState> kept;
  for (const QuizQuestionState& question : candidates) {
    if (!askedFingerprints.contains(quizQuestionFingerprint(question))) kept << question;
  }
  quiz->setContinuousGenerating(false);
  if (kept.isEmpty()) {
    quiz->setStatusLine(QStringLiteral("No new questions found. Review the source or change the quiz scope."));
    reportPracticeStatus(runtime, QStringLiteral("Continuous practice needs a broader source range"));
    return;
  }
  quiz->continuousPrefetchedQuestions = kept;
  quiz->setStatusLine(QStringLiteral("Next questions ready from ") + quiz->rangeLabel() + QLatin1Char('.'));
  reportPracticeStatus(runtime, QStringLiteral("Continuous practice · ") + QString::number(kept.size()) +
                                    QStringLiteral(" questions ready"));
  if (applyWhenReady) applyPrefetchedQuestions(runtime);
}
