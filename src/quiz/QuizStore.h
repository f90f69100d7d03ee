#pragma once

#include "base/Clock.h"
#include "base/Store.h"
#include "quiz/records/DeepQuizQuestionMode.h"
#include "quiz/records/PersistedQuizSession.h"
#include "quiz/records/QuizLiveVoicePhase.h"
#include "quiz/records/QuizQuestionState.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The quiz the reader is taking: its questions and place in them, what the quiz panel shows, the
// scope of continuous practice, the spoken quiz and question audio, and the latest stored
// sessions. The quiz controller makes every move; the store keeps the fields, their initial
// values, reset() and the history queries. Main thread only.
class QuizStore : public Store {
  Q_OBJECT
 public:
  // How many stored sessions the history holds.
  static constexpr int historyLimit = 12;

  // `clock` stamps sessionStartedAt.
  explicit QuizStore(Clock& clock = Clock::shared(), QObject* parent = nullptr);

  // Back to no quiz: every field to its initial value, a new live turn and a new quiz generation,
  // except the log and the history. Stops nothing: the callers end audio, tasks and recordings.
  void reset();

  // Which quiz the store holds: a new number for every quiz started, resumed, reset, swapped in or
  // left, so that the work begun for an earlier quiz (its deeper questions, a practice batch) can
  // tell that its quiz is gone and drop its result. Not published: nothing redraws for it.
  quint64 quizGeneration() const { return quizGeneration_; }
  quint64 startNewQuizGeneration() { return ++quizGeneration_; }

  // The stored sessions of one document among historyRows, newest first: at most max(limit, 1).
  QList<PersistedQuizSession> historyRows(const QString& documentId, int limit) const;
  struct HistorySummary {
    int questionCount = 0;
    // Mean score of the finished, scored sessions, rounded half away from zero; none without one.
    std::optional<int> averageScorePercent;

    bool operator==(const HistorySummary&) const = default;
  };
  HistorySummary historySummary(const QString& documentId) const;

  // Published: a change notifies changed().
  // One line when a quiz opens and one when it completes; kept for the life of the process.
  const QStringList& log() const { return log_; }
  void appendLog(const QString& line);
  const QString& title() const { return title_; }
  void setTitle(const QString& value) { assign(title_, value); }
  // "p.3-7" for pages 3 to 7; other scopes label themselves ("Live session").
  const QString& rangeLabel() const { return rangeLabel_; }
  void setRangeLabel(const QString& value) { assign(rangeLabel_, value); }
  const QList<QuizQuestionState>& questions() const { return questions_; }
  void setQuestions(const QList<QuizQuestionState>& value) { assign(questions_, value); }
  // The current question's place; readers check it against questions() before indexing.
  int index() const { return index_; }
  void setIndex(int value) { assign(index_, value); }
  // The question at index(), none when index() lies outside questions().
  const QuizQuestionState* currentQuestion() const;
  const QString& feedback() const { return feedback_; }
  void setFeedback(const QString& value) { assign(feedback_, value); }
  const QString& hintText() const { return hintText_; }
  void setHintText(const QString& value) { assign(hintText_, value); }
  bool showSource() const { return showSource_; }
  void setShowSource(bool value) { assign(showSource_, value); }
  // The stored session of this quiz. Another value stamps sessionStartedAt with now; none clears it.
  const std::optional<QString>& sessionId() const { return sessionId_; }
  void setSessionId(const std::optional<QString>& value);
  const std::optional<QDateTime>& sessionStartedAt() const { return sessionStartedAt_; }
  // The latest stored sessions of all documents, newest first; writers give it the 12 latest.
  const QList<PersistedQuizSession>& historyRows() const { return historyRows_; }
  void setHistoryRows(const QList<PersistedQuizSession>& rows) { assign(historyRows_, rows); }
  const QString& statusLine() const { return statusLine_; }
  void setStatusLine(const QString& value) { assign(statusLine_, value); }
  bool loadingDeeperQuestions() const { return loadingDeeperQuestions_; }
  void setLoadingDeeperQuestions(bool value) { assign(loadingDeeperQuestions_, value); }
  // The provider ("gemini") whose missing key kept the quiz on show to its quick questions;
  // empty when deeper questions were asked for or were not wanted.
  const QString& deeperQuestionsMissingProvider() const { return deeperQuestionsMissingProvider_; }
  void setDeeperQuestionsMissingProvider(const QString& value) { assign(deeperQuestionsMissingProvider_, value); }
  bool continuousPracticeEnabled() const { return continuousPracticeEnabled_; }
  void setContinuousPracticeEnabled(bool value) { assign(continuousPracticeEnabled_, value); }
  bool continuousGenerating() const { return continuousGenerating_; }
  void setContinuousGenerating(bool value) { assign(continuousGenerating_, value); }
  bool showPerformanceReport() const { return showPerformanceReport_; }
  void setShowPerformanceReport(bool value) { assign(showPerformanceReport_, value); }
  const QString& sourceLabel() const { return sourceLabel_; }
  void setSourceLabel(const QString& value) { assign(sourceLabel_, value); }
  const QStringList& sourceItems() const { return sourceItems_; }
  void setSourceItems(const QStringList& value) { assign(sourceItems_, value); }
  bool liveOverlayVisible() const { return liveOverlayVisible_; }
  void setLiveOverlayVisible(bool value) { assign(liveOverlayVisible_, value); }
  const QString& liveTypedAnswer() const { return liveTypedAnswer_; }
  void setLiveTypedAnswer(const QString& value) { assign(liveTypedAnswer_, value); }
  // Typed code answers by question id.
  const QHash<QString, QString>& codeResponses() const { return codeResponses_; }
  void setCodeResponses(const QHash<QString, QString>& value) { assign(codeResponses_, value); }
  const QString& liveTranscript() const { return liveTranscript_; }
  void setLiveTranscript(const QString& value) { assign(liveTranscript_, value); }
  const QString& liveSubmittedTranscript() const { return liveSubmittedTranscript_; }
  void setLiveSubmittedTranscript(const QString& value) { assign(liveSubmittedTranscript_, value); }
  const QString& liveMatchStatus() const { return liveMatchStatus_; }
  void setLiveMatchStatus(const QString& value) { assign(liveMatchStatus_, value); }
  bool liveListening() const { return liveListening_; }
  void setLiveListening(bool value) { assign(liveListening_, value); }
  const QString& liveVoiceStatus() const { return liveVoiceStatus_; }
  void setLiveVoiceStatus(const QString& value) { assign(liveVoiceStatus_, value); }
  QuizLiveVoicePhase liveVoicePhase() const { return liveVoicePhase_; }
  void setLiveVoicePhase(QuizLiveVoicePhase value) { assign(liveVoicePhase_, value); }
  // The current live turn; replaced whenever a turn ends.
  const QUuid& liveTurnID() const { return liveTurnID_; }
  void setLiveTurnID(const QUuid& value) { assign(liveTurnID_, value); }
  void startNewLiveTurn() { setLiveTurnID(QUuid::createUuid()); }
  double liveInputLevel() const { return liveInputLevel_; }
  int liveInputPulse() const { return liveInputPulse_; }
  // Question audio is playing; while it does, no microphone may start listening.
  bool liveAudioPlaying() const { return liveAudioPlaying_; }
  void setLiveAudioPlaying(bool value) { assign(liveAudioPlaying_, value); }
  double liveAudioCurrentTime() const { return liveAudioCurrentTime_; }
  void setLiveAudioCurrentTime(double value) { assign(liveAudioCurrentTime_, value); }
  double liveAudioDuration() const { return liveAudioDuration_; }
  void setLiveAudioDuration(double value) { assign(liveAudioDuration_, value); }
  float liveAudioRate() const { return liveAudioRate_; }
  void setLiveAudioRate(float value) { assign(liveAudioRate_, value); }
  const QString& liveAudioGenerationStatus() const { return liveAudioGenerationStatus_; }
  void setLiveAudioGenerationStatus(const QString& value) { assign(liveAudioGenerationStatus_, value); }
  bool questionAudioLoading() const { return questionAudioLoading_; }
  void setQuestionAudioLoading(bool value) { assign(questionAudioLoading_, value); }

