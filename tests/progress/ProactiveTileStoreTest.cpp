/*
 * Drives the store that follows the reader from page to page: it waits for paging to settle, reads
 * the page's text, publishes the cues and, if asked, generates questions from them. Time comes
 * from a manual clock, so a wait ends only when a test advances it, while page reads go through a
 * reader callback that records them and can hold one back. Results arrive asynchronously, so the
 * tests wait for the published cues or chips before they check anything. A second path sends deep
 * questions through a provider client to a loopback server.
 */
#include "ai/AgentClient.h"
#include "documents/text/PDFDriver.h"
#include "platform/net/HttpClient.h"
#include "platform/net/ServiceEndpoint.h"
#include "progress/ProactiveTileStore.h"
#include "support/FakeHttpServer.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedLocalModel.h"
#include "support/TextPagesDriver.h"
#include "support/Waiting.h"

#include <QJsonArray>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A page of three quotable sentences that name the page.
QString pageText(int page) {
  // A single arg() call replaces all three %1 markers. The page number makes the texts differ,
  // which the tests need in order to tell from the published cues which page was analysed.
  const QString n = QString::number(page);
  return QString(
             "Section %1 explains how the membrane of a living cell controls the movement of water.\n"
             "Osmosis on page %1 moves water toward the side of the membrane that holds more solutes.\n"
             "Plant cells described in section %1 swell when water flows into their central vacuole.")
      .arg(n);
}

// Wraps the questions as a chat completion does: the array is first serialised to text, and that
// text becomes the string value of "content". The JSON is therefore encoded twice, and the client
// has to parse the content once more.
QString openAIReply(const QStringList& questions) {
  QJsonArray array;
  for (const QString& q : questions) array.append(QJsonObject{{"category", "mechanism"}, {"question", q}});
  const QString content = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
  return QString::fromUtf8(
      QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", content}}}}}}})
          .toJson(QJsonDocument::Compact));
}

}  // namespace

// The store over a PDF of fourteen blank pages whose texts come from the test, the manual clock,
// a scripted on-device model and a provider client talking to a loopback server.
class ProactiveTileStoreTest : public ManualClockTest {
 protected:
  // The base class sets up first. The pages of the PDF stay blank because the reader installed
  // here replaces reading their text.
  void SetUp() override {
    ManualClockTest::SetUp();
    PdfFixtureWriter writer;
    writer.pages = QList<PdfFixtureWriter::Page>(14);
    const QString path = folder.filePath("pages.pdf");
    writer.write(path);
    auto opened = PDFDriver::open(path);
    ASSERT_TRUE(opened);
    driver = *opened;
    for (int page = 1; page <= 14; ++page) texts << pageText(page);
    // The index counts from 0 while reads records page numbers from 1. The list is locked because
    // the reader can run while the test thread looks at it through readPages().
    store.setPageTextReader([this](const DocumentDriver&, int index) {
      {
        QMutexLocker lock(&mutex);
        reads << index + 1;
      }
      // Only the first read of the slow page is slow: the next page reads it as its previous one.
      int slow = index + 1;
      // The exchange succeeds only for the page named in slowPage and sets it back to -1 in the
      // same step, so just one read is held. On failure it overwrites its first argument, which is
      // why a local copy is passed.
      if (slowPage.compare_exchange_strong(slow, -1)) {
        // Tells the test that the read has begun before blocking, so the test can change the page
        // while this analysis is in progress.
        entered.release();
        held.acquire();
      }
      return texts.value(index);
    });
    model.reply = QString("Why does water cross the membrane?\nWhat makes plant cells swell?");
  }
  void TearDown() override {
    // Frees a read that is still held, for instance after a failed assertion. Without this,
    // waitForAnalyses would wait for a reader that never returns.
    held.release(100);
    store.waitForAnalyses();
    ManualClockTest::TearDown();
  }

  QList<int> readPages() {
    QMutexLocker lock(&mutex);
    return reads;
  }
  // The cues the analysis publishes last for a page: its cues with the central sentence.
  PageSignals analysed(int page) const {
    PageSignals cues = ProactiveTileStore::cuesOf(texts[page - 1]);
    // The central sentence replaces the anchor only if one is found; otherwise the anchor from
    // cuesOf stays.
    if (auto central = ProactiveTileStore::centralSentenceOf(texts[page - 1])) cues.anchorSentence = central;
    return cues;
  }
  // Moves to a page and lets its analysis finish.
  void visit(int page, bool generate = false, Clock::Duration wait = 800ms) {
    const PageSignals expected = analysed(page);
    store.pageChanged(page, driver, generate);
    clock.advance(wait);
    ASSERT_TRUE(waitUntil([&] { return store.pageSignals() == expected; })) << page;
    // The cues can be there before the generated chips, so the analysis has to finish and its
    // queued events have to run before a caller looks at the chips.
    store.waitForAnalyses();
    QCoreApplication::processEvents();
  }

