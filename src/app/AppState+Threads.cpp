#include "app/AppState.h"

#include "ai/AgentClient.h"
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentController.h"
#include "base/Graphemes.h"
#include "documents/tabs/DocumentStore.h"
#include "live/records/LiveAnnotationDraft.h"
#include "live/records/LiveClockText.h"
#include "persistence/Database.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadReplyParser.h"
#include "threads/PassageThreadStore.h"
#include "threads/records/PassageThreadCommentKind.h"
#include "threads/records/PassageThreadQuizAction.h"
#include "viewer/DocumentViewportController.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

using ReplySteps = QList<PassageThreadReplyStep>;

// The pages either side of a passage question's page that its reply is asked with.
constexpr int passageContextPages = 3;

const QString continueDiscussion =
    QStringLiteral("Continue the discussion based on this passage and conversation history.");

QCoro::Task<std::optional<ReplySteps>> noReply() { co_return std::nullopt; }

QCoro::Task<Result<AgentThreadReply>> noProvider() { co_return fail(QStringLiteral("The agent is not available.")); }

// What the model is asked: the reader's words framed by the thread's passage, or, for a question
// asked without one, with the instruction to find and cite the passage that grounds the answer.
QString threadReplyPrompt(const QString& question, const std::optional<QString>& quote, bool anchoredToPassage) {
  if (!anchoredToPassage) {
    return QStringLiteral(
               "The reader asked this question about the book, without highlighting any specific passage:\n") +
           question +
           QStringLiteral(
               "\n\nSearch the document to find where the answer is grounded, then answer. Make sure your "
               "first step cites the single best passage that grounds the answer (citation: {quote, page}).");
  }
  if (!quote || quote->isEmpty()) return question;
  return QStringLiteral("The reader highlighted this passage and is commenting on it:\n\u201C") + *quote +
         QStringLiteral("\u201D\n\nTheir comment/question:\n") + question +
         QStringLiteral("\n\nAnswer specifically about the highlighted passage.");
}

// The rest of a typed thread comment, after "Thinking…": the thread, the quiz note and the report.
QCoro::Task<> finishThreadCommentWithAIAnchor(QPointer<AppState> state, QString text, QString documentId, int pageIndex,
                                              std::optional<QString> pageText, DocumentDriverPtr driver,
                                              std::optional<AgentController::ResolvedQuizRequest> quiz) {
  // The driver goes to the thread task, which holds it only weakly across the reply.
  QCoro::Task<std::optional<PassageThread>> creating = state->passageThreadController->createThreadWithAIAnchor(
      text, documentId, pageIndex, pageText, std::move(driver), state->threadReplyProvider(),
      QPointer<PassageThreadStore>(state->passageThreads.get()));
  const std::optional<PassageThread> thread = co_await creating;
  if (!state) co_return;
  if (!thread) {
    state->reportThreadNotCreated(QStringLiteral("Couldn't create the thread: ") + state->database().lastWriteError(),
                                  text);
    co_return;
  }
  QString report = QStringLiteral("Thread added · p.") + QString::number(thread->pageIndex + 1);
  if (quiz) {
    const PassageThreadQuizAction action{documentId, quiz->pageStart, quiz->pageEnd,
                                         quiz->type, quiz->count,     quiz->label};
    PassageThreadController& controller = *state->passageThreadController;
    const PassageThreadComment note =
        controller.makeComment(thread->id, PassageThreadCommentKind::quizAction(),
                               QStringLiteral("Quiz created for ") + quiz->label, QString::fromUtf8(action.toJson()));
    // The quiz runs either way; the reader is told when its note in the thread was not kept.
    if (!controller.appendComment(note, *state->passageThreads))
      report += QStringLiteral(" · quiz note failed to save");
  }
  state->statusStore->setCurrent(report);
}

}  // namespace

void AppState::showCreatedThread(const PassageThread& thread) {
  passageThreadController->addCreatedThread(thread, *passageThreads);
  passageThreadController->openThread(thread.id, *passageThreads, true);
}

void AppState::showExistingThread(const PassageThread& thread) {
  if (passageThreads->currentDocumentId() != thread.documentId) {
    passageThreadController->loadThreads(thread.documentId, *passageThreads);
  }
  passageThreadController->openThread(thread.id, *passageThreads, true);
}