  // Plain: nobody redraws for these.
  // What continuous practice produces further questions from, and its scope (1-based pages).
  QString continuousContext;
  int continuousPageStart = 1;
  int continuousPageEnd = 1;
  DeepQuizQuestionMode continuousMode = DeepQuizQuestionMode::mixed;
  QString continuousPurpose;
  // "llm" or "local" chosen for this quiz; anything else leaves the settings' generator in force.
  std::optional<QString> continuousGenerationProvider;
  QSet<QString> continuousSourceNames;
  // Prompt keys of the questions answered wrongly or skipped and not answered right since.
  QSet<QString> continuousWeakKeys;
  QList<QuizQuestionState> continuousPrefetchedQuestions;

 private:
  Clock& clock_;
  quint64 quizGeneration_ = 0;
  QStringList log_;
  QString title_ = QStringLiteral("Quiz");
  QString rangeLabel_ = QStringLiteral("p.1");
  QList<QuizQuestionState> questions_;
  int index_ = 0;
  QString feedback_;
  QString hintText_;
  bool showSource_ = false;
  std::optional<QString> sessionId_;
  std::optional<QDateTime> sessionStartedAt_;
  QList<PersistedQuizSession> historyRows_;
  QString statusLine_;
  bool loadingDeeperQuestions_ = false;
  QString deeperQuestionsMissingProvider_;
  bool continuousPracticeEnabled_ = true;
  bool continuousGenerating_ = false;
  bool showPerformanceReport_ = false;
  QString sourceLabel_ = QStringLiteral("Pages");
  QStringList sourceItems_;
  bool liveOverlayVisible_ = false;
  QString liveTypedAnswer_;
  QHash<QString, QString> codeResponses_;
  QString liveTranscript_;
  QString liveSubmittedTranscript_;
  QString liveMatchStatus_;
  bool liveListening_ = false;
  QString liveVoiceStatus_;
  QuizLiveVoicePhase liveVoicePhase_ = QuizLiveVoicePhase::idle;
  QUuid liveTurnID_ = QUuid::createUuid();
  double liveInputLevel_ = 0;
  int liveInputPulse_ = 0;
  bool liveAudioPlaying_ = false;
  double liveAudioCurrentTime_ = 0;
  double liveAudioDuration_ = 0;
  float liveAudioRate_ = 1.0f;
  QString liveAudioGenerationStatus_;
  bool questionAudioLoading_ = false;
};
