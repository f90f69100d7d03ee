#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/controls/AccessibleValue.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/ModifierShortcutHint.h"
#include "app/views/controls/TarnwickIconButton.h"
#include "commands/views/CommandBar.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceStore.h"
#include "narration/views/AudioPlayerBar.h"
#include "persistence/SettingsStore.h"
#include "support/ManualClockFixture.h"
#include "support/TextPagesDriver.h"
#include "threads/PassageThreadStore.h"
#include "xray/XRayStore.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {
XRayEntry person(const QString& name) { return {name.toLower(), name, XRayEntityType::person, 1, name, {1}, 1}; }

// The bar over the application's own stores, shown in a window of its own; Ctrl reaches it
// through the application's modifier filter, as a key press sent to the window.
class CommandBarTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    window = std::make_unique<QWidget>();
    bar = new CommandBar(*state, window.get());
    bar->setGeometry(0, 0, 1100, bar->sizeHint().height());
    window->resize(1100, 200);
    window->show();
  }
  void TearDown() override {
    window.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  TarnwickIconButton* tool(int index) const { return bar->toolButtons().at(index); }
  static QString value(const QWidget* widget) { return AccessibleValue::of(*widget); }
  QString status() const { return state->statusStore->current(); }

  std::unique_ptr<AppState> state;
  std::unique_ptr<QWidget> window;
  CommandBar* bar = nullptr;
};
}  // namespace

TEST_F(CommandBarTest, TheDocumentAndTheReadingPositionAsShown) {
  EXPECT_EQ(bar->documentTitle()->text(), "No document");
  EXPECT_EQ(bar->documentLabel()->toolTip(), "Current document and reading location");
  EXPECT_FALSE(bar->threadCounter()->isVisible());
  EXPECT_EQ(bar->pageButton()->text(), "--") << "p.-- without pages";
  // The figures of a closed document stay in the store; without a document none is shown.
  state->ui->setViewportPageText("c.3/10");
  state->ui->setViewportZoomText("100%");
  EXPECT_FALSE(bar->pageButton()->isVisible());
  EXPECT_FALSE(bar->zoomButton()->isVisible());

  const struct {
    const char* viewport;
    const char* shown;
  } pages[] = {{"p.12/300", "12 of 300"}, {"c.3/10", "3 of 10"}, {"p.--", "--"}, {"p.1/1158", "1 of 1158"}};
  for (const auto& page : pages) EXPECT_EQ(CommandBar::pageLabelText(page.viewport), page.shown) << page.viewport;

  state->documents->setDriver(std::make_shared<TextPagesDriver>(QStringList{"One."}, "Field Notes"));
  state->ui->setViewportPageText("p.12/300");
  state->ui->setViewportZoomText("125%");
  EXPECT_EQ(bar->pageButton()->text(), "12 of 300");
  EXPECT_EQ(bar->zoomButton()->text(), "125%");
  EXPECT_TRUE(bar->pageButton()->isVisible());
  EXPECT_TRUE(bar->zoomButton()->isVisible());
  EXPECT_EQ(bar->documentTitle()->text(), "Field Notes");
  EXPECT_LE(bar->documentLabel()->width(), CommandBar::documentLabelMaxWidth);
}

TEST_F(CommandBarTest, ThePageZoomAndOmnibarButtonsOpenTheOmnibarPrefilled) {
  EXPECT_EQ(bar->pageButton()->toolTip(), "Go to page in Tarnwick");
  EXPECT_EQ(bar->pageButton()->accessibleDescription(), "Opens Tarnwick with :p prefilled");
  EXPECT_EQ(bar->zoomButton()->toolTip(), "Set zoom in Tarnwick");
  EXPECT_EQ(bar->zoomButton()->accessibleDescription(), "Opens Tarnwick with :zoom prefilled");
  EXPECT_EQ(tool(5)->toolTip(), "Open Tarnwick (Ctrl+K)");

  const struct {
    TarnwickPlainButton* button;
    const char* text;
  } prefills[] = {{bar->pageButton(), ":p "}, {bar->zoomButton(), ":zoom "}, {tool(5), ""}};
  for (const auto& prefill : prefills) {
    SCOPED_TRACE(prefill.text);
    state->setCommandText("typed before");
    state->ui->setOmnibarVisible(false);
    const int focus = state->ui->commandBarFocusRequest();
    prefill.button->click();
    EXPECT_EQ(state->commandText(), prefill.text) << "exactly, the trailing space kept";
    EXPECT_TRUE(state->ui->omnibarVisible());
    EXPECT_EQ(state->ui->commandBarFocusRequest(), focus + 1);
    prefill.button->click();
    EXPECT_EQ(state->ui->commandBarFocusRequest(), focus + 2) << "every click asks again";
  }
}

