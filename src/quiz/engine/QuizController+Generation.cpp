#include "quiz/engine/QuizController.h"

#include "ai/AgentClient.h"
#include "ai/ProviderNeed.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "base/Clock.h"
#include "documents/CodeDriver.h"
#include "documents/DocumentIdentity.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/StudyText.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizQuestionText.h"
#include "quiz/records/GeneratedQuizQuestion.h"
#include "quiz/records/PersistedQuizQuestion.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int quickBatchSize = 2;
constexpr int quickFallbackCount = 4;
constexpr int quickSentenceLimit = 20;
constexpr qsizetype quickSentenceShortest = 45;
constexpr qsizetype quickSentenceLongest = 220;

// A kept sentence and the page it was read from; none when the context marks no pages.
struct QuickSentence {
  QString text;
  std::optional<int> page;
};

// The block tags the source contexts wrap their parts in: they are framing, never prose.
const QRegularExpression& quickSourceTags() {
  static const QRegularExpression tags(QStringLiteral(
      "</?(?:document_pages|study_artifacts|workspace_documents|live_session_transcript|associated_live_sessions)>"));
  return tags;
}

// The sentences of 45 to 220 characters of one stretch of context, in order: of its prose only,
// never of a heading, a code listing or a table.
QStringList quickSentencesOf(QString text) {
  text.replace(quickSourceTags(), QStringLiteral(" "));
  QStringList kept;
  // Paragraph by paragraph: one that stops without a full stop never runs into the next.
  for (QString paragraph : StudyText::prose(text).split(QStringLiteral("\n\n"))) {
    paragraph.replace(QLatin1Char('\n'), QLatin1Char(' '));
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    paragraph.replace(whitespace, QStringLiteral(" "));
    // A point between two digits is a decimal point, never the sentence's end ("namely 10.5 mm").
    static const QRegularExpression stops(QStringLiteral("[!?]|(?<!\\d)\\.|\\.(?!\\d)"));
    for (const QString& piece : paragraph.trimmed().split(stops, Qt::SkipEmptyParts)) {
      const QString sentence = piece.trimmed();
      if (sentence.size() >= quickSentenceShortest && sentence.size() <= quickSentenceLongest) kept << sentence;
    }
  }
  return kept;
}

// The context's sentences, each with the page of the "## Page N" marker before it when the context
// has markers; the markers themselves are dropped.
QList<QuickSentence> quickSentences(const QString& context, int firstPage) {
  QList<QuickSentence> sentences;
  for (const QuizController::PageSection& section : QuizController::pageSections(context, firstPage)) {
    for (const QString& text : quickSentencesOf(section.text)) sentences << QuickSentence{text, section.page};
  }
  return sentences;
}

PersistedQuizQuestion persistedQuestion(const QuizQuestionState& question) {
  return {question.id,      question.pageIndex,    question.prompt,
          question.options, question.correctIndex, question.explanation};
}

void showQuizSidePanel(const QuizRuntime& runtime) {
  if (UIStore* ui = runtime.ui) {
    ui->setShowAgentPanel(true);
    ui->setSidePanelTab(SidePanelTab::quiz);
  }
}

void reloadQuizHistory(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  const Database* database = runtime.database;
  if (quiz && database) quiz->setHistoryRows(database->recentQuizSessions(QuizStore::historyLimit));
}

void reportQuizStatus(const QuizRuntime& runtime, const QString& message) {
  if (StatusStore* status = runtime.status) status->setCurrent(message);
}

void pushQuizAgentStatus(const QuizRuntime& runtime, const QString& message) {
  if (runtime.pushAgentStatus) runtime.pushAgentStatus(message, std::nullopt);
}

// Deeper questions are asked for only when a model may be used and a Gemini key is in effect.
bool deeperQuestionsAvailable(const QuizRuntime& runtime) {
  if (QuizController::effectiveGenerationProvider(runtime) == QLatin1String("local")) return false;
  return runtime.resolvedGoogleAPIKey && !runtime.resolvedGoogleAPIKey().isEmpty();
}

