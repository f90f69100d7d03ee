#pragma once

#include "narration/speech/WhisperQuizTranscriber.h"
#include "quiz/FastQuizEngine.h"
#include "quiz/engine/QuizRuntime.h"
#include "quiz/engine/QuizSpeechServices.h"
#include "quiz/records/BankedQuizQuestion.h"
#include "quiz/records/QuizQuestionState.h"
#include "quiz/records/QuizQuestionType.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <random>

class GoogleCloudQuizTTSPlayer;
class GoogleCloudSpeechTranscriber;
class HttpClient;
class QuizStore;

// The quiz logic. Every operation takes the QuizRuntime built for its call; the application state
// makes one controller and keeps it. This part holds the rules that need no session: question
// fingerprints and the review order of the question bank, question-type inference, the term
// cloze, the code-line rules, the spoken form of a question, the question-audio keys and the
// live-quiz trace. Random choices draw from the generator handed in. Main thread only.
class QuizController {
 public:
  QuizController();
  // Speaks and listens through `services` (the system's own where a field is empty).
  explicit QuizController(QuizSpeechServices services);
  ~QuizController();
  QuizController(const QuizController&) = delete;
  QuizController& operator=(const QuizController&) = delete;

  // The question bank.
  // The prompt lower-cased, white-space runs made one space, trimmed: the key continuous practice
  // keeps for weak questions, and what the fingerprint hashes.
  static QString normalizedPromptKey(const QuizQuestionState& question);
  // 64-bit FNV-1a of the UTF-8 bytes in lower-case hex without leading zeros; the fingerprint of a
  // question is the hash of its prompt key.
  static QString stableHash(const QString& text);
  // Higher is offered sooner: 180 when the newest attempt was skipped; 160 to 190 when it was
  // wrong (lower accuracy higher); 130 when never attempted; otherwise the days since the last
  // attempt (30 without a time, at most 60, a future time as 0) plus 50 times the share missed.
  static double bankReviewPriority(const BankedQuizQuestion& row, const QDateTime& now);
  // The same at the shared clock's present moment.
  static double bankReviewPriority(const BankedQuizQuestion& row);
  // Highest priority first, all rows weighed at one moment; equal priorities keep their order.
  static void sortInReviewOrder(QList<BankedQuizQuestion>& rows, const QDateTime& now);

  // Question types, from the wording of a prompt. The context only counts as empty or not: a
  // "what is" prompt is a definition only with one.
  static QuizQuestionType inferQuestionType(const QString& prompt, const QString& context);

  // The term cloze.
  // Every run of an ASCII letter and at least four letters, apostrophes or hyphens, in order.
  static QStringList candidateWords(const QString& text);
  // Characters, plus 3 for an upper-case first letter, plus 2 for a suffix such as "tion" or "ology".
  static int termScore(const QString& word);
  // Highest score first; equal scores keep their order.
  static void sortByTermScore(QStringList& words);
  // At most `count` questions, each blanking a key term of one sentence (taken in random order)
  // with three other key terms as wrong options; sentences without a term that can be blanked or
  // without three distractors are skipped. Pages are 1-based; a sentence's page is spread over the
  // range by its position.
  static QList<QuizQuestionState> buildTermClozeQuestions(const QStringList& sentences,
                                                          const QList<FastQuizEngine::CandidateTerm>& candidates,
                                                          int firstPage, int lastPage, int count, std::mt19937& random);
  // One of the first three candidates of more than three characters found in the sentence
  // (ignoring case), chosen at random; none when there is none.
  static std::optional<FastQuizEngine::CandidateTerm> pickClozeTerm(
      const QString& sentence, const QList<FastQuizEngine::CandidateTerm>& candidates, std::mt19937& random);
  // Up to three other candidates in random order: none equal to another or the answer ignoring
  // case, none containing or contained in the answer, none more than 12 characters longer or
  // shorter than it.
  static QStringList termDistractors(const QString& answer, const QList<FastQuizEngine::CandidateTerm>& candidates,
                                     std::mt19937& random);

  // Code lines.
  // The leading run of spaces and tabs.
  static QString leadingIndentation(const QString& line);
  // What two snippets are compared by: tabs as four spaces, each line trimmed of spaces and
  // tabs, the whole trimmed.
  static QString normalizedCodeText(const QString& code);
  // "exit", "condition", "loop", "assignment" or "statement".
  static QString codeLineKind(const QString& line);
  // Plausible wrong versions of a line, in the order made; repeats are possible.
  static QStringList codeLineVariants(const QString& line);

