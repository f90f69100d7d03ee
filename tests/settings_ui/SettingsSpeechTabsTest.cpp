// The Audio and Live tabs: the narration defaults, the provider and its card, the Supertonic and
// Parakeet downloads through the real model service.
#include "SettingsWindowFixture.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/ToneLabel.h"
#include "live/LiveModeStore.h"
#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "settings_ui/views/SettingsAudioTab.h"
#include "settings_ui/views/SettingsChoicePicker.h"
#include "settings_ui/views/SettingsProviderCards.h"
#include "settings_ui/views/SettingsProviderControls.h"
#include "settings_ui/views/SettingsSection.h"
#include "settings_ui/views/SettingsSupertonicCard.h"
#include "settings_ui/views/TarnwickSettingsSwitch.h"
#include "support/Waiting.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {
void placeSupertonicFile(const QString& path) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{}");
}

class SettingsSpeechTabsTest : public SettingsWindowFixture {
 protected:
  SettingsAudioTab* audioTab() {
    if (!view()) open();
    view()->selectTab(SettingsView::SettingsTab::audio);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return qobject_cast<SettingsAudioTab*>(view()->tabBody());
  }
  // Every text the tab body shows.
  QStringList bodyTexts() const {
    QStringList texts;
    for (const QLabel* label : view()->tabBody()->findChildren<QLabel*>()) texts << label->text();
    for (const ElidedLabel* label : view()->tabBody()->findChildren<ElidedLabel*>()) texts << label->text();
    for (const ClampedTextLabel* label : view()->tabBody()->findChildren<ClampedTextLabel*>()) texts << label->text();
    for (const QComboBox* picker : view()->tabBody()->findChildren<QComboBox*>()) {
      for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
    }
    for (const TarnwickSettingsChoiceTile* tile : view()->tabBody()->findChildren<TarnwickSettingsChoiceTile*>()) {
      texts << tile->choice().title << tile->choice().detail.value_or(QString());
    }
    return texts;
  }
  static TarnwickModelServiceClient::Options serviceOptions() {
    TarnwickModelServiceClient::Options options;
    options.applicationExecutable = QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick");
    options.log = [](const QString&) {};
    return options;
  }
};
}  // namespace

TEST_F(SettingsSpeechTabsTest, TheCardAndTheSentenceFollowTheResolvedProvider) {
  const struct {
    const char* stored;
    const char* card;
    const char* sentenceStart;
    int selected;
  } cases[] = {
      {" ElevenLabs ", "ElevenLabs", "Cloud narration using your ElevenLabs", -1},
      {"elevenlabs", "ElevenLabs", "Cloud narration using your ElevenLabs", 2},
      {"supertonic-3", "Supertonic-3", "Fast, private narration on this computer", -1},
      {"supertonic", "Supertonic-3", "Fast, private narration on this computer", 1},
      {"kokoro", "Kokoro", "Private narration on this computer", 0},
      {"nothing-known", "Kokoro", "Private narration on this computer", -1},
  };
  audioTab();
  for (const auto& c : cases) {
    state->settings->setTtsProvider(c.stored);
    SettingsAudioTab* tab = audioTab();
    ASSERT_TRUE(tab) << c.stored;
    EXPECT_EQ(tab->providerCard()->title(), c.card) << c.stored;
    EXPECT_TRUE(tab->providerNoteLabel()->text().startsWith(c.sentenceStart)) << c.stored;
    const QList<TarnwickSettingsChoiceTile*>& tiles = tab->providerPicker()->tiles();
    for (int i = 0; i < tiles.size(); ++i) EXPECT_EQ(tiles[i]->isSelected(), i == c.selected) << c.stored << " " << i;
  }
}

TEST_F(SettingsSpeechTabsTest, TheSupertonicCardNamesTheStyleTheFilesLackAndNoTextNamesAnotherPlatform) {
  audioTab();
  state->settings->setTtsProvider("supertonic");
  state->settings->setSupertonicVoice("f3 ");
  auto* card = audioTab()->providerCard()->findChild<SettingsSupertonicCard*>();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->modelBadge()->text(), "Model missing");
  EXPECT_EQ(card->badgeSymbol()->symbol(), "arrow.down.circle");
  EXPECT_EQ(card->downloadButton()->text(), "Download Supertonic-3");
  EXPECT_EQ(card->stylePicker()->currentIndex(), -1) << "\"f3 \" is no style as written";

  placeSupertonicFile(ModelServicePaths::supertonicManifestPath());
  placeSupertonicFile(ModelServicePaths::supertonicModelFolder() + "/voice_styles/M1.json");
  card->stylePicker()->refresh();
  state->settings->setSupertonicInstallStatus("x");  // any change looks at the files again
  EXPECT_EQ(card->modelBadge()->text(), "Installed");
  EXPECT_EQ(card->badgeSymbol()->symbol(), "checkmark.circle.fill");
  EXPECT_EQ(card->downloadButton()->text(), "Download F3 Voice");
  EXPECT_EQ(card->stylePicker()->itemText(2), "F3 · download");
  EXPECT_EQ(card->stylePicker()->itemText(5), "M1");
  state->settings->setSupertonicVoice("X9");
  EXPECT_EQ(card->downloadButton()->text(), "Supertonic Ready ✓") << "outside the list it is M1, whose style is here";
  QFile::remove(ModelServicePaths::supertonicModelFolder() + "/voice_styles/M1.json");
  state->settings->setSupertonicInstallStatus("y");
  EXPECT_EQ(card->downloadButton()->text(), "Download M1 Voice");

  for (const char* provider : {"supertonic", "kokoro", "elevenlabs"}) {
    state->settings->setTtsProvider(provider);
    audioTab();
    QStringList texts = bodyTexts();
    view()->selectTab(SettingsView::SettingsTab::live);
    texts << bodyTexts();
    for (const QString& text : texts) {
      for (const char* word : {"Core ML", "Mac", "Neural Engine", "neural engine", "Apple"}) {
        EXPECT_FALSE(text.contains(word)) << provider << ": " << text.toStdString();
      }
    }
  }
}

