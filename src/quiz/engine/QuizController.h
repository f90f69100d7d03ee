#pragma once

#include "documents/text/PageRange.h"
#include "narration/speech/WhisperQuizTranscriber.h"
#include "quiz/FastQuizEngine.h"
#include "quiz/engine/QuizRuntime.h"
#include "quiz/engine/QuizSpeechServices.h"
#include "quiz/records/BankedQuizQuestion.h"
#include "quiz/records/DeepQuizQuestionMode.h"
#include "quiz/records/FastQuizOptions.h"
#include "quiz/records/PersistedQuizSession.h"
#include "quiz/records/QuizCommandOptions.h"
#include "quiz/records/QuizContentSource.h"
#include "quiz/records/QuizQuestionState.h"
#include "quiz/records/QuizQuestionType.h"
#include "workspaces/records/WorkspaceFileItem.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <random>

class CodeDriver;
class GoogleCloudQuizTTSPlayer;
class GoogleCloudSpeechTranscriber;
class HttpClient;
class QuizStore;
struct CodeRecallCandidate;
struct GeneratedQuizQuestion;

// The quiz logic. Every operation takes the QuizRuntime built for its call; the application state
// makes one controller and keeps it. This part holds the rules that need no session: question
// fingerprints and the review order of the question bank, question-type inference, the term
// cloze, the code-line rules, the word and code-line cloze questions, the spoken form of a
// question, the question-audio keys and the live-quiz trace. Random choices draw from the
// generator handed in. Main thread only.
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
  // A sentence and the 1-based page it was read from.
  struct PageSentence {
    QString text;
    int page = 1;
  };
  // The same over sentences that know their page: each question takes its sentence's page.
  static QList<QuizQuestionState> buildTermClozeQuestions(const QList<PageSentence>& sentences,
                                                          const QList<FastQuizEngine::CandidateTerm>& candidates,
                                                          int count, std::mt19937& random);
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

  // The local cloze questions: one question from one input, or none when it has no blank and
  // three distinct distractors. Options come in the order the random source shuffles them.
  // The 24 lower-case words the word cloze never blanks.
  static const QStringList& wordClozeStopWords();
  // Blanks the most salient long word of the sentence wherever it stands (any letter case, whole
  // words) and offers three pool words of about its length (within 4 characters), the most
  // salient first; the page number is 1-based.
  static std::optional<QuizQuestionState> wordClozeQuestion(const QString& sentence, const QStringList& pool,
                                                            int pageNumber, std::mt19937& random);
  // Asks for the candidate's blanked line among three wrong ones at its indentation: variants
  // of the line first, then other lines of the pool of the same kind, then any other; no two
  // options alike once indentation and surrounding spaces are ignored.
  static std::optional<QuizQuestionState> codeRecallQuestion(const CodeRecallCandidate& candidate,
                                                             const QList<CodeRecallCandidate>& pool,
                                                             std::mt19937& random);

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

  // Command options.
  // The `:quiz` argument text, split at U+0020 only. An empty text takes the sources and the
  // question type from the settings; otherwise the sources stay absent and the mode is mixed unless
  // given. Option names are case-sensitive, and any malformed option (a missing value, an unknown
  // type, source or generator, a count that is no integer, a second page text, an unreadable
  // range) gives nothing at all. pageCount is at least 1 and currentPage lies within it.
  static std::optional<QuizCommandOptions> parseQuizOptions(const QString& text, int pageCount, int currentPage,
                                                            const QuizRuntime& runtime);
  // The `:fastquiz` argument text: "--count", "--pages" and one bare page text; 4 questions unless
  // given. Nothing when malformed.
  static std::optional<FastQuizOptions> parseFastQuizOptions(const QString& text, int pageCount, int currentPage,
                                                             const QuizRuntime& runtime);
  // Up to four distinct recent pages, newest first, when they lie within 8 pages of each other;
  // else, or with none, the viewer's current page.
  static PageRange defaultQuizPageRange(int pageCount, const QuizRuntime& runtime);
  // "llm" or "local" chosen for this quiz, else the settings' generator: "cloud", "local" or
  // "hybrid".
  static QString effectiveGenerationProvider(const QuizRuntime& runtime);
  // The mode's prefix ("Cloze Review · ") followed by the label.
  static QString quizTitle(DeepQuizQuestionMode mode, const QString& rangeLabel);
  // The model's title trimmed and cut to 80 characters, or the fallback when it is blank or absent.
  static QString generatedQuizTitle(const std::optional<QString>& title, const QString& fallback);

  // Source texts. All read the stores as they are at the call; none reports anything.
  // A stretch of a context and the page of the "## Page N" marker it follows; the markers are
  // dropped. Text before the first marker belongs to `firstPage`; a context without markers is one
  // stretch without a page.
  struct PageSection {
    std::optional<int> page;
    QString text;
  };
  static QList<PageSection> pageSections(const QString& context, int firstPage);
  // "## Page N" and the trimmed text of each non-blank page of the 1-based inclusive range, blank
  // lines between; empty without a document or for a reversed range.
  static QString documentPagesText(int firstPage, int lastPage, const QuizRuntime& runtime);
  // What a document source is compared by: an empty text or a URL with a scheme as it stands, any
  // other text as a path made absolute against the current folder and cleaned.
  static QString normalizedSourceKey(const QString& source);
  // The last 40 non-blank transcript lines of the running live session, else of the replayed
  // session of this document, else of its newest saved session; none without a line.
  static std::optional<QString> liveSessionTranscriptContext(const QuizRuntime& runtime);
  // Up to four saved sessions of this document, newest first, each with its start time and its
  // last 40 lines; the session being recorded is left out. Empty when none qualifies.
  static QString associatedLiveSessionsContext(const QuizRuntime& runtime);
  // The blocks of the chosen sources in the order pages, artifacts, live, sessions, workspace,
  // empty ones left out, joined with a blank line; empty when no source has content.
  static QString sourceContext(const QSet<QuizContentSource>& sources, int pageStart, int pageEnd,
                               const QuizRuntime& runtime);
  // The labels the quiz panel lists for the same sources, in the same order.
  static QStringList sourceItems(const QSet<QuizContentSource>& sources, int pageStart, int pageEnd,
                                 const QuizRuntime& runtime);
  // Up to eight Markdown and text documents of the workspace other than the open one, within 60000
  // characters in all; empty without one.
  static QString workspaceDocumentsContext(const QuizRuntime& runtime);
  // Every item of the tree, each before its children, depth first.
  static QList<WorkspaceFileItem> flattenWorkspaceFiles(const QList<WorkspaceFileItem>& items);

  // Continuous practice.
  // The generation context: the source text, then what the reader has read, noted, been asked and
  // answered within the practice scope.
  static QString learnerStatePrompt(const QString& sourceText, const QuizRuntime& runtime);
  // Bank questions of the range never attempted, in the bank's order, as fresh unanswered session
  // questions: at most max(limit, 1).
  // A banked question as a fresh, unanswered question of a session, with an id of its own.
  static QuizQuestionState freshQuestionFromBank(const BankedQuizQuestion& row);
  static QList<QuizQuestionState> unseenBankQuestions(int firstPage, int lastPage, int limit,
                                                      const QuizRuntime& runtime);
  // The session's questions, then the new ones whose prompt (exactly) is not among the session's.
  static QList<QuizQuestionState> mergeNewQuestions(const QList<QuizQuestionState>& newQuestions,
                                                    const QList<QuizQuestionState>& session);

  // Generating a quiz.
  // Replaces the quiz with a new one over `context` (not empty) and the 1-based pages pageStart to
  // pageEnd: unseen saved questions of the range when the sources are the pages alone, else two
  // quick local questions at once and the model's deeper questions when they come. The caller has
  // set the range label, the sources and the generator of the quiz store first.
  void startQuizGeneration(const QString& context, int pageStart, int pageEnd, const QString& rangeLabel,
                           DeepQuizQuestionMode mode, int count, const QString& purpose, const QuizRuntime& runtime);
  // At most `count` local word-cloze questions from the sentences of 45 to 220 characters of the
  // context (its first 20). Where the context marks its pages ("## Page N"), a sentence belongs to
  // the page of the marker before it; without markers sentences are spread over the range in turn.
  // Markers and source tags ("<document_pages>") never reach a question.
  QList<QuizQuestionState> quickQuestions(const QString& context, int pageStart, int pageEnd, int count);
  // Stores a new session of these questions for the open document ("Document" without one), banks
  // them, and writes the answers already given into it; sets the store's session id (none when
  // the database made no session).
  static void persistSession(const QList<QuizQuestionState>& questions, const QString& title, int pageStart,
                             int pageEnd, const QuizRuntime& runtime);
  // The same for any document: stores and banks the questions under `documentId` (with the quiz's
  // purpose) with the answers already given; the new session's id, none when none was made.
  static std::optional<QString> storeSession(Database& database, const QList<QuizQuestionState>& questions,
                                             const QString& title, int pageStart, int pageEnd,
                                             const QString& documentId, const QString& documentTitle,
                                             const QString& purpose);
  // Up to `count` code-recall questions of the zero-based page range: lines not asked in this
  // document's previous code quiz first, each group in random order.
  QList<QuizQuestionState> codeRecallQuestions(const CodeDriver& driver, int firstPageIndex, int lastPageIndex,
                                               int count);
  // The lines asked in each code document's latest code quiz, by document title; replaced per quiz.
  QHash<QString, QSet<int>> previousCodeRecallLinesByDocument;
  // The questions of a quiz about to start, with the last quiz's opening question (same prompt or
  // sentence) moved to the end when another can open; remembers the new opening question.
  QList<QuizQuestionState> ledByAFreshQuestion(QList<QuizQuestionState> questions);
  // Asks the model for deeper questions (unless the generator is local or there is no Gemini key),
  // then settles the quiz on them, on the quick questions or on four local ones, stores it and
  // reports. A quiz set aside meanwhile (its tab left) is settled and stored in that tab, where it
  // shows when the tab is shown again; a result whose quiz was replaced is dropped untouched.
  QCoro::Task<> loadDeeperQuestions(QString context, int count, DeepQuizQuestionMode mode, int pageStart, int pageEnd,
                                    QList<QuizQuestionState> quickQuestions, QString rangeLabel, QuizRuntime runtime);
  // A model's question as a deeper quiz question of the range: its page kept within it, explanation
  // and excerpt falling back to the prompt. None unless it has exactly four options and the
  // correct one among them.
  static std::optional<QuizQuestionState> generatedQuestionState(const GeneratedQuizQuestion& generated, int pageStart,
                                                                 int pageEnd);

  // Continuous practice.
  // After a graded answer: prepares the next batch in the background once at most one question
  // follows, unless one is being prepared or already waits.
  void topUpContinuousQuestions(const QuizRuntime& runtime);
  // Moving on from the last question: a missed question again (lowest page first), else the waiting
  // batch, else a batch prepared now and shown when ready.
  void continuePractice(const QuizRuntime& runtime);
  // Appends a fresh unanswered copy of `question` and makes it current.
  void requeueQuestion(const QuizQuestionState& question, const QuizRuntime& runtime);
  // Appends the waiting batch and makes its first question current; nothing without one.
  void applyPrefetchedQuestions(const QuizRuntime& runtime);
  // Fills the waiting batch from unseen saved questions of the practice range, else from the model
  // told what the learner has seen (local questions when it fails or is not used); appends it when
  // ready if `applyWhenReady`. A quiz without any source text ends instead.
  void prepareNextPracticeBatch(bool applyWhenReady, const QuizRuntime& runtime);
  // Banks appended questions and adds them to the stored session from `startPosition` on.
  static void persistAppendedQuestions(const QList<QuizQuestionState>& questions, int startPosition,
                                       const QuizRuntime& runtime);
  // Moves to the first of the last `count` questions with a clean question state.
  void showAppendedQuestions(int count, const QuizRuntime& runtime);

  // The random source of quick, code-recall and practice questions; tests seed it.
  void setRandomSource(std::mt19937 random) { random_ = random; }

  // The current question: hints, its source, copying, jumping to it. Each reports its outcome once.
  static void showHint(const QuizRuntime& runtime);
  static void toggleSource(const QuizRuntime& runtime);
  // Puts questionMarkdown of the current question on the clipboard as plain text.
  static void copyCurrentQuestion(const QuizRuntime& runtime);
  // Closes the quiz modal, brings the study panel forward on its quiz tab, then shows the passage:
  // the cited line of a code-recall question, else the question's page.
  static void jumpToSource(const QuizRuntime& runtime);
  static QString questionMarkdown(const QuizQuestionState& question, const QString& title, const QString& rangeLabel);
  // The number after the first "line" (any case, at a word start, then white space); none without
  // one or when it does not fit.
  static std::optional<int> citedLineNumber(const QString& text);

  // Answering and moving through the quiz. Calls that do not apply (no current question, a choice
  // outside 0 to 3 or the question's options, an answered question, the first question for
  // previousQuestion) change nothing and report nothing.
  // Grades the current question by option index; records the answer against the stored session,
  // banks the question with an attempt, updates the weak keys and ends the voice turn.
  void answer(int choice, const QuizRuntime& runtime);
  // Banks a skipped attempt and moves on; on the last question finishes the quiz, or with
  // continuous practice asks the question again at the end.
  void skipQuestion(const QuizRuntime& runtime);
  // Skips an unanswered question; after the last one continues practice or finishes with the report.
  void nextQuestion(const QuizRuntime& runtime);
  // Steps back, showing an answered question in review with its verdict.
  void previousQuestion(const QuizRuntime& runtime);
  // Every question unanswered again, from the first; the stored session's answers go too, its
  // attempts stay.
  void resetQuiz(const QuizRuntime& runtime);
  // exitQuiz, then "Exited quiz".
  void exitQuizAndReport(const QuizRuntime& runtime);
  // Rebuilds a stored session with its answers and stands on its first unanswered question.
  void resume(const PersistedQuizSession& session, const QuizRuntime& runtime);
  // A quiz of questions made without a model (artifact and code-recall quizzes), at most 8, stored
  // as a new session; continuous practice off.
  void startPreparedQuiz(const QString& title, const QList<QuizQuestionState>& questions, int pageStart, int pageEnd,
                         const QString& rangeLabel, const QString& sourceText, const QuizRuntime& runtime);
  // Deletes every stored session of the open document and empties the quiz, reporting how many went.
  void clearStoredQuizzes(const QuizRuntime& runtime);
  // "p.3" or "p.3-7".
  static QString pageRangeLabel(int firstPage, int lastPage);
  // While no quiz is loaded the header names the page a new quiz would be made for: the
  // reader's page now. A loaded quiz keeps its own range.
  static void followReaderPage(const QuizRuntime& runtime);

  // The quiz commands. An empty text takes every default.
  struct CommandResult {
    // A quiz was started or resumed (its questions may still be on their way).
    bool started = false;
    // What the command reported last.
    QString message;
  };
  // `:quiz` and `:practice`: the sub-words clear, live and resume, a code-recall quiz for source
  // code, else a quiz generated from the chosen sources.
  CommandResult runQuizCommand(const QString& arguments, const QuizRuntime& runtime);
  // `:fastquiz`: a cloze quiz of the range's key terms made on the device, or a code-recall quiz.
  CommandResult runFastQuizCommand(const QString& arguments, const QuizRuntime& runtime);
  // The sources' words in the set's own order; callers sort them.
  static QStringList sourceNames(const QSet<QuizContentSource>& sources);

  // The live quiz's switches. Calls that do not apply do nothing.
  // Live mode on (a fresh turn) or off (listening released, recorder and speech stopped).
  void toggleLiveQuizMode(const QuizRuntime& runtime);
  // Stops the microphone; question speech goes on.
  void pauseLiveListening(const QuizRuntime& runtime);
  // nextQuestion, only while the overlay is shown and the current question is answered.
  void advanceLiveOverlayIfAnswered(const QuizRuntime& runtime);
  // With read-aloud allowed: stops the question being read, else starts reading it once.
  void toggleQuestionReadAloud(const QuizRuntime& runtime);
  // On at the answered last question, practice continues at once.
  void toggleContinuousPractice(const QuizRuntime& runtime);

  // Completion: scores the answered questions, stores the score, reloads the history, logs and
  // reports it and asks for the performance report in the study panel's quiz tab.
  static void finishQuiz(const QuizRuntime& runtime);

  // The sentences and key terms of :fastquiz, for the life of the controller.
  const FastQuizEngine& fastQuizEngine() const { return fastQuizEngine_; }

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
  FastQuizEngine fastQuizEngine_;
  std::mt19937 random_{std::random_device{}()};
  // The first question of the quiz started last, which the next quiz does not open with.
  std::optional<QuizQuestionState> lastLeadingQuestion_;

  void settleDeeperQuestions(const QList<QuizQuestionState>& generated, const std::optional<QString>& providerTitle,
                             const QString& context, DeepQuizQuestionMode mode, int pageStart, int pageEnd,
                             const QList<QuizQuestionState>& quickQuestions, const QString& rangeLabel,
                             const QString& unanswered, const QuizRuntime& runtime);
  // What a finished deeper stage settles on: the model's questions, else the quick ones, else four
  // local ones.
  QList<QuizQuestionState> settledQuestions(const QList<QuizQuestionState>& generated, const QString& context,
                                            int pageStart, int pageEnd, const QList<QuizQuestionState>& quickQuestions);
  // The deeper stage of a quiz whose tab was left: settled into that tab's quiz and stored under
  // its document; nothing when no tab holds the quiz any more.
  void storeSetAsideDeeperQuestions(quint64 generation, const QList<QuizQuestionState>& generated,
                                    const std::optional<QString>& providerTitle, const QString& context,
                                    DeepQuizQuestionMode mode, int pageStart, int pageEnd,
                                    const QList<QuizQuestionState>& quickQuestions, const QString& rangeLabel,
                                    const QString& purpose, const QuizRuntime& runtime);
  QCoro::Task<> loadPracticeBatch(QString context, DeepQuizQuestionMode mode, int pageStart, int pageEnd,
                                  QSet<QString> askedFingerprints, bool applyWhenReady, QuizRuntime runtime);
  void keepPracticeBatch(const QList<QuizQuestionState>& candidates, const QSet<QString>& askedFingerprints,
                         bool applyWhenReady, const QuizRuntime& runtime);

  void releaseListeningSession(const QuizRuntime& runtime);
  // Closes any modal and opens the study panel on its quiz tab.
  static void showQuizPanel(const QuizRuntime& runtime);
  // The 12 latest stored sessions into the quiz store.
  static void reloadHistoryRows(const QuizRuntime& runtime);
  // After an answer: the stored session is completed with its score once every question it holds
  // has an answer, and the history is read again, so the recent rows and the progress figures
  // show what was answered.
  static void followStoredSession(const QuizRuntime& runtime);
  // The code-recall quiz of both commands over the 1-based range, labelled as code with `statusLine`.
  void startCodeRecallQuiz(const CodeDriver& driver, const QString& title, const QString& statusLine, int firstPage,
                           int lastPage, int count, const QuizRuntime& runtime);
  CommandResult runLiveTranscriptQuiz(int currentPage, const QuizRuntime& runtime);
  CommandResult resumeStoredQuiz(const QString& text, int pageCount, int currentPage, const QuizRuntime& runtime);
  void speakQuestionNatively(const QString& text, QuizStore* quiz);
  QCoro::Task<> playKokoroQuestion(QString text, QuizQuestionState question, QuizRuntime runtime);
  bool playCachedQuestionAudio(const QString& file, const QString& text, QuizStore* quiz);

  QHash<QString, QFuture<Result<QString>>> kokoroGenerationTasks_;
  QPointer<QuizStore> boundAudioStore_;
  // Lives as long as the controller: awaiting work checks it before touching the controller.
  std::unique_ptr<QObject> lifetime_;
};
