// The Intelligence and Quiz tabs, the Hotkeys tab and the Keyboard Shortcuts sheet.
#include "SettingsWindowFixture.h"
#include "app/style/FontToken.h"
#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/ModifierShortcutHint.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "commands/HotkeyItems.h"
#include "commands/views/HotkeysView.h"
#include "settings_ui/views/SettingsChoicePicker.h"
#include "settings_ui/views/SettingsHotkeysTab.h"
#include "settings_ui/views/SettingsIntelligenceTab.h"
#include "settings_ui/views/TarnwickSettingsSwitch.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>

#include <cmath>

#include <gtest/gtest.h>

namespace {
// Adds the steps these tests repeat: reaching a tab's body, finding a row's switch by its title,
// and saving to read one key back. A body pointer belongs to the window that was up when it was
// fetched, and a save that works closes that window, so a test has to call tab() again before it
// touches widgets after savedValue().
class SettingsStudyTabsTest : public SettingsWindowFixture {
 protected:
  // Opens a window only when none is up. Called after a save it therefore gives a body in a new
  // window; called while one is open it only switches tabs.
  QWidget* tab(SettingsView::SettingsTab which) {
    if (!view()) open();
    view()->selectTab(which);
    return view()->tabBody();
  }
  // The switch of the icon row titled `title`.
  static TarnwickSettingsSwitch* rowSwitch(QWidget* body, const QString& title) {
    // The first row whose title equals the text exactly wins, and no match gives null. Callers
    // click the result directly, so the titles in the tests have to follow the wording on screen.
    for (QWidget* row : body->findChildren<QWidget*>("iconToggleRow")) {
      if (row->findChild<ToneLabel*>("rowTitle")->text() == title) return row->findChild<TarnwickSettingsSwitch*>();
    }
    return nullptr;
  }
  QString savedValue(const char* key) {
    // Goes through the real Save button and reads the file back from disk, so the result is what
    // was written and not what the store holds in memory. The window must be open for this. A key
    // absent from the file comes back as an empty string.
    named("saveButton")->click();
    const QMap<QString, QString> saved = SettingsStore::parseSettingsText(QString::fromUtf8(settingsFileText()));
    return saved.value(QLatin1String(key));
  }
};
}  // namespace

TEST_F(SettingsStudyTabsTest, TheLeafNoteFollowsTheQuestionsSwitchAndALongDetailWraps) {
  // The cast gives null if the body is of another class, and the assertion then ends the test
  // before the pointer is used.
  auto* intelligence = qobject_cast<SettingsIntelligenceTab*>(tab(SettingsView::SettingsTab::intelligence));
  ASSERT_TRUE(intelligence);
  EXPECT_FALSE(intelligence->offByDefaultNote()->isHidden()) << "off by default, so the note shows";
  rowSwitch(intelligence, "Keep generating new questions")->click();
  EXPECT_TRUE(state->settings->automaticQuestionsEnabled());
  EXPECT_TRUE(intelligence->offByDefaultNote()->isHidden());
  // A second click returns the setting to off, which shows that the note follows the switch in
  // both directions and not just the first change.
  rowSwitch(intelligence, "Keep generating new questions")->click();
  EXPECT_FALSE(intelligence->offByDefaultNote()->isHidden());

  // A narrow window: the artifacts row's detail takes several lines, the switch stays centred.
  window->resize(700, 820);
  // Layouts settle through posted events. Without this pass the heights below could still be those
  // of the wide window.
  QCoreApplication::processEvents();
  for (QWidget* row : intelligence->findChildren<QWidget*>("iconToggleRow")) {
    const auto* detail = row->findChild<ToneLabel*>("rowDetail");
    if (!detail->text().startsWith("Show previously created")) continue;
    // Two line heights less two pixels of slack: with a 16-pixel line the label has to be taller
    // than 30, which a single line of 16 cannot reach.
    EXPECT_GT(detail->height(), 2 * detail->fontMetrics().height() - 2) << "wrapped";
    const TarnwickSettingsSwitch* toggle = row->findChild<TarnwickSettingsSwitch*>();
    // geometry() is measured in the switch's parent and rect() in the row itself, so the two
    // compare directly only while the switch is a direct child of the row. Two pixels absorb
    // rounding.
    EXPECT_NEAR(toggle->geometry().center().y(), row->rect().center().y(), 2);
  }
}