TEST_F(CommandBarTest, TheXRayButtonFollowsTheIndex) {
  TarnwickIconButton* xray = bar->xrayButton();
  EXPECT_FALSE(xray->isEnabled());
  EXPECT_EQ(xray->symbol(), "sparkle.magnifyingglass");
  EXPECT_NEAR(xray->foreground().alphaF(), 0.4, 0.01);
  EXPECT_EQ(xray->toolTip(), "Document X-Ray is not available yet");
  EXPECT_EQ(xray->accessibleName(), "Document X-Ray");
  EXPECT_EQ(value(xray), "Unavailable");

  // Indexing until the build comes back on a later turn, which this test never gives it.
  state->xray->setFilterQuery("old");
  state->xray->startIndexing({QStringLiteral("Ada Lovelace wrote.")}, std::nullopt);
  EXPECT_TRUE(xray->isEnabled());
  EXPECT_EQ(xray->symbol(), "sparkles");
  EXPECT_EQ(xray->foreground().rgb(), QColor("#bf5af2").rgb()) << "purple (dark)";
  EXPECT_EQ(xray->toolTip(), "Document X-Ray is indexing entities");
  EXPECT_EQ(value(xray), "Indexing");
  xray->click();
  EXPECT_TRUE(state->xray->isVisible());
  EXPECT_EQ(state->xray->filterQuery(), "");
  EXPECT_FALSE(state->xray->activeEntry());
  state->xray->waitForBuilds();
  QCoreApplication::processEvents();

  state->xray->close();
  state->xray->applyCachedIndex({person("Ada")}, 1);
  EXPECT_EQ(xray->toolTip(), "Document X-Ray · 1 entity available\nClick to show entities.");
  EXPECT_EQ(value(xray), "1 entities");
  EXPECT_NEAR(xray->foreground().alphaF(), 0.9, 0.01);
  EXPECT_FALSE(xray->isActive());
  state->xray->applyCachedIndex({}, 1);
  EXPECT_EQ(xray->toolTip(), "Document X-Ray · 0 entities available\nClick to show entities.");

  xray->click();
  EXPECT_TRUE(state->xray->isVisible());
  EXPECT_EQ(xray->toolTip(), "Document X-Ray · 0 entities available\nClick to hide entities.");
  EXPECT_TRUE(xray->isActive());
  EXPECT_EQ(xray->foreground().rgb(), QColor("#bf5af2").rgb());
  xray->click();
  EXPECT_FALSE(state->xray->isVisible()) << "a second click closes it";
}

TEST_F(CommandBarTest, TheStatusButtonOpensAndClosesTheHistoryAndShowsBusyNarration) {
  TarnwickIconButton* button = bar->statusButton();
  EXPECT_EQ(button->symbol(), "info.circle");
  EXPECT_EQ(button->toolTip(), "Open status history");
  EXPECT_EQ(button->accessibleName(), "Tarnwick status");
  state->statusStore->setCurrent("Opened the manual");
  EXPECT_EQ(value(button), "Opened the manual");

  for (const auto& busy : {&VoiceStore::setLoading, &VoiceStore::setGenerating}) {
    (state->voiceStore.get()->*busy)(true);
    EXPECT_EQ(button->symbol(), "waveform.path.ecg");
    EXPECT_EQ(button->foreground().rgb(), QColor("#f5a623").rgb());
    (state->voiceStore.get()->*busy)(false);
    EXPECT_EQ(button->symbol(), "info.circle");
  }

  button->click();
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::statusHistory);
  EXPECT_TRUE(button->isActive());
  button->click();
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
  state->ui->setActiveModal(ActiveModal::settings);
  button->click();
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::statusHistory) << "in place of another modal";
}

TEST_F(CommandBarTest, TheChipsToggleShowsWhetherTheChipsAreShown) {
  TarnwickPlainButton* chips = bar->chipsToggle();
  EXPECT_EQ(chips->toolTip(), "Hide question chips");
  EXPECT_EQ(chips->accessibleName(), "Hide suggested questions");
  EXPECT_EQ(value(chips), "Shown");
  EXPECT_EQ(chips->foreground().rgb(), QColor("#f5a623").rgb());
  chips->click();
  EXPECT_TRUE(state->ui->chipsCollapsed());
  EXPECT_EQ(chips->toolTip(), "Show question chips");
  EXPECT_EQ(chips->accessibleName(), "Show suggested questions");
  EXPECT_EQ(value(chips), "Hidden");
  EXPECT_NE(chips->foreground().rgb(), QColor("#f5a623").rgb()) << "neutral while collapsed";
}

