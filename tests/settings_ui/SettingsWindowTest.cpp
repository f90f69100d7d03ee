/*
 * Drives the settings window from opening to closing and checks what each way out does to the
 * edits, the file and the status line. Edits go into the shared settings store at once; Save
 * writes them to the file, while leaving without a save brings the file's values back. Opening
 * reads the file too, so tests write it, and set the environment, before they open the window.
 * Keys go through the keymap where the test is about scopes, and widgets are clicked directly
 * elsewhere.
 */
#include "SettingsWindowFixture.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/ToneLabel.h"
#include "commands/KeymapRegistry.h"
#include "settings_ui/views/SettingsAgentTab.h"
#include "settings_ui/views/SettingsGeneralTab.h"
#include "settings_ui/views/SettingsProviderCards.h"
#include "settings_ui/views/SettingsSection.h"
#include "settings_ui/views/TarnwickSettingsSwitch.h"
#include "support/Waiting.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using Tab = SettingsView::SettingsTab;

class SettingsWindowTest : public SettingsWindowFixture {
 protected:
  // Gives an empty string when no window is up, so a comparison fails cleanly.
  QString heading() const { return view() ? view()->findChild<ToneLabel*>("tabTitle")->text() : QString(); }

  // Types into the document folder field as a user would.
  void typeDocumentFolder(const QString& text) {
    QLineEdit* field = named<QLineEdit>("documentField");
    ASSERT_TRUE(field);
    // Selecting everything first makes the first typed character replace the old path; without it
    // the new text would be added to the old.
    field->selectAll();
    QTest::keyClicks(field, text);
  }
};

// Builds a plain key press for the keymap. Both character fields get the same text, and whatever
// is not set here keeps the defaults of KeyEvent.
KeyEvent settingsKeyPress(KeyCode code, const QString& characters) {
  KeyEvent event;
  event.keyCode = code;
  event.charactersIgnoringModifiers = characters;
  event.characters = characters;
  return event;
}
}  // namespace

TEST(SettingsTabsTest, EveryTabHasItsNameTitleSymbolAndSubtitleInTheSidebarsOrder) {
  // The entries stand in the sidebar's order, because the loop compares them with tabs() by index.
  const struct {
    Tab tab;
    const char* raw;
    const char* title;
    const char* icon;
  } cases[] = {
      {Tab::general, "general", "General", "slider.horizontal.3"},
      {Tab::intelligence, "intelligence", "Intelligence", "brain.head.profile"},
      {Tab::agent, "agent", "Agent", "sparkles"},
      {Tab::quiz, "quiz", "Quiz", "checklist"},
      {Tab::live, "live", "Live", "waveform.badge.mic"},
      {Tab::audio, "audio", "Audio", "waveform"},
      {Tab::hotkeys, "hotkeys", "Hotkeys", "keyboard"},
      {Tab::orp, "orp", "Speed Reading", "text.viewfinder"},
  };
  ASSERT_EQ(SettingsView::tabs().size(), 8);
  for (qsizetype i = 0; i < 8; ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(SettingsView::tabs()[i], c.tab) << c.raw;
    EXPECT_EQ(SettingsView::rawValue(c.tab), c.raw);
    // The raw name has to lead back to the same tab, as sidebar buttons and card requests identify
    // tabs by it.
    EXPECT_EQ(SettingsView::tabNamed(c.raw), c.tab);
    EXPECT_EQ(SettingsView::title(c.tab), c.title);
    EXPECT_EQ(SettingsView::icon(c.tab), c.icon);
    EXPECT_FALSE(SettingsView::subtitle(c.tab).isEmpty());
  }
  EXPECT_EQ(SettingsView::subtitle(Tab::orp), "Tune rapid serial visual presentation for focused reading.");
  // The lookup is exact: a different case, an unknown name, an empty one and a leading space all
  // give no tab.
  for (const char* other : {"Orp", "speedReading", "", " general"})
    EXPECT_FALSE(SettingsView::tabNamed(other)) << other;
}