TEST_F(SettingsStudyTabsTest, EverySourceOffShowsTheFallbackAndSavesPagesAndTheTypeSentenceFollowsTheTypeInEffect) {
  auto* quiz = qobject_cast<SettingsQuizTab*>(tab(SettingsView::SettingsTab::quiz));
  ASSERT_TRUE(quiz);
  EXPECT_EQ(quiz->findChild<ToneLabel*>("bodyTitle")->text(), "Quiz preferences");
  EXPECT_TRUE(quiz->fallbackNote()->isHidden());
  // Pages and transcripts start on and artifacts off, so these two clicks leave no source on. The
  // third click, on artifacts, is enough to hide the note again.
  rowSwitch(quiz, "Document pages")->click();
  rowSwitch(quiz, "Live transcripts")->click();
  EXPECT_FALSE(quiz->fallbackNote()->isHidden()) << "every source is off";
  rowSwitch(quiz, "Study artifacts")->click();
  EXPECT_TRUE(quiz->fallbackNote()->isHidden());
  EXPECT_EQ(savedValue("QUIZ_SOURCES"), "artifacts");

  // The save closed the window, so the body is fetched anew. The file now names artifacts alone,
  // and one click on that switch empties the selection.
  quiz = qobject_cast<SettingsQuizTab*>(tab(SettingsView::SettingsTab::quiz));
  rowSwitch(quiz, "Study artifacts")->click();
  EXPECT_FALSE(quiz->fallbackNote()->isHidden());
  // An empty selection is not written as an empty value: the file gets the fallback source, pages.
  EXPECT_EQ(savedValue("QUIZ_SOURCES"), "pages");

  // Each entry pairs a raw stored value with the sentence it must give and the index of the tile
  // it must select. The index -1 equals no loop index, so it demands that every tile is
  // unselected. " Cloze " is read despite its spaces and capital, yet selects no tile; "essay" is
  // unknown and gets the sentence for mixed.
  const struct {
    const char* stored;
    const char* sentence;
    int selected;
  } types[] = {
      {" Cloze ", "Complete a missing term or phrase from the source.", -1},
      {"definition", "Match important concepts with their meanings.", 3},
      {"essay", "Balance supported statements, cloze prompts, definitions, and factual recall.", -1},
  };
  quiz = qobject_cast<SettingsQuizTab*>(tab(SettingsView::SettingsTab::quiz));
  for (const auto& t : types) {
    // The value goes straight into the store, past the tiles, so the open tab has to follow the
    // store itself. The checks come with no event pass between, so it has to do so at once.
    state->settings->setQuizQuestionType(t.stored);
    EXPECT_EQ(static_cast<ToneLabel*>(quiz->questionTypeNote())->text(), t.sentence) << t.stored;
    const QList<TarnwickSettingsChoiceTile*> tiles = quiz->findChild<TarnwickSettingsChoicePicker*>()->tiles();
    for (int i = 0; i < tiles.size(); ++i) EXPECT_EQ(tiles[i]->isSelected(), i == t.selected) << t.stored << i;
  }
  // The store still holds "essay", the last entry of the table, when this saves. Reordering the
  // table would change what is tested here.
  EXPECT_EQ(savedValue("QUIZ_QUESTION_TYPE"), "mixed") << "an unknown type saves as mixed";
}

