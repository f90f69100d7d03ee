// The Agent tab's on-device card over a fake local model server on loopback.
#include "ai/LocalServerModel.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsAgentTab.h"
#include "settings_ui/views/SettingsOnDeviceModelCard.h"
#include "settings_ui/views/SettingsProviderControls.h"
#include "settings_ui/views/SettingsSection.h"
#include "support/ClosedLoopbackPort.h"
#include "support/FakeHttpServer.h"
#include "support/LocalModelServerReplies.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace on_device_card {

// The clock stands still, so only the card's own looks reach the server.
class SettingsOnDeviceModelCardTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    store.setLocalModelAddress(server.baseUrl().toString());
    model.configure(store.localModelAddress(), store.localModelName());
  }
  void TearDown() override {
    server.release();
    ManualClockTest::TearDown();
  }
  void listModels() { server.enqueue("/v1/models", LocalModelServerReplies::modelList({"llama3.2:3b"})); }

  FakeHttpServer server;
  SettingsStore store;
  LocalServerModel model;
};

TEST_F(SettingsOnDeviceModelCardTest, ShowingTheCardLooksAtTheServerAndCheckLooksAgain) {
  listModels();
  store.setModelProvider("local");
  SettingsAgentTab tab(store, model);
  auto* card = tab.providerCard()->findChild<SettingsOnDeviceModelCard*>();
  ASSERT_TRUE(card);
  EXPECT_EQ(tab.providerCard()->title(), "On-Device Model");
  EXPECT_EQ(card->addressField()->text(), server.baseUrl().toString());
  EXPECT_EQ(card->modelField()->text(), "");
  EXPECT_EQ(card->modelField()->placeholderText(), "The first model the server lists");
  EXPECT_EQ(server.requestCount(), 0) << "a card that is not on screen asks nothing";

  tab.show();
  ASSERT_TRUE(waitUntil(&model, &LocalServerModel::probeChanged, [&] {
    return card->stateText() == "Local server ready \u00B7 llama3.2:3b";
  })) << card->stateText().toStdString();
  EXPECT_EQ(card->stateSymbol(), "checkmark.circle.fill");
  EXPECT_EQ(card->checkButton()->text(), "Check");
  EXPECT_TRUE(server.requests().first().header("authorization").isEmpty());

  // The server goes away; Check finds out.
  ClosedLoopbackPort closed;
  model.configure(closed.url().toString(), "");
  card->checkButton()->click();
  EXPECT_EQ(card->checkButton()->text(), "Checking...");
  EXPECT_FALSE(card->checkButton()->isEnabled());
  const QString noServer = QStringLiteral("No local model server answers at 127.0.0.1:%1").arg(closed.port());
  ASSERT_TRUE(waitUntil(&model, &LocalServerModel::probeChanged, [&] { return card->stateText() == noServer; }))
      << card->stateText().toStdString();
  EXPECT_EQ(card->stateSymbol(), "exclamationmark.triangle.fill");
  EXPECT_TRUE(card->checkButton()->isEnabled());
}

TEST_F(SettingsOnDeviceModelCardTest, TheFieldsWriteTheSettingsAndFollowAReload) {
  SettingsOnDeviceModelCard card(store, model);
  card.addressField()->clear();
  QTest::keyClicks(card.addressField(), "http://localhost:8080");
  QTest::keyClicks(card.modelField(), "qwen2.5:3b");
  EXPECT_EQ(store.localModelAddress(), "http://localhost:8080");
  EXPECT_EQ(store.localModelName(), "qwen2.5:3b");

  // A window closed unsaved reloads the store: the fields show what is in effect again.
  store.load();
  EXPECT_NE(store.localModelAddress(), "http://localhost:8080");
  EXPECT_EQ(card.addressField()->text(), store.localModelAddress());
  EXPECT_EQ(card.modelField()->text(), "");

  QStringList texts;
  for (const QLabel* label : card.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(
      texts.contains("Runs on this computer through a local model server such as Ollama or llama.cpp "
                     "\u2014 no network call leaves your device."));
}

TEST_F(SettingsOnDeviceModelCardTest, AnAddressOffThisComputerIsRefusedOnTheCardWithoutARequest) {
  store.setLocalModelAddress("http://10.0.0.8:11434");
  model.configure(store.localModelAddress(), "");
  SettingsOnDeviceModelCard card(store, model);
  card.show();
  EXPECT_EQ(card.stateText(),
            "The on-device model only talks to a server on this computer (127.0.0.1, ::1 or localhost), not to "
            "10.0.0.8");
  EXPECT_EQ(card.stateSymbol(), "exclamationmark.triangle.fill");
  EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace on_device_card