// Why no deeper question will be asked for: empty when one will be.
QString deeperQuestionsUnavailableReason(const QuizRuntime& runtime) {
  if (deeperQuestionsAvailable(runtime)) return QString();
  if (QuizController::effectiveGenerationProvider(runtime) == QLatin1String("local")) {
    return QStringLiteral("no sentence on these pages makes a question");
  }
  return QStringLiteral("set a Gemini API key in Settings › Agent");
}

}  // namespace

void QuizController::startQuizGeneration(const QString& context, int pageStart, int pageEnd, const QString& rangeLabel,
                                         DeepQuizQuestionMode mode, int count, const QString& purpose,
                                         const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  // Whatever was begun for the quiz shown until now no longer applies.
  quiz->startNewQuizGeneration();
  quiz->setSessionId(std::nullopt);
  quiz->setFeedback(QString());
  quiz->setHintText(QString());
  quiz->setShowSource(false);
  quiz->setIndex(0);
  quiz->setTitle(quizTitle(mode, rangeLabel));

  quiz->setContinuousPracticeEnabled(true);
  quiz->setContinuousGenerating(false);
  quiz->continuousContext = context;
  quiz->continuousPageStart = pageStart;
  quiz->continuousPageEnd = pageEnd;
  quiz->continuousMode = mode;
  quiz->continuousPurpose = purpose;
  quiz->continuousWeakKeys.clear();
  quiz->continuousPrefetchedQuestions.clear();

  showQuizSidePanel(runtime);

  const SettingsStore* settings = runtime.settings;
  quiz->setLiveOverlayVisible(settings && settings->quizLiveOverlayDefault());
  quiz->setLiveTypedAnswer(QString());
  quiz->setLiveTranscript(QString());
  quiz->setLiveMatchStatus(QString());
  quiz->setLiveListening(false);
  quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle);
  quiz->setLiveVoiceStatus(settings && settings->quizReadAloudEnabled()
                               ? QStringLiteral("TTS ready: ") + settings->quizTTSProvider()
                               : QString());

  pushQuizAgentStatus(runtime, QStringLiteral("Generating quiz for ") + rangeLabel + QStringLiteral("…"));

  const QSet<QString>& sourceNames = quiz->continuousSourceNames;
  if (sourceNames.isEmpty() || sourceNames == QSet<QString>{QStringLiteral("pages")}) {
    const QList<QuizQuestionState> unseen =
        ledByAFreshQuestion(unseenBankQuestions(pageStart, pageEnd, count, runtime));
    if (!unseen.isEmpty()) {
      const QString n = QString::number(unseen.size());
      quiz->setQuestions(unseen);
      quiz->setStatusLine(QStringLiteral("Using ") + n + QStringLiteral(" unseen saved questions."));
      quiz->setLoadingDeeperQuestions(false);
      quiz->setDeeperQuestionsMissingProvider(QString());
      showQuizSidePanel(runtime);
      persistSession(unseen, quiz->title(), pageStart, pageEnd, runtime);
      reloadQuizHistory(runtime);
      reportQuizStatus(runtime,
                       QStringLiteral("Quiz ready · ") + n + QStringLiteral(" unseen questions · ") + rangeLabel);
      stopLiveVoiceActivity(runtime);
      return;
    }
  }

  // One to spare, so that the last quiz's opening question can step aside.
  const QList<QuizQuestionState> quick =
      ledByAFreshQuestion(quickQuestions(context, pageStart, pageEnd, quickBatchSize + 1)).mid(0, quickBatchSize);
  const bool deeper = deeperQuestionsAvailable(runtime);
  // Deeper questions were wanted and only the key is missing: the quiz says so, not only "ready".
  const bool keyMissing = !deeper && effectiveGenerationProvider(runtime) != QLatin1String("local");
  quiz->setDeeperQuestionsMissingProvider(keyMissing ? QStringLiteral("gemini") : QString());
  quiz->setQuestions(quick);
  quiz->deeperQuestionsGeneration = deeper ? std::optional(quiz->quizGeneration()) : std::nullopt;
  quiz->setLoadingDeeperQuestions(deeper);
  if (!quick.isEmpty()) {
    quiz->setStatusLine(deeper ? QStringLiteral("Quick quiz ready. Deeper questions are loading.")
                               : QStringLiteral("Quick quiz ready."));
    showQuizSidePanel(runtime);
    reportQuizStatus(runtime, deeper ? QStringLiteral("Quick quiz ready…")
                              : keyMissing ? QStringLiteral("Quick quiz ready · deeper questions need a Gemini API key")
                                           : QStringLiteral("Quick quiz ready"));
    pushQuizAgentStatus(runtime, QStringLiteral("Quick quiz ready for ") + rangeLabel + QLatin1Char('.'));
  } else {
    quiz->setStatusLine(QStringLiteral("Generating quiz…"));
    reportQuizStatus(runtime, QStringLiteral("Generating quiz..."));
  }
  // Not kept: the task checks on its own whether its quiz is still the one shown.
  loadDeeperQuestions(context, count, mode, pageStart, pageEnd, quick, rangeLabel, runtime);
}

