/*
 * Puts questions about passages to AppState and checks what the model is asked, what the database
 * keeps and what the thread store shows. In most tests a scripted provider takes the model's
 * place: it records each question in asked and hands out the next entry of answers, at once or
 * after a pause on the manual clock. Results are read both from the database and from the store,
 * so a test can tell a comment that is only displayed from one that was saved. The last test
 * leaves the provider alone and goes through the HTTP client to a loopback server.
 */
#include "ai/AgentClient.h"
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentStore.h"
#include "documents/tabs/DocumentStore.h"
#include "live/records/LiveAnnotationDraft.h"
#include "persistence/Database.h"
#include "platform/net/ServiceEndpoint.h"
#include "quiz/QuizStore.h"
#include "support/FakeHttpServer.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TextPagesDriver.h"
#include "support/Waiting.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadReplyParser.h"
#include "threads/PassageThreadStore.h"
#include "threads/records/AgentErrorPayload.h"
#include "threads/records/PassageThreadCommentKind.h"
#include "threads/records/PassageThreadQuizAction.h"

#include <sqlite3.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace passage_replies {

// Pages whose sentences are long enough to anchor threads and to ground citations.
QStringList riverPages(int count) {
  // The chapter number in the text is the page number counted from 1, so the page at index 1
  // speaks of chapter 2. Each page's sentences are therefore unique to it, and a quote identifies
  // its page.
  QStringList pages;
  for (int page = 1; page <= count; ++page) {
    pages << QStringLiteral("Rivers of chapter %1 carry silt down to the sea. Floods of chapter %1 spread it wide.")
                 .arg(page);
  }
  return pages;
}

// Builds a one-step reply in the JSON form the model uses, with the cited page counted from 1. The
// text and quote are inserted without escaping, so they must not contain quotation marks or
// backslashes. The page needs an arg() call of its own because the call with several arguments
// takes only strings.
QString stepsCiting(const QString& text, const QString& quote, int page) {
  return QStringLiteral(R"([{"text":"%1","citation":{"quote":"%2","page":%3}}])").arg(text, quote).arg(page);
}

// What the fake provider was asked.
struct Asked {
  QString prompt;
  QString context;
  // The conversation as sent, ending with the prompt itself as the last user turn.
  QList<AgentTurn> history;
};

