#pragma once

#include "ai/AnthropicRecords.h"
#include "artifacts/FragmentArtifact.h"
#include "assistant/records/PassageThreadReply.h"
#include "base/Clock.h"
#include "documents/DocumentDriver.h"
#include "threads/PassageThreadReplyProvider.h"
#include "threads/records/PassageThread.h"
#include "threads/records/PassageThreadComment.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Database;
class PassageThreadStore;
class UIStore;

// The logic of passage threads: loading a document's threads, reading and caching comments,
// opening, closing and stepping between threads, moving an anchor, choosing one for a question,
// creating and archiving threads, and the model's part: a thread for a typed question anchored
// on the passage the reply cites, the history a reply is asked with, failed replies and the demo
// proof map. It keeps no state of its own; every operation is handed the store, and the store
// changes only when the database did. Main thread only.
class PassageThreadController : public QObject {
  Q_OBJECT
 public:
  using ReplySteps = QList<PassageThreadReplyStep>;
  // The thread reply request: stores the reader's message when asked to, marks the thread as
  // thinking, asks the provider and stores the reply; the reply's steps, or none when no reply was
  // stored. Completes on the main thread.
  using ReplyRequest = std::function<QCoro::Task<std::optional<ReplySteps>>(
      QString threadId, QString message, QString context, PassageThreadReplyProvider provider,
      QPointer<PassageThreadStore> store, bool quotesPassage, bool postsUserComment)>;

  // A page and quote to anchor a thread on; the page is 0-based.
  struct Anchor {
    int pageIndex = 0;
    QString quote;
    bool operator==(const Anchor&) const = default;
  };

  // How much of the page a typed question is sent with, in user-perceived characters.
  static constexpr int contextCharacters = 16000;
  static constexpr qsizetype minimumAnchorSentenceLength = 20;

  explicit PassageThreadController(Clock& clock = Clock::shared(), QObject* parent = nullptr);

  // Where threads and comments are stored; without one every read is empty and every write fails.
  void setDatabase(Database* database) { database_ = database; }
  // The window's UI state once the window has been shown; opening a thread shows the margin rail
  // there. Without it, or while it gives none, the rail is left as it is.
  void setWindowUI(std::function<UIStore*()> windowUI) { windowUI_ = std::move(windowUI); }
  // The reply request typed questions are asked through; without one a question is kept as the
  // thread's first comment and nobody is asked.
  void setReplyRequest(ReplyRequest request) { replyRequest_ = std::move(request); }

  // The document's active threads, oldest first, with an emptied comment cache; the open,
  // selected and anchor fields keep their values.
  void loadThreads(const QString& documentId, PassageThreadStore& store) const;
  // A thread's comments, oldest first: read once per document load, then from the cache.
  QList<PassageThreadComment> comments(const QString& threadId, PassageThreadStore& store) const;

  // Opens a thread: the rail shown, its mark frozen where it is, its card the only one expanded,
  // emphasised and selected, and its composer given the keyboard when asked.
  void openThread(const QString& id, PassageThreadStore& store, bool activateComposer) const;
  void closeThread(const QString& id, PassageThreadStore& store) const;
  // Tab and Shift+Tab: the next or previous thread in reading order (page, then age), wrapping
  // around; with none selected the first or the last. Fewer than two threads: nothing.
  void openNextThread(PassageThreadStore& store) const;
  void openPreviousThread(PassageThreadStore& store) const;
  // Tab with no thread selected: the last-closed thread when its mark is visible, else the
  // topmost visible mark's thread.
  void openVisibleThread(PassageThreadStore& store) const;