TEST_F(SettingsWindowTest, EachOpeningStartsOnGeneralWithItsHeadingAndBody) {
  SettingsView* window = open();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->size(), QSize(SettingsView::panelWidth, SettingsView::panelHeight));
  EXPECT_EQ(window->selectedTab(), Tab::general);
  EXPECT_EQ(heading(), "General");
  EXPECT_EQ(named<ToneLabel>("selectedTabTitle")->text(), "General");
  EXPECT_EQ(named<ToneLabel>("title")->text(), "Tarnwick Settings");
  // The body's class is checked as well as the heading, since a right title could stand over the
  // wrong tab.
  EXPECT_TRUE(qobject_cast<SettingsGeneralTab*>(window->tabBody()));
  EXPECT_EQ(window->findChildren<QAbstractButton*>("settingsTab").size(), 8);

  sidebarTab("orp")->click();
  EXPECT_EQ(window->selectedTab(), Tab::orp);
  EXPECT_EQ(heading(), "Speed Reading");
  EXPECT_EQ(named<ToneLabel>("selectedTabTitle")->text(), "Speed Reading");
  EXPECT_TRUE(sidebarTab("orp")->property("selected").toBool());
  EXPECT_FALSE(sidebarTab("general")->property("selected").toBool());

  // Clicking the tab shown leaves its body as it is.
  QWidget* body = window->tabBody();
  sidebarTab("orp")->click();
  EXPECT_EQ(window->tabBody(), body);

  named("cancelButton")->click();
  // The check that the window is gone comes after an event pass, which lets the root view finish
  // taking it down.
  QCoreApplication::processEvents();
  EXPECT_FALSE(view());
  ASSERT_TRUE(open());
  EXPECT_EQ(view()->selectedTab(), Tab::general) << "a new window, on General again";
}

TEST_F(SettingsWindowTest, EscapeSaysClosedSettingsWhileTheCloseButtonAndCancelSayNothing) {
  open();
  // Counted after the opening, because opening posts a status of its own that must not be taken
  // for one from the close.
  const qsizetype before = eventCount();
  named("closeButton")->click();
  EXPECT_FALSE(state->ui->activeModal());
  EXPECT_EQ(eventCount(), before);

  open();
  const qsizetype reopened = eventCount();
  named("cancelButton")->click();
  EXPECT_FALSE(state->ui->activeModal());
  EXPECT_EQ(eventCount(), reopened);

  open();
  // The press goes straight to the keymap, whose result says whether a scope used it.
  EXPECT_TRUE(state->keymap->handle(settingsKeyPress(KeyCodes::escape, QStringLiteral("\x1b"))));
  EXPECT_FALSE(state->ui->activeModal());
  EXPECT_EQ(state->statusStore->current(), "Closed settings");
  // The newest event comes first in the list.
  EXPECT_EQ(state->statusStore->events().first().message, "Closed settings");
  EXPECT_FALSE(state->keymap->handle(settingsKeyPress(KeyCodes::escape, QStringLiteral("\x1b"))))
      << "nothing is left for Escape";
}

TEST_F(SettingsWindowTest, AnEditIsInEffectAtOnceAndEveryWayOutWithoutASaveDropsIt) {
  writeSettingsFile("TARNWICK_DOCUMENTS_DIR=/srv/books\n");
  // Each entry is run while a window with an unsaved edit is up. Some use the window's buttons and
  // some change the modal from outside, so the edits must be dropped by the closing itself and not
  // by a button's handler alone.
  const struct {
    const char* way;
    std::function<void()> leave;
  } ways[] = {
      {"Cancel", [this] { named("cancelButton")->click(); }},
      {"close button", [this] { named("closeButton")->click(); }},
      {"Escape", [this] { state->keymap->dismissTopSurface(); }},
      // The activity bar's gear toggles the modal itself.
      {"gear", [this] { state->ui->setActiveModal(std::nullopt); }},
      {"another modal", [this] { state->ui->setActiveModal(ActiveModal::documentMap); }},
  };
  for (const auto& way : ways) {
    open();
    ASSERT_TRUE(view()) << way.way;
    typeDocumentFolder(QStringLiteral("/srv/edited"));
    // The store already has the typed path although the file still says /srv/books.
    EXPECT_EQ(state->settings->documentStorageDirectory(), "/srv/edited") << way.way << ": in effect before a save";
    way.leave();
    // Read with no event pass since the exit, so the reload has to happen during the close and not
    // later.
    EXPECT_EQ(state->settings->documentStorageDirectory(), "/srv/books") << way.way << ": the file's value at once";
    // The last way leaves the document map up, and it has to go before the settings are opened
    // again.
    state->ui->setActiveModal(std::nullopt);
    open();
    // A new window's field shows the file's value too, so the edit lives on in neither the store
    // nor the widgets.
    EXPECT_EQ(named<QLineEdit>("documentField")->text(), "/srv/books") << way.way;
    named("cancelButton")->click();
  }
  EXPECT_EQ(settingsFileText(), "TARNWICK_DOCUMENTS_DIR=/srv/books\n") << "nothing was written";
}

