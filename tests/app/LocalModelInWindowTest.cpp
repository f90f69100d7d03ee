// "On device" chosen, with a fake local model server on loopback standing in for Ollama: the
// window's Ask, a reply in its thread and the question chips all come from that server.
#include "CellsPdf.h"
#include "app/AppState.h"
#include "app/views/controls/PlainContentButton.h"
#include "documents/tabs/DocumentStore.h"
#include "omnibar/views/OmnibarView.h"
#include "progress/ProactiveTileStore.h"
#include "progress/views/ProactiveChipStrip.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/FakeHttpServer.h"
#include "support/InWindowFixture.h"
#include "support/LocalModelServerReplies.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"
#include "threads/PassageThreadStore.h"
#include "threads/views/PassageThreadCardView.h"
#include "threads/views/PassageThreadRail.h"
#include "threads/views/ThreadComposerView.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/DocumentStackView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace local_model_in_window {

using LocalModelServerReplies::chatCompletion;
using LocalModelServerReplies::modelList;

// The root window composed as the application composes it (document stack, registered slots, the
// chips' page hook, the threads' rail, the menus), over an application state whose settings choose the
// on-device provider at the fake server's address.
class LocalModelInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override {
    return {.size = {1280, 860},
            .chips = true,
            .environment = {{"TARNWICK_REDUCE_MOTION", "1"},
                            {"MODEL_PROVIDER", "local"},
                            {"LOCAL_MODEL_URL", server.baseUrl().toString()},
                            {"INTELLIGENCE_AUTOMATIC_QUESTIONS", "true"}}};
  }
  void TearDown() override {
    server.release();
    InWindowTest::TearDown();
  }

  QStringList chipTitles() const {
    QStringList titles;
    if (auto* strip = qobject_cast<ProactiveChipStrip*>(root->chipStrip())) {
      for (PlainContentButton* button : strip->chipButtons()) titles << button->accessibleName();
    }
    return titles;
  }
  // Every text the thread's card in the rail shows.
  QString cardText(const QString& threadId) const {
    auto* rail = root->findChild<PassageThreadRail*>();
    PassageThreadCardView* card = rail ? rail->card(threadId) : nullptr;
    QStringList texts;
    if (card) {
      for (const QLabel* label : card->findChildren<QLabel*>()) {
        if (label->isVisibleTo(window.get())) texts << label->text();
      }
    }
    return texts.join('\n');
  }
  QList<RecordedRequest> chats() const {
    QList<RecordedRequest> found;
    for (const RecordedRequest& request : server.requests()) {
      if (request.path == "/v1/chat/completions") found << request;
    }
    return found;
  }

  FakeHttpServer server;
};

TEST_F(LocalModelInWindowTest, TheAskAThreadReplyAndTheChipsComeFromTheLocalServer) {
  // The model list for every look at the server (the start's, and the first call's, which finds
  // the model to ask), then the answers in the order they are asked for.
  for (int look = 0; look < 6; ++look) {
    server.enqueue("/v1/models", modelList({"llama3.2:3b"}));
  }
  server.enqueue("/v1/chat/completions", chatCompletion("Why does osmosis pull water toward solutes?\nWhat makes "
                                                        "plant cells swell?\nWhere does the water go?"));
  server.enqueue("/v1/chat/completions", chatCompletion("Water crosses the membrane toward the solutes.\nThe "
                                                        "vacuole fills and the plant cell swells."));
  server.enqueue("/v1/chat/completions", chatCompletion("The membrane lets water through but holds the solutes."));

  const QString path = writeCellsPdf(4);
  state->openTarget(path);
  ASSERT_TRUE(waitUntil([&] { return state->documents->currentDocumentSource() == path; }));
  stack->sync();
  QCoreApplication::processEvents();

  // The chips: the questions of the page on screen from the server, in place of the template ones.
  clock.advance(800ms);
  state->proactive->waitForAnalyses();
  ASSERT_TRUE(waitUntil([&] { return chipTitles().contains("What makes plant cells swell?"); }))
      << chipTitles().join(" | ").toStdString();
  EXPECT_EQ(chipTitles().mid(0, 3), (QStringList{"Why does osmosis pull water toward solutes?",
                                                 "What makes plant cells swell?", "Where does the water go?"}));
  ASSERT_EQ(chats().size(), 1);
  EXPECT_EQ(chats()[0].json()["model"].toString(), "llama3.2:3b") << "the first model the server lists";
  picture("chips");

  // The Ask: a question typed into the omnibar, Return.
  QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
  auto* omnibar = qobject_cast<OmnibarView*>(root->omnibar());
  ASSERT_TRUE(omnibar);
  QCoreApplication::processEvents();
  QTest::keyClicks(omnibar->field(), "Why do plant cells swell?");
  QTest::keyClick(omnibar->field(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return state->passageThreads->threads().size() == 1; }));
  const QString threadId = state->passageThreads->threads().first().id;
  ASSERT_TRUE(waitUntil([&] { return cardText(threadId).contains("The vacuole fills and the plant cell swells."); }))
      << cardText(threadId).toStdString();
  ASSERT_EQ(chats().size(), 2);
  const QJsonArray asked = chats()[1].json()["messages"].toArray();
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[0]["role"].toString(), "system");
  EXPECT_TRUE(asked[1]["content"].toString().contains("Why do plant cells swell?"));
  EXPECT_TRUE(asked[1]["content"].toString().startsWith("Document text:\n"));
  picture("ask");

  // A reply in that thread: typed into its card's composer, Ctrl+Return asks Tarnwick.
  PassageThreadCardView* card = root->findChild<PassageThreadRail*>()->card(threadId);
  ASSERT_TRUE(card && card->composer());
  QTest::keyClicks(card->composer()->field(), "What stops the solutes?");
  QTest::keyClick(card->composer()->field(), Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] {
    return cardText(threadId).contains("The membrane lets water through but holds the solutes.");
  })) << cardText(threadId).toStdString();
  ASSERT_EQ(chats().size(), 3);
  EXPECT_TRUE(chats()[2].json()["messages"].toArray().last()["content"].toString().contains("What stops the solutes?"));
  for (const RecordedRequest& request : server.requests()) {
    EXPECT_TRUE(request.header("authorization").isEmpty()) << request.path.toStdString();
  }
  picture("reply");
}

TEST_F(LocalModelInWindowTest, WithNoModelPulledTheThreadSaysWhyInsteadOfAnEmptyReply) {
  // A server that runs but holds no model yet.
  server.enqueue("/v1/models", modelList({}));
  const QString path = writeCellsPdf(2);
  state->openTarget(path);
  ASSERT_TRUE(waitUntil([&] { return state->documents->currentDocumentSource() == path; }));
  stack->sync();
  QCoreApplication::processEvents();
  state->setCommandText("Why do plant cells swell?");
  state->submitCommand();
  ASSERT_TRUE(waitUntil([&] { return state->passageThreads->threads().size() == 1; }));
  const QString threadId = state->passageThreads->threads().first().id;
  const QString said = QStringLiteral("The local server at 127.0.0.1:%1 has no model yet").arg(server.baseUrl().port());
  ASSERT_TRUE(waitUntil([&] { return cardText(threadId).contains(said); })) << cardText(threadId).toStdString();
  EXPECT_TRUE(chats().isEmpty());
}

}  // namespace local_model_in_window
