// The provider cards of the settings window against a loopback provider server.
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "persistence/SettingsStore.h"
#include "platform/net/HttpClient.h"
#include "settings_ui/views/SettingsAgentTab.h"
#include "settings_ui/views/SettingsChoicePicker.h"
#include "settings_ui/views/SettingsOnDeviceModelCard.h"
#include "settings_ui/views/SettingsProviderCards.h"
#include "settings_ui/views/SettingsSection.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using Provider = SettingsCloudProviderCard::Provider;

// What QDesktopServices was asked to open.
class SettingsUrlSpy : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened.append(url); }
};

class SettingsProviderCardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"TARNWICK_GEMINI_BASE_URL", "TARNWICK_OPENAI_BASE_URL", "TARNWICK_ANTHROPIC_BASE_URL",
                             "TARNWICK_ELEVENLABS_BASE_URL"}) {
      environment.set(name, server.baseUrl().toString());
    }
    for (const char* name : {"GEMINI_API_KEY", "CLAUDE_API_KEY", "OPENAI_API_KEY", "ELEVENLABS_API_KEY"}) {
      environment.unset(name);
    }
    store.setActionClients(&http, nullptr);
  }

  // Every text shown in a widget's tree.
  static QStringList shownTexts(const QWidget& root) {
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>()) texts << label->text();
    for (const QLineEdit* field : root.findChildren<QLineEdit*>()) texts << field->displayText();
    for (const QComboBox* picker : root.findChildren<QComboBox*>()) {
      for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
    }
    return texts;
  }

  FakeHttpServer server;
  ScopedEnvironment environment;
  HttpClient http;
  SettingsStore store;
};
}  // namespace

TEST(SettingsModelOptionsTest, TheStoredValueStaysSelectableAndRowsShowNameAndId) {
  const QList<ProviderModelOption> listed = {{"gemini-pro", "Gemini Pro", ""}, {"gemini-lite", "  ", ""}};
  const struct {
    const char* name;
    QList<ProviderModelOption> options;
    const char* current;
    QStringList rows;
  } cases[] = {
      {"an empty list keeps the value", {}, "gemini-3.6-flash", {"gemini-3.6-flash (gemini-3.6-flash)"}},
      {"spaces add no row", {}, "   ", {}},
      {"a listed id adds no row", listed, " gemini-pro ", {"Gemini Pro (gemini-pro)", "gemini-lite"}},
      {"another case adds one at the top",
       listed,
       "Gemini-Pro",
       {"Gemini-Pro (Gemini-Pro)", "Gemini Pro (gemini-pro)", "gemini-lite"}},
  };
  for (const auto& c : cases) {
    QStringList rows;
    for (const SettingsPickerRow& row : SettingsPicker::modelRows(c.options, c.current)) rows << row.text;
    EXPECT_EQ(rows, c.rows) << c.name;
  }
}

TEST_F(SettingsProviderCardsTest, TheModelPickerKeepsTheStoredModelSelectedAndWritesTheChosenOne) {
  store.setGeminiModel("gemini-3.6-flash");
  SettingsCloudProviderCard card(store, Provider::gemini);
  SettingsPicker* picker = card.modelPicker();
  ASSERT_EQ(picker->count(), 1);
  EXPECT_EQ(picker->currentIndex(), 0);
  EXPECT_EQ(picker->currentText(), "gemini-3.6-flash (gemini-3.6-flash)");
  EXPECT_LE(picker->maximumWidth(), 430);

  store.setGeminiModels({{"gemini-a", "A", ""}, {"gemini-b", "B", ""}});
  ASSERT_EQ(picker->count(), 3) << "the stored model stays first";
  picker->activated(2);
  EXPECT_EQ(store.geminiModel(), "gemini-b");
  EXPECT_EQ(picker->count(), 2) << "once a listed model is chosen, the extra row goes";
  EXPECT_EQ(picker->currentText(), "B (gemini-b)");
}