TEST_F(CommandBarTest, TheAudioButtonAndThePlayerFollowTheVoicePanel) {
  TarnwickIconButton* audio = tool(0);
  EXPECT_EQ(audio->toolTip(), "Show audio controls");
  EXPECT_EQ(audio->symbol(), "speaker.wave.2");
  EXPECT_FALSE(bar->playerBar()->isVisible());

  audio->click();
  ASSERT_TRUE(state->voiceStore->visible()) << "the voice panel for the page";
  EXPECT_EQ(audio->toolTip(), "Hide audio controls");
  EXPECT_EQ(audio->symbol(), "speaker.slash.fill");
  state->voiceStore->setPlaying(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(audio->symbol(), "speaker.wave.2.fill") << "sounding while it plays, never crossed out";
  state->voiceStore->setPlaying(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(audio->symbol(), "speaker.slash.fill");
  AudioPlayerBar* player = bar->playerBar();
  ASSERT_TRUE(player->isVisible());
  EXPECT_TRUE(bar->rect().contains(player->geometry())) << "in the strip";
  // In the room between the document and the right group, covering neither.
  EXPECT_GE(player->geometry().left(), bar->documentLabel()->geometry().right());
  EXPECT_LE(player->geometry().right(), bar->rightGroup()->geometry().left());
  audio->click();
  EXPECT_FALSE(state->voiceStore->visible());
  EXPECT_FALSE(player->isVisible());
}

TEST_F(CommandBarTest, TheThreadCounterShowsOnlyWithThreadsAndOpensThem) {
  QList<PassageThread> threads;
  for (const char* id : {"a", "b", "c"})
    threads.append({id, "doc", 0, id, QDateTime::currentDateTimeUtc(), std::nullopt});
  state->passageThreads->setThreads(threads);
  ASSERT_TRUE(bar->threadCounter()->isVisible());
  EXPECT_EQ(bar->threadCounter()->text(), "3");
  EXPECT_EQ(bar->threadCounter()->foreground().rgb(), QColor("#64d2ff").rgb()) << "cyan (dark)";
  bar->threadCounter()->click();
  EXPECT_TRUE(state->ui->showAgentPanel());
  EXPECT_EQ(state->ui->sidePanelTab(), SidePanelTab::threads);
  EXPECT_EQ(status(), "Threads");
  EXPECT_EQ(state->statusStore->events().first().message, "Threads");
  state->passageThreads->setThreads({});
  EXPECT_FALSE(bar->threadCounter()->isVisible());
}

TEST_F(CommandBarTest, TheToolsActAndTheirBadgesShowWhileCtrlIsHeld) {
  const QStringList tooltips = {"Show audio controls",     "Open speed reader", "Toggle theme (t)",
                                "Toggle activity bar (P)", "Open settings",     "Open Tarnwick (Ctrl+K)",
                                "Keyboard shortcuts (?)"};
  const QStringList badges = {"Ctrl+Shift+S", "", "Ctrl+Alt+T", "", "Ctrl+,", "Ctrl+K", ""};
  ASSERT_EQ(bar->toolButtons().size(), 7);
  for (int index = 0; index < 7; ++index) {
    EXPECT_EQ(tool(index)->toolTip(), tooltips[index]);
    EXPECT_EQ(bar->toolHint(index) ? bar->toolHint(index)->label() : QString(), badges[index]) << index;
  }

  QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &press);
  ASSERT_TRUE(state->ui->commandKeyHeld());
  for (int index : {0, 2, 4, 5}) EXPECT_TRUE(bar->toolHint(index)->isVisible()) << index;
  EXPECT_FALSE(bar->toolHint(3)) << "no badge on the activity-bar button";
  state->settings->setShowModifierHoldHints(false);
  EXPECT_FALSE(bar->toolHint(0)->isVisible()) << "the hint setting off";

  const bool dark = state->ui->isDarkMode();
  tool(2)->click();
  EXPECT_NE(state->ui->isDarkMode(), dark);
  const bool activityBar = state->ui->activityBarVisible();
  tool(3)->click();
  EXPECT_NE(state->ui->activityBarVisible(), activityBar);
  tool(4)->click();
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::settings);
  tool(6)->click();
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::hotkeys) << "the keyboard opens the shortcut sheet";
  state->documents->setDriver(std::make_shared<TextPagesDriver>(QStringList{"Three words here."}, "Notes"));
  tool(1)->click();
  EXPECT_EQ(status(), "Speed reader ready (3 words)") << "the current page at the reader's own rate";
}

TEST_F(CommandBarTest, SuggestionsAreReadForTheCommandTextWhenTheBarComesOnScreen) {
  bar->hide();
  state->setCommandText(":qui");
  bar->show();
  const QList<CommandPaletteItem> expected = CommandRouter().suggestions(":qui", CommandBar::suggestionLimit);
  ASSERT_FALSE(expected.isEmpty());
  ASSERT_EQ(bar->cachedSuggestions().size(), expected.size());
  for (qsizetype row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(bar->cachedSuggestions()[row].id(), expected[row].id());
  }
}

TEST_F(CommandBarTest, TheRightGroupKeepsItsWidthAndTheDocumentLabelGivesWay) {
  state->documents->setDriver(std::make_shared<TextPagesDriver>(
      QStringList{"One."}, "A title long enough to want far more room than a narrow window can give it"));
  state->ui->setViewportPageText("p.1158/1158");
  bar->resize(1100, bar->height());
  QCoreApplication::processEvents();
  const int natural = bar->rightGroup()->width();
  EXPECT_EQ(bar->documentLabel()->width(), CommandBar::documentLabelMaxWidth);
  bar->resize(640, bar->height());
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->rightGroup()->width(), natural);
  EXPECT_LT(bar->documentLabel()->width(), CommandBar::documentLabelMaxWidth);
}