void AppState::reportThreadNotCreated(const QString& sentence, const QString& typed) {
  statusStore->reportFailure(sentence);
  // A request for the field's focus alone reaches no one while the command bar's field is closed,
  // so the field is opened; on the next turn, after whatever the failing action still does (the
  // command bar closing as its text runs, a popover giving the focus back to the page).
  QMetaObject::invokeMethod(
      this,
      [this, typed] {
        if (!ui->omnibarVisible()) openOmnibar(typed);
      },
      Qt::QueuedConnection);
}

void AppState::addThreadCommentWithAIAnchor(const QString& text) {
  const QString documentId = documents->currentDocumentId();
  if (documentId.isEmpty()) {
    statusStore->setCurrent(QStringLiteral("No document open"));
    return;
  }
  DocumentDriverPtr driver = documents->driver();
  const int pageCount = driver ? std::max(driver->pageCount(), 0) : 0;
  const DocumentViewportController& viewport = DocumentViewportController::shared();
  const std::optional<int> currentPage = viewport.currentPageNumber();
  const int pageIndex = currentPage ? std::max(std::min(*currentPage, pageCount), 1) - 1 : 0;
  const std::optional<QString> pageText = viewport.currentPageText();

  static const QRegularExpression asksForQuiz(
      QStringLiteral("\\b(quiz|test)\\b"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  std::optional<AgentController::ResolvedQuizRequest> quiz;
  if (asksForQuiz.match(text).hasMatch()) {
    const QList<Section> sections = driver ? documents->documentSections() : QList<Section>();
    quiz = AgentController::resolveQuizRequest(text, sections, std::max(pageCount, 1));
    // The quiz starts now, before the thread exists.
    if (quiz) quizController->runQuizCommand(quiz->commandArguments(), quizRuntime());
  }

  // Without the provider's key the thread would only hold the provider's refusal: none is made.
  if (reportUnmetProviderNeed(assistantProviderNeed(), QStringLiteral("Ask"))) return;
  statusStore->setCurrent(QStringLiteral("Thinking…"));
  // Not kept: it ends with its own report, and the state it works for is checked after the wait.
  QCoro::Task<> finishing = finishThreadCommentWithAIAnchor(QPointer<AppState>(this), text, documentId, pageIndex,
                                                            pageText, std::move(driver), quiz);
}

PassageThreadReplyProvider AppState::threadReplyProvider() const {
  if (threadReplyProvider_) return threadReplyProvider_;
  AgentClient* client = agentClient.get();
  return [client, anchor = QPointer<const QObject>(membersAnchor())](QString prompt, QString context,
                                                                     QList<AgentTurn> history) {
    // The client goes with the state; a reply asked for after that is a failure like any other.
    if (!anchor) return noProvider();
    return client->threadReply(std::move(prompt), std::move(context), std::move(history));
  };
}

void AppState::installThreadReplyRequest() {
  passageThreadController->setReplyRequest(
      [weak = QPointer<AppState>(this)](QString threadId, QString message, QString context,
                                        PassageThreadReplyProvider provider, QPointer<PassageThreadStore> store,
                                        bool quotesPassage, bool postsUserComment) {
        if (!weak) return noReply();
        return weak->requestPassageThreadReply(std::move(threadId), std::move(message), std::move(context),
                                               std::move(provider), std::move(store), quotesPassage, postsUserComment);
      });
}

QCoro::Task<std::optional<ReplySteps>> AppState::requestPassageThreadReply(
    QString threadId, QString text, QString documentContext, PassageThreadReplyProvider provider,
    QPointer<PassageThreadStore> store, bool anchoredToPassage, bool postsUserComment) {
  if (!store) co_return std::nullopt;
  PassageThreadController& controller = *passageThreadController;
  const QString question = PassageThreadController::removingAgentMentions(text);
  const QString rawText = text.trimmed();
  bool posted = false;
  if (postsUserComment) {
    if (rawText.isEmpty()) co_return std::nullopt;
    // A mention alone is kept as written rather than stored empty.
    const PassageThreadComment comment =
        controller.makeComment(threadId, PassageThreadCommentKind::user(), question.isEmpty() ? rawText : question);
    if (!controller.appendComment(comment, *store)) {
      statusStore->reportFailure(QStringLiteral("Couldn't save the comment"));
      co_return std::nullopt;
    }
    posted = true;
  }

  // Without the provider's key the request would only bring back its refusal: the thread keeps the
  // reader's words and says, with a retry, what the reply needs; the toast leads to the key.
  if (const ProviderNeed need = assistantProviderNeed(); !need.ready()) {
    const QString sentence = need.sentence(QStringLiteral("Agent replies"), true);
    reportUnmetProviderNeed(need, QStringLiteral("Agent replies"), true);
    if (!controller.appendAgentError(threadId, sentence + QStringLiteral(" (Settings › Agent)"), text, *store)) {
      statusStore->reportFailure(QStringLiteral("Couldn't save the comment"));
    }
    co_return std::nullopt;
  }
  const QString asked = !question.isEmpty() ? question : !rawText.isEmpty() ? rawText : continueDiscussion;
  std::optional<QString> quote;
  for (const PassageThread& thread : store->threads()) {
    if (thread.id == threadId) quote = thread.quote;
  }
  const QString prompt = threadReplyPrompt(asked, quote, anchoredToPassage);
  QList<PassageThreadComment> earlier = controller.comments(threadId, *store);
  // The comment just posted is the prompt's own question.
  if (posted && !earlier.isEmpty()) earlier.removeLast();
  QList<AgentTurn> history = PassageThreadController::conversationHistory(earlier);
  history.append(AgentTurn{QStringLiteral("user"), prompt});

  store->beginThinking(threadId);
  const QPointer<AppState> self(this);
  QCoro::Task<Result<AgentThreadReply>> asking = provider ? provider(prompt, documentContext, history) : noProvider();
  const Result<AgentThreadReply> reply = co_await asking;
  if (!store) co_return std::nullopt;
  if (!self) {
    store->endThinking(threadId);
    co_return std::nullopt;
  }

  std::optional<ReplySteps> stored;
  QString failure;
  if (!reply) {
    failure = reply.error().message;
  } else {
    // The passages the model's tools read ground its citations too; they belong to this reply.
    const QString grounding = reply->retrievedText.isEmpty()
                                  ? documentContext
                                  : documentContext + QStringLiteral("\n\n") + reply->retrievedText;
    const ReplySteps steps = PassageThreadReplyParser::parseSteps(reply->steps, grounding);
    const std::optional<QString> encoded =
        steps.isEmpty() ? std::nullopt : PassageThreadReplyParser::encodeStoredSteps(steps);
    if (steps.isEmpty()) {
      failure = QStringLiteral("The agent returned an empty reply.");
    } else if (!encoded) {
      failure = QStringLiteral("Failed to package the agent's reply.");
    } else {
      QStringList texts;
      for (const PassageThreadReplyStep& step : steps) texts << step.text;
      const PassageThreadComment comment =
          controller.makeComment(threadId, PassageThreadCommentKind::agent(), texts.join(u'\n'), encoded);
      if (controller.appendComment(comment, *store)) {
        stored = steps;
      } else {
        failure = QStringLiteral("Couldn't save the agent's reply.");
      }
    }
  }
  // The retry sends exactly what was sent this time, mention and all.
  if (!stored && !controller.appendAgentError(threadId, failure, text, *store)) {
    statusStore->reportFailure(QStringLiteral("Couldn't save the comment"));
  }
  store->endThinking(threadId);
  co_return stored;
}

void AppState::askAgentAboutPassage(const QString& question, const std::optional<QString>& quote,
                                    std::optional<int> page) {
  // Without the provider's key the thread would only hold the provider's refusal: none is made.
  if (reportUnmetProviderNeed(assistantProviderNeed(), QStringLiteral("Ask"))) return;
  const DocumentDriverPtr driver = documents->driver();
  // Without a document a thread would belong to no document anyone sees: the assistant answers.
  if (!driver) {
    submitQuery(question);
    return;
  }
  const QString documentId = documents->currentDocumentId();
  const int pageCount = std::max(driver->pageCount(), 1);
  const std::optional<int> viewerPage = DocumentViewportController::shared().currentPageNumber();
  const int currentIndex = viewerPage && *viewerPage >= 2 ? std::min(*viewerPage, pageCount) - 1 : 0;

  PassageThreadController& controller = *passageThreadController;
  PassageThreadController::Anchor anchor;
  const QString givenQuote = quote ? quote->trimmed() : QString();
  if (!givenQuote.isEmpty()) {
    anchor = {std::clamp(page.value_or(currentIndex), 0, pageCount - 1), givenQuote};
  } else {
    anchor =
        PassageThreadController::anchor(question, currentIndex, driver->text(currentIndex, currentIndex), driver.get());
  }
  std::optional<PassageThread> thread =
      controller.createThread(documentId, anchor.pageIndex, anchor.quote, *passageThreads);
  if (!thread) thread = controller.activeThread(documentId, anchor.pageIndex, anchor.quote, *passageThreads);
  if (!thread) {
    submitQuery(question);
    return;
  }
  // The composer takes the keyboard, so a follow-up question is typed into the thread.
  controller.openThread(thread->id, *passageThreads, true);

  const QString context = threadDocumentContext(thread->pageIndex);
  // Not kept: the request ends on its own, into the thread.
  QCoro::Task<std::optional<ReplySteps>> replying =
      requestPassageThreadReply(thread->id, QStringLiteral("@agent ") + question, context, threadReplyProvider(),
                                QPointer<PassageThreadStore>(passageThreads.get()), true, true);
}

QString AppState::threadDocumentContext(int pageIndex) const {
  const DocumentDriverPtr& driver = documents->driver();
  if (!driver) return QString();
  const int pageCount = driver->pageCount();
  const int last = pageCount < 2 ? 0 : pageCount - 1;
  const int high = std::min(pageIndex + passageContextPages, last);
  const int low = std::max(pageIndex - passageContextPages, 0);
  if (high < low) return QString();
  return graphemePrefix(driver->text(low, high), PassageThreadController::contextCharacters);
}

void AppState::openThreadQuizAction(const PassageThreadQuizAction& action) {
  const QString label = QuizController::pageRangeLabel(action.pageStart, action.pageEnd);
  if (label == quiz->rangeLabel() && !quiz->questions().isEmpty()) {
    uiController->showAgentPanelTab(SidePanelTab::quiz, *ui);
    return;
  }
  if (const std::optional<PersistedQuizSession> session =
          database_->latestQuizSession(action.documentId, action.pageStart, action.pageEnd)) {
    quizController->resume(*session, quizRuntime());
    return;
  }
  quizController->runQuizCommand(QStringLiteral("--pages %1-%2 --type %3 --count %4")
                                     .arg(action.pageStart)
                                     .arg(action.pageEnd)
                                     .arg(action.quizType)
                                     .arg(action.questionCount),
                                 quizRuntime());
}

void AppState::createPassageThread(const LiveAnnotationDraft& draft) {
  if (!documents->driver()) {
    statusStore->setCurrent(QStringLiteral("Open a document to create Live Mode annotations"));
    return;
  }
  const QString documentId = documents->currentDocumentId();
  const LiveSourceSuggestion& source = draft.source;
  const QString quote = source.snippet.trimmed();
  if (quote.isEmpty()) {
    statusStore->setCurrent(QStringLiteral("Nothing to anchor this insight to"));
    return;
  }
  QString header = QStringLiteral("Live Mode · ") + liveClockText(source.atMs);
  const QString heading = source.heading.value_or(QString()).trimmed();
  if (!heading.isEmpty()) header += QStringLiteral(" — ") + heading;
  const QString text = draft.title + QStringLiteral("\n\n") + draft.body + QStringLiteral("\n\n") + header;

  PassageThreadController& controller = *passageThreadController;
  const std::optional<PassageThread> thread =
      controller.createThread(documentId, source.pageIndex, quote, *passageThreads);
  if (!thread) {
    // A refused insert is a duplicate only when the thread it would duplicate is there.
    const bool exists = controller.activeThread(documentId, source.pageIndex, quote, *passageThreads).has_value();
    statusStore->setCurrent(exists ? QStringLiteral("A passage thread already exists here")
                                   : QStringLiteral("Couldn't create passage thread"));
    return;
  }
  if (!controller.appendComment(controller.makeComment(thread->id, PassageThreadCommentKind::user(), text),
                                *passageThreads)) {
    statusStore->reportFailure(QStringLiteral("Couldn't save the comment"));
    return;
  }
  controller.openThread(thread->id, *passageThreads, false);
  statusStore->setCurrent(QStringLiteral("Created passage thread · p.") + QString::number(source.pageIndex + 1));
}
