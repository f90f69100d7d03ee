#include "quiz/engine/QuizController.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/CodeDriver.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/StudyText.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "quiz/QuizStore.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int liveTranscriptQuizCount = 6;

// Reports `message` and gives it back as the command's result.
QuizController::CommandResult reportQuizCommand(const QuizRuntime& runtime, const QString& message,
                                                bool started = false) {
  if (StatusStore* status = runtime.status) status->reportCommandOutcome(message);
  return {started, message};
}

// The command's result once an operation it handed over to has reported for itself.
QuizController::CommandResult quizCommandOutcome(const QuizRuntime& runtime, bool started) {
  const StatusStore* status = runtime.status;
  return {started, status ? status->current() : QString()};
}

// A quiz stands in the store: questions shown, or deeper ones on their way.
bool quizCommandStartedQuiz(const QuizRuntime& runtime) {
  const QuizStore* quiz = runtime.quiz;
  return quiz && (!quiz->questions().isEmpty() || quiz->loadingDeeperQuestions());
}

// One page's text as the sentence splitter reads it: on one line, white-space runs made one space.
QString fastQuizFlattened(QString text) {
  static const QRegularExpression whitespace(QStringLiteral("\\s+"));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(whitespace, QStringLiteral(" "));
  return text.trimmed();
}

}  // namespace

QStringList QuizController::sourceNames(const QSet<QuizContentSource>& sources) {
  QStringList names;
  names.reserve(sources.size());
  for (const QuizContentSource source : sources) names << storedText(source);
  return names;
}

QuizController::CommandResult QuizController::runQuizCommand(const QString& arguments, const QuizRuntime& runtime) {
  if (UIStore* ui = runtime.ui) ui->setQuizStudyMode(QuizStudyMode::questions);
  const DocumentStore* documents = runtime.documents;
  const DocumentDriverPtr driver = documents ? documents->driver() : nullptr;
  if (!driver) return reportQuizCommand(runtime, QStringLiteral("Open a document first"));
  const int pageCount = std::max(driver->pageCount(), 1);
  const int currentPage = std::clamp(runtime.viewport.currentPageNumber().value_or(1), 1, pageCount);

  const QString text = arguments.trimmed();
  const QString word = text.toLower();
  if (word == QLatin1String("clear")) {
    clearStoredQuizzes(runtime);
    return quizCommandOutcome(runtime, false);
  }
  if (word == QLatin1String("live")) return runLiveTranscriptQuiz(currentPage, runtime);
  if (word == QLatin1String("resume") || word == QLatin1String("--resume") ||
      word.startsWith(QLatin1String("resume ")) || word.startsWith(QLatin1String("--resume "))) {
    return resumeStoredQuiz(text, pageCount, currentPage, runtime);
  }

  const std::optional<QuizCommandOptions> options = parseQuizOptions(text, pageCount, currentPage, runtime);
  if (!options) {
    return reportQuizCommand(runtime, QStringLiteral("Usage: :quiz [--pages range] [--source pages,artifacts,live] "
                                                     "[--generator auto|llm|local] [--type type] [--count N]"));
  }
  if (const auto* code = dynamic_cast<const CodeDriver*>(driver.get())) {
    startCodeRecallQuiz(*code, code->language() + QStringLiteral(" Code Recall"),
                        QStringLiteral("Generated locally from meaningful lines."), options->firstPage,
                        options->lastPage, options->count, runtime);
    return quizCommandOutcome(runtime, quizCommandStartedQuiz(runtime));
  }
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return {};

  const QSet<QuizContentSource> sources = options->sources.value_or(QSet<QuizContentSource>{QuizContentSource::pages});
  const QString context = sourceContext(sources, options->firstPage, options->lastPage, runtime);
  // Checked before the labels change, so that the quiz on screen keeps its own title.
  if (context.isEmpty()) {
    return reportQuizCommand(runtime, QStringLiteral("No content is available from the selected quiz sources"));
  }
  const QString label = pageRangeLabel(options->firstPage, options->lastPage);
  quiz->setRangeLabel(label);
  quiz->setTitle(quizTitle(options->mode, label));
  quiz->setSourceLabel(quizSourceLabel(sources));
  quiz->setSourceItems(sourceItems(sources, options->firstPage, options->lastPage, runtime));
  quiz->continuousGenerationProvider = options->generator;
  const QStringList names = sourceNames(sources);
  quiz->continuousSourceNames = QSet<QString>(names.cbegin(), names.cend());
  startQuizGeneration(context, options->firstPage, options->lastPage, quiz->rangeLabel(), options->mode, options->count,
                      options->purpose, runtime);
  return quizCommandOutcome(runtime, quizCommandStartedQuiz(runtime));
}