  QTemporaryDir folder;
  std::shared_ptr<PDFDriver> driver;
  QStringList texts;
  ScriptedLocalModel model;
  // Must stay below model, which its constructor takes, because members are built in the order
  // they are declared. The members further down are destroyed before the store although its reader
  // uses them, so TearDown has to let the analyses finish first.
  ProactiveTileStore store{clock, model};
  QMutex mutex;
  QList<int> reads;
  std::atomic<int> slowPage = -1;
  QSemaphore entered;
  QSemaphore held;
};

// Walks through the two waits: 800 ms while the cues are empty, 400 ms once some are shown.
// Advancing to one millisecond short and then by one more pins the limit exactly.
TEST_F(ProactiveTileStoreTest, TheWaitIsLongerWhileNoCuesAreKnownAndTheSamePageDoesNothing) {
  store.pageChanged(2, driver, false);
  EXPECT_EQ(store.currentPDFDriver(), driver);
  clock.advance(799ms);
  EXPECT_TRUE(readPages().isEmpty()) << "the first change waits 800 ms";
  clock.advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return store.pageSignals() == analysed(2); }));
  EXPECT_TRUE(store.pageSignals().anchorSentence) << "the central sentence is the anchor";

  store.pageChanged(2, driver, false);
  EXPECT_EQ(clock.pendingCount(), 0) << "the same page again starts no wait";

  store.pageChanged(3, driver, false);
  clock.advance(399ms);
  EXPECT_EQ(readPages(), QList<int>{2});
  clock.advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return store.pageSignals() == analysed(3); }));

  // A page too short for cues publishes the empty cues, so the next change waits longer again.
  texts[3] = "Too short to say anything.";
  store.pageChanged(4, driver, false);
  clock.advance(400ms);
  ASSERT_TRUE(waitUntil([&] { return store.pageSignals() == PageSignals::empty(); }));
  store.pageChanged(5, driver, false);
  // Page 4 left empty cues, so 400 ms is only half of this wait. No analysis has started, and page
  // 5 is still missing from the reads.
  clock.advance(400ms);
  store.waitForAnalyses();
  EXPECT_EQ(readPages(), (QList<int>{2, 3, 4}));
  clock.advance(400ms);
  ASSERT_TRUE(waitUntil([&] { return store.pageSignals() == analysed(5); }));

  // A page without text has nothing to ask about: the last page's cues go.
  texts[5] = " \n ";
  store.pageChanged(6, driver, false);
  clock.advance(400ms);
  ASSERT_TRUE(waitUntil([&] { return store.pageSignals() == PageSignals::empty(); }));

  // Another tab's document, even on the page number of the last: its own page is read.
  store.setPageSignals(analysed(5));
  store.dismiss("chip-a");
  const auto notes = std::make_shared<TextPagesDriver>(texts, "Notes");
  store.pageChanged(6, notes, false);
  EXPECT_FALSE(store.currentPDFDriver());
  EXPECT_EQ(store.pageSignals(), PageSignals::empty()) << "nothing of the last document stays meanwhile";
  EXPECT_TRUE(store.dismissedIDs().isEmpty());
  // Page 7 replaces the pending wait for page 6 of the notes, which is why 6 stands only once in
  // the reads below, from the PDF. The wait is 800 ms because the change of document emptied the
  // cues.
  store.pageChanged(7, notes, false);
  clock.advance(800ms);
  ASSERT_TRUE(waitUntil([&] { return store.pageSignals() == analysed(7); }));
  store.waitForAnalyses();
  EXPECT_EQ(readPages(), (QList<int>{2, 3, 4, 5, 6, 7}));
}

// Each change starts the wait anew. Page 3 would be due at 400 ms, but page 4 replaces it at 150
// ms and page 5 replaces that at 300 ms, so only page 5 comes due, at 700 ms.
TEST_F(ProactiveTileStoreTest, FastPagingAnalysesTheLastPageOnly) {
  visit(2);
  for (int page : {3, 4, 5}) {
    store.pageChanged(page, driver, false);
    clock.advance(150ms);
  }
  clock.advance(400ms);
  ASSERT_TRUE(waitUntil([&] { return store.pageSignals() == analysed(5); }));
  EXPECT_EQ(readPages(), (QList<int>{2, 5}));
}