QList<QuizQuestionState> QuizController::ledByAFreshQuestion(QList<QuizQuestionState> questions) {
  const auto sameQuestion = [](const QuizQuestionState& a, const QuizQuestionState& b) {
    return a.prompt == b.prompt || (!a.sourceExcerpt.isEmpty() && a.sourceExcerpt == b.sourceExcerpt);
  };
  if (lastLeadingQuestion_ && questions.size() > 1 && sameQuestion(questions.first(), *lastLeadingQuestion_)) {
    questions.move(0, questions.size() - 1);
  }
  if (!questions.isEmpty()) lastLeadingQuestion_ = questions.first();
  return questions;
}

QList<QuizQuestionState> QuizController::quickQuestions(const QString& context, int pageStart, int pageEnd, int count) {
  QList<QuickSentence> sentences = quickSentences(context, pageStart);
  if (sentences.size() > quickSentenceLimit) sentences.resize(quickSentenceLimit);
  QStringList pool;
  for (const QuickSentence& sentence : sentences) pool << sentence.text;

  const int first = std::min(pageStart, pageEnd);
  const int last = std::max(pageStart, pageEnd);
  const int pages = last - first + 1;
  QList<QuizQuestionState> questions;
  for (qsizetype i = 0; i < sentences.size() && questions.size() < count; ++i) {
    const int page =
        sentences[i].page ? std::clamp(*sentences[i].page, first, last) : std::min(first + int(i % pages), last);
    if (std::optional<QuizQuestionState> question = wordClozeQuestion(sentences[i].text, pool, page, random_)) {
      questions << *question;
    }
  }
  return questions;
}

void QuizController::persistSession(const QList<QuizQuestionState>& questions, const QString& title, int pageStart,
                                    int pageEnd, const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  Database* database = runtime.database;
  if (!quiz || !database) return;
  const DocumentStore* documents = runtime.documents;
  const QString documentId = documents ? documents->currentDocumentId() : QString();
  const QString documentTitle =
      documents && documents->driver() ? documents->driver()->title() : QStringLiteral("Document");
  quiz->setSessionId(storeSession(*database, questions, title, pageStart, pageEnd, documentId, documentTitle,
                                  quiz->continuousPurpose));
  followStoredSession(runtime);
}

std::optional<QString> QuizController::storeSession(Database& database, const QList<QuizQuestionState>& questions,
                                                    const QString& title, int pageStart, int pageEnd,
                                                    const QString& documentId, const QString& documentTitle,
                                                    const QString& purpose) {
  database.upsertBankedQuizQuestions(questions, documentId, purpose);
  QList<PersistedQuizQuestion> persisted;
  persisted.reserve(questions.size());
  for (const QuizQuestionState& question : questions) persisted << persistedQuestion(question);
  const std::optional<QString> sessionId =
      database.createQuizSession(documentId, documentTitle, title, pageStart, pageEnd, persisted);
  if (!sessionId) return sessionId;
  // Answers given while the quiz was not yet stored belong to this session.
  for (const QuizQuestionState& question : questions) {
    if (!question.selectedIndex) continue;
    database.recordQuizAnswer(*sessionId, question.id, std::clamp(*question.selectedIndex, 0, 3), question.isCorrect());
  }
  return sessionId;
}