  // Speech.
  // The prompt, ". ", then the options numbered from 1 ("1. oxygen"), joined with ". ".
  static QString spokenQuestionText(const QuizQuestionState& question);
  // Trimmed, every white-space run made one space.
  static QString collapsedWhitespace(const QString& text);
  // The cache key of question audio by what is said and how: questions that read the same with
  // the same voice share it, whatever their ids.
  static QString questionAudioContentKey(const QString& kind, const QString& variant, const QuizQuestionState& question,
                                         const QuizRuntime& runtime);
  // The cache key of one question's audio with the voice settings as stored.
  static QString questionAudioIdentityKey(const QuizQuestionState& question, const QuizRuntime& runtime);

  // The live-quiz trace: on when TARNWICK_LIVE_QUIZ_DEBUG is exactly "1", or "true" in any letter
  // case (untrimmed); read at every call.
  static bool liveQuizDebugEnabled();
  // While the trace is on, prints "[LiveQuiz] <event> · phase=… · turn=… · q=…" and the detail, if
  // any, to standard output; returns whether it was on.
  static bool logLiveQuizEvent(const QString& event, const QString& detail, const QuizStore& quiz);

  // Question audio.
  // The recorder of spoken answers; the controller only cancels it when a voice turn ends.
  const std::unique_ptr<GoogleCloudSpeechTranscriber> speechTranscriber;
  // The on-device transcriber of recorded answers, held for its place; speech input is off.
  WhisperQuizTranscriber localTranscriber;
  // The speech player of question audio.
  const std::unique_ptr<GoogleCloudQuizTTSPlayer> ttsPlayer;
  // The cloud requests go through `http` (the application's one client).
  void setHttpClient(HttpClient* http);

  // Makes the player report its progress into the runtime's quiz store (once per store).
  void bindAudioStore(const QuizRuntime& runtime);
  // Speaks `text`, the spoken form of `question`, with the engine the quiz speech setting names:
  // "google-tts" (the Google key in effect and voice), "kokoro" (cached per content key, one
  // synthesis per key at a time, shared by every request for it), anything else the platform voice
  // at 0.48. Every failure falls back to the platform voice without a word on the status line.
  // Clears questionAudioLoading once the audio starts or the fallback speaks. Audio that arrives
  // after the player was stopped is not played.
  QCoro::Task<> speakQuestion(QString text, QuizQuestionState question, QuizRuntime runtime);
  // quiz-kokoro-cache in the application's data folder; fails (domain "QuizController.KokoroCache",
  // code 1, "Missing Application Support directory") when there is no data folder of our own.
  // Creates nothing of its own.
  static Result<QString> kokoroCacheDirectory();
  // The cache file of a content key (its fingerprint + ".wav"); none without a data folder.
  static std::optional<QString> existingKokoroCacheURL(const QString& key);
  // The same, after making the cache folder; fails when it cannot be found or made.
  static Result<QString> kokoroCacheFileURL(const QString& key);
  // Synthesises `text` with Kokoro's `voice` and copies the file into the cache under `key`,
  // unless a file is already there; the temporary folder goes either way. Gives the cache file.
  QCoro::Task<Result<QString>> cachedKokoroAudio(QString text, QString voice, QString key);
  // The content keys whose Kokoro synthesis is running.
  QStringList kokoroSynthesesInFlight() const { return kokoroGenerationTasks_.keys(); }

  // Ending voice turns.
  // Ends the current voice turn: releases the listening session, cancels the recorder, stops the
  // speech player, and leaves the store idle and not listening, with no audio loading.
  void stopLiveVoiceActivity(const QuizRuntime& runtime);
  // Stops listening before question audio plays or pauses: nothing while neither listening nor
  // recording; otherwise a new turn, the session released, the recorder cancelled, and a phase that
  // waited for an answer back to idle, with "Listening stopped for audio playback.".
  void stopListeningForAudioPlayback(const QuizRuntime& runtime);
  // Leaves the quiz: no questions and no session, every modal closed, the overlay and voice turn
  // ended, and the side panel open on its quiz tab. The stored session and the practice scope stay.
  void exitQuiz(const QuizRuntime& runtime);

 private:
  void releaseListeningSession(const QuizRuntime& runtime);
  void speakQuestionNatively(const QString& text, QuizStore* quiz);
  QCoro::Task<> playKokoroQuestion(QString text, QuizQuestionState question, QuizRuntime runtime);
  bool playCachedQuestionAudio(const QString& file, const QString& text, QuizStore* quiz);

  QHash<QString, QFuture<Result<QString>>> kokoroGenerationTasks_;
  QPointer<QuizStore> boundAudioStore_;
  // Lives as long as the controller: awaiting work checks it before touching the controller.
  std::unique_ptr<QObject> lifetime_;
};