TEST_F(SettingsProviderCardsTest, TheCredentialResultShowsWithItsOwnProviderAndTheRunningTestOnEveryCard) {
  SettingsCloudProviderCard gemini(store, Provider::gemini);
  SettingsCloudProviderCard claude(store, Provider::claude);
  SettingsCredentialTestRow* geminiTest = gemini.credentialTest();
  SettingsCredentialTestRow* claudeTest = claude.credentialTest();
  EXPECT_TRUE(geminiTest->resultLine()->isHidden()) << "no result before a test";
  EXPECT_EQ(geminiTest->button()->text(), "Test credentials");

  store.setGeminiKey("g-key");
  server.enqueue(ScriptedReply{200, "{}", "application/json", {}, true});
  geminiTest->button()->click();
  for (SettingsCredentialTestRow* row : {geminiTest, claudeTest}) {
    EXPECT_FALSE(row->button()->isEnabled()) << "one test at a time, whichever card";
    EXPECT_TRUE(row->button()->isBusy());
    EXPECT_EQ(row->button()->text(), "Checking...");
  }
  EXPECT_FALSE(geminiTest->resultLine()->isHidden());
  EXPECT_EQ(geminiTest->resultSymbol(), "clock");
  EXPECT_TRUE(claudeTest->resultLine()->isHidden()) << "the Gemini test is not Claude's";
  server.release();
  ASSERT_TRUE(waitUntil([&] { return !store.providerValidationInProgress(); }));
  EXPECT_TRUE(geminiTest->button()->isEnabled());
  EXPECT_EQ(geminiTest->resultSymbol(), "checkmark.circle.fill");
  EXPECT_EQ(geminiTest->resultText(), "Gemini credentials are valid.");
  EXPECT_EQ(geminiTest->resultColor(), Palette::systemGreen().current());
  EXPECT_TRUE(claudeTest->resultLine()->isHidden()) << "a Gemini pass never shows on the Claude card";

  server.enqueue(ScriptedReply::json(403, "{}"));
  geminiTest->button()->click();
  ASSERT_TRUE(waitUntil([&] { return !store.providerValidationInProgress(); }));
  EXPECT_EQ(geminiTest->resultSymbol(), "exclamationmark.triangle.fill");
  EXPECT_EQ(geminiTest->resultText(), "The API key was rejected. Check the key and provider, then try again.");
  EXPECT_EQ(geminiTest->resultColor(), Palette::mutedInk().current());
}

TEST_F(SettingsProviderCardsTest, OnlyTheRefreshingCardIsBusyAndFailuresAreRed) {
  SettingsCloudProviderCard gemini(store, Provider::gemini);
  SettingsCloudProviderCard openAI(store, Provider::openai);
  EXPECT_TRUE(gemini.statusLine()->isHidden()) << "no status yet";
  store.setGeminiKey("g-key");
  server.enqueue(ScriptedReply{500, "{}", "application/json", {}, true});
  gemini.refreshButton()->click();
  EXPECT_FALSE(gemini.refreshButton()->isEnabled());
  EXPECT_EQ(gemini.refreshButton()->text(), "Refreshing...");
  EXPECT_EQ(gemini.refreshButton()->textColor(), Palette::mutedInk().current());
  EXPECT_TRUE(gemini.modelPicker()->isEnabled()) << "the picker stays usable";
  EXPECT_TRUE(openAI.refreshButton()->isEnabled());
  EXPECT_EQ(openAI.refreshButton()->text(), "Refresh Models");
  EXPECT_EQ(openAI.refreshButton()->textColor(), Palette::accent());
  server.release();
  ASSERT_TRUE(waitUntil([&] { return !store.geminiModelsLoading(); }));
  EXPECT_TRUE(gemini.statusLine()->text().startsWith("Gemini models failed: "));
  EXPECT_TRUE(gemini.statusLine()->showsFailure());
  EXPECT_EQ(gemini.statusLine()->currentColor(), Palette::systemRed().current());

  server.enqueue(ScriptedReply::json(
      200, R"({"models":[{"name":"models/gemini-9","supportedGenerationMethods":["generateContent"]}]})"));
  gemini.refreshButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !store.geminiModelsLoading(); }));
  EXPECT_EQ(gemini.statusLine()->text(), "Fetched 1 Gemini model.");
  EXPECT_FALSE(gemini.statusLine()->showsFailure());
  store.setGeminiModelsStatus("");
  EXPECT_TRUE(gemini.statusLine()->isHidden());
  EXPECT_FALSE(openAI.statusLine()->isVisibleTo(&openAI)) << "another card's status is its own";
}

