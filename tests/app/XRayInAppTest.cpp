#include "ai/AgentClient.h"
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "artifacts/StudyArtifactController.h"
#include "artifacts/StudyArtifactRuntime.h"
#include "artifacts/store/StudyArtifactFiles.h"
#include "documents/DocumentIdentity.h"
#include "documents/PlainTextDriver.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "platform/net/ServiceEndpoint.h"
#include "progress/ProgressStore.h"
#include "quiz/QuizStore.h"
#include "support/FakeHttpServer.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TextPagesDriver.h"
#include "support/Waiting.h"
#include "xray/XRayIndexCache.h"
#include "xray/XRayStore.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

QStringList blankPages(int count) { return QStringList(count, QString()); }

XRayEntry namedEntry(const QString& name) { return {name.toLower(), name, XRayEntityType::person, 1, name, {1, 2}, 2}; }

StudyArtifact savedArtifact(const QString& documentID, const QString& title) {
  return {QUuid::createUuid(),
          documentID,
          "Book",
          title,
          StudyArtifactKind::flow,
          1,
          2,
          5,
          {{QUuid::createUuid(), "One", "First.", {1, "a b c"}}, {QUuid::createUuid(), "Two", "Second.", {2, "d e f"}}},
          {},
          {}};
}

QStringList entryNames(const QList<XRayEntry>& entries) {
  QStringList result;
  for (const XRayEntry& entry : entries) result << entry.name;
  return result;
}

const QString historyBook = QStringLiteral("/usr/share/doc/debian-history/docs/project-history.en.pdf");

}  // namespace

class XRayInAppTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    makeState();
  }
  void TearDown() override {
    state.reset();
    ManualClockTest::TearDown();
  }

  void makeState(bool fakePageTexts = true) {
    state.reset();
    state = std::make_unique<AppState>(clock, [this](const QString& line) { traced << line; });
    if (fakePageTexts) {
      state->setPageTextsReader([this](QString id, DocumentDriverPtr driver) { return readPages(id, driver); });
    }
  }

  // Counts the requests, and reads the driver at once.
  QCoro::Task<std::optional<QStringList>> readPages(QString documentId, DocumentDriverPtr driver) {
    readRequests << documentId;
    QStringList pages;
    for (int page = 0; page < driver->pageCount(); ++page) pages << driver->text(page, page);
    co_return pages;
  }

  static QString documentIdOf(const QString& title) {
    const TextPagesDriver driver({}, title);
    return DocumentIdentity::documentId(&driver, "/books/" + title + ".txt");
  }

  QString open(const QString& title, const QStringList& pages) {
    state->documents->setCurrentDocumentSource("/books/" + title + ".txt");
    state->documents->setDriver(std::make_shared<TextPagesDriver>(pages, title));
    return state->documents->currentDocumentId();
  }

  // The cache is read off the main thread: the task has reached its answer once it traced it.
  bool waitForTrace(const QString& line, int times = 1) {
    return waitUntil([&] { return traced.count(line) >= times; });
  }

  std::unique_ptr<AppState> state;
  QStringList traced;
  QStringList readRequests;
};

TEST_F(XRayInAppTest, ADocumentChangeTracesTheDocumentAndTheCacheMiss) {
  const QString id = open("Notes", blankPages(12));
  EXPECT_TRUE(traced.contains("onDriverChanged: Notes (12p)"));
  ASSERT_TRUE(waitForTrace("xray index: cache MISS (will extract)"));
  EXPECT_TRUE(readRequests.isEmpty()) << "the texts are asked for after a pause";
  clock.advance(std::chrono::milliseconds(450));
  EXPECT_EQ(readRequests, QStringList{id});
  EXPECT_TRUE(state->xray->isIndexing());
  ASSERT_TRUE(waitUntil([&] { return state->xray->isReady(); }));
  EXPECT_EQ(state->xray->indexedPageCount(), 12);
  EXPECT_TRUE(XRayIndexCache::load(id, 12)) << "the built index is cached under the document id";
}

// A plain text keeps its file's bytes, and the index reads its pages from them a page at a time:
// its texts are never asked for whole.
TEST_F(XRayInAppTest, APlainTextIsIndexedFromItsOwnBytes) {
  QByteArray text;
  for (int i = 0; i < 200; ++i) text += "Paragraph " + QByteArray::number(i) + " of the river and the stone.\n\n";
  const auto driver = std::make_shared<PlainTextDriver>(text, "Streamed", QUrl(), std::nullopt);
  ASSERT_GT(driver->pageCount(), 1);
  state->documents->setCurrentDocumentSource("/books/Streamed.txt");
  state->documents->setDriver(driver);
  const QString id = state->documents->currentDocumentId();
  ASSERT_TRUE(waitForTrace("xray index: cache MISS (will extract)"));
  clock.advance(std::chrono::milliseconds(450));
  EXPECT_TRUE(state->xray->isIndexing());
  ASSERT_TRUE(waitUntil([&] { return state->xray->isReady(); }));
  EXPECT_TRUE(readRequests.isEmpty());
  EXPECT_EQ(state->xray->indexedPageCount(), driver->pageCount());
  EXPECT_TRUE(XRayIndexCache::load(id, driver->pageCount()));
}