QList<QuizQuestionState> QuizController::codeRecallQuestions(const CodeDriver& driver, int firstPageIndex,
                                                             int lastPageIndex, int count) {
  const int limit = std::max(96, 12 * count);
  const QList<CodeRecallCandidate> candidates = driver.codeRecallCandidates(limit, firstPageIndex, lastPageIndex);
  const QSet<int> askedBefore = previousCodeRecallLinesByDocument.value(driver.title());
  QList<CodeRecallCandidate> fresh;
  QList<CodeRecallCandidate> repeated;
  for (const CodeRecallCandidate& candidate : candidates) {
    (askedBefore.contains(candidate.lineNumber) ? repeated : fresh) << candidate;
  }
  std::shuffle(fresh.begin(), fresh.end(), random_);
  std::shuffle(repeated.begin(), repeated.end(), random_);
  const QList<CodeRecallCandidate> chosen = (fresh + repeated).mid(0, std::max(count, 0));

  QSet<int> chosenLines;
  for (const CodeRecallCandidate& candidate : chosen) chosenLines.insert(candidate.lineNumber);
  previousCodeRecallLinesByDocument.insert(driver.title(), chosenLines);

  QList<QuizQuestionState> questions;
  for (const CodeRecallCandidate& candidate : chosen) {
    if (std::optional<QuizQuestionState> question = codeRecallQuestion(candidate, candidates, random_)) {
      questions << *question;
    }
  }
  return questions;
}

std::optional<QuizQuestionState> QuizController::generatedQuestionState(const GeneratedQuizQuestion& generated,
                                                                        int pageStart, int pageEnd) {
  // A fifth option could never be chosen and an answer outside the options never be right: such a
  // question would break answering, storage and the card, so it is left out.
  if (generated.options.size() != 4 || generated.correctIndex < 0 || generated.correctIndex > 3) return std::nullopt;
  QuizQuestionState question;
  question.id = newQuizQuestionId();
  const int page = generated.sourcePage.value_or(pageStart);
  question.pageIndex = std::max(std::min(page, pageEnd), pageStart) - 1;
  question.prompt = generated.prompt;
  question.options = generated.options;
  question.correctIndex = generated.correctIndex;
  question.explanation = (generated.explanation.isEmpty() ? generated.prompt : generated.explanation).trimmed();
  QStringList parts;
  for (const std::optional<QString>& part : {generated.sourceSection, generated.sourcePassage}) {
    if (part && !part->isEmpty()) parts << *part;
  }
  const QString excerpt = parts.join(QStringLiteral("\n\n"));
  question.sourceExcerpt = (excerpt.isEmpty() ? generated.prompt : excerpt).trimmed();
  question.origin = QuizQuestionOrigin::deep;
  question.questionType = inferQuestionType(generated.prompt, excerpt);
  return question;
}

QCoro::Task<> QuizController::loadDeeperQuestions(QString context, int count, DeepQuizQuestionMode mode, int pageStart,
                                                  int pageEnd, QList<QuizQuestionState> quickQuestions,
                                                  QString rangeLabel, QuizRuntime runtime) {
  if (!runtime.quiz) co_return;
  const quint64 generation = runtime.quiz->quizGeneration();
  const QString purpose = runtime.quiz->continuousPurpose;
  QList<QuizQuestionState> generated;
  std::optional<QString> providerTitle;
  // Why no model question came, for a quiz that ends up with none at all.
  QString unanswered = deeperQuestionsUnavailableReason(runtime);
  AgentClient* client = runtime.agentClient;
  if (client && deeperQuestionsAvailable(runtime)) {
    QPointer<QObject> alive = lifetime_.get();
    const QString prompt = learnerStatePrompt(context, runtime);
    auto generating = client->generateQuiz(prompt, count, mode);
    const Result<GeneratedQuiz> reply = co_await generating;
    // The controller or its stores may be gone: then nothing of this reply may land anywhere.
    if (!alive || !runtime.quiz || !runtime.database) co_return;
    if (reply) {
      providerTitle = reply->title;
      for (const GeneratedQuizQuestion& question : reply->questions) {
        if (std::optional<QuizQuestionState> state = generatedQuestionState(question, pageStart, pageEnd)) {
          generated << *state;
        }
      }
      unanswered = QStringLiteral("the model sent no usable question");
    } else {
      unanswered = reply.error().message.trimmed();
    }
    // Still the quiz shown, or shown again after the reader left its tab and came back.
    const QuizStore& quiz = *runtime.quiz;
    const bool shown = quiz.quizGeneration() == generation ||
                       (quiz.loadingDeeperQuestions() && quiz.deeperQuestionsGeneration == generation);
    if (!shown) {
      // Set aside in its tab: stored there. Replaced by another quiz: dropped untouched.
      storeSetAsideDeeperQuestions(generation, generated, providerTitle, context, mode, pageStart, pageEnd,
                                   quickQuestions, rangeLabel, purpose, runtime);
      co_return;
    }
  }
  settleDeeperQuestions(generated, providerTitle, context, mode, pageStart, pageEnd, quickQuestions, rangeLabel,
                        unanswered, runtime);
}