TEST_F(SettingsProviderCardsTest, EachLinkOpensItsProvidersKeyPageInTheBrowser) {
  SettingsUrlSpy spy;
  QDesktopServices::setUrlHandler("https", &spy, "open");
  const struct {
    Provider provider;
    const char* link;
    const char* host;
    const char* placeholder;
  } cases[] = {
      {Provider::gemini, "Get key from AI Studio", "aistudio.google.com", "Enter Gemini key"},
      {Provider::claude, "Get key from Anthropic Console", "console.anthropic.com", "sk-ant-..."},
      {Provider::openai, "Get key from OpenAI", "platform.openai.com", "sk-..."},
  };
  for (const auto& c : cases) {
    SettingsCloudProviderCard card(store, c.provider);
    EXPECT_EQ(card.keyPageLink()->text(), c.link);
    EXPECT_EQ(card.keyField()->placeholderText(), c.placeholder);
    card.keyPageLink()->click();
    ASSERT_FALSE(spy.opened.isEmpty()) << c.link;
    EXPECT_EQ(spy.opened.last().host(), c.host) << c.link;
  }
  QDesktopServices::unsetUrlHandler("https");
  EXPECT_EQ(spy.opened.size(), 3);
}

TEST_F(SettingsProviderCardsTest, AKeyIsMaskedAndNeverShownLoggedOrReported) {
  static QStringList messages;
  messages.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
  const QString key = QStringLiteral("sk-ant-secret-4242");
  SettingsCloudProviderCard card(store, Provider::claude);
  card.show();
  QTest::keyClicks(card.keyField(), key);
  EXPECT_EQ(store.claudeKey(), key) << "typing writes the setting";
  EXPECT_EQ(card.keyField()->echoMode(), QLineEdit::Password);
  server.enqueue(ScriptedReply::json(401, R"({"error":{"message":"invalid x-api-key sk-ant-secret-4242"}})"));
  card.credentialTest()->button()->click();
  ASSERT_TRUE(waitUntil([&] { return !store.providerValidationInProgress(); }));
  server.enqueue(ScriptedReply::json(401, R"({"error":{"message":"invalid x-api-key sk-ant-secret-4242"}})"));
  card.refreshButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !store.claudeModelsLoading(); }));
  qInstallMessageHandler(previous);
  EXPECT_EQ(server.requests().first().header("x-api-key"), key.toUtf8()) << "sent to the provider only";
  for (const QString& text : shownTexts(card)) EXPECT_FALSE(text.contains(key)) << text.toStdString();
  EXPECT_FALSE(store.providerValidationStatus().contains(key));
  EXPECT_FALSE(store.claudeModelsStatus().contains(key)) << store.claudeModelsStatus().toStdString();
  for (const QString& text : messages) EXPECT_FALSE(text.contains(key)) << text.toStdString();
}

TEST_F(SettingsProviderCardsTest, TheAgentTabShowsTheCardOfTheStoredProviderComparedExactly) {
  const struct {
    const char* stored;
    const char* title;
    int selected;  // the marked choice, -1 for none
  } cases[] = {
      {"", "Google Gemini", -1},         {"Claude", "Google Gemini", -1}, {"gemini", "Google Gemini", 0},
      {"claude", "Anthropic Claude", 1}, {"openai", "OpenAI", 2},         {"local", "On-Device Model", 3},
  };
  for (const auto& c : cases) {
    store.setModelProvider(c.stored);
    SettingsAgentTab tab(store);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(tab.providerCard()) << c.stored;
    EXPECT_EQ(tab.providerCard()->title(), c.title) << c.stored;
    const QList<TarnwickSettingsChoiceTile*>& tiles = tab.providerPicker()->tiles();
    for (int i = 0; i < tiles.size(); ++i) EXPECT_EQ(tiles[i]->isSelected(), i == c.selected) << c.stored << " " << i;
  }
}

