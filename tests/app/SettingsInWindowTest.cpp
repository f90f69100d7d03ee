#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/Theme.h"
#include "app/views/controls/ToneLabel.h"
#include "commands/views/HotkeysView.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsSection.h"
#include "settings_ui/views/SettingsView.h"
#include "settings_ui/views/TarnwickSettingsSwitch.h"
#include "shell/ActivityBar.h"
#include "shell/views/ActivityBarView.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "speed_reader/SpeedReaderStore.h"
#include "support/InWindowFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/ViewerTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The window as the application composes it: the menus, the root view with the registered views,
// the activity bar and the reading keys, over the application state on the manual clock.
class SettingsInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override {
    return {.size = {1300, 860},
            .documentArea = WindowParts::DocumentArea::empty,
            .active = false,
            .environment = {{"TARNWICK_REDUCE_MOTION", "1"}}};
  }
  // Menu keys reach an active window only (a bare X server without a window manager activates
  // none, so only the tests that press them wait for it).
  void activate() {
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), hangBoundMs));
  }

  SettingsView* settingsWindow() const { return qobject_cast<SettingsView*>(root->documentArea()->modal()); }
  // The screen saved to the file TARNWICK_GALLERY_SCREENSHOT names, with `suffix` before its
  // extension; nothing without it.
  void saveScreenshot(const char* suffix) const {
    QString file = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
    if (file.isEmpty()) return;
    file.insert(file.lastIndexOf(u'.'), QLatin1String(suffix));
    window->raise();
    window->repaint();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->screen()->grabWindow(0).save(file)) << file.toStdString();
  }
  // What a reader sees of the window: its title over the tab shown, the first card, and no stand-in.
  void expectGeneralShown(const char* way) const {
    SettingsView* shown = settingsWindow();
    ASSERT_TRUE(shown) << way;
    EXPECT_TRUE(shown->isVisible()) << way;
    EXPECT_EQ(shown->findChild<ToneLabel*>("title")->text(), "Tarnwick Settings") << way;
    EXPECT_EQ(shown->findChild<ToneLabel*>("selectedTabTitle")->text(), "General") << way;
    const QList<SettingsSectionCard*> cards = shown->findChildren<SettingsSectionCard*>();
    ASSERT_FALSE(cards.isEmpty()) << way;
    EXPECT_EQ(cards.first()->findChild<ToneLabel*>("sectionTitle")->text(), "Library Folders") << way;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
      EXPECT_FALSE(label->isVisible() && label->text().contains("not available yet")) << way;
    }
  }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(focus, key, modifiers);
    QCoreApplication::processEvents();
  }
};
}  // namespace

TEST_F(SettingsInWindowTest, TheMenuItemItsKeyAndTheGearShowTheWindowAndEscapeClosesIt) {
  activate();
  QAction* item = menuEntry("Tools", "Settings");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
  item->trigger();
  QCoreApplication::processEvents();
  expectGeneralShown("Tools ▸ Settings");
  // The window sits inside the document area, whole.
  EXPECT_EQ(settingsWindow()->size(), QSize(SettingsView::panelWidth, SettingsView::panelHeight));

  press(Qt::Key_Escape);
  EXPECT_FALSE(settingsWindow());
  EXPECT_EQ(state->statusStore->current(), "Closed settings");

  press(Qt::Key_Comma, Qt::ControlModifier);
  expectGeneralShown("Ctrl+,");
  press(Qt::Key_Escape);
  EXPECT_FALSE(settingsWindow());

  ActivityBarView* bar = root->activityBar();
  ASSERT_TRUE(bar);
  bar->button(ActivityBar::Item::settings)->click();
  QCoreApplication::processEvents();
  expectGeneralShown("the gear");
  bar->button(ActivityBar::Item::settings)->click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(settingsWindow()) << "the gear's second click closes it";
}