void QuizController::settleDeeperQuestions(const QList<QuizQuestionState>& generated,
                                           const std::optional<QString>& providerTitle, const QString& context,
                                           DeepQuizQuestionMode mode, int pageStart, int pageEnd,
                                           const QList<QuizQuestionState>& quickQuestions, const QString& rangeLabel,
                                           const QString& unanswered, const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  const QList<QuizQuestionState> questions = settledQuestions(generated, context, pageStart, pageEnd, quickQuestions);
  const QString title = generatedQuizTitle(providerTitle, quizTitle(mode, rangeLabel));
  quiz->setTitle(title);

  if (questions.isEmpty()) {
    quiz->setLoadingDeeperQuestions(false);
    quiz->setStatusLine(QString());
    // The pages gave no question of their own either: what kept the model's away is the reason.
    const QString reason = unanswered.isEmpty() ? QString() : QStringLiteral(": ") + unanswered;
    if (StatusStore* status = runtime.status) {
      std::optional<StatusAction> fix;
      if (!quiz->deeperQuestionsMissingProvider().isEmpty()) {
        fix = StatusAction{QStringLiteral("Open Settings"), ProviderNeed::gemini(QString()).settingsTarget()};
      }
      status->reportFailure(QStringLiteral("Could not generate quiz from this range") + reason, fix);
    }
    const QString line = QStringLiteral("Quiz generation failed for ") + rangeLabel + reason;
    pushQuizAgentStatus(runtime, line.endsWith(QLatin1Char('.')) ? line : line + QLatin1Char('.'));
    return;
  }

  const bool upgrade = questions.first().origin == QuizQuestionOrigin::deep;
  QList<QuizQuestionState> list;
  if (upgrade) {
    list = mergeNewQuestions(questions, quiz->questions());
    quiz->setStatusLine(QStringLiteral("Deeper questions loaded."));
  } else {
    list = questions;
    quiz->setStatusLine(QStringLiteral("Quick quiz ready."));
  }
  const int index = std::min(quiz->index(), std::max(int(list.size()) - 1, 0));
  quiz->setQuestions(list);
  quiz->setIndex(index);
  quiz->setLoadingDeeperQuestions(false);
  persistSession(list, title, pageStart, pageEnd, runtime);
  reloadQuizHistory(runtime);
  const QString time = QLocale().toString(Clock::shared().wallNow().time(), QLocale::ShortFormat);
  quiz->appendLog(QStringLiteral("Quiz opened ") + rangeLabel + QStringLiteral(" at ") + time);

  if (UIStore* ui = runtime.ui) {
    if (ui->activeModal() == ActiveModal::quiz) {
      ui->setShowAgentPanel(false);
    } else {
      showQuizSidePanel(runtime);
    }
  }
  const QString n = QString::number(list.size());
  reportQuizStatus(runtime, (upgrade ? QStringLiteral("Quiz upgraded · ") : QStringLiteral("Quiz ready · ")) +
                                rangeLabel + QStringLiteral(" · ") + n + QStringLiteral(" questions"));
  stopLiveVoiceActivity(runtime);
  pushQuizAgentStatus(runtime, QStringLiteral("Quiz ready: ") + deepQuizQuestionModeRaw(mode) + QStringLiteral(", ") +
                                   rangeLabel + QStringLiteral(", ") + n + QStringLiteral(" questions."));
}