QuizController::CommandResult QuizController::runLiveTranscriptQuiz(int currentPage, const QuizRuntime& runtime) {
  const std::optional<QString> context = liveSessionTranscriptContext(runtime);
  if (!context) return reportQuizCommand(runtime, QStringLiteral("No finalized Live transcript is available"));
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return {};
  const QString label = QStringLiteral("Live session");
  quiz->setSourceLabel(QStringLiteral("live"));
  quiz->continuousGenerationProvider.reset();
  // The live transcript is this quiz's one source, for its opening and for further practice alike;
  // names left from an earlier quiz would put saved page questions in its place.
  quiz->setRangeLabel(label);
  quiz->setSourceItems(sourceItems({QuizContentSource::live}, currentPage, currentPage, runtime));
  quiz->continuousSourceNames = {storedText(QuizContentSource::live)};
  startQuizGeneration(*context, currentPage, currentPage, label, DeepQuizQuestionMode::mixed, liveTranscriptQuizCount,
                      QStringLiteral("Live session review"), runtime);
  return quizCommandOutcome(runtime, quizCommandStartedQuiz(runtime));
}

QuizController::CommandResult QuizController::resumeStoredQuiz(const QString& text, int pageCount, int currentPage,
                                                               const QuizRuntime& runtime) {
  const qsizetype space = text.indexOf(QLatin1Char(' '));
  const QString argument = space < 0 ? QString() : text.mid(space + 1).trimmed();
  std::optional<PageRange> range;
  if (!argument.isEmpty()) {
    range = parsePageRange(argument, currentPage, pageCount);
    if (!range) return reportQuizCommand(runtime, QStringLiteral("Usage: :quiz resume [p|page|a|all|start-end]"));
  }
  const DocumentStore* documents = runtime.documents;
  const Database* database = runtime.database;
  const std::optional<PersistedQuizSession> session =
      database && documents ? database->latestQuizSession(documents->currentDocumentId(),
                                                          range ? std::optional<int>(range->first) : std::nullopt,
                                                          range ? std::optional<int>(range->last) : std::nullopt)
                            : std::nullopt;
  if (!session) {
    const QString lower = argument.toLower();
    return reportQuizCommand(runtime, lower == QLatin1String("p") || lower == QLatin1String("page")
                                          ? QStringLiteral("No saved quiz to resume for current page")
                                          : QStringLiteral("No saved quiz to resume for this document/range"));
  }
  resume(*session, runtime);
  const QuizStore* quiz = runtime.quiz;
  return quizCommandOutcome(runtime, quiz && quiz->sessionId() == session->id);
}

void QuizController::startCodeRecallQuiz(const CodeDriver& driver, const QString& title, const QString& statusLine,
                                         int firstPage, int lastPage, int count, const QuizRuntime& runtime) {
  const QList<QuizQuestionState> questions = codeRecallQuestions(driver, firstPage - 1, lastPage - 1, count);
  const QString text = driver.text(firstPage - 1, lastPage - 1);
  startPreparedQuiz(title, questions, firstPage, lastPage, pageRangeLabel(firstPage, lastPage), text, runtime);
  if (QuizStore* quiz = runtime.quiz) {
    quiz->setSourceLabel(QStringLiteral("code"));
    quiz->setStatusLine(statusLine);
  }
}

