#include "ai/AgentThreadReply.h"
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "threads/PassageThreadStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace {
using LookupResult = LocalDefinitionLookup::Result;

QString writePdf(const QString& name, const QString& body) {
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page page;
  page.texts = {{72, 700, 14, body}};
  writer.pages.append(page);
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  writer.write(path);
  return path;
}

// Word definitions with the lookups replaced by recording fakes: what each saw, on which thread.
class DefinitionsInAppTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->openTarget(writePdf(QStringLiteral("one.pdf"), QStringLiteral("Page body")));
    ASSERT_TRUE(state->documents->driver());
    state->setDefinitionPopoverPresenter([this](AppState::DefinitionPopover popover) { shown.append(popover); });
    AppState::DefinitionSources sources;
    sources.dictionary = [this](const QString& term) {
      if (dictionaryGate.valid()) dictionaryGate.wait();
      dictionaryTerms.append(term);
      offMainThread = offMainThread && QThread::currentThread() != qApp->thread();
      return dictionaryAnswer;
    };
    sources.document = [this](const QString& term, const QString& text) {
      documentText = text;
      offMainThread = offMainThread && QThread::currentThread() != qApp->thread();
      return documentAnswer
                 ? std::optional<LookupResult>(LookupResult{term, *documentAnswer, QStringLiteral("Document")})
                 : std::nullopt;
    };
    sources.pageTexts = [this](QString, std::shared_ptr<DocumentDriver>) -> QCoro::Task<std::optional<QStringList>> {
      ++pageReads;
      if (onPageRead) onPageRead();
      co_return pages;
    };
    state->setDefinitionSources(std::move(sources));
  }
  void TearDown() override {
    state.reset();
    ManualClockTest::TearDown();
  }
  // The lookup has ended when it showed its popover.
  void waitForThePopover() {
    ASSERT_TRUE(waitUntil([this] { return !shown.isEmpty(); })) << state->statusStore->current().toStdString();
    QCoreApplication::processEvents();
  }
  // A dropped lookup shows nothing: it has ended once its pages were read, the lookups it sent to
  // the workers have returned and the main thread has taken their answers.
  void waitForTheDroppedLookup() {
    ASSERT_TRUE(waitUntil([this] { return pageReads > 0; }));
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(hangBoundMs));
    QCoreApplication::processEvents();
  }

  std::unique_ptr<AppState> state;
  QList<AppState::DefinitionPopover> shown;
  QStringList dictionaryTerms;
  std::optional<LookupResult> dictionaryAnswer;
  std::optional<QString> documentAnswer;
  std::optional<QStringList> pages = QStringList{QStringLiteral("first page"), QStringLiteral("second page")};
  QString documentText;
  int pageReads = 0;
  std::function<void()> onPageRead;
  // When set, the dictionary answers only once it is released: a lookup that ends on its worker
  // before the caller awaits it would otherwise report before the caller returns.
  std::shared_future<void> dictionaryGate;
  std::atomic<bool> offMainThread = true;
  static QCoro::Task<Result<AgentThreadReply>> answered() { co_return AgentThreadReply{QStringLiteral("[]"), {}}; }
};

TEST_F(DefinitionsInAppTest, DictionaryHitShowsTheCleanedTermWithoutReadingPages) {
  dictionaryAnswer =
      LookupResult{QStringLiteral("new species"), QStringLiteral("noun. a kind"), QStringLiteral("Dictionary")};
  std::promise<void> release;
  dictionaryGate = release.get_future().share();
  state->defineWord(QStringLiteral("  new \n  species\t"), 2, QRectF(10, 20, 30, 12));
  EXPECT_EQ(state->statusStore->current(), QStringLiteral("Looking up “new species” …"));
  release.set_value();
  waitForThePopover();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(dictionaryTerms, QStringList{QStringLiteral("new species")});
  EXPECT_EQ(shown[0].term, QStringLiteral("new species"));
  EXPECT_EQ(shown[0].result, dictionaryAnswer);
  EXPECT_EQ(shown[0].near, QRectF(10, 20, 30, 12));
  EXPECT_EQ(pageReads, 0);
  EXPECT_EQ(state->statusStore->current(), QStringLiteral("Definition ready"));
  EXPECT_TRUE(offMainThread);
}

TEST_F(DefinitionsInAppTest, DocumentLookupRunsOnTheJoinedPagesAfterADictionaryMiss) {
  documentAnswer = QStringLiteral("the process by which plants make sugar");
  state->defineWord(QStringLiteral("photosynthesis"), 0, QRectF());
  waitForThePopover();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(pageReads, 1);
  EXPECT_EQ(documentText, QStringLiteral("first page\nsecond page"));
  ASSERT_TRUE(shown[0].result);
  EXPECT_EQ(shown[0].result->source, QStringLiteral("Document"));
  EXPECT_EQ(state->statusStore->current(), QStringLiteral("Definition ready"));
  EXPECT_TRUE(offMainThread);
}