TEST_F(SettingsInWindowTest, TheReadingKeysStayQuietBehindTheWindow) {
  activate();
  // With no document, "a" says auto-scroll needs a PDF; behind the window it says nothing.
  press(Qt::Key_A);
  const QString answer = state->statusStore->current();
  EXPECT_FALSE(answer.isEmpty());
  state->openSettings();
  QCoreApplication::processEvents();
  settingsWindow()->setFocus();
  const qsizetype events = state->statusStore->events().size();
  press(Qt::Key_A);
  EXPECT_EQ(state->statusStore->events().size(), events);
  EXPECT_TRUE(settingsWindow()) << "and the window stays";
}

TEST_F(SettingsInWindowTest, ASpeedReaderOpenedAfterASaveStartsGroupedAndAfterCancelDoesNot) {
  const QString path = writePagesPdf(3, QStringLiteral("three.pdf"));
  state->openTarget(path);
  ASSERT_TRUE(waitUntil([&] { return state->documents->currentDocumentSource() == path; }));
  const auto groupPhrases = [this](const char* ending) {
    menuEntry("Tools", "Settings")->trigger();
    QCoreApplication::processEvents();
    SettingsView* shown = settingsWindow();
    ASSERT_TRUE(shown);
    shown->selectTab(SettingsView::SettingsTab::orp);
    shown->tabBody()->findChild<TarnwickSettingsSwitch*>()->click();
    ASSERT_TRUE(state->settings->orpAutoModeEnabled());
    shown->findChild<QAbstractButton*>(QLatin1String(ending))->click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(settingsWindow());
    menuEntry("Reading", "Speed Reader")->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(state->ui->activeModal(), ActiveModal::speedReader);
  };
  groupPhrases("cancelButton");
  EXPECT_FALSE(state->speedReader->autoMode()) << "a cancelled switch is not in effect";
  press(Qt::Key_Escape);
  groupPhrases("saveButton");
  EXPECT_TRUE(state->speedReader->autoMode()) << "the reader copies the saved setting when it shows";
}

TEST_F(SettingsInWindowTest, TheAgentTabShowsTheProviderChoiceAndTheAudioTabTheKokoroCard) {
  menuEntry("Tools", "Settings")->trigger();
  QCoreApplication::processEvents();
  ASSERT_TRUE(settingsWindow());
  const auto sidebarTab = [this](const char* raw) -> QAbstractButton* {
    for (QAbstractButton* button : settingsWindow()->findChildren<QAbstractButton*>("settingsTab")) {
      if (button->property("tab").toString() == QLatin1String(raw)) return button;
    }
    return nullptr;
  };
  const auto shownTexts = [this] {
    QStringList texts;
    for (const QLabel* label : settingsWindow()->tabBody()->findChildren<QLabel*>()) {
      if (label->isVisibleTo(settingsWindow())) texts << label->text();
    }
    for (const QAbstractButton* button : settingsWindow()->tabBody()->findChildren<QAbstractButton*>()) {
      if (button->isVisibleTo(settingsWindow())) texts << button->accessibleName();
    }
    return texts;
  };
  sidebarTab("agent")->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(shownTexts().contains("Model Provider"));
  EXPECT_TRUE(shownTexts().contains("Google Gemini"));
  EXPECT_TRUE(shownTexts().contains("API Key"));
  sidebarTab("audio")->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(shownTexts().contains("Kokoro"));
  EXPECT_TRUE(shownTexts().contains("Test Kokoro Voice"));
}

TEST_F(SettingsInWindowTest, ToolsHotkeysShowsTheSheetAndTheQuizTabItsPreferences) {
  menuEntry("Tools", "Hotkeys")->trigger();
  QCoreApplication::processEvents();
  auto* sheet = qobject_cast<HotkeysView*>(root->documentArea()->modal());
  ASSERT_TRUE(sheet) << "the sheet, not the stand-in";
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->findChild<ToneLabel*>("title")->text(), "Keyboard Shortcuts");
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    EXPECT_FALSE(label->isVisible() && label->text().contains("not available yet"));
  }
  menuEntry("Tools", "Hotkeys")->trigger();
  QCoreApplication::processEvents();
  EXPECT_FALSE(state->ui->activeModal());

  menuEntry("Tools", "Settings")->trigger();
  QCoreApplication::processEvents();
  ASSERT_TRUE(settingsWindow());
  settingsWindow()->selectTab(SettingsView::SettingsTab::quiz);
  EXPECT_EQ(settingsWindow()->tabBody()->findChild<ToneLabel*>("bodyTitle")->text(), "Quiz preferences");
}