TEST_F(SettingsWindowTest, TheMenuKeyOverAnOpenWindowKeepsItsEdits) {
  open();
  typeDocumentFolder(QStringLiteral("/srv/kept"));
  // With the window already up this must not read the file again, as a real opening does; that
  // would replace the typed path. The status "Settings" is still announced.
  state->openSettings();
  EXPECT_EQ(state->settings->documentStorageDirectory(), "/srv/kept");
  EXPECT_EQ(named<QLineEdit>("documentField")->text(), "/srv/kept");
  EXPECT_EQ(state->statusStore->current(), "Settings");
}

TEST_F(SettingsWindowTest, TheFooterShowsTheStatusOnOneLineOnlyWhenThereIsOne) {
  open();
  auto* status = named<ElidedLabel>("settingsStatus");
  ASSERT_TRUE(status);
  EXPECT_TRUE(state->settings->status().isEmpty()) << "the opening's reload clears it";
  EXPECT_FALSE(status->isVisible()) << "only Cancel and Save Settings";
  EXPECT_TRUE(named("cancelButton")->isVisible());
  EXPECT_TRUE(named("saveButton")->isVisible());

  // 400 characters are far wider than the footer's free space, which forces the label to elide.
  state->settings->setStatus(QString(400, u'x'));
  QCoreApplication::processEvents();
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(status->shownText().endsWith(QStringLiteral("…")));
  // One font height means that the text was cut and not wrapped, so a long status cannot make the
  // footer taller.
  EXPECT_EQ(status->height(), status->fontMetrics().height());
  // The label has to give way to the buttons: its right edge stays left of Cancel.
  EXPECT_LT(status->geometry().right(), named("cancelButton")->geometry().left());
}

TEST_F(SettingsWindowTest, AFailedSaveKeepsTheWindowOnItsTabAndTheFileAsItWas) {
  writeSettingsFile("ORP_AUTO_MODE=false\n");
  // A regular file where the document folder's parent would be: no one, root included, can make it.
  QFile blocker(QDir(SettingsStore::settingsFolderPath()).filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  open();
  // The path runs through a regular file, so creating the folder fails whatever the user's rights
  // are.
  state->settings->setDocumentStorageDirectory(blocker.fileName() + QStringLiteral("/documents"));
  sidebarTab("orp")->click();
  // Takes the first switch on the tab, which turns the automatic mode from false to true. The
  // window then holds one edit that could be saved and one that cannot.
  view()->tabBody()->findChild<TarnwickSettingsSwitch*>()->click();

  named("saveButton")->click();
  QCoreApplication::processEvents();
  ASSERT_TRUE(view()) << "the window stays";
  EXPECT_EQ(view()->selectedTab(), Tab::orp);
  EXPECT_TRUE(named<ElidedLabel>("settingsStatus")->isVisible());
  EXPECT_TRUE(named<ElidedLabel>("settingsStatus")->text().startsWith("Save failed: "));
  EXPECT_EQ(state->statusStore->current(), "Settings save failed");
  // The valid edit was not written either: a failed save leaves the whole file alone, not just the
  // setting that failed.
  EXPECT_EQ(settingsFileText(), "ORP_AUTO_MODE=false\n");
  EXPECT_TRUE(state->settings->orpAutoModeEnabled()) << "the edits stay for another try";

  // A path that can be created, set while the same window is still open. The second save then
  // writes the earlier switch edit as well, without it being made again.
  state->settings->setDocumentStorageDirectory(QDir(SettingsStore::settingsFolderPath()).filePath("documents"));
  named("saveButton")->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(view()) << "a save that works closes";
  EXPECT_EQ(state->statusStore->current(), "Settings saved");
  EXPECT_TRUE(settingsFileText().contains("ORP_AUTO_MODE=true"));
  EXPECT_TRUE(state->settings->orpAutoModeEnabled()) << "a saved value is not reloaded away";
}

TEST_F(SettingsWindowTest, WhileTheWindowIsUpTheKeysOfLowerScopesStayQuiet) {
  int pressed = 0;
  // The binding stands in for the reading keys. Its handler counts into a local variable held by
  // reference, so it may only run while this test does.
  state->keymap->registerScope("lower", 100, false, false, [] { return true; },
                               {KeyBinding{"j", KeyToken::character("j"), 0, std::nullopt, [&pressed] {
                                             ++pressed;
                                             return true;
                                           }}});
  EXPECT_FALSE(state->keymap->blocksScopesBelow(0));
  EXPECT_TRUE(state->keymap->handle(settingsKeyPress(KeyCodes::j, "j")));
  open();
  EXPECT_TRUE(state->keymap->blocksScopesBelow(0)) << "the reading keys too";
  // The key is refused and the count stays at 1 from the press before the opening, so the handler
  // was not run at all.
  EXPECT_FALSE(state->keymap->handle(settingsKeyPress(KeyCodes::j, "j")));
  EXPECT_EQ(pressed, 1);
  named("cancelButton")->click();
  // The block has to end with the window, or the reading keys would stay dead after it closes.
  EXPECT_FALSE(state->keymap->blocksScopesBelow(0));
}

TEST_F(SettingsWindowTest, AKeyFromTheEnvironmentIsShownMaskedAndASaveKeepsItOffTheDisk) {
  // Set before the opening, which is when the settings are read again.
  environment.set("GEMINI_API_KEY", "env-secret-key");
  open();
  sidebarTab("agent")->click();
  auto* key = view()->tabBody()->findChild<QLineEdit*>("secretField");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->text(), "env-secret-key") << "the key in effect";
  // text() is the real content and displayText() is what the field paints, so the two differ only
  // if the field masks its input.
  EXPECT_NE(key->displayText(), "env-secret-key");
  named("saveButton")->click();
  ASSERT_FALSE(view());
  const QByteArray saved = settingsFileText();
  EXPECT_FALSE(saved.contains("env-secret-key")) << "a key from the environment alone is not written";
  // The key's line is still there, without the environment's value in it.
  EXPECT_TRUE(saved.contains("GEMINI_API_KEY="));
  // Qt reports the owner's rights and the current user's rights as separate flags, so both pairs
  // are expected. The comparison is exact: one extra bit for group or others makes it fail.
  EXPECT_EQ(QFile::permissions(SettingsStore::settingsFilePath()),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser)
      << "readable by its owner alone";
}