QList<QuizQuestionState> QuizController::settledQuestions(const QList<QuizQuestionState>& generated,
                                                          const QString& context, int pageStart, int pageEnd,
                                                          const QList<QuizQuestionState>& quickQuestions) {
  if (!generated.isEmpty()) return generated;
  if (!quickQuestions.isEmpty()) return quickQuestions;
  return this->quickQuestions(context, pageStart, pageEnd, quickFallbackCount);
}

void QuizController::storeSetAsideDeeperQuestions(quint64 generation, const QList<QuizQuestionState>& generated,
                                                  const std::optional<QString>& providerTitle, const QString& context,
                                                  DeepQuizQuestionMode mode, int pageStart, int pageEnd,
                                                  const QList<QuizQuestionState>& quickQuestions,
                                                  const QString& rangeLabel, const QString& purpose,
                                                  const QuizRuntime& runtime) {
  DocumentStore* documents = runtime.documents;
  Database* database = runtime.database;
  if (!documents || !database) return;
  const auto holder = std::find_if(documents->tabs().cbegin(), documents->tabs().cend(), [generation](const auto& tab) {
    return tab.quiz.loadingDeeperQuestions && tab.quiz.deeperQuestionsGeneration == generation;
  });
  if (holder == documents->tabs().cend()) return;
  const DocumentTabState tab = *holder;
  TabQuizFields fields = tab.quiz;
  fields.loadingDeeperQuestions = false;
  fields.deeperQuestionsGeneration.reset();
  const QString tabName = tab.title.isEmpty() ? QFileInfo(tab.source).fileName() : tab.title;
  const QList<QuizQuestionState> questions = settledQuestions(generated, context, pageStart, pageEnd, quickQuestions);
  if (questions.isEmpty()) {
    fields.statusLine.clear();
    documents->updateTab(tab.id, [&fields](DocumentTabState& held) { held.quiz = fields; });
    reportQuizStatus(runtime, QStringLiteral("Could not generate the quiz of ") + tabName);
    return;
  }
  const bool upgrade = questions.first().origin == QuizQuestionOrigin::deep;
  const QList<QuizQuestionState> list = upgrade ? mergeNewQuestions(questions, fields.questions) : questions;
  fields.title = generatedQuizTitle(providerTitle, quizTitle(mode, rangeLabel));
  fields.statusLine = upgrade ? QStringLiteral("Deeper questions loaded.") : QStringLiteral("Quick quiz ready.");
  fields.index = std::min(fields.index, std::max(int(list.size()) - 1, 0));
  fields.questions = list;
  // Filed under the tab's own document, which is not the one shown.
  const QString documentId = DocumentIdentity::documentId(tab.driver.get(), tab.source, documents->stableDocumentIds());
  const QString documentTitle = tab.driver ? tab.driver->title() : QStringLiteral("Document");
  fields.sessionId =
      storeSession(*database, list, fields.title, pageStart, pageEnd, documentId, documentTitle, purpose);
  documents->updateTab(tab.id, [&fields](DocumentTabState& held) { held.quiz = fields; });
  reloadQuizHistory(runtime);
  reportQuizStatus(
      runtime,
      QStringLiteral("Quiz ready in %1 · %2 · %3 questions").arg(tabName, rangeLabel, QString::number(list.size())));
}

QList<QuizController::PageSection> QuizController::pageSections(const QString& context, int firstPage) {
  static const QRegularExpression marker(QStringLiteral("^[ \\t]*## Page (\\d+)[ \\t]*$"),
                                         QRegularExpression::MultilineOption);
  QRegularExpressionMatchIterator markers = marker.globalMatch(context);
  if (!markers.hasNext()) return {PageSection{std::nullopt, context}};
  QList<PageSection> sections;
  std::optional<int> page = firstPage;
  qsizetype from = 0;
  while (markers.hasNext()) {
    const QRegularExpressionMatch match = markers.next();
    if (match.capturedStart() > from) sections << PageSection{page, context.mid(from, match.capturedStart() - from)};
    page = match.captured(1).toInt();
    from = match.capturedEnd();
  }
  if (from < context.size()) sections << PageSection{page, context.mid(from)};
  return sections;
}