TEST_F(XRayInAppTest, ACachedIndexIsUsedOnlyForTheSamePageCount) {
  const QString id = documentIdOf("Atlas");
  XRayIndexCache::save({namedEntry("Amundsen")}, 3, id);
  open("Atlas", blankPages(3));
  ASSERT_TRUE(waitForTrace("xray index: cache hit"));
  EXPECT_TRUE(state->xray->isReady());
  EXPECT_EQ(entryNames(state->xray->entries()), QStringList{"Amundsen"});
  EXPECT_EQ(state->xray->indexedPageCount(), 3);
  clock.advance(std::chrono::seconds(2));
  EXPECT_TRUE(readRequests.isEmpty());

  // The same document with another page count: the cache is stale and the index is rebuilt.
  open("Atlas", blankPages(2));
  EXPECT_TRUE(state->xray->entries().isEmpty()) << "no stale entries while the index is rebuilt";
  ASSERT_TRUE(waitForTrace("xray index: cache MISS (will extract)"));
  clock.advance(std::chrono::milliseconds(450));
  EXPECT_EQ(readRequests, QStringList{id});
  ASSERT_TRUE(waitUntil([&] { return state->xray->isReady(); }));
  EXPECT_TRUE(XRayIndexCache::load(id, 2));
  EXPECT_FALSE(XRayIndexCache::load(id, 3));
}

TEST_F(XRayInAppTest, ThePreviousDocumentsEntriesGoAtOnce) {
  XRayIndexCache::save({namedEntry("Amundsen")}, 3, documentIdOf("Atlas"));
  open("Atlas", blankPages(3));
  ASSERT_TRUE(waitForTrace("xray index: cache hit"));
  ASSERT_FALSE(state->xray->entries().isEmpty());

  open("Diary", blankPages(4));
  EXPECT_TRUE(state->xray->entries().isEmpty());
  EXPECT_FALSE(state->xray->isReady());
  state->xray->show(QString("amund"));
  EXPECT_FALSE(state->xray->activeEntry()) << "the other document's names are not offered";
}

TEST_F(XRayInAppTest, AnotherDocumentDuringThePauseEndsTheFirstTaskUnread) {
  open("First", blankPages(3));
  ASSERT_TRUE(waitForTrace("xray index: cache MISS (will extract)"));
  const QString second = open("Second", blankPages(5));
  ASSERT_TRUE(waitForTrace("xray index: cache MISS (will extract)", 2));
  clock.advance(std::chrono::milliseconds(450));
  EXPECT_EQ(readRequests, QStringList{second});
  ASSERT_TRUE(waitUntil([&] { return state->xray->isReady(); }));
  EXPECT_EQ(state->xray->indexedPageCount(), 5);
}

TEST_F(XRayInAppTest, LongDocumentsPauseLonger) {
  struct Case {
    int pages;
    std::chrono::milliseconds pause;
  };
  for (const Case& c : {Case{499, std::chrono::milliseconds(450)}, Case{500, std::chrono::milliseconds(1800)}}) {
    readRequests.clear();
    const QString title = QStringLiteral("Book of %1").arg(c.pages);
    open(title, blankPages(c.pages));
    ASSERT_TRUE(waitForTrace("xray index: cache MISS (will extract)", c.pages == 499 ? 1 : 2));
    clock.advance(c.pause - std::chrono::milliseconds(1));
    EXPECT_TRUE(readRequests.isEmpty()) << c.pages;
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(readRequests.size(), 1) << c.pages;
  }
}

TEST_F(XRayInAppTest, TheSwitchesDecideWhatIsLoaded) {
  const QString id = documentIdOf("Atlas");
  XRayIndexCache::save({namedEntry("Amundsen")}, 3, id);
  saveStudyArtifacts({savedArtifact(id, "Saved flow")}, id);

  state->settings->setLoadXRayEntitiesEnabled(false);
  state->settings->setLoadXRayArtifactsEnabled(false);
  open("Atlas", blankPages(3));
  EXPECT_TRUE(traced.contains("xray index: disabled in settings"));
  EXPECT_TRUE(state->xray->artifacts().isEmpty());
  EXPECT_FALSE(state->xray->isReady());
  EXPECT_FALSE(state->xray->isIndexing());
  clock.advance(std::chrono::seconds(2));
  EXPECT_FALSE(traced.contains("xray index: cache hit"));
  EXPECT_TRUE(readRequests.isEmpty());

  state->settings->setLoadXRayArtifactsEnabled(true);
  open("Atlas", blankPages(3));
  ASSERT_EQ(state->xray->artifacts().size(), 1);
  EXPECT_EQ(state->xray->artifacts().front().title, "Saved flow");
}