// The window's Save keeps a question type it could not read as it stands, until a tile is chosen,
// even the one it was read as.
TEST_F(SettingsStudyTabsTest, AQuestionTypeItCannotReadKeepsItsLineUntilATileIsChosen) {
  // Must be written before tab() opens the window, because the opening is what reads the file and
  // reports the bad value.
  writeSettingsFile("QUIZ_QUESTION_TYPE=12345678901234567890\nORP_AUTO_MODE=true\n");
  auto* quiz = qobject_cast<SettingsQuizTab*>(tab(SettingsView::SettingsTab::quiz));
  ASSERT_TRUE(quiz);
  QStringList said;
  // Gathers every message so that the count below can show that the value was reported once, not
  // once for each reader of the setting.
  for (const auto& event : state->statusStore->events()) said << event.message;
  EXPECT_EQ(said.filter("QUIZ_QUESTION_TYPE=12345678901234567890 is not mixed").size(), 1)
      << said.join('\n').toStdString();
  const QList<TarnwickSettingsChoiceTile*> tiles = quiz->findChild<TarnwickSettingsChoicePicker*>()->tiles();
  for (const TarnwickSettingsChoiceTile* tile : tiles) EXPECT_FALSE(tile->isSelected());
  // The value came from the file and nobody has chosen a type since, so it is written back
  // unchanged. This differs from "essay" in the test above, which was set through the store and
  // saved as mixed.
  EXPECT_EQ(savedValue("QUIZ_QUESTION_TYPE"), "12345678901234567890");

  quiz = qobject_cast<SettingsQuizTab*>(tab(SettingsView::SettingsTab::quiz));
  // The first tile stands for mixed, the type already in effect. The click must count as a choice
  // even though the effective type stays the same, or the unreadable value would be written again.
  quiz->findChild<TarnwickSettingsChoicePicker*>()->tiles().first()->click();
  EXPECT_EQ(savedValue("QUIZ_QUESTION_TYPE"), "mixed");
  // The unrelated line has come through two saves, so saving one setting does not drop the others.
  EXPECT_TRUE(settingsFileText().contains("ORP_AUTO_MODE=true\n"));
}

TEST(HotkeyItemsTest, FortyShortcutsInLinuxNotationWithThePanelTabsKeysMended) {
  const QList<HotkeyItem>& items = hotkeyItems();
  ASSERT_EQ(items.size(), 40);
  EXPECT_EQ(items.first().id, "focus_cmd");
  EXPECT_EQ(items.last().id, "thread_card");
  // A set drops duplicates, so a size of 40 at the end proves that no two shortcuts share an id.
  QSet<QString> ids;
  for (const HotkeyItem& item : items) {
    ids.insert(item.id);
    // The search is case-sensitive and looks for whole words of the other notation; "Ctrl" passes
    // because it does not contain "Control".
    for (const char* word : {"Cmd", "Option", "Control"})
      EXPECT_FALSE(item.key.contains(word)) << item.key.toStdString();
  }
  EXPECT_EQ(ids.size(), 40);
  // An id that is not in the list gives a null string, so a renamed id shows up as a failed
  // comparison below and not as a crash.
  const auto key = [&](const char* id) {
    for (const HotkeyItem& item : items) {
      if (item.id == QLatin1String(id)) return item.key;
    }
    return QString();
  };
  EXPECT_EQ(key("cycle_tabs"), "Ctrl+[ / ]");
  EXPECT_EQ(key("voice_sync_sr"), "Ctrl+Alt+Shift+S");
  EXPECT_EQ(key("agent_push_to_talk"), "Meta+Alt");
  EXPECT_EQ(key("agent_voice"), "Alt+Shift");
  EXPECT_EQ(key("thread_card"), "Esc / Ctrl+J / Ctrl+D / Ctrl+Shift+Backspace");
  EXPECT_EQ(key("zoom"), "Ctrl+= / - / 0");
}