// A failure's "Open Settings" opens the window at the card that fixes it: the Agent tab with the
// provider's key field taking the keyboard, also for a provider other than the one that answers
// questions, whose card then shows under the chosen one's; and it does so over a window already open.
TEST_F(SettingsWindowTest, OpenedAtAProvidersCardItShowsThatCardWithItsKeyFieldFocused) {
  // A widget has focus only in the active window, so the focus check below would time out without
  // this.
  window->activateWindow();
  // Each opening reads the settings file again.
  writeSettingsFile("MODEL_PROVIDER=claude\n");
  // The first pass starts with no window, the second over one already open on General.
  for (const bool alreadyOpen : {false, true}) {
    SCOPED_TRACE(alreadyOpen);
    if (alreadyOpen) {
      open();
      // On the second pass this also shows that the first pass's request was used up; had it
      // stayed, this plain opening could have landed on the Agent tab.
      ASSERT_EQ(view()->selectedTab(), Tab::general);
    }
    state->openSettingsAt(QStringLiteral("settings:agent:gemini"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(view());
    EXPECT_EQ(view()->selectedTab(), Tab::agent);
    auto* agent = qobject_cast<SettingsAgentTab*>(view()->tabBody());
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->providerCard()->title(), "Anthropic Claude") << "the chosen provider stays chosen";
    // The requested card is separate from the provider card and is there only when the request
    // names a provider other than the chosen one.
    ASSERT_TRUE(agent->requestedCard());
    EXPECT_EQ(agent->requestedCard()->title(), "Google Gemini");
    auto* gemini = agent->requestedCard()->findChild<SettingsCloudProviderCard*>();
    ASSERT_TRUE(gemini);
    EXPECT_EQ(gemini->provider(), SettingsCloudProviderCard::Provider::gemini);
    // Focus may arrive some event rounds after the card is shown, so it is polled for and not
    // checked once.
    ASSERT_TRUE(waitUntil([&] { return gemini->keyField()->hasFocus(); }));
    // Taking a request also clears it, so an empty result here means that the window had already
    // taken it.
    EXPECT_FALSE(state->takeRequestedSettingsCard()) << "the window took the card it was asked for";
    // Closes the window so that the next pass begins from a known state.
    state->ui->setActiveModal(std::nullopt);
    QCoreApplication::processEvents();
  }

  // The chosen provider's own card needs no second one.
  state->openSettingsAt(QStringLiteral("settings:agent:claude"));
  QCoreApplication::processEvents();
  auto* agent = qobject_cast<SettingsAgentTab*>(view()->tabBody());
  ASSERT_TRUE(agent);
  EXPECT_FALSE(agent->requestedCard());
}