  // Moves a thread to a page and quote (trimmed), in the database and then in the store. False,
  // and nothing changes, for a blank quote, a thread the database does not have, a failed write or
  // an anchor another active thread of the document holds.
  bool reAnchorThread(const QString& id, int pageIndex, const QString& quote, PassageThreadStore& store) const;
  // The 0-based page a cited quote is on: the preferred page when it holds or grounds the quote,
  // else the first page holding it, else the first grounding it; none without a driver or quote.
  static std::optional<int> resolveAnchorPage(const QString& quote, std::optional<int> preferredPage,
                                              const DocumentDriver* driver);
  // An anchor for a question asked without a quote: the current page's grounding sentence, else
  // the first other page's, else the current page's first long sentence, else the question.
  static Anchor anchor(const QString& question, int pageIndex, const std::optional<QString>& pageText,
                       const DocumentDriver* driver);
  // The first sentence of the text that is 20 characters or longer once trimmed.
  static std::optional<QString> firstLongSentence(const QString& text);
  // A typed question's first anchor: the page's first long sentence, else the trimmed question.
  static QString initialAnchorQuote(const std::optional<QString>& pageText, const QString& question);

  // Writes a new thread and adds it to the store; none when the database refused it (an active
  // thread already holds the anchor, or the write failed).
  std::optional<PassageThread> createThread(const QString& documentId, int pageIndex, const QString& quote,
                                            PassageThreadStore& store) const;
  // A thread just written by someone else joins the store: appended in createdAt order when the
  // store shows its document, else the store loads that document's threads.
  void addCreatedThread(const PassageThread& thread, PassageThreadStore& store) const;
  // The active thread of the document on that page with exactly that quote, if there is one.
  std::optional<PassageThread> activeThread(const QString& documentId, int pageIndex, const QString& quote,
                                            const PassageThreadStore& store) const;
  // Archives the thread; only once the database has, it leaves the store's list (its comments and
  // the UI fields stay). False when the write failed.
  bool archiveThread(const QString& id, PassageThreadStore& store) const;

  // Stores a comment and, once stored, appends it to the thread's cached comments (read first
  // when not cached). False when the database refused it: nothing is shown.
  bool appendComment(const PassageThreadComment& comment, PassageThreadStore& store) const;
  // Deletes every comment of the thread; only once the database has, the thread's cached list is
  // emptied. False when the write failed.
  bool clearComments(const QString& threadId, PassageThreadStore& store) const;
  // A new comment of the thread, stamped now with a fresh id.
  PassageThreadComment makeComment(const QString& threadId, const QString& authorKind, const QString& text,
                                   const std::optional<QString>& citationsJSON = std::nullopt,
                                   const std::optional<QString>& artifactJSON = std::nullopt) const;

  // A question typed in the command bar: a thread on the page's first long sentence (or the
  // active thread already there), opened, the question asked through the reply request, and the
  // thread moved onto the passage the reply cites first. The thread as created or reused, or
  // none for a blank question or a thread that could not be had.
  QCoro::Task<std::optional<PassageThread>> createThreadWithAIAnchor(QString text, QString documentId, int pageIndex,
                                                                     std::optional<QString> pageText,
                                                                     DocumentDriverPtr driver,
                                                                     PassageThreadReplyProvider provider,
                                                                     QPointer<PassageThreadStore> store);
  // The comments as the turns a reply is asked with: the reader's (mentions of the agent taken
  // out, kept even when nothing is left) and the model's; failures and quiz notes are left out.
  static QList<AgentTurn> conversationHistory(const QList<PassageThreadComment>& comments);
  // The text with every "@tarnwick" and "@agent" mention removed, then trimmed.
  static QString removingAgentMentions(const QString& text);
  // Records a failed reply as an "agent-error" comment carrying the text to send again.
  bool appendAgentError(const QString& threadId, const QString& message, const QString& retryText,
                        PassageThreadStore& store) const;
  // The fixed demonstration proof map, as an "agent" comment of the thread.
  bool injectDemoProofMap(const QString& threadId, PassageThreadStore& store) const;
  static FragmentArtifact demoProofMap();

 private:
  void sortByCreation(QList<PassageThread>& threads) const;
  void openNeighbour(PassageThreadStore& store, int step) const;

  Clock& clock_;
  Database* database_ = nullptr;
  std::function<UIStore*()> windowUI_;
  ReplyRequest replyRequest_;
};