// Passage questions, thread replies and live insights through the application state, the model a
// fake provider whose answers come at once or after the manual clock has moved on.
class PassageRepliesInAppTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    // The callback captures the fixture, so the state that holds it must not outlive the fixture;
    // TearDown destroys the state first.
    state->setThreadReplyProvider([this](QString prompt, QString context, QList<AgentTurn> history) {
      asked.push_back({prompt, context, history});
      // A question for which nothing was queued gets a failure, so it shows up as an error in the
      // thread and does not leave the test waiting.
      Result<AgentThreadReply> answer = fail(QStringLiteral("nothing scripted"));
      int delay = 0;
      if (!answers.empty()) {
        // The entry is copied out before pop_front destroys it.
        std::tie(answer, delay) = answers.front();
        answers.pop_front();
      }
      return answerAfter(answer, delay);
    });
  }
  void TearDown() override {
    state.reset();
    ManualClockTest::TearDown();
  }

  // Takes its arguments by value, because they must survive in the coroutine's frame after the
  // provider callback has returned. With a delay of 0 it never suspends, so the answer is ready as
  // soon as the call returns.
  static QCoro::Task<Result<AgentThreadReply>> answerAfter(Result<AgentThreadReply> answer, int seconds) {
    if (seconds > 0) {
      auto pause = Clock::shared().sleep(std::chrono::seconds(seconds));
      co_await pause;
    }
    co_return answer;
  }
  // Queues an answer for a later question; answers are used in the order they were queued. The
  // delay is in seconds on the manual clock, so a delayed answer arrives only when the test calls
  // advance().
  void answerWith(const QString& steps, const QString& retrieved = {}, int delaySeconds = 0) {
    answers.emplace_back(AgentThreadReply{steps, retrieved}, delaySeconds);
  }

  // Sets the source before the driver, then returns the id of the document now current, which the
  // tests use to look up its threads.
  QString open(int pages, const QString& title = QStringLiteral("Rivers")) {
    state->documents->setCurrentDocumentSource("/books/" + title + ".txt");
    state->documents->setDriver(std::make_shared<TextPagesDriver>(riverPages(pages), title));
    return state->documents->currentDocumentId();
  }
  const QList<PassageThread>& threads() const { return state->passageThreads->threads(); }
  QList<PassageThreadComment> stored(const QString& threadId) const {
    return state->database().passageThreadComments(threadId, true);
  }
  // A thread the store does not know gives an empty list, just as a thread without comments does.
  QList<PassageThreadComment> shown(const QString& threadId) const {
    return state->passageThreads->commentsByThreadId().value(threadId);
  }
  QString status() const { return state->statusStore->current(); }
  // With query_only on, SQLite refuses changes on this connection but still answers reads, so
  // stored() keeps working afterwards. It is not switched back, so everything later in the same
  // test runs without writes.
  void makeWritesFail() {
    sqlite3_exec(state->database().handle(), "PRAGMA query_only = ON;", nullptr, nullptr, nullptr);
  }
  // Counts the rows of the whole table, whatever document they belong to, so a thread filed under
  // an unexpected document is noticed as well.
  int storedThreadRows() const {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(state->database().handle(), "SELECT COUNT(*) FROM passage_thread", -1, &statement, nullptr);
    sqlite3_step(statement);
    const int count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return count;
  }
  // A reply asked the way the card and composer ask it.
  std::optional<QList<PassageThreadReplyStep>> reply(const QString& threadId, const QString& text,
                                                     bool anchoredToPassage = true, bool postsUserComment = true) {
    // Blocks until the reply has ended. Use it only with answers that have no delay: nothing would
    // advance the manual clock during the wait. Tests with delayed answers call
    // requestPassageThreadReply themselves and hold on to the task.
    return QCoro::waitFor(state->requestPassageThreadReply(
        threadId, text, QStringLiteral("context"), state->threadReplyProvider(),
        QPointer<PassageThreadStore>(state->passageThreads.get()), anchoredToPassage, postsUserComment));
  }
  PassageThread thread(const QString& documentId, int pageIndex, const QString& quote) {
    // Moving the clock on first gives each thread made here a moment of its own.
    advance(1);
    const std::optional<PassageThread> made =
        state->passageThreadController->createThread(documentId, pageIndex, quote, *state->passageThreads);
    // A non-fatal check, since the ASSERT macros can only be used in functions that return void.
    // After a failure the caller gets an empty thread.
    EXPECT_TRUE(made);
    return made.value_or(PassageThread{});
  }

  std::unique_ptr<AppState> state;
  std::vector<Asked> asked;
  // Each answer is paired with its delay in seconds, and the front one is used next.
  std::deque<std::pair<Result<AgentThreadReply>, int>> answers;
};

