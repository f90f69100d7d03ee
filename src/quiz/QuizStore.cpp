/*
 * Holds the quiz state that needs more than a plain setter: the full reset, the session stamp and
 * the queries over stored sessions. Changes to published fields notify observers one by one, so a
 * reader may see the store halfway through reset(). Both history queries walk the in-memory rows
 * and read no storage.
 */
#include "quiz/QuizStore.h"

#include <QThread>

#include <cmath>

QuizStore::QuizStore(Clock& clock, QObject* parent) : Store(parent), clock_(clock) {}

void QuizStore::reset() {
  // Taken first, so work begun for the old quiz already counts as outdated when observers hear of
  // the changes below.
  startNewQuizGeneration();
  setQuestions({});
  setSessionId(std::nullopt);
  setIndex(0);
  setTitle(QStringLiteral("Quiz"));
  setFeedback(QString());
  setHintText(QString());
  setShowSource(false);
  setRangeLabel(QStringLiteral("p.1"));
  setStatusLine(QString());
  setLoadingDeeperQuestions(false);
  deeperQuestionsGeneration.reset();
  setContinuousPracticeEnabled(true);
  setContinuousGenerating(false);
  setShowPerformanceReport(false);
  continuousContext.clear();
  continuousPageStart = 1;
  continuousPageEnd = 1;
  continuousMode = DeepQuizQuestionMode::mixed;
  continuousPurpose.clear();
  continuousGenerationProvider.reset();
  continuousSourceNames.clear();
  setSourceLabel(QStringLiteral("Pages"));
  setSourceItems({});
  continuousWeakKeys.clear();
  continuousPrefetchedQuestions.clear();
  setLiveOverlayVisible(false);
  setLiveTypedAnswer(QString());
  setCodeResponses({});
  setLiveTranscript(QString());
  setLiveSubmittedTranscript(QString());
  setLiveMatchStatus(QString());
  setLiveListening(false);
  setLiveVoiceStatus(QString());
  setLiveVoicePhase(QuizLiveVoicePhase::idle);
  startNewLiveTurn();
  // These two have no public setter, so they are assigned directly.
  assign(liveInputLevel_, 0.0);
  assign(liveInputPulse_, 0);
  setLiveAudioPlaying(false);
  setLiveAudioCurrentTime(0);
  setLiveAudioDuration(0);
  setLiveAudioRate(1.0f);
  setLiveAudioGenerationStatus(QString());
  setQuestionAudioLoading(false);
}

void QuizStore::appendLog(const QString& line) {
  log_.append(line);
  emit changed();
}

const QuizQuestionState* QuizStore::currentQuestion() const {
  // The list may already be empty while the old index remains, as between the first steps of
  // reset(). The returned pointer is good only until the questions are replaced.
  if (index_ < 0 || index_ >= questions_.size()) return nullptr;
  return &questions_[index_];
}

void QuizStore::setSessionId(const std::optional<QString>& value) {
  // Setting the same id again keeps the original start time.
  if (sessionId_ == value) return;
  sessionId_ = value;
  sessionStartedAt_ = value ? std::optional(clock_.wallNow()) : std::nullopt;
  emit changed();
}

QList<PersistedQuizSession> QuizStore::historyRows(const QString& documentId, int limit) const {
  Q_ASSERT_X(QThread::currentThread() == thread(), "QuizStore", "history read off the main thread");
  // A limit of zero or less still allows one row.
  const int wanted = std::max(limit, 1);
  QList<PersistedQuizSession> rows;
  for (const PersistedQuizSession& session : historyRows_) {
    if (rows.size() == wanted) break;
    if (session.docId == documentId) rows.append(session);
  }
  return rows;
}

QuizStore::HistorySummary QuizStore::historySummary(const QString& documentId) const {
  Q_ASSERT_X(QThread::currentThread() == thread(), "QuizStore", "history read off the main thread");
  HistorySummary summary;
  double scoreSum = 0;
  int scored = 0;
  // The limit of 200 lies well above the 12 rows the history is meant to hold, so it cuts nothing
  // off.
  for (const PersistedQuizSession& session : historyRows(documentId, 200)) {
    // Unfinished sessions count towards the questions but not towards the average.
    summary.questionCount += int(session.questions.size());
    if (session.completedAt && session.scorePercent) {
      scoreSum += *session.scorePercent;
      ++scored;
    }
  }
  // std::lround rounds halves away from zero.
  if (scored > 0) summary.averageScorePercent = int(std::lround(scoreSum / scored));
  return summary;
}