TEST_F(ProactiveTileStoreTest, AnAnalysisOvertakenByAPageChangePublishesNothingAndAsksNothing) {
  visit(2);
  // Page 4's read blocks until the test releases it, which makes it finish after page 5 although
  // it started earlier.
  slowPage = 4;
  store.pageChanged(4, driver, true);
  clock.advance(400ms);
  ASSERT_TRUE(entered.tryAcquire(1, hangBoundMs)) << "page 4 is being read";
  store.pageChanged(5, driver, true);
  clock.advance(400ms);
  ASSERT_TRUE(waitUntil([&] { return store.generatedChips().contains(5); }));
  // Released only once page 5 has its chips, so anything page 4 still published would come last
  // and overwrite them. The single model call shows that the overtaken analysis did not go on to
  // generate.
  held.release();
  store.waitForAnalyses();
  QCoreApplication::processEvents();
  EXPECT_EQ(store.pageSignals(), analysed(5)) << "the page left publishes no cues over the page shown";
  EXPECT_EQ(store.generatedChips().keys(), QList<int>{5});
  EXPECT_EQ(model.calls, 1);
}

TEST_F(ProactiveTileStoreTest, GenerationGetsThePreviousPageAndRunsAgainAfterAnotherPage) {
  testing::internal::CaptureStdout();
  visit(1, true);
  EXPECT_TRUE(model.prompt.startsWith("Current page:\n")) << "page 1 has no previous page";
  visit(5, true, 400ms);
  // The previous page's prose: its lines run together.
  EXPECT_TRUE(model.prompt.startsWith("Prior context:\n" + QString(pageText(4)).replace(u'\n', u' ').left(300)))
      << model.prompt.toStdString();
  const QList<GeneratedChip> first = store.generatedChips().value(5);
  ASSERT_EQ(first.size(), 2);
  EXPECT_EQ(first[0].title, "Why does water cross the membrane?");
  EXPECT_FALSE(first[0].grounding.isEmpty());

  model.reply = QString("What fills the central vacuole?\nWhere do solutes gather?\nWhy does osmosis stop?");
  visit(6, true, 400ms);
  // Page 5 is asked about again because page 6 came in between: only the page last asked for is
  // remembered, not all those that already have chips.
  model.reply = QString("Which side holds more solutes?\nHow does a membrane choose?");
  visit(5, true, 400ms);
  EXPECT_EQ(store.generatedChips().value(5)[0].title, "Which side holds more solutes?") << "replaced";
  EXPECT_EQ(store.generatedChips().keys(), (QList<int>{1, 5, 6}));
  ASSERT_TRUE(store.latestGeneratedEntry());
  EXPECT_EQ(store.latestGeneratedEntry()->page, 5);

  // Asked again for the page last asked for: nothing is asked.
  const int calls = model.calls;
  // Calls the generation directly, since pageChanged would already stop at the unchanged page and
  // never reach this check.
  QCoro::waitFor(store.generateChipsIfNeeded(5, pageText(5), ""));
  EXPECT_EQ(model.calls, calls);

  // A model that gives nothing leaves the page's entry and the latest one alone.
  model.reply = QString("Why?");
  visit(7, true, 400ms);
  EXPECT_FALSE(store.generatedChips().contains(7));
  EXPECT_EQ(store.latestGeneratedEntry()->page, 5);

  const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
  // Compared as one block, so the order of the lines counts as well as their wording.
  EXPECT_TRUE(
      out.contains("[ProactiveTileStore] generateChipsIfNeeded page=5 alreadyDone=false\n"
                   "[ProactiveTileStore] calling QuestionGenerator.generate page=5\n"
                   "[QuestionGenerator] generate() called for page=5\n"
                   "[ProactiveTileStore] got 2 chips for page=5: [\"Why does water cross the membrane?\", "
                   "\"What makes plant cells swell?\"]\n"))
      << out.toStdString();
  EXPECT_TRUE(out.contains("[ProactiveTileStore] generateChipsIfNeeded page=5 alreadyDone=true\n"));
  EXPECT_TRUE(out.contains("[ProactiveTileStore] generate returned nil or cancelled for page=7\n"));
}

TEST_F(ProactiveTileStoreTest, WithoutGenerationTheCuesStillComeAndNothingIsAsked) {
  testing::internal::CaptureStdout();
  visit(3, false);
  EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStdout()), "");
  EXPECT_EQ(model.calls, 0);
  EXPECT_EQ(readPages(), QList<int>{3}) << "no previous page is read";
}

