// The question chips' on-device generator when the on-device model is a local model server: a
// fake one on loopback, or none at all.
#include "ai/LocalServerModel.h"
#include "progress/ProactiveTileStore.h"
#include "progress/QuestionGenerator.h"
#include "support/ClosedLoopbackPort.h"
#include "support/FakeHttpServer.h"
#include "support/LocalModelServerReplies.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace local_server_questions {

using LocalModelServerReplies::chatCompletion;

// Each sentence shares words with one of the scripted questions below, which lets a question be
// tied to the sentence it is about.
const QString osmosisPage =
    "Osmosis moves water across the cell membrane toward the side with more solutes. "
    "Plant cells swell when water flows into their central vacuole. "
    "Red blood cells burst in pure water because nothing stops them swelling.";

QStringList titles(const QList<GeneratedChip>& chips) {
  QStringList result;
  for (const GeneratedChip& chip : chips) result << chip.title;
  return result;
}

// The model is pointed at the fake server before each test, so a test only queues replies. One
// that wants no server calls configure() again with another address.
class LocalServerQuestionsTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    model.configure(server.baseUrl().toString(), "llama3.2:3b");
  }
  void TearDown() override {
    // Lets go of a reply that is still held, as in the last test, before the rest of the fixture
    // is taken down.
    server.release();
    ManualClockTest::TearDown();
  }

  FakeHttpServer server;
  LocalServerModel model;
};

TEST_F(LocalServerQuestionsTest, TheServersQuestionsBecomeGroundedChips) {
  // Four numbered lines go in and three chips come out: the numbers are stripped, and the last
  // line, which has no word in common with the page, is not among them.
  server.enqueue("/v1/chat/completions", chatCompletion("1. Why do plant cells swell?\n2. What bursts red blood "
                                                        "cells?\n3. Where does the water flow?\n4. Is that all?"));
  QuestionGenerator generator(model);
  const std::optional<QList<GeneratedChip>> chips = QCoro::waitFor(generator.generate(osmosisPage, QString(), 4));
  ASSERT_TRUE(chips);
  EXPECT_EQ(titles(*chips),
            (QStringList{"Why do plant cells swell?", "What bursts red blood cells?", "Where does the water flow?"}));
  // The grounding is the page's second sentence, the one with "Plant cells swell" in it, and not
  // simply the first on the page.
  EXPECT_EQ(chips->first().grounding, "Plant cells swell when water flows into their central vacuole.");
  ASSERT_EQ(server.requestCount(), 1);
  EXPECT_EQ(server.requests().first().json()["messages"].toArray(),
            (QJsonArray{QJsonObject{{"role", "user"}, {"content", QuestionGenerator::prompt(osmosisPage, QString())}}}))
      << "the prompt alone, without instructions";
}

TEST_F(LocalServerQuestionsTest, WithNoServerThereAreNoChipsAndTheSecondPageAsksNothing) {
  ClosedLoopbackPort closed;
  model.configure(closed.url().toString(), "llama3.2:3b");
  const QString noServer = QStringLiteral("No local model server answers at 127.0.0.1:%1").arg(closed.port());
  QuestionGenerator generator(model);
  // Capturing starts once everything is set up, so the text holds only what the two calls print.
  // It is compared whole: the first page reports an error from its request, while the second finds
  // the model already marked unavailable and stops before asking.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(QCoro::waitFor(generator.generate(osmosisPage, QString(), 2)));
  EXPECT_FALSE(QCoro::waitFor(generator.generate(osmosisPage, QString(), 3)));
  EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStdout()),
            "[QuestionGenerator] generate() called for page=2\n"
            "[QuestionGenerator] Error: " +
                noServer +
                "\n"
                "[QuestionGenerator] generate() called for page=3\n"
                "[QuestionGenerator] On-device model unavailable: " +
                noServer + "\n");
}

TEST_F(LocalServerQuestionsTest, ANewerPagesQuestionsEndTheRequestStillOutForTheOlderPage) {
  // A model on this computer answers one request at a time: an outdated one must not hold up the next.
  ScriptedReply slow = chatCompletion("Why is page three slow?\nWhat came too late?");
  // The answer is held until TearDown(), so the task for page 3 can finish below only by being
  // ended, not by being answered.
  slow.held = true;
  server.enqueue("/v1/chat/completions", slow);
  server.enqueue("/v1/chat/completions", chatCompletion("Why do plant cells swell?\nWhat bursts red blood cells?"));
  ProactiveTileStore store{clock, model};
  testing::internal::CaptureStdout();
  QCoro::Task<> third = store.generateChipsIfNeeded(3, osmosisPage, QString());
  // Page 4 may start only once the first request has arrived. Otherwise the held reply, which is
  // first in the queue, could go to page 4 and the test would wait on the wrong one.
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  QCoro::Task<> fourth = store.generateChipsIfNeeded(4, osmosisPage, QString());
  ASSERT_TRUE(waitUntil([&] { return third.isReady(); })) << "ended without the held answer";
  QCoro::waitFor(fourth);
  testing::internal::GetCapturedStdout();
  // The page that was given up leaves no entry at all, not even an empty one.
  EXPECT_EQ(store.generatedChips().keys(), QList<int>{4});
  EXPECT_EQ(titles(store.generatedChips().value(4)),
            (QStringList{"Why do plant cells swell?", "What bursts red blood cells?"}));
}

}  // namespace local_server_questions