TEST_F(SettingsProviderCardsTest, SwitchingProvidersBringsTheCardBackWithItsStoredFieldsAndTheLinuxOnDeviceCard) {
  store.setModelProvider("claude");
  store.setClaudeKey("c-key");
  store.setClaudeModel("claude-kept");
  SettingsAgentTab tab(store);
  tab.providerPicker()->tiles()[3]->click();
  EXPECT_EQ(store.modelProvider(), "local");
  EXPECT_EQ(tab.providerCard()->title(), "On-Device Model");
  EXPECT_EQ(sectionIcon(tab.providerCard()->title()), "cpu");
  const QStringList lines = shownTexts(*tab.providerCard());
  EXPECT_TRUE(
      lines.contains("Runs on this computer through a local model server such as Ollama or llama.cpp "
                     "\u2014 no network call leaves your device."));
  for (const QString& line : lines) {
    for (const char* word : {"Apple", "Mac", "macOS"}) EXPECT_FALSE(line.contains(word)) << line.toStdString();
  }
  EXPECT_TRUE(tab.providerCard()->findChild<SettingsOnDeviceModelCard*>()) << "the local server's card";

  tab.providerPicker()->tiles()[1]->click();
  auto* claude = tab.providerCard()->findChild<SettingsCloudProviderCard*>();
  ASSERT_TRUE(claude);
  EXPECT_EQ(claude->provider(), Provider::claude);
  EXPECT_EQ(claude->keyField()->text(), "c-key");
  EXPECT_EQ(claude->modelPicker()->currentText(), "claude-kept (claude-kept)");
}

TEST_F(SettingsProviderCardsTest, TheElevenLabsPickersKeepTheStoredIdsAndTheStatusSitsAboveTheDescription) {
  store.setElevenLabsVoiceID("voice-kept");
  store.setElevenLabsModelID("");
  SettingsElevenLabsCard card(store);
  card.resize(600, card.sizeHint().height());
  card.show();
  EXPECT_EQ(card.keyField()->placeholderText(), "xi-api-key");
  EXPECT_EQ(card.keyField()->echoMode(), QLineEdit::Password);
  ASSERT_EQ(card.voicePicker()->count(), 1);
  EXPECT_EQ(card.voicePicker()->currentText(), "voice-kept (voice-kept)");
  EXPECT_EQ(card.modelPicker()->count(), 0) << "no stored model, no row";

  store.setElevenLabsVoices({{"v1", "Rachel", ""}, {"v2", "Adam", ""}});
  EXPECT_EQ(card.voicePicker()->itemText(0), "voice-kept (voice-kept)") << "a voice the account lacks stays first";
  EXPECT_EQ(card.voicePicker()->currentIndex(), 0);
  store.setElevenLabsOptionsStatus("ElevenLabs options failed: HTTP 401");
  QCoreApplication::processEvents();
  EXPECT_TRUE(card.statusLine()->isVisible());
  EXPECT_TRUE(card.statusLine()->showsFailure());
  const ToneLabel* description = nullptr;
  for (const ToneLabel* note : card.findChildren<ToneLabel*>("note")) description = note;
  ASSERT_TRUE(description);
  EXPECT_TRUE(description->text().startsWith("Loads voices and text-to-speech models"));
  EXPECT_GT(card.statusLine()->y(), card.refreshButton()->y());
  EXPECT_LT(card.statusLine()->y(), description->y());
  store.setElevenLabsOptionsStatus("");
  EXPECT_TRUE(card.statusLine()->isHidden());
}

#include "SettingsProviderCardsTest.moc"