// The first call runs until it waits for the model's delay of one second. The delay is then
// removed, so the call for page 4 completes at once, and advancing the clock lets page 3 return
// late. Its result is dropped, and only page 4 has chips.
TEST_F(ProactiveTileStoreTest, AnOlderGenerationIsDroppedWhenANewerOneStarts) {
  model.delay = std::chrono::duration_cast<Clock::Duration>(1s);
  QCoro::Task<> first = store.generateChipsIfNeeded(3, pageText(3), "");
  model.delay.reset();
  model.reply = QString("Which side holds more solutes?\nHow does a membrane choose?");
  QCoro::waitFor(store.generateChipsIfNeeded(4, pageText(4), ""));
  testing::internal::CaptureStdout();
  clock.advance(1s);
  QCoro::waitFor(std::move(first));
  EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStdout()),
            "[ProactiveTileStore] generate returned nil or cancelled for page=3\n");
  EXPECT_EQ(store.generatedChips().keys(), QList<int>{4});
}

TEST_F(ProactiveTileStoreTest, DeepQuestionsGoOneAtATimeWithACopyOfTheCues) {
  FakeHttpServer server;
  ScopedEnvironment env;
  env.set(ServiceEndpoint::environmentName(Service::openAI), server.baseUrl().toString());
  env.set("MODEL_PROVIDER", "openai");
  env.set("OPENAI_API_KEY", "sk-oa");
  env.set("OPENAI_MODEL", "gpt-test");
  HttpClient http(&clock);
  AgentClient client(http);
  ScriptedReply reply = ScriptedReply::json(200, openAIReply({"Why does water move?", "What is osmosis?"}).toUtf8());
  // The first reply is held back, so the first request is still under way when the second one is
  // made. The 500 queued after it serves the last request of the test.
  reply.held = true;
  server.enqueue(reply);
  server.enqueue(ScriptedReply::json(500, "{}"));

  visit(10);
  const PageSignals cues = store.pageSignals();
  store.requestDeepQuestions(client, pageText(10), 10);
  store.requestDeepQuestions(client, pageText(10), 10);
  EXPECT_TRUE(store.isGeneratingDeepQuestions());
  EXPECT_EQ(store.lastDeepQuestionsPage(), 10);
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  server.release();
  ASSERT_TRUE(waitUntil([&] { return !store.isGeneratingDeepQuestions(); }));
  EXPECT_EQ(server.requestCount(), 1) << "the second request was ignored";
  ASSERT_EQ(store.deepQuestions().size(), 2);
  EXPECT_EQ(store.deepQuestions()[1].question, "What is osmosis?");
  // The prompt must contain the cues of the page shown: key nouns followed by definition terms,
  // and the first figure if there is one.
  const QJsonArray messages = server.requests().first().json().object()["messages"].toArray();
  EXPECT_EQ(messages.last().toObject()["content"].toString(),
            AgentClient::readingQuestionsPrompt(
                pageText(10), std::nullopt, cues.keyNouns + cues.definitionTerms,
                cues.figureRefs.isEmpty() ? std::nullopt : std::optional(cues.figureRefs.first())));

  // The same page may be asked about again once the earlier request is done. The failure also
  // removes the two questions from before.
  store.requestDeepQuestions(client, pageText(10), 10);
  ASSERT_TRUE(waitUntil([&] { return !store.isGeneratingDeepQuestions(); }));
  EXPECT_TRUE(store.deepQuestions().isEmpty()) << "a failed request leaves none";
}

TEST_F(ProactiveTileStoreTest, ResetForgetsTheSuggestionsButKeepsTheCuesAndThePage) {
  visit(4, true);
  store.dismiss("chip-x");
  store.setDeepQuestions({{QUuid::createUuid(), "figure", "What does Figure 1 show?"}});
  store.setLastDeepQuestionsPage(4);
  ASSERT_FALSE(store.generatedChips().isEmpty());
  store.reset();
  EXPECT_TRUE(store.dismissedIDs().isEmpty());
  EXPECT_TRUE(store.deepQuestions().isEmpty());
  EXPECT_TRUE(store.generatedChips().isEmpty());
  EXPECT_FALSE(store.latestGeneratedEntry());
  EXPECT_EQ(store.titlesGeneratedForPage(), -1);
  EXPECT_EQ(store.lastDeepQuestionsPage(), -1);
  EXPECT_EQ(store.pageSignals(), analysed(4));
  // The page is still known after the reset, so reporting it again starts no wait, even with
  // generation switched on. New chips for it come only after a move to another page.
  store.pageChanged(4, driver, true);
  EXPECT_EQ(clock.pendingCount(), 0);
}