TEST_F(XRayInAppTest, ClosingTheLastTabEmptiesTheXRay) {
  const QString id = documentIdOf("Atlas");
  XRayIndexCache::save({namedEntry("Amundsen")}, 3, id);
  saveStudyArtifacts({savedArtifact(id, "Saved flow")}, id);
  open("Atlas", blankPages(3));
  ASSERT_TRUE(waitForTrace("xray index: cache hit"));
  ASSERT_EQ(state->xray->artifacts().size(), 1);

  state->documents->setDriver(nullptr);
  EXPECT_TRUE(state->xray->entries().isEmpty());
  EXPECT_FALSE(state->xray->isReady());
  EXPECT_TRUE(state->xray->artifacts().isEmpty());
}

TEST_F(XRayInAppTest, TheArtifactActionsGoThroughTheStatesBundle) {
  FakeHttpServer server;
  ScopedEnvironment env;
  env.set(ServiceEndpoint::environmentName(Service::anthropic), server.baseUrl().toString());
  env.set("MODEL_PROVIDER", "claude");
  env.set("CLAUDE_API_KEY", "sk-ant");
  makeState(false);  // the pages come from the shared extractor
  const QString id = open("Reading", {"First open the heavy book with care.", "And then read every single page."});
  const QString reply = R"({"title":"Reading","kind":"flow","steps":[
    {"label":"Open","detail":"Open the book.","page":1,"evidence":"First open the heavy book"},
    {"label":"Read","detail":"Read it.","page":2,"evidence":"then read every single page"}]})";
  const QJsonObject block{{"type", "text"}, {"text", reply}};
  server.enqueue(ScriptedReply::json(200, QJsonDocument(QJsonObject{{"content", QJsonArray{block}}}).toJson()));

  state->createStudyArtifact("flow --pages all");
  ASSERT_TRUE(waitUntil([&] { return state->statusStore->current().startsWith("Artifact ready"); }));
  EXPECT_EQ(state->statusStore->current(), "Artifact ready · Flow · p.1–2");
  ASSERT_EQ(state->xray->artifacts().size(), 1);
  EXPECT_EQ(loadStudyArtifacts(id), state->xray->artifacts());
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::xray);

  state->quizStudyArtifact(state->xray->artifacts().front());
  EXPECT_FALSE(state->xray->isVisible());
  EXPECT_FALSE(state->ui->activeModal());
  // The two-step flow gives one question, started as the application's quiz and stored.
  EXPECT_EQ(state->statusStore->current(), "Artifact quiz ready · 1 questions");
  EXPECT_EQ(state->quiz->title(), "Reading Quiz");
  ASSERT_EQ(state->quiz->questions().size(), 1);
  EXPECT_TRUE(state->quiz->sessionId());

  const StudyArtifactRuntime runtime = state->studyArtifactRuntime();
  EXPECT_EQ(runtime.xray, state->xray.get());
  EXPECT_EQ(runtime.progress, state->progress.get());
  EXPECT_EQ(runtime.agentClient.data(), state->agentClient.get());
  state.reset();
  EXPECT_FALSE(runtime.xray);
  EXPECT_FALSE(runtime.documents);
  EXPECT_FALSE(runtime.agentClient);
}

// A real book: its index is built after the pause and, on the next start, read from the cache.
TEST_F(XRayInAppTest, ARealBookIsIndexedThenReadFromTheCache) {
  if (!QFileInfo::exists(historyBook)) GTEST_SKIP() << "the book is not installed (Debian package debian-history)";
  makeState(false);
  state->openTarget(historyBook);
  ASSERT_TRUE(state->documents->driver());
  ASSERT_TRUE(waitForTrace("xray index: cache MISS (will extract)"));
  clock.advance(std::chrono::milliseconds(450));
  ASSERT_TRUE(waitUntil([&] { return state->xray->isReady(); }));
  EXPECT_EQ(state->xray->indexedPageCount(), 27);
  EXPECT_TRUE(std::ranges::any_of(state->xray->entries(), [](const XRayEntry& entry) {
    return entry.id == "ian murdock" && entry.entityType == XRayEntityType::person;
  }));
  const qsizetype built = state->xray->entries().size();

  makeState(false);
  state->openTarget(historyBook);
  ASSERT_TRUE(waitForTrace("xray index: cache hit"));
  EXPECT_TRUE(state->xray->isReady());
  EXPECT_EQ(state->xray->entries().size(), built);
}