QuizController::CommandResult QuizController::runFastQuizCommand(const QString& arguments, const QuizRuntime& runtime) {
  if (UIStore* ui = runtime.ui) ui->setQuizStudyMode(QuizStudyMode::questions);
  const DocumentStore* documents = runtime.documents;
  const DocumentDriverPtr driver = documents ? documents->driver() : nullptr;
  if (!driver) return reportQuizCommand(runtime, QStringLiteral("Open a document first"));
  const int pageCount = std::max(driver->pageCount(), 1);
  const int currentPage = std::clamp(runtime.viewport.currentPageNumber().value_or(1), 1, pageCount);

  const std::optional<FastQuizOptions> options = parseFastQuizOptions(arguments, pageCount, currentPage, runtime);
  if (!options) {
    return reportQuizCommand(runtime, QStringLiteral("Usage: :fastquiz [--count N] [--pages p|page|a|all|start-end]"));
  }
  const int first = options->firstPage;
  const int last = options->lastPage;
  const QString label = pageRangeLabel(first, last);
  if (const auto* code = dynamic_cast<const CodeDriver*>(driver.get())) {
    startCodeRecallQuiz(*code, code->language() + QStringLiteral(" Fast Code Recall"),
                        QStringLiteral("Fast local code quiz ready."), first, last, options->count, runtime);
    return quizCommandOutcome(runtime, quizCommandStartedQuiz(runtime));
  }

  // Page by page, so that each sentence keeps its page and no page header reaches a sentence or a
  // key term.
  const QString pageText = documentPagesText(first, last, runtime);
  QList<PageSentence> sentences;
  QStringList flattenedPages;
  for (const PageSection& section : pageSections(pageText, first)) {
    const int page = std::clamp(section.page.value_or(first), first, last);
    // Paragraph by paragraph: one that stops without a full stop never runs into the next.
    for (const QString& paragraph : StudyText::prose(section.text).split(QStringLiteral("\n\n"))) {
      const QString flattened = fastQuizFlattened(paragraph);
      if (flattened.isEmpty()) continue;
      flattenedPages << flattened;
      for (const QString& sentence : FastQuizEngine::sentences(flattened)) sentences << PageSentence{sentence, page};
    }
  }
  QList<QuizQuestionState> questions;
  if (!sentences.isEmpty()) {
    const QList<FastQuizEngine::CandidateTerm> terms = fastQuizEngine_.keyTerms(flattenedPages.join(QLatin1Char(' ')));
    questions = buildTermClozeQuestions(sentences, terms, options->count, random_);
  }
  if (questions.isEmpty()) {
    const CommandResult result =
        reportQuizCommand(runtime, QStringLiteral("Could not generate fast quiz from this range"));
    if (runtime.pushAgentStatus) {
      runtime.pushAgentStatus(QStringLiteral("Fast quiz failed for ") + label + QLatin1Char('.'), std::nullopt);
    }
    return result;
  }
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return {};

  quiz->startNewQuizGeneration();
  quiz->setSessionId(std::nullopt);
  quiz->setRangeLabel(label);
  quiz->continuousGenerationProvider = QStringLiteral("local");
  quiz->setSourceLabel(QStringLiteral("pages"));
  quiz->setSourceItems(sourceItems({QuizContentSource::pages}, first, last, runtime));
  quiz->setTitle(QStringLiteral("Cloze Review · ") + label);
  quiz->setContinuousPracticeEnabled(true);
  quiz->setContinuousGenerating(false);
  quiz->continuousContext = pageText;
  quiz->continuousPageStart = first;
  quiz->continuousPageEnd = last;
  quiz->continuousMode = DeepQuizQuestionMode::cloze;
  quiz->continuousPurpose.clear();
  // Practice goes on over the page text kept above, not over the sources of an earlier quiz.
  quiz->continuousSourceNames.clear();
  quiz->continuousWeakKeys.clear();
  quiz->continuousPrefetchedQuestions.clear();
  quiz->setQuestions(questions);
  quiz->setIndex(0);
  quiz->setFeedback(QString());
  quiz->setHintText(QString());
  quiz->setShowSource(false);
  quiz->setStatusLine(QStringLiteral("Fast local quiz ready."));
  quiz->setLoadingDeeperQuestions(false);
  quiz->setDeeperQuestionsMissingProvider(QString());
  const SettingsStore* settings = runtime.settings;
  quiz->setLiveOverlayVisible(settings && settings->quizLiveOverlayDefault());
  quiz->setLiveTypedAnswer(QString());
  quiz->setLiveTranscript(QString());
  quiz->setLiveSubmittedTranscript(QString());
  quiz->setLiveMatchStatus(QString());
  quiz->setLiveListening(false);
  quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle);
  quiz->setLiveVoiceStatus(QString());

  showQuizPanel(runtime);
  stopLiveVoiceActivity(runtime);
  persistSession(quiz->questions(), quiz->title(), first, last, runtime);
  reloadHistoryRows(runtime);
  const QString count = QString::number(questions.size());
  const CommandResult result = reportQuizCommand(runtime,
                                                 QStringLiteral("Fast quiz ready · cloze · ") + label +
                                                     QStringLiteral(" · ") + count + QStringLiteral(" questions"),
                                                 true);
  if (runtime.pushAgentStatus) {
    runtime.pushAgentStatus(QStringLiteral("Fast quiz ready: cloze, ") + label + QStringLiteral(", ") + count +
                                QStringLiteral(" questions."),
                            std::nullopt);
  }
  return result;
}