TEST_F(SettingsStudyTabsTest, TheHotkeysTabShowsFortyCardsRowByRowWithLongKeysOnOneLine) {
  auto* hotkeys = qobject_cast<SettingsHotkeysTab*>(tab(SettingsView::SettingsTab::hotkeys));
  ASSERT_TRUE(hotkeys);
  // The scrolling page grows to the new body over a few rounds of layout requests.
  ASSERT_TRUE(waitUntil([&] { return hotkeys->height() >= hotkeys->heightForWidth(hotkeys->width()); }));
  EXPECT_EQ(hotkeys->findChild<ToneLabel*>("bodyTitle")->text(), "Keyboard shortcuts");
  const QList<SettingsShortcutCard*>& cards = hotkeys->cards();
  ASSERT_EQ(cards.size(), 40);
  // The static cast is unchecked, so the widget named shortcutGrid has to keep a QGridLayout.
  auto* grid = static_cast<QGridLayout*>(hotkeys->findChild<QWidget*>("shortcutGrid")->layout());
  int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
  // Positions count from zero. In two columns the last card, index 39, falls in row 39 / 2 = 19
  // and column 39 % 2 = 1.
  grid->getItemPosition(grid->indexOf(cards.last()), &row, &column, &rowSpan, &columnSpan);
  EXPECT_EQ(row, 19);
  EXPECT_EQ(column, 1) << "the 40th card is the right one of the 20th row";
  for (qsizetype i = 0; i < cards.size(); ++i) {
    // The cards must keep the order of hotkeyItems(), since the tests look both up by the same
    // index.
    EXPECT_EQ(cards[i]->property("hotkeyId").toString(), hotkeyItems()[i].id);
  }
  EXPECT_EQ(cards[4]->accessibleName(), "Cycle panel tabs: Ctrl+[ / ]");

  for (SettingsShortcutCard* card : cards) {
    const SettingsShortcutKeyLabel* keys = card->keyLabel();
    // The size hint is the height of one line, so a label that had wrapped or been squeezed would
    // differ from it.
    EXPECT_EQ(keys->height(), keys->sizeHint().height()) << "one line";
    EXPECT_EQ(keys->shownText(), keys->keys()) << "whole at the window's width";
  }
  // In a column too narrow for them, the longest keys shrink to four fifths and are then cut.
  SettingsShortcutKeyLabel narrow(hotkeyItems()[20].key);
  // The font's height can be fractional and is rounded up, so a line of 13.2 pixels asks for 14
  // and is not clipped.
  EXPECT_EQ(narrow.sizeHint().height(), int(std::ceil(QFontMetricsF(FontToken::ui11Semibold()).height())))
      << "drawn at the 11-point token's size";
  // Half the natural width is below the smallest scale. If the keys need 200 pixels they get 100,
  // but at four fifths they still take 160, so the scale stops at its minimum and the rest is
  // elided.
  narrow.resize(narrow.sizeHint().width() / 2, narrow.sizeHint().height());
  EXPECT_EQ(narrow.shownScale(), SettingsShortcutKeyLabel::minimumScale);
  EXPECT_TRUE(narrow.shownText().endsWith(QStringLiteral("…")));
  // Nine tenths is above the minimum: of 200 pixels 180 remain, so shrinking alone makes the keys
  // fit.
  narrow.resize(int(narrow.sizeHint().width() * 0.9), narrow.sizeHint().height());
  EXPECT_GT(narrow.shownScale(), SettingsShortcutKeyLabel::minimumScale);
  EXPECT_EQ(narrow.shownText(), hotkeyItems()[20].key) << "shrunk, not cut";
}