TEST_F(DefinitionsInAppTest, NothingFoundStillOpensThePopover) {
  for (const bool withPages : {true, false}) {
    shown.clear();
    if (!withPages) pages.reset();
    state->defineWord(QStringLiteral("qzxv"), 0, QRectF());
    waitForThePopover();
    ASSERT_EQ(shown.size(), 1) << withPages;
    EXPECT_FALSE(shown[0].result);
    EXPECT_EQ(state->statusStore->current(), QStringLiteral("No local definition found"));
  }
}

TEST_F(DefinitionsInAppTest, ADocumentSwitchDuringTheLookupShowsNothing) {
  onPageRead = [this] { state->openTarget(writePdf(QStringLiteral("two.pdf"), QStringLiteral("Other"))); };
  documentAnswer = QStringLiteral("found, but for the document no longer shown");
  state->defineWord(QStringLiteral("entropy"), 0, QRectF());
  waitForTheDroppedLookup();
  EXPECT_EQ(pageReads, 1);
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_NE(state->statusStore->current(), QStringLiteral("Definition ready"));
}

TEST_F(DefinitionsInAppTest, BlankSelectionDoesNothing) {
  const QString before = state->statusStore->current();
  state->defineWord(QStringLiteral(" \n\t "), 0, QRectF());
  QCoreApplication::processEvents();
  EXPECT_TRUE(dictionaryTerms.isEmpty());
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(state->statusStore->current(), before);
}

TEST_F(DefinitionsInAppTest, ANewerDefineRequestWinsOverAnOlderSlowLookup) {
  std::promise<void> release;
  const std::shared_future<void> slow = release.get_future().share();
  AppState::DefinitionSources sources = state->definitionSources();
  sources.dictionary = [slow](const QString& term) -> std::optional<LookupResult> {
    if (term != QStringLiteral("osmosis")) return std::nullopt;
    slow.wait();
    return LookupResult{term, QStringLiteral("noun. diffusion through a membrane"), QStringLiteral("Dictionary")};
  };
  state->setDefinitionSources(sources);
  pages.reset();
  state->defineWord(QStringLiteral("osmosis"), 0, QRectF());
  state->defineWord(QStringLiteral("qzxv"), 0, QRectF());
  waitForThePopover();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].term, QStringLiteral("qzxv"));
  EXPECT_EQ(state->statusStore->current(), QStringLiteral("No local definition found"));

  release.set_value();
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(hangBoundMs));
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.size(), 1) << "the older lookup shows nothing";
  EXPECT_EQ(state->statusStore->current(), QStringLiteral("No local definition found")) << "and says nothing";
}

TEST_F(DefinitionsInAppTest, AskAgentFromThePopoverFilesTheQuestionUnderAThreadOnTheTerm) {
  PdfFixtureWriter writer;
  for (int page = 1; page <= 3; ++page) writer.pages.append({612, 792, {{72, 700, 14, QString("Page %1").arg(page)}}});
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("three.pdf"));
  writer.write(path);
  state->openTarget(path);
  QStringList asked;
  state->setThreadReplyProvider([&asked](QString prompt, QString, QList<AgentTurn>) {
    asked << prompt;
    return answered();
  });
  state->defineWord(QStringLiteral("  two   words "), 1, QRectF());
  waitForThePopover();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].term, QStringLiteral("two words"));
  shown[0].onAskAgent();

  ASSERT_EQ(state->passageThreads->threads().size(), 1);
  const PassageThread thread = state->passageThreads->threads().first();
  EXPECT_EQ(thread.pageIndex, 1);
  EXPECT_EQ(thread.quote, QStringLiteral("two words"));
  EXPECT_EQ(state->passageThreads->selectedThreadId(), thread.id);
  const QList<PassageThreadComment> comments = state->database().passageThreadComments(thread.id, true);
  ASSERT_FALSE(comments.isEmpty());
  EXPECT_EQ(comments.first().text, QStringLiteral("Define two words."));
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].contains(QStringLiteral("\nDefine two words.\n"))) << asked[0].toStdString();

  // A term of white space asks nothing.
  state->askAgentToDefine(QStringLiteral(" \n "), 1);
  EXPECT_EQ(asked.size(), 1);
  EXPECT_EQ(state->passageThreads->threads().size(), 1);
}

// The lookup as the application makes it: WordNet's gloss.
TEST(DefinitionsWithWordNetTest, AWordOfTheDictionaryComesFromIt) {
  AppState state(Clock::shared(), [](const QString&) {});
  state.openTarget(writePdf(QStringLiteral("enzymes.pdf"), QStringLiteral("Enzymes speed reactions.")));
  QList<AppState::DefinitionPopover> shown;
  state.setDefinitionPopoverPresenter([&shown](AppState::DefinitionPopover popover) { shown.append(popover); });
  state.defineWord(QStringLiteral("enzyme"), 0, QRectF());
  ASSERT_TRUE(waitUntil([&shown] { return !shown.isEmpty(); }));
  ASSERT_TRUE(shown[0].result);
  EXPECT_EQ(shown[0].result->source, QStringLiteral("Dictionary"));
  EXPECT_FALSE(shown[0].result->definition.isEmpty());
}

}  // namespace