TEST_F(PassageRepliesInAppTest, AQuotedPassageQuestionStoresTheQuestionThenTheCitedReply) {
  open(3);
  const QString quote = QStringLiteral("Rivers of chapter 2 carry silt down to the sea.");
  answerWith(stepsCiting("The silt reaches the sea.", quote, 2));
  // The quote arrives with spaces and a line break around it and the thread must hold it trimmed.
  // The page is an index here, so 1 means page 2, the page the citation names.
  state->askAgentAboutPassage("Where does the silt go?", "  " + quote + "\n", 1);

  ASSERT_EQ(threads().size(), 1);
  const PassageThread made = threads().first();
  EXPECT_EQ(made.pageIndex, 1);
  EXPECT_EQ(made.quote, quote);
  EXPECT_EQ(state->passageThreads->selectedThreadId(), made.id);
  EXPECT_EQ(state->passageThreads->pendingComposerActivation(), made.id) << "the composer takes the keyboard";

  ASSERT_EQ(asked.size(), 1u);
  const QString prompt = QStringLiteral("The reader highlighted this passage and is commenting on it:\n\u201C") +
                         quote +
                         QStringLiteral(
                             "\u201D\n\nTheir comment/question:\nWhere does the silt go?\n\n"
                             "Answer specifically about the highlighted passage.");
  EXPECT_EQ(asked[0].prompt, prompt);
  EXPECT_EQ(asked[0].history, (QList<AgentTurn>{{"user", prompt}})) << "the question is not sent twice";
  EXPECT_EQ(asked[0].context, state->documents->driver()->text(0, 2)) << "page 1 of 3: pages 0 to 2";

  const QList<PassageThreadComment> comments = stored(made.id);
  ASSERT_EQ(comments.size(), 2);
  EXPECT_EQ(comments[0].authorKind, PassageThreadCommentKind::user());
  EXPECT_EQ(comments[0].text, "Where does the silt go?");
  EXPECT_EQ(comments[1].authorKind, PassageThreadCommentKind::agent());
  EXPECT_EQ(comments[1].text, "The silt reaches the sea.");
  // An agent comment's text holds only the words, while its steps with their citations are kept as
  // JSON beside it. Decoding that JSON shows that the citation survived the trip through the
  // database.
  const auto steps = PassageThreadReplyParser::decodeStoredSteps(comments[1].citationsJSON.value_or(QString()));
  ASSERT_TRUE(steps && steps->size() == 1 && steps->at(0).citation);
  EXPECT_EQ(steps->at(0).citation->matchedQuote, quote);
  EXPECT_EQ(shown(made.id), comments);
  EXPECT_TRUE(state->passageThreads->thinkingThreadIds().isEmpty());
}

// Page indexes outside the eight pages are pulled to the nearest end: 99 becomes 7 and -4 becomes
// 0. The last two cases are identical on purpose, to show that a passage asked about again does
// not get a second thread.
TEST_F(PassageRepliesInAppTest, AQuestionFindsItsThreadByQuoteAndPage) {
  const QString documentId = open(8);
  const QString third = QStringLiteral("Rivers of chapter 3 carry silt down to the sea.");
  const struct {
    std::optional<QString> quote;
    std::optional<int> page;
    int threadPage;
    QString threadQuote;
  } cases[] = {
      {"the delta", 99, 7, "the delta"},
      {"the mouth", -4, 0, "the mouth"},
      // A quote of white space is no quote: the question finds its passage on the viewer's page
      // (none here, so the first), and the page given is not used.
      {" \n ", 5, 0, "Rivers of chapter 1 carry silt down to the sea."},
      {std::nullopt, std::nullopt, 0, "Rivers of chapter 1 carry silt down to the sea."},
      {third, 2, 2, third},
      {third, 2, 2, third},
  };
  QSet<QString> ids;
  for (const auto& c : cases) {
    answerWith(R"([{"text":"An answer."}])");
    advance(1);
    state->askAgentAboutPassage("What happens to silt at sea?", c.quote, c.page);
    const std::optional<PassageThread> found =
        state->passageThreadController->activeThread(documentId, c.threadPage, c.threadQuote, *state->passageThreads);
    ASSERT_TRUE(found) << c.threadQuote.toStdString();
    EXPECT_EQ(state->passageThreads->selectedThreadId(), found->id);
    ids.insert(found->id);
  }
  // Six questions on four passages: the two without a usable quote both land on the first sentence
  // of chapter 1, and the two on chapter 3 share a thread.
  EXPECT_EQ(ids.size(), 4) << "the same passage again reuses its thread";
  const std::optional<PassageThread> reused =
      state->passageThreadController->activeThread(documentId, 2, third, *state->passageThreads);
  ASSERT_TRUE(reused);
  EXPECT_EQ(stored(reused->id).size(), 4) << "both questions and both replies";
  ASSERT_EQ(asked.size(), 6u);
  // Three turns are the first question, its answer and the new prompt.
  EXPECT_EQ(asked[5].history.size(), 3) << "the first question and its reply come before the second";
  EXPECT_EQ(asked[5].history[1], (AgentTurn{"assistant", "An answer."}));
}