TEST_F(SettingsSpeechTabsTest, TheNarrationDefaultsAreKeptAtOnceWhateverTheWindowDoesAfterwards) {
  audioTab();
  QList<TarnwickSettingsSwitch*> switches =
      audioTab()->findChildren<SettingsSectionCard*>().first()->findChildren<TarnwickSettingsSwitch*>();
  ASSERT_EQ(switches.size(), 3);
  ASSERT_TRUE(state->settings->narrationContinuousDefault());
  switches[1]->click();
  EXPECT_FALSE(state->settings->narrationContinuousDefault());
  named("cancelButton")->click();
  EXPECT_FALSE(state->settings->narrationContinuousDefault()) << "the reload leaves the preferences alone";
  SettingsStore relaunched;
  EXPECT_FALSE(relaunched.narrationContinuousDefault()) << "kept across a launch";
  EXPECT_TRUE(relaunched.narrationKaraokeDefault());
}

TEST_F(SettingsSpeechTabsTest, ParakeetStartsOneInstallForTwoPressesAndReportsIt) {
  TarnwickModelServiceClient client(serviceOptions());
  state->settings->setActionClients(nullptr, &client);
  open();
  view()->selectTab(SettingsView::SettingsTab::live);
  auto* card = view()->tabBody()->findChild<SettingsParakeetCard*>();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->downloadButton()->text(), "Prepare Parakeet");
  EXPECT_EQ(card->stateLine()->text(), "Parakeet loads when Live Mode starts; nothing needs downloading.");
  QStringList statuses;
  QObject::connect(state->settings.get(), &SettingsStore::changed, card, [&] {
    const QString& text = state->settings->parakeetInstallStatus();
    if (statuses.isEmpty() || statuses.last() != text) statuses << text;
  });
  card->downloadButton()->click();
  EXPECT_EQ(card->downloadButton()->text(), "Preparing…");
  EXPECT_TRUE(card->downloadButton()->isBusy());
  EXPECT_FALSE(card->downloadButton()->isEnabled());
  card->downloadButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !state->settings->parakeetInstalling(); }));
  EXPECT_EQ(statuses.count("Preparing Parakeet…"), 1) << statuses.join(" | ").toStdString();
  const bool ready = statuses.last() == "Parakeet ready for Live Mode.";
  EXPECT_TRUE(ready || statuses.last().startsWith("Setup failed: ")) << statuses.last().toStdString();
  EXPECT_EQ(card->downloadStatus()->text(), statuses.last());
  EXPECT_EQ(card->downloadButton()->text(), ready ? "Parakeet Ready ✓" : "Prepare Parakeet");
  EXPECT_TRUE(card->downloadButton()->isEnabled());

  // What Live mode reports of its last load is what the tab says.
  state->liveMode->setModelLoadMs(320);
  EXPECT_EQ(card->stateLine()->text(), "Parakeet loaded in 320ms for the last Live session.");
  EXPECT_EQ(card->downloadButton()->text(), "Parakeet Ready ✓");
}

TEST_F(SettingsSpeechTabsTest, ASupertonicInstallThatWorksSwitchesThePickerAndTheCard) {
  TarnwickModelServiceClient client(serviceOptions());
  state->settings->setActionClients(nullptr, &client);
  audioTab();
  state->settings->setTtsProvider("kokoro");
  state->settings->installSupertonic();
  ASSERT_TRUE(state->settings->supertonicInstalling());
  ASSERT_TRUE(waitUntil([&] { return !state->settings->supertonicInstalling(); }));
  ASSERT_EQ(state->settings->supertonicInstallStatus(), "Supertonic-3 ready.");
  SettingsAudioTab* tab = audioTab();
  EXPECT_TRUE(tab->providerPicker()->tiles()[1]->isSelected());
  EXPECT_EQ(tab->providerCard()->title(), "Supertonic-3");
  auto* card = tab->providerCard()->findChild<SettingsSupertonicCard*>();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->downloadStatus()->text(), "Supertonic-3 ready.");
}

TEST_F(SettingsSpeechTabsTest, LongVoiceAndModelIdsLeaveTheCardInsideTheColumnAtItsFullHeight) {
  state->settings->setTtsProvider("supertonic");
  state->settings->setElevenLabsVoiceID(QString(40, u'v'));
  state->settings->setElevenLabsModelID(QString(40, u'm'));
  SettingsAudioTab* tab = audioTab();
  QCoreApplication::processEvents();
  tab->providerPicker()->tiles()[2]->click();  // the card is replaced in place
  auto* card = tab->findChild<SettingsElevenLabsCard*>();
  ASSERT_TRUE(card);
  for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();  // shown and laid out
  // Wider than its column, the tab would be laid out for a width it does not get, and cut short.
  EXPECT_LE(tab->minimumSizeHint().width(), SettingsView::columnWidth - 64);
  EXPECT_GE(tab->height(), tab->heightForWidth(tab->width()));
  EXPECT_EQ(card->voicePicker()->height(), card->voicePicker()->sizeHint().height());
  EXPECT_EQ(card->modelPicker()->height(), card->modelPicker()->sizeHint().height());
}