// With TARNWICK_GALLERY_SCREENSHOT naming a file, the Audio tab with the Supertonic-3 card, the
// Quiz tab and the shortcut sheet are saved there ("-supertonic", "-quiz" and "-sheet" before the
// extension); meant for
// xvfb-run build/bin/test_app -platform xcb --gtest_filter=SettingsInWindowTest.TheSpeechAndStudyTabs*
TEST_F(SettingsInWindowTest, TheSpeechAndStudyTabsAndTheSheetForAScreenshot) {
  Theme::apply(*qApp, Appearance::dark);
  menuEntry("Tools", "Settings")->trigger();
  QCoreApplication::processEvents();
  SettingsView* shown = settingsWindow();
  ASSERT_TRUE(shown);
  state->settings->setTtsProvider("supertonic");
  state->settings->setSupertonicVoice("F3");
  shown->selectTab(SettingsView::SettingsTab::audio);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown->selectedTab(), SettingsView::SettingsTab::audio);
  saveScreenshot("-supertonic");
  shown->selectTab(SettingsView::SettingsTab::quiz);
  QCoreApplication::processEvents();
  saveScreenshot("-quiz");
  menuEntry("Tools", "Hotkeys")->trigger();
  QCoreApplication::processEvents();
  EXPECT_TRUE(qobject_cast<HotkeysView*>(root->documentArea()->modal()));
  saveScreenshot("-sheet");
}

// With TARNWICK_GALLERY_SCREENSHOT naming a file, the Agent tab with the Claude card and the Audio
// tab's Kokoro card are saved there ("-agent" and "-audio" before the extension); meant for
// xvfb-run build/bin/test_app -platform xcb --gtest_filter=SettingsInWindowTest.TheAgentAndAudioTabs*
TEST_F(SettingsInWindowTest, TheAgentAndAudioTabsForAScreenshot) {
  Theme::apply(*qApp, Appearance::dark);
  menuEntry("Tools", "Settings")->trigger();
  QCoreApplication::processEvents();
  SettingsView* shown = settingsWindow();
  ASSERT_TRUE(shown);
  state->settings->setModelProvider("claude");
  state->settings->setClaudeKey("sk-ant-example");
  state->settings->setClaudeModelsStatus("Enter a Claude API key first.");
  shown->selectTab(SettingsView::SettingsTab::agent);
  QCoreApplication::processEvents();
  saveScreenshot("-agent");
  shown->selectTab(SettingsView::SettingsTab::audio);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown->selectedTab(), SettingsView::SettingsTab::audio);
  saveScreenshot("-audio");
}

// With TARNWICK_GALLERY_SCREENSHOT naming a file, the General tab is saved there in both
// appearances (the light one with "-light" before the extension); meant for
// xvfb-run build/bin/test_app -platform xcb --gtest_filter=SettingsInWindow*
TEST_F(SettingsInWindowTest, TheGeneralTabInBothAppearances) {
  Theme::apply(*qApp, Appearance::dark);  // as the application starts
  menuEntry("Tools", "Settings")->trigger();
  QCoreApplication::processEvents();
  expectGeneralShown("dark");
  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    window->raise();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->screen()->grabWindow(0).save(screenshot)) << screenshot.toStdString();
  }
  Theme::apply(*qApp, Appearance::light);
  QCoreApplication::processEvents();
  expectGeneralShown("light");
  EXPECT_EQ(settingsWindow()->findChild<ToneLabel*>("title")->currentColor(), colorFromHex("#2f2a21"));
  if (!screenshot.isEmpty()) {
    QString light = screenshot;
    light.insert(light.lastIndexOf(u'.'), QStringLiteral("-light"));
    window->repaint();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->screen()->grabWindow(0).save(light)) << light.toStdString();
  }
}