// Covers a provider that fails, a reply with an empty list of steps and a reply that is no list of
// steps at all. The last two give the same message. In each case the question stays in the thread,
// followed by an error comment.
TEST_F(PassageRepliesInAppTest, AFailedReplyKeepsTheQuestionAndWhatToSendAgain) {
  open(3);
  const struct {
    Result<AgentThreadReply> answer;
    QString message;
  } cases[] = {
      {fail(QStringLiteral("HTTP 529: overloaded")), "HTTP 529: overloaded"},
      {AgentThreadReply{"[]", {}}, "The agent returned an empty reply."},
      {AgentThreadReply{"I think so.", {}}, "The agent returned an empty reply."},
  };
  for (const auto& c : cases) {
    answers.emplace_back(c.answer, 0);
    state->askAgentAboutPassage("Why is the sea salty?", "Floods of chapter 1 spread it wide.", 0);
    // Every round asks about the same passage, so there is one thread and it grows by two comments
    // each time, to 2, 4 and then 6. That is why the checks look at the end of the list and not at
    // fixed places.
    const QString id = threads().value(0).id;
    const QList<PassageThreadComment> comments = stored(id);
    ASSERT_GE(comments.size(), 2);
    const PassageThreadComment& last = comments.last();
    EXPECT_EQ(comments[comments.size() - 2].text, "Why is the sea salty?");
    EXPECT_EQ(last.authorKind, PassageThreadCommentKind::agentError());
    EXPECT_EQ(last.text, "The agent couldn't reply: " + c.message);
    // In an error comment the field that otherwise holds citations carries the error payload: the
    // bare message, and the text to send again with its @agent mention put in front.
    const std::optional<AgentErrorPayload> payload =
        AgentErrorPayload::fromJson(last.citationsJSON.value_or(QString()).toUtf8());
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->retryText, "@agent Why is the sea salty?");
    EXPECT_EQ(payload->message, c.message);
    EXPECT_TRUE(state->passageThreads->thinkingThreadIds().isEmpty());
  }
  // Three turns are the two earlier questions and the current prompt; with the two error comments
  // there would be five.
  EXPECT_EQ(asked.back().history.size(), 3) << "earlier failures never reach the model";
}

TEST_F(PassageRepliesInAppTest, RetrievedTextGroundsTheCitationsOfItsOwnReply) {
  const QString documentId = open(3);
  // The document has three pages, so a quote from page 9 can only be matched against the text
  // retrieved for this reply.
  const QString retrieved = QStringLiteral("### Page 9\nDeltas form where rivers slow down near the coast.");
  const QString cited = QStringLiteral("Deltas form where rivers slow down near the coast.");
  for (const bool withRetrieved : {true, false}) {
    const PassageThread made = thread(documentId, 0, withRetrieved ? "with" : "without");
    answerWith(stepsCiting("Deltas build up.", cited, 9), withRetrieved ? retrieved : QString());
    const auto steps = reply(made.id, "Where do deltas form?");
    ASSERT_TRUE(steps && steps->size() == 1);
    // Without the retrieved text the step itself is still returned, and only its citation is
    // dropped.
    EXPECT_EQ(steps->at(0).citation.has_value(), withRetrieved);
    if (withRetrieved) {
      EXPECT_EQ(steps->at(0).citation->matchedQuote, cited);
    }
  }
}