TEST_F(SettingsStudyTabsTest, TheHintSwitchHidesTheBadgesAtOnceAndIsKeptAcrossALaunch) {
  // The button is a child of root, which deletes it; the test must not do so.
  auto* button = new TarnwickPlainButton(QStringLiteral("Open"), root);
  button->setGeometry(40, 40, 80, 30);
  button->show();
  auto* hint = new ModifierShortcutHint(button, *state->ui, *state->settings, QStringLiteral("⌘O"),
                                        ShortcutHintModifier::command, Qt::AlignCenter);
  // No release is sent afterwards, so Ctrl still counts as held when the switch is clicked. The
  // badge can then disappear only because of the switch.
  QKeyEvent hold(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(root, &hold);
  ASSERT_TRUE(hint->badge() && hint->badge()->isShown()) << "shown while Ctrl is held";

  QWidget* hotkeys = tab(SettingsView::SettingsTab::hotkeys);
  TarnwickSettingsSwitch* hints = nullptr;
  // Each pass overwrites the pointer, so the switch of the last toggleRow found is the one used. A
  // row of that name added after it would change which switch is clicked.
  for (QWidget* row : hotkeys->findChildren<QWidget*>("toggleRow")) hints = row->findChild<TarnwickSettingsSwitch*>();
  ASSERT_TRUE(hints);
  hints->click();
  EXPECT_FALSE(state->settings->showModifierHoldHints());
  // Either outcome passes: the badge may be gone altogether or still exist hidden.
  EXPECT_FALSE(hint->badge() && hint->badge()->isShown()) << "hidden at once, without Save";
  // Cancel drops unsaved edits, so a preference that outlives it must have been stored at the
  // click itself. The new SettingsStore below then reads it as a fresh launch would.
  named("cancelButton")->click();
  EXPECT_FALSE(SettingsStore().showModifierHoldHints()) << "kept across a launch";
}

TEST_F(SettingsStudyTabsTest, TheSheetListsTheFortyRowsAndItsCloseButtonLeavesNoModal) {
  state->toggleHotkeysSheet();
  QCoreApplication::processEvents();
  // The cast is null both when no modal is up and when another kind is, and the assertion covers
  // both.
  auto* sheet = qobject_cast<HotkeysView*>(root->documentArea()->modal());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->size(), QSize(760, 360));
  EXPECT_EQ(sheet->findChild<ToneLabel*>("title")->text(), "Keyboard Shortcuts");
  ASSERT_EQ(sheet->rows().size(), 40);
  for (qsizetype i = 0; i < 40; ++i) EXPECT_EQ(sheet->rows()[i]->property("hotkeyId").toString(), hotkeyItems()[i].id);
  const QWidget* first = sheet->rows()[0];
  // Rows 6 and 7 share a line and a line's rows are equally tall, so this holds only while both of
  // their texts fit on one line.
  EXPECT_EQ(sheet->rows()[6]->height(), HotkeysView::rowHeight) << "a line of one-line rows";
  EXPECT_EQ(first->height(), sheet->rows()[1]->height()) << "the rows of a line are as tall as each other";
  EXPECT_GE(first->width(), 260);
  EXPECT_EQ(sheet->rows()[1]->y(), first->y()) << "row by row, left then right";
  EXPECT_GT(sheet->rows()[1]->x(), first->x());
  EXPECT_EQ(first->findChild<ToneLabel*>("hotkeyKey")->width(), HotkeysView::keyColumnWidth);
  // Every description and every key shows whole: a text that needs more lines gets a taller row.
  int wrapped = 0;
  for (const QWidget* row : sheet->rows()) {
    for (const char* name : {"hotkeyKey", "hotkeyDescription"}) {
      const auto* text = row->findChild<ToneLabel*>(name);
      ASSERT_TRUE(text);
      EXPECT_TRUE(text->wordWrap());
      // heightForWidth() is what the wrapped text needs at the width it was given; a smaller
      // height would cut off its last line.
      EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
    }
    // The comparison adds 1 for each row taller than the standard height and 0 for the others.
    wrapped += row->height() > HotkeysView::rowHeight;
  }
  EXPECT_GT(wrapped, 0) << "the long descriptions take a second line";

  // The appearance is global and the same open sheet is grabbed under both, so it has to repaint
  // in the new colours without being built again.
  Palette::setAppearance(Appearance::light);
  const QImage light = sheet->grab().toImage();
  Palette::setAppearance(Appearance::dark);
  const QImage dark = sheet->grab().toImage();
  // The sampled point is near the top edge, halfway across. The red part of #0f0e0a is 15, so 7 to
  // 23 passes; for #f7f5ef it is 247, so 239 and up passes. The two ranges cannot overlap.
  EXPECT_NEAR(dark.pixelColor(dark.width() / 2, 5).red(), colorFromHex("#0f0e0a").red(), 8) << "the dark page ground";
  EXPECT_NEAR(light.pixelColor(light.width() / 2, 5).red(), colorFromHex("#f7f5ef").red(), 8);
  EXPECT_NE(light.pixelColor(light.width() / 2, 5), dark.pixelColor(dark.width() / 2, 5));

  sheet->findChild<QAbstractButton*>("closeButton")->click();
  EXPECT_FALSE(state->ui->activeModal());
}

TEST_F(SettingsStudyTabsTest, EveryModalStillOpensItsOwnView) {
  for (const ActiveModal modal :
       {ActiveModal::speedReader, ActiveModal::autoScroll, ActiveModal::documentMap, ActiveModal::quiz,
        ActiveModal::passageThread, ActiveModal::settings, ActiveModal::hotkeys, ActiveModal::statusHistory,
        ActiveModal::recentLibrary, ActiveModal::xray}) {
    // Only the registration is checked for all of these; the three below are also opened. The
    // number printed on failure is the enum value of the modal.
    EXPECT_TRUE(viewSlots.has(modal)) << int(modal);
  }
  for (const ActiveModal modal : {ActiveModal::statusHistory, ActiveModal::settings, ActiveModal::hotkeys}) {
    // Each modal replaces the one before it with no closing between, so this also covers the
    // switch from one view to the next.
    state->ui->setActiveModal(modal);
    QCoreApplication::processEvents();
    ASSERT_TRUE(root->documentArea()->modal()) << int(modal);
    // A successful cast would mean that the placeholder panel was shown in place of the modal's
    // own view.
    EXPECT_FALSE(qobject_cast<UnavailablePanel*>(root->documentArea()->modal())) << int(modal);
  }
}