// A mention counts only as a word of its own and in any case of letters, so "me@agent" and
// "@agentx" stay as they are. If removing it would leave nothing, the trimmed text is kept: "
// @agent " is stored as "@agent".
TEST_F(PassageRepliesInAppTest, MentionsOfTheAgentAreTakenOutOfTheQuestionOnly) {
  const QString documentId = open(2);
  const struct {
    QString text;
    QString question;
  } cases[] = {
      {"so @Agent what now", "so what now"},
      {"@TARNWICK what now", "what now"},
      {"ask me@agent later", "ask me@agent later"},
      {"@agentx what now", "@agentx what now"},
      {"  @agent ", "@agent"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new quote for each case gives it a new thread, so its first comment is this question and
    // its total is the question and the reply.
    const PassageThread made = thread(documentId, 0, QString("quote %1").arg(++n));
    answerWith(R"([{"text":"Fine."}])");
    reply(made.id, c.text, /*anchoredToPassage=*/false);
    EXPECT_EQ(stored(made.id).value(0).text, c.question) << c.text.toStdString();
    EXPECT_TRUE(asked.back().prompt.contains(":\n" + c.question + "\n\nSearch the document")) << c.text.toStdString();
    EXPECT_EQ(stored(made.id).size(), 2);
  }
}

// The thread starts with a question, an answer, an error and a quiz note. Only the first two
// belong to the conversation, and the mention stored in the question is removed when the history
// is built.
TEST_F(PassageRepliesInAppTest, AnEmptyComposerContinuesWithTheWholeConversation) {
  const QString documentId = open(2);
  const PassageThread made = thread(documentId, 1, "Floods of chapter 2 spread it wide.");
  PassageThreadController& controller = *state->passageThreadController;
  PassageThreadStore& store = *state->passageThreads;
  ASSERT_TRUE(controller.appendComment(controller.makeComment(made.id, "user", "@agent why floods?"), store));
  ASSERT_TRUE(controller.appendComment(controller.makeComment(made.id, "agent", "Rain."), store));
  ASSERT_TRUE(controller.appendAgentError(made.id, "timed out", "@agent why?", store));
  ASSERT_TRUE(controller.appendComment(
      controller.makeComment(made.id, PassageThreadCommentKind::quizAction(), "Quiz created for p.2", "{}"), store));

  answerWith(R"([{"text":"More rain."}])");
  // With postsUserComment false, blank text is not a reason to stop: the prompt asks to continue
  // the discussion instead, and no user comment is stored.
  reply(made.id, "   ", true, /*postsUserComment=*/false);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(
      asked[0].prompt.contains("\u201CFloods of chapter 2 spread it wide.\u201D\n\nTheir comment/question:\n"
                               "Continue the discussion based on this passage and conversation history.\n\n"));
  EXPECT_EQ(asked[0].history,
            (QList<AgentTurn>{{"user", "why floods?"}, {"assistant", "Rain."}, {"user", asked[0].prompt}}));
  EXPECT_EQ(stored(made.id).last().text, "More rain.");

  // With the comment to post empty, nothing is asked or stored.
  reply(made.id, " \n", true, true);
  EXPECT_EQ(asked.size(), 1u);
  // Five are the four comments set up above and the reply to the empty composer.
  EXPECT_EQ(stored(made.id).size(), 5);
  // A thread not among the shown ones is asked the bare question.
  store.setThreads({});
  answerWith(R"([{"text":"Yes."}])");
  // The store no longer has the thread, so there is no quote to build a passage prompt from, and
  // the question goes out alone with its mention removed.
  reply(made.id, "@agent and then?");
  EXPECT_EQ(asked.back().prompt, "and then?");
}

// Both requests run on one thread and end a second apart. A simple mark that the first reply
// cleared would fail here: the thread has to stay marked for as long as one request is still open.
TEST_F(PassageRepliesInAppTest, OverlappingRepliesKeepTheThreadThinkingUntilTheLastEnds) {
  const QString documentId = open(2);
  const PassageThread made = thread(documentId, 0, "Rivers of chapter 1 carry silt down to the sea.");
  answerWith(R"([{"text":"First."}])", {}, 1);
  answerWith(R"([{"text":"Second."}])", {}, 2);
  const auto ask = [&](const QString& text) {
    return state->requestPassageThreadReply(made.id, text, "context", state->threadReplyProvider(),
                                            QPointer<PassageThreadStore>(state->passageThreads.get()), true, true);
  };
  // Each request runs as far as its provider's pause during the call, so both questions are
  // already stored and the thread is already marked before the clock moves.
  QCoro::Task<std::optional<QList<PassageThreadReplyStep>>> first = ask("one?");
  QCoro::Task<std::optional<QList<PassageThreadReplyStep>>> second = ask("two?");
  const QSet<QString> thinking{made.id};
  EXPECT_EQ(state->passageThreads->thinkingThreadIds(), thinking);
  advance(1);
  // Three comments are the two questions and the first answer.
  EXPECT_EQ(stored(made.id).size(), 3) << "the first reply is in";
  EXPECT_EQ(state->passageThreads->thinkingThreadIds(), thinking) << "the second still runs";
  advance(1);
  EXPECT_EQ(stored(made.id).last().text, "Second.");
  EXPECT_TRUE(state->passageThreads->thinkingThreadIds().isEmpty());
}

TEST_F(PassageRepliesInAppTest, WithoutADocumentTheAssistantIsAskedAndNoThreadIsFiled) {
  state->askAgentAboutPassage("What is a delta?", "a delta", 2);
  // The assistant's conversation does not go through the scripted provider, so the test waits for
  // its first message and then lets pending events run. Only after that does it check that no
  // thread was filed.
  ASSERT_TRUE(waitUntil([this] { return !state->agent->messages().isEmpty(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(storedThreadRows(), 0);
  EXPECT_TRUE(asked.empty());
  QStringList questions;
  // Only the user's messages are compared, since what the assistant itself adds is not the point
  // here.
  for (const AgentMessage& message : state->agent->messages()) {
    if (message.role == AgentMessage::userRole) questions << message.text;
  }
  EXPECT_EQ(questions, QStringList{"What is a delta?"});
}

TEST_F(PassageRepliesInAppTest, FailedWritesShowNothingThatWasNotStored) {
  const QString documentId = open(3);
  const PassageThread made = thread(documentId, 0, "Rivers of chapter 1 carry silt down to the sea.");

  // The reply is stored, then writes fail: neither it nor its failure can be kept.
  answerWith(R"([{"text":"Silt settles."}])", {}, 1);
  // The answer takes a second, but the question is stored during this call. Blocking writes right
  // after it therefore hits the reply alone.
  QCoro::Task<std::optional<QList<PassageThreadReplyStep>>> replying =
      state->requestPassageThreadReply(made.id, "@agent where?", "context", state->threadReplyProvider(),
                                       QPointer<PassageThreadStore>(state->passageThreads.get()), true, true);
  makeWritesFail();
  advance(1);
  // The store must not show a comment that the database refused, so both lists have to be equal
  // and hold the question only.
  EXPECT_EQ(shown(made.id), stored(made.id));
  EXPECT_EQ(stored(made.id).size(), 1) << "only the question";
  EXPECT_EQ(status(), "Couldn't save the comment");
  EXPECT_TRUE(state->passageThreads->thinkingThreadIds().isEmpty());

  // The question itself cannot be kept: nothing is asked.
  state->statusStore->setCurrent("before");
  reply(made.id, "@agent and then?");
  // Still the one question from before: when the reader's comment cannot be saved, the provider is
  // not called.
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(shown(made.id).size(), 1);
  EXPECT_EQ(status(), "Couldn't save the comment");
  EXPECT_TRUE(state->passageThreads->thinkingThreadIds().isEmpty());

  // A passage question whose thread cannot be written goes to the assistant.
  state->askAgentAboutPassage("What is a delta?", "a delta", 1);
  // The thread that could not be written must not appear in the store either.
  EXPECT_EQ(threads().size(), 1);
  ASSERT_TRUE(waitUntil([this] { return !state->agent->messages().isEmpty(); }));

  LiveAnnotationDraft draft;
  draft.title = "Insight";
  draft.source.snippet = "a new passage";
  state->createPassageThread(draft);
  EXPECT_EQ(status(), "Couldn't create passage thread");
  EXPECT_EQ(threads().size(), 1);
}

// The three outcomes are tried in turn on the same note. Its range counts pages from 1, so page 12
// corresponds to page index 11 in the stored question below.
TEST_F(PassageRepliesInAppTest, AThreadQuizNoteShowsResumesOrStartsItsQuiz) {
  const QString documentId = open(14);
  const PassageThreadQuizAction action{documentId, 12, 12, "cloze", 4, "Page 12"};

  // Another range with no stored session: a quiz of the note's pages, as asked.
  state->openThreadQuizAction(action);
  EXPECT_EQ(state->quiz->rangeLabel(), "p.12");
  EXPECT_EQ(state->quiz->title(), "Cloze Review · p.12");

  // The quiz loaded is the note's: it is shown.
  state->ui->setShowAgentPanel(false);
  // The panel is hidden and another tab chosen first, so that the action has something visible to
  // change.
  state->ui->setSidePanelTab(SidePanelTab::threads);
  // One question is enough for a quiz to count as loaded. Its range label is still the "p.12" set
  // by the step before, which matches the note.
  state->quiz->setQuestions({QuizQuestionState{}});
  state->openThreadQuizAction(action);
  EXPECT_TRUE(state->ui->showAgentPanel());
  EXPECT_EQ(state->ui->sidePanelTab(), SidePanelTab::quiz);

  // A stored session of exactly those pages resumes.
  PersistedQuizQuestion question;
  question.id = "q1";
  question.pageIndex = 11;
  question.prompt = "What do rivers carry?";
  question.options = {"Silt", "Salt", "Sand", "Stone"};
  advance(1);
  const std::optional<QString> session =
      state->database().createQuizSession(documentId, "Rivers", "Stored quiz", 12, 12, {question});
  ASSERT_TRUE(session);
  // With another range label the loaded quiz is no longer the note's, so the stored session for
  // page 12 is looked up and resumed.
  state->quiz->setRangeLabel("p.3");
  state->openThreadQuizAction(action);
  EXPECT_EQ(state->quiz->sessionId(), *session);
  EXPECT_EQ(state->quiz->title(), "Stored quiz");
  ASSERT_EQ(state->quiz->questions().size(), 1);
  EXPECT_EQ(state->quiz->questions()[0].prompt, "What do rivers carry?");
}

// The stamp is in minutes and whole seconds, rounded down and without hours: 187'500 ms is 187 s
// and reads 3:07, 59'999 ms reads 0:59, and 3'723'000 ms is 3723 s, or 62 times 60 plus 3, and
// reads 62:03. A heading is trimmed and follows a dash, and a blank one is left out together with
// the dash.
TEST_F(PassageRepliesInAppTest, ALiveInsightBecomesAThreadStampedWithItsRecordingTime) {
  const QString documentId = open(4);
  const struct {
    qint64 atMs;
    std::optional<QString> heading;
    QString header;
  } cases[] = {
      {187'500, std::nullopt, "Live Mode · 3:07"},
      {59'999, QString("  "), "Live Mode · 0:59"},
      {60'000, QString(" Deltas \n"), "Live Mode · 1:00 — Deltas"},
      {3'723'000, QString("Tides"), "Live Mode · 62:03 — Tides"},
  };
  int n = 0;
  for (const auto& c : cases) {
    LiveAnnotationDraft draft;
    draft.title = " Silt ";
    draft.body = "It moves.";
    draft.source.atMs = c.atMs;
    draft.source.pageIndex = 2;
    draft.source.heading = c.heading;
    draft.source.snippet = QString("  passage %1 \n").arg(++n);
    advance(1);
    state->createPassageThread(draft);
    EXPECT_EQ(status(), "Created passage thread · p.3");
    const std::optional<PassageThread> made = state->passageThreadController->activeThread(
        documentId, 2, QString("passage %1").arg(n), *state->passageThreads);
    ASSERT_TRUE(made);
    EXPECT_EQ(state->passageThreads->selectedThreadId(), made->id);
    // The title goes into the comment exactly as drafted, spaces included, whereas the snippet is
    // trimmed before it becomes the thread's quote.
    EXPECT_EQ(shown(made->id).value(0).text, " Silt \n\nIt moves.\n\n" + c.header);
    EXPECT_EQ(stored(made->id), shown(made->id));
  }

  // The same draft again: the thread is there, and keeps its one comment.
  LiveAnnotationDraft again;
  again.source.pageIndex = 2;
  again.source.snippet = "passage 1";
  // The selection is cleared first, so the check below shows that meeting an existing thread does
  // not select it.
  state->passageThreads->setSelectedThreadId(std::nullopt);
  state->createPassageThread(again);
  EXPECT_EQ(status(), "A passage thread already exists here");
  EXPECT_EQ(threads().size(), 4);
  EXPECT_EQ(stored(threads().first().id).size(), 1);
  EXPECT_FALSE(state->passageThreads->selectedThreadId());

  // A snippet of nothing but white space leaves no passage to attach a thread to, so the insight
  // is turned down.
  again.source.snippet = " \n";
  state->createPassageThread(again);
  EXPECT_EQ(status(), "Nothing to anchor this insight to");

  // The store showing another document's threads is loaded for the shown one first.
  state->passageThreads->setCurrentDocumentId(QString("elsewhere"));
  state->passageThreads->setThreads({});
  again.source.snippet = "passage 5";
  advance(1);
  state->createPassageThread(again);
  EXPECT_EQ(state->passageThreads->currentDocumentId(), documentId);
  // Five are the four threads read back from the database and the new one, so creating a thread
  // did not simply add to the emptied list.
  EXPECT_EQ(threads().size(), 5);
  EXPECT_EQ(shown(threads().last().id).size(), 1);

  // With no driver there is no open document, and that is reported even though the draft itself
  // has a usable snippet.
  state->documents->setDriver(nullptr);
  state->createPassageThread(again);
  EXPECT_EQ(status(), "Open a document to create Live Mode annotations");
}

// Once through the real provider client, against a loopback server speaking for Anthropic.
class PassageRepliesOverHttpTest : public ManualClockTest {
 protected:
  FakeHttpServer server;
  ScopedEnvironment env;
};

TEST_F(PassageRepliesOverHttpTest, AQuestionIsAnsweredThroughTheProviderClient) {
  // The server address, provider and key are in place before the state is built, so they are found
  // whenever the client reads them.
  env.set(ServiceEndpoint::environmentName(Service::anthropic), server.baseUrl().toString());
  env.set("MODEL_PROVIDER", "claude");
  env.set("CLAUDE_API_KEY", "sk-ant");
  // The answer comes as a tool_use block whose input holds the steps, in the same form as the
  // scripted replies above: page 1 in the citation is the page at index 0.
  server.enqueue(ScriptedReply::json(
      200, R"({"content":[{"type":"tool_use","id":"t1","name":"tarnwick_thread_reply","input":{"steps":[)"
           R"({"text":"They carry silt.","citation":{"quote":"Rivers of chapter 1 carry silt down to the sea.",)"
           R"("page":1}}]}}]})"));
  {
    // The state lives in a block of its own, so it is gone before the fixture's server and
    // environment are. No reply provider is set on it, which leaves the built-in one in use.
    AppState state(clock, [](const QString&) {});
    state.documents->setCurrentDocumentSource("/books/Rivers.txt");
    state.documents->setDriver(std::make_shared<TextPagesDriver>(riverPages(2), "Rivers"));
    state.askAgentAboutPassage("What do rivers carry?", "Rivers of chapter 1 carry silt down to the sea.", 0);
    const QString id = state.passageThreads->threads().value(0).id;
    // The thread is marked as thinking before askAgentAboutPassage returns, so an empty set means
    // that the reply has ended, whether it succeeded or not. The comments are checked afterwards
    // to tell which.
    ASSERT_TRUE(waitUntil([&] { return state.passageThreads->thinkingThreadIds().isEmpty(); }));
    const QList<PassageThreadComment> comments = state.database().passageThreadComments(id, true);
    ASSERT_EQ(comments.size(), 2);
    EXPECT_EQ(comments[1].text, "They carry silt.");
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(server.requests()[0].body.contains("What do rivers carry?"));
  }
}

}  // namespace passage_replies
