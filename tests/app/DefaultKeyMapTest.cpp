/*
 * Drives the default key map of a real AppState with made-up key presses and checks what each
 * changes in the stores, the viewport, the clipboard and the status line. One test compares the
 * whole map with a written-out table, and another looks for chords shared by different commands
 * across the key map, the menus and the thread cards. A press goes to the key map, whose bool
 * answer says whether the key was taken, and the test then reads the state. Focus, time and region
 * pictures are controlled by the fixture. The viewport controller is shared by the process, so a
 * PDF view attached to it must be detached before that view dies.
 */
#include "app/AppState.h"
#include "app/AppStateMenuTarget.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/AppMenuCommands.h"
#include "commands/KeymapRegistry.h"
#include "commands/views/TextInputFocus.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeController.h"
#include "narration/VoiceStore.h"
#include "platform/pdf/views/PdfView.h"
#include "quiz/QuizStore.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "threads/views/PassageThreadCardView.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/ViewerTestSupport.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace DefaultKeyMapTesting {
// Bits of one mask, combined with |, so Ctrl+Shift is command | shift. The command bit is the one
// these tests print and match as Ctrl.
constexpr quint64 command = ModifierFlags::command;
constexpr quint64 option = ModifierFlags::option;
constexpr quint64 shift = ModifierFlags::shift;

namespace {

// The application state with its default key map, a text-input test the test sets, and key
// presses made as the key-event layer makes them, on the manual clock.
class DefaultKeyMapTest : public ManualClockTest {
 protected:
  // The base fixture comes first because the state is built over its clock. The scopes are
  // registered only after that, on the key map the state owns.
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    // The lambda reads inText at every call, so a test can move in and out of a text field midway
    // without touching the key map again.
    state->keymap->setTextInputTest([this] { return inText; });
    state->registerDefaultKeyScopes();
    // Both halves of region imaging are replaced: the first gives a 20 by 10 red picture for
    // whatever region it gets, the second one fixed line of text for whatever picture it gets.
    // Region commands can therefore be tested with no document open.
    state->setRegionImaging({
        [this](const VisualRegionSelection&, double, double) -> std::optional<QImage> {
          // Counted so that a test can tell a command that really made a picture (1) from one that
          // gave way (0).
          ++renders;
          QImage image(20, 10, QImage::Format_RGB32);
          image.fill(Qt::red);
          return image;
        },
        [](const QImage&, const TextRecognizer::Options&) -> Result<QList<TextRecognizer::Line>> {
          return QList<TextRecognizer::Line>{{QStringLiteral("Region words"), QRectF(0, 0.4, 1, 0.2)}};
        },
    });
  }
  // The order matters. The shared controller outlives the test, so it must let go of the view
  // before the view is destroyed. The view shows a document owned through the state's driver, so
  // it goes before the state, and the state goes before the clock's own teardown.
  void TearDown() override {
    DocumentViewportController::shared().setPdfView(nullptr);
    view.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  // A key by the characters it gives (ignoring modifiers other than Shift) and the held modifiers;
  // a key that gives none by its code.
  bool press(const QString& characters, quint64 modifiers = 0, KeyCode code = 0xFFFF) {
    // With empty characters the event's field stays unset, so only a binding by key code can
    // match. In the other direction, no code in the designed table equals the default 0xFFFF, so a
    // press by characters cannot match a code binding by accident.
    KeyEvent event;
    event.keyCode = code;
    event.modifierFlags = modifiers;
    if (!characters.isEmpty()) event.charactersIgnoringModifiers = characters;
    // Goes straight to the key map. The state's handleKeyDown, which also has a fallback behind
    // the map, is used only where that fallback is what is being tested.
    return state->keymap->handle(event);
  }
  bool pressCode(KeyCode code, quint64 modifiers = 0) { return press({}, modifiers, code); }

  // Completes a selection without a drag or an open page; the pictures set up in SetUp ignore the
  // rectangles given here.
  void selectRegion() { state->completeVisualRegionSelection({0, QRectF(10, 20, 100, 40), QRectF(0, 0, 150, 60)}); }
  // A twelve-page letter PDF in an offscreen view driven by the window's viewport.
  void showPages(int count = 12) {
    // The target is opened before the view gets its document, because the document comes from the
    // driver that opening creates. The assertion stops a null driver from being dereferenced.
    view = std::make_unique<PdfView>();
    view->resize(600, 500);
    view->show();
    state->openTarget(writePagesPdf(count, QStringLiteral("Keys.pdf")));
    ASSERT_TRUE(state->documents->driver());
    view->setDocument(*state->documents->driver()->pdfDocument());
    DocumentViewportController::shared().setPdfView(view.get());
    // Comes last, so that the page and zoom labels are read from the view just attached.
    state->refreshViewportStatus();
  }
  // Pages count from 1 here, so -1 for "no current page" can never equal a page a test expects.
  int shownPage() const { return DocumentViewportController::shared().currentPageNumber().value_or(-1); }
  QString status() const { return state->statusStore->current(); }
  UIStore& ui() const { return *state->ui; }

  // Declared before the view, so that even plain member destruction, which runs in reverse, would
  // drop the view first.
  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
  bool inText = false;
  int renders = 0;
};

// The names come out as Ctrl, Alt, Shift whatever the order of the bits, so table rows must be
// written in that order. Bits other than these three leave no trace in the text.
QString modifierText(quint64 modifiers) {
  QStringList names;
  if (modifiers & command) names << "Ctrl";
  if (modifiers & option) names << "Alt";
  if (modifiers & shift) names << "Shift";
  return names.join('+');
}

// "id key modifiers legend": a code token as "#48", no modifiers as "-", no legend as "-".
QString describe(const KeyBinding& binding) {
  // Code 48 with Ctrl and no legend becomes "tab_next_tab #48 Ctrl -". The minus key itself also
  // prints as "-", so "slower - - Slower" reads as the key minus, no modifiers, legend Slower.
  const QString key = binding.token.kind() == KeyToken::Kind::code ? "#" + QString::number(binding.token.keyCode())
                                                                   : binding.token.text();
  const QString modifiers = binding.modifiers ? modifierText(binding.modifiers) : "-";
  return binding.id + " " + key + " " + modifiers + " " + binding.legend.value_or("-");
}

// What one scope should look like. The bindings are held as describe() prints them, so a changed
// legend or a changed order fails the comparison just as a changed key does.
struct ScopeRow {
  const char* name;
  // Higher scopes see a key first: liveModeGuard at 450 still gets v while the blocking
  // settingsModal at 300 is open.
  qint64 priority;
  // Whether the scope stays active while the reader types in a text field.
  bool inText;
  // Whether scopes of lower priority are cut off even for keys this scope does not bind.
  // settingsModal uses this with no bindings at all.
  bool blocks;
  QStringList bindings;
};

// Shared by the quiz modal and the quiz panel, which both bind them after all their other keys.
// Kept apart from the function below, whose static is built at its first call and so after this
// list exists.
const QStringList answers{"answer_1 1 - -", "answer_2 2 - -", "answer_3 3 - -", "answer_4 4 - -"};

// The whole default key map, as it is designed.
const QList<ScopeRow>& designedScopes() {
  // Row order is part of the expectation: row i is compared with the key map's scope i, and scopes
  // must also have been registered in this order. A new scope or binding has to be put at its
  // exact place here.
  static const QList<ScopeRow> rows{
      {"regionCommands",
       500,
       true,
       false,
       {"copy_image c Ctrl+Shift Copy region as image", "ask a Ctrl+Shift Attach region to command bar",
        "read e Ctrl+Shift Speed-read region"}},
      {"globalCommands",
       500,
       true,
       false,
       {"omnibar k Ctrl Open Tarnwick",
        "tarnwick p Ctrl Ask Tarnwick",
        "quick_open p Ctrl+Shift Open document",
        "ocr_region o Ctrl+Shift OCR region and copy text",
        "voice_sync_sr s Ctrl+Alt+Shift Voice-synced speed reader",
        "continuous_voice #8 Ctrl+Alt Toggle continuous narration",
        "karaoke_view k Ctrl+Alt Karaoke reading view",
        "karaoke_follow f Ctrl+Alt Toggle karaoke word follow",
        "rename_tab r Ctrl+Alt Rename current tab",
        "new_tab n Ctrl New tab (recent library)",
        "new_tab_t t Ctrl -",
        "add_thread t Ctrl+Shift Add thread from selection",
        "panel_next ] Ctrl Next panel tab",
        "panel_prev [ Ctrl Previous panel tab",
        "close_tab w Ctrl Close tab",
        "region_select r Ctrl+Shift Select a region",
        "agent_voice m Ctrl+Alt Toggle agent voice input",
        "activity_quiz 4 Ctrl+Alt Quiz panel",
        "activity_audio 5 Ctrl+Alt Audio panel",
        "activity_threads 6 Ctrl+Alt Threads panel",
        "activity_progress 7 Ctrl+Alt Progress panel",
        "activity_text_box 9 Ctrl+Alt Text box",
        "find_widget f Ctrl Find in document",
        "find_panel f Ctrl+Shift Search panel",
        "activity_files 1 Ctrl+Alt Files",
        "activity_search 2 Ctrl+Alt Search",
        "activity_outline 3 Ctrl+Alt Outline",
        "history_back #123 Alt Back",
        "history_forward #124 Alt Forward",
        "tab_next_] ] Ctrl+Shift Next document tab",
        "tab_next_} } Ctrl+Shift Next document tab",
        "tab_prev_[ [ Ctrl+Shift Previous document tab",
        "tab_prev_{ { Ctrl+Shift Previous document tab",
        "tab_next_tab #48 Ctrl -",
        "tab_prev_tab #48 Ctrl+Shift -",
        "tab_1 1 Ctrl -",
        "tab_2 2 Ctrl -",
        "tab_3 3 Ctrl -",
        "tab_4 4 Ctrl -",
        "tab_5 5 Ctrl -",
        "tab_6 6 Ctrl -",
        "tab_7 7 Ctrl -",
        "tab_8 8 Ctrl -",
        "tab_9 9 Ctrl -"}},
      {"liveModeGuard", 450, false, false, {"narration_blocked v - -"}},
      {"autoScroll",
       400,
       false,
       true,
       {"close a - Close auto-scroll", "slower #38 - Slower", "faster #40 - Faster", "toggle_space #49 - Play / pause",
        "toggle_return #36 - -"}},
      {"quizModal", 300, false, true,
       QStringList{"live_primary #49 - Live: primary action", "advance #36 - Next question", "advance_enter #76 - -",
                   "previous b - Previous question", "retry y - Retry question", "hint h - Show hint",
                   "source r - Toggle question source", "copy c - Copy question", "jump_source g - Jump to source",
                   "exit x - Exit quiz", "history p - Quiz history"} +
           answers},
      {"flashcardsModal", 300, false, true, {"all_docs a - Show all documents"}},
      {"settingsModal", 300, false, true, {}},
      {"hotkeysModal", 300, false, false, {"close ? Shift Close help"}},
      {"commandBarFocused", 200, true, false, {"blur #53 - Blur command bar", "blur_backspace #51 - -"}},
      {"threadComposer", 200, true, false, {"hide #53 - Close comment", "deactivate #51 - -"}},
      {"threadCardKeys",
       100,
       false,
       false,
       {"hide #51 - Close comment", "compose @ Shift Reply (@tarnwick asks the AI)", "next #48 - Next comment",
        "previous #48 Shift Previous comment"}},
      {"threadActivate", 100, false, false, {"activate #48 - Open a comment on this page"}},
      {"liveQuizOverlay", 100, false, false, {"primary #49 - Live: primary action"}},
      {"voicePanel",
       100,
       false,
       false,
       {"play #49 - Play / pause audio", "slower - - Slower", "slower_shift _ Shift -", "faster = - Faster",
        "faster_shift + Shift -", "generate g - Generate / load audio"}},
      {"quizPanel", 100, false, false,
       QStringList{"live_primary #49 - -", "advance #36 - Next question", "advance_enter #76 - -",
                   "previous b - Previous question", "retry y - Retry question", "hint h - Show hint",
                   "exit x - Exit quiz", "focus_doc f - Focus document", "source r - Toggle question source",
                   "copy c - Copy question", "jump_source g - Jump to source"} +
           answers},
      {"reading",
       0,
       false,
       false,
       {"focus_cmd : Shift Focus command bar",
        "focus_find / - Search document",
        "focus_concepts # Shift Find concepts",
        "focus_structure @ Shift Browse document structure",
        "focus_structure_physical 2 Shift -",
        "focus_structure_keycode #19 Shift -",
        "focus_commands > Shift Run a command",
        "help ? Shift Hotkey help",
        "toggle_panel_p p - Toggle right activity panel",
        "left_sidebar o - Toggle outline sidebar",
        "theme t - Toggle theme",
        "prev_page_h h - Previous page",
        "next_page_l l - Next page",
        "prev_page_arrow #123 - -",
        "next_page_arrow #124 - -",
        "prev_page_bracket [ - -",
        "next_page_bracket ] - -",
        "scroll_down j - Scroll down",
        "scroll_up k - Scroll up",
        "scroll_down_physical #38 - -",
        "scroll_up_physical #40 - -",
        "scroll_down_arrow #125 - -",
        "scroll_up_arrow #126 - -",
        "scroll_down_fast d - Scroll down (large)",
        "scroll_up_fast u - Scroll up (large)",
        "scroll_down_fast_physical #2 - -",
        "scroll_up_fast_physical #32 - -",
        "panel_scroll_down n - Scroll panel / document down",
        "panel_scroll_up m - Scroll panel / document up",
        "panel_scroll_down_physical #45 - -",
        "panel_scroll_up_physical #46 - -",
        "page_down #49 - Page down",
        "page_up #49 Shift Page up",
        "fit_width w - Read (fit width)",
        "fit_rail e - Read + Notes (leave rail room)",
        "fit_page r - Research (fit page)",
        "zoom_in = - -",
        "zoom_in_shift + Shift Zoom in",
        "zoom_out - - Zoom out",
        "zoom_out_shift _ Shift -",
        "zoom_reset 0 - Reset zoom",
        "speed_reader s - Speed reader",
        "flashcards c - Flashcards",
        "chips q - Toggle question chips",
        "voice v - Voice panel for selection or page",
        "auto_scroll a - Auto-scroll",
        "close_tab x - Close current tab",
        "jump_top g - gg jumps to top"}},
  };
  return rows;
}

// No option is chosen yet and the first is the right one. The page index counts from 0, so a
// question with index 8 has its source on the page shown as 9.
QuizQuestionState question(const QString& id, int pageIndex) {
  QuizQuestionState q;
  q.id = id;
  q.prompt = "What produces ATP?";
  q.options = {"Mitochondria", "Ribosomes", "Nucleus", "Golgi"};
  q.correctIndex = 0;
  q.pageIndex = pageIndex;
  return q;
}
}  // namespace

TEST_F(DefaultKeyMapTest, TheSixteenScopesAndEveryBindingAreTheDesignedOnesInOrder) {
  const KeymapRegistry::ScopeList& scopes = state->keymap->scopes();
  const QList<ScopeRow>& designed = designedScopes();
  // Fatal, because the loop below indexes the designed rows by the position of the actual scopes.
  ASSERT_EQ(scopes.size(), designed.size());
  // Sequence numbers must rise strictly from scope to scope, which also rules out two scopes
  // sharing one. Starting from 0 requires the first scope's number to be at least 1.
  int sequence = 0;
  for (qsizetype i = 0; i < scopes.size(); ++i) {
    const KeymapRegistry::Scope& scope = *scopes[i];
    const ScopeRow& row = designed[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(scope.name, row.name);
    EXPECT_EQ(scope.priority, row.priority);
    EXPECT_EQ(scope.activeInTextInput, row.inText);
    EXPECT_EQ(scope.blocksLowerScopes, row.blocks);
    EXPECT_GT(scope.sequence, sequence) << "registered in the designed order";
    sequence = scope.sequence;
    QStringList bindings;
    for (const KeyBinding& binding : scope.bindings) bindings << describe(binding);
    EXPECT_EQ(bindings, row.bindings);
  }
}

// A chord (a key with Ctrl or Alt) means one thing wherever the reader is: no two window-wide
// bindings of one chord do different things. The key map's scopes with chords are active with any
// document, panel or modal, and the menus' shortcuts always are, so any two of them overlap; a
// chord the key map binds for the command a menu entry also runs is one command in two places.
TEST_F(DefaultKeyMapTest, NoChordIsBoundTwiceToDifferentCommands) {
  // Every chord is gathered as an owner's name and a normalised chord text from four sources: the
  // key map, the menu shortcuts, the chords named in menu titles and the thread card keys. Owners
  // are then grouped by chord text, and a group with several names is a clash unless one entry of
  // sameCommand covers them all.
  struct Owner {
    QString name;   // "scope/binding id" or "menu/entry"
    QString chord;  // modifiers, then the key
  };
  QList<Owner> owners;
  // Kept beside the owners with the parts still separate, because the last loop has to turn these
  // chords back into key events. Only real shortcuts go in, not chords merely named in a title.
  struct MenuChord {
    QString title;
    quint64 modifiers;
    QString key;
  };
  QList<MenuChord> menuChords;
  // Chords are compared as text, so all sources must spell keys alike: lower-case letters for
  // characters and "#" with the number for codes. Code 8 gives "#8" and so never meets the
  // character "8".
  const auto chordName = [](quint64 modifiers, const QString& key) {
    return QStringLiteral("%1+%2").arg(modifiers, 0, 16).arg(key);
  };
  for (const auto& scope : state->keymap->scopes()) {
    for (const KeyBinding& binding : scope->bindings) {
      // Plain and Shift-only keys are left out: they may mean different things in different
      // scopes, as g does in the quiz modal and in reading.
      if (!(binding.modifiers & (command | option))) continue;
      const QString key = binding.token.kind() == KeyToken::Kind::character
                              ? binding.token.text()
                              : QStringLiteral("#") + QString::number(binding.token.keyCode());
      owners.append({scope->name + u'/' + binding.id, chordName(binding.modifiers, key)});
    }
  }
  // The bar is declared before the commands that fill it, so it is destroyed after them.
  QMenuBar bar;
  AppMenuCommands menus(std::make_unique<AppStateMenuTarget>(*state, &DocumentViewportController::shared()), bar);
  // A std::function rather than an auto lambda because it calls itself to walk submenus.
  const std::function<void(const QList<QAction*>&)> collect = [&](const QList<QAction*>& actions) {
    for (QAction* action : actions) {
      if (action->menu()) collect(action->menu()->actions());
      if (action->shortcut().isEmpty()) continue;
      // Only the first combination of a shortcut is looked at.
      const QKeyCombination combination = action->shortcut()[0];
      quint64 modifiers = 0;
      if (combination.keyboardModifiers() & Qt::ControlModifier) modifiers |= command;
      if (combination.keyboardModifiers() & Qt::AltModifier) modifiers |= option;
      if (combination.keyboardModifiers() & Qt::ShiftModifier) modifiers |= shift;
      if (!(modifiers & (command | option))) continue;
      // Qt's key values for letters are the upper-case characters, so Key_S gives "S" and is
      // lowered to the "s" the key map uses.
      const QString key = QString(QChar(char16_t(combination.key()))).toLower();
      owners.append({QStringLiteral("menu/") + action->text(), chordName(modifiers, key)});
      menuChords.append({action->text(), modifiers, key});
    }
  };
  collect(bar.actions());
  // Guards against passing for the wrong reason: with nothing collected there would be no clashes
  // either.
  ASSERT_GT(owners.size(), 40);
  // A chord an entry's title names ("Ask About Region (Ctrl+Shift+A)") is one the reader learns
  // from the menu as much as a shortcut of its own.
  const QRegularExpression titled(QStringLiteral("\\(((?:(?:Ctrl|Alt|Shift)\\+)+)(.)\\)$"));
  // Walks the same menus again, matching titles that end in a chord. For "(Ctrl+Shift+A)" the
  // first capture is "Ctrl+Shift+" and the second is "A".
  const std::function<void(const QList<QAction*>&)> collectTitles = [&](const QList<QAction*>& actions) {
    for (QAction* action : actions) {
      if (action->menu()) collectTitles(action->menu()->actions());
      const QRegularExpressionMatch match = titled.match(action->text());
      if (!match.hasMatch()) continue;
      quint64 modifiers = 0;
      // Skipping empty parts drops the piece after the last plus. The pattern admits just three
      // names, so whatever is neither Ctrl nor Alt is Shift.
      for (const QString& name : match.captured(1).split(u'+', Qt::SkipEmptyParts)) {
        modifiers |= name == u"Ctrl" ? command : name == u"Alt" ? option : shift;
      }
      owners.append({QStringLiteral("menu/") + action->text(), chordName(modifiers, match.captured(2).toLower())});
    }
  };
  collectTitles(bar.actions());
  // A selected thread card's own keys act wherever the reader is, as the window's chords do.
  for (const PassageThreadCardView::KeyChord& card : PassageThreadCardView::keyChords()) {
    quint64 modifiers = 0;
    if (card.chord.keyboardModifiers() & Qt::ControlModifier) modifiers |= command;
    if (card.chord.keyboardModifiers() & Qt::AltModifier) modifiers |= option;
    if (card.chord.keyboardModifiers() & Qt::ShiftModifier) modifiers |= shift;
    const int key = card.chord.key();
    // Qt values below 0x80 are plain characters and are spelled as the key map spells them. Others
    // get the prefix "qt#", because they are numbered differently from the key map's codes and
    // must not be mistaken for them.
    const QString name = key < 0x80 ? QString(QChar(char16_t(key))).toLower() : QStringLiteral("qt#%1").arg(key);
    owners.append({QStringLiteral("threadCard/") + QString::number(int(card.key)), chordName(modifiers, name)});
  }

  // One command reached from the key map and from a menu entry.
  const QList<QSet<QString>> sameCommand = {
      {"globalCommands/new_tab", "menu/New Tab"},
      {"globalCommands/tarnwick", "menu/Open Tarnwick"},
      {"globalCommands/quick_open", "menu/Quick Open…"},
      {"globalCommands/close_tab", "menu/Close Tab"},
      {"globalCommands/rename_tab", "menu/Rename Current Tab…"},
      {"globalCommands/region_select", "menu/Select Region…"},
      {"globalCommands/find_widget", "menu/Find"},
      {"globalCommands/panel_prev", "menu/Previous Panel Tab"},
      {"globalCommands/panel_next", "menu/Next Panel Tab"},
      {"globalCommands/tab_next_]", "menu/Next Tab"},
      {"globalCommands/tab_prev_[", "menu/Previous Tab"},
      {"globalCommands/ocr_region", "menu/OCR Selected Region"},
      {"regionCommands/ask", "menu/Ask About Region (Ctrl+Shift+A)"},
      {"regionCommands/copy_image", "menu/Copy Selected Region Image (Ctrl+Shift+C)"},
      {"regionCommands/read", "menu/Speed-Read Region (Ctrl+Shift+E)"},
  };
  // Takes the list as an argument so that it can be run again with an extra owner to prove that it
  // finds something.
  const auto clashes = [&](const QList<Owner>& all) {
    QHash<QString, QStringList> byChord;
    for (const Owner& owner : all) byChord[owner.chord].append(owner.name);
    QStringList found;
    for (auto it = byChord.cbegin(); it != byChord.cend(); ++it) {
      // A set, so an entry that has a shortcut and also names the same chord in its title counts
      // once.
      const QSet<QString> names(it->cbegin(), it->cend());
      if (names.size() < 2) continue;
      const bool one =
          std::any_of(sameCommand.cbegin(), sameCommand.cend(), [&](const auto& same) { return same.contains(names); });
      // All names on the chord must lie within one sameCommand entry. If close_tab and Close Tab
      // share a chord they pass together, but a third owner on that chord would make it a clash,
      // since no entry holds all three.
      if (!one) found << it.key() + QStringLiteral(": ") + it->join(QStringLiteral(", "));
    }
    // Hash order is not stable, so the result is sorted to keep failure messages the same from run
    // to run.
    found.sort();
    return found;
  };
  EXPECT_EQ(clashes(owners), QStringList{});

  // The check finds a clash when there is one: the region's old Ctrl+S beside the menu's Save.
  ASSERT_TRUE(std::any_of(owners.cbegin(), owners.cend(), [&](const Owner& o) {
    return o.name == "menu/Save" && o.chord == chordName(command, QStringLiteral("s"));
  }));
  // One more owner on Save's chord must give exactly one clash. The assertion before it is needed
  // because without Save there the added owner would be alone on its chord and the count would be
  // 0.
  EXPECT_EQ(clashes(owners + QList<Owner>{{"regionCommands/speak", chordName(command, QStringLiteral("s"))}}).size(),
            1);

  // The key routing's own fallback (the hotkey controller) leaves every menu chord to its menu
  // entry: routed as the window routes a key, a chord the key map does not bind for the same
  // command is not consumed.
  for (const MenuChord& chord : menuChords) {
    const QString name = QStringLiteral("menu/") + chord.title;
    // These chords are taken by the key map on purpose, for the same command, so the expectation
    // below does not hold for them.
    if (std::any_of(sameCommand.cbegin(), sameCommand.cend(), [&](const auto& same) { return same.contains(name); })) {
      continue;
    }
    KeyEvent event;
    event.keyCode = 0xFFFF;
    event.modifierFlags = chord.modifiers;
    event.charactersIgnoringModifiers = chord.key;
    EXPECT_FALSE(state->handleKeyDown(event)) << qPrintable(name) << " is taken before its menu entry";
  }
}

TEST_F(DefaultKeyMapTest, InATextFieldOnlyTheWindowWideScopesAct) {
  // The letters belong to the reading scope, which is off in text input; Ctrl+K belongs to
  // globalCommands, which stays on. The chips are checked too, since a key could be refused and
  // still have acted.
  inText = true;
  EXPECT_FALSE(press("j")) << "the letter is typed";
  EXPECT_FALSE(press("q"));
  EXPECT_FALSE(ui().chipsCollapsed());
  EXPECT_TRUE(press("k", command));
  EXPECT_TRUE(ui().omnibarVisible());
  inText = false;
  EXPECT_TRUE(press("q"));
  EXPECT_TRUE(ui().chipsCollapsed());
}

TEST_F(DefaultKeyMapTest, TheOmnibarOpensEmptyOrWithItsPrefix) {
  // Each row gives a press and the text the field should then hold. The digit 2 with Shift appears
  // once with its character and once by code alone, so that browsing the structure works either
  // way.
  const struct {
    const char* characters;
    quint64 modifiers;
    KeyCode code;
    const char* text;
  } cases[] = {
      {"k", command, 0xFFFF, ""},
      {"p", command, 0xFFFF, ""},
      {"t", command, 0xFFFF, ""},
      {"p", command | shift, 0xFFFF, ":open "},
      {"/", 0, 0xFFFF, "/"},
      {"#", shift, 0xFFFF, "#"},
      {">", shift, 0xFFFF, ">"},
      {"@", shift, 0xFFFF, "@"},
      {"2", shift, KeyCodes::two, "@"},
      {"", shift, KeyCodes::two, "@"},
      {":", shift, 0xFFFF, ":"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.characters) + " → " + c.text);
    // Text and visibility are reset before each row, so that a press that does nothing cannot pass
    // on what the row before it left behind.
    state->setCommandText({});
    ui().setOmnibarVisible(false);
    // Focus is asked for through a counter, so the test compares with the value before the press;
    // exactly one more means exactly one request.
    const int requests = ui().commandBarFocusRequest();
    EXPECT_TRUE(press(c.characters, c.modifiers, c.code));
    EXPECT_EQ(state->commandText(), c.text);
    EXPECT_TRUE(ui().omnibarVisible());
    EXPECT_EQ(ui().commandBarFocusRequest(), requests + 1);
  }
  // A text left in the field is offered again, never put before what is typed after the colon.
  state->setCommandText("p 12");
  EXPECT_TRUE(press(":", shift));
  EXPECT_EQ(state->commandText(), ":");
  EXPECT_EQ(state->commandSuggestion(), "p 12");
}

TEST_F(DefaultKeyMapTest, CtrlShiftOCopiesTheRegionsRecognisedText) {
  // Without a region the key is still taken, and the reader is told what to do instead.
  EXPECT_TRUE(press("o", command | shift));
  EXPECT_EQ(status(), "Select a region first with :region");
  selectRegion();
  EXPECT_TRUE(press("o", command | shift));
  // Waited for, since the recognised text may reach the clipboard after the press has returned.
  EXPECT_TRUE(waitUntil([this] { return QGuiApplication::clipboard()->text() == "Region words"; }));
}

TEST_F(DefaultKeyMapTest, TheSettingsBlockTheReadingKeysButNotTheWindowWideOnes) {
  // settingsModal binds nothing but blocks what lies below 300, so q and p never reach reading at
  // 0. globalCommands and regionCommands sit at 500 and are asked before it.
  ui().setActiveModal(ActiveModal::settings);
  EXPECT_FALSE(press("q"));
  EXPECT_FALSE(press("p"));
  EXPECT_FALSE(ui().chipsCollapsed());
  EXPECT_TRUE(ui().activityBarVisible());
  EXPECT_TRUE(press("k", command));
  EXPECT_TRUE(ui().omnibarVisible());
  selectRegion();
  EXPECT_TRUE(press("c", command | shift));
  EXPECT_EQ(renders, 1) << "the region was copied";

  const QString recording = QDir(TestEnvironment::home()).filePath("talk.wav");
  state->liveModeController->importRecording(QUrl::fromLocalFile(recording));
  ASSERT_TRUE(state->isLiveModeRecording());
  // The guard sits at 450, above the modal, so v is answered even with the settings open.
  EXPECT_TRUE(press("v"));
  EXPECT_EQ(status(), "Narration is off while Live Mode is recording");
  state->liveModeController->stop();
  // Lets events posted by the stop be delivered while the state still exists.
  QCoreApplication::processEvents();
}

TEST_F(DefaultKeyMapTest, WhileLiveModeRecordsVSaysSoAndTheVoicePanelStaysClosed) {
  EXPECT_FALSE(state->isLiveModeRecording());
  const QString recording = QDir(TestEnvironment::home()).filePath("talk.wav");
  state->liveModeController->importRecording(QUrl::fromLocalFile(recording));
  ASSERT_TRUE(state->isLiveModeRecording());
  // Without recording, v would reach the reading scope and its voice panel. The guard at 450 takes
  // it first, so the panel must stay closed and the reason must show in the status line and at the
  // front of the event list.
  EXPECT_TRUE(press("v"));
  EXPECT_EQ(status(), "Narration is off while Live Mode is recording");
  EXPECT_EQ(state->statusStore->events().first().message, "Narration is off while Live Mode is recording");
  EXPECT_FALSE(state->voiceStore->visible());
  state->liveModeController->stop();
  QCoreApplication::processEvents();
}

TEST_F(DefaultKeyMapTest, TheShortcutSheetClosesWithShiftQuestionMarkAndLetsReadingKeysThrough) {
  // Shift+? is bound twice: in reading it opens the sheet, and in hotkeysModal it closes it. While
  // the sheet is open its scope, at 300, is asked before reading at 0, so the same press toggles.
  EXPECT_TRUE(press("?", shift));
  EXPECT_EQ(ui().activeModal(), ActiveModal::hotkeys);
  EXPECT_EQ(status(), "Hotkeys");
  EXPECT_TRUE(press("q"));
  EXPECT_TRUE(ui().chipsCollapsed()) << "the sheet blocks nothing behind it";
  EXPECT_TRUE(press("?", shift));
  EXPECT_EQ(ui().activeModal(), std::nullopt);
  EXPECT_EQ(status(), "Closed hotkeys");
}

TEST_F(DefaultKeyMapTest, TwoGsWithinHalfASecondJumpToTheTop) {
  showPages();
  // The controller counts pages from 0 and the tests from 1, hence the minus one. The refresh
  // brings the page label in line with a move no key made.
  const auto atPage = [this](int page) {
    DocumentViewportController::shared().goToPage(page - 1);
    state->refreshViewportStatus();
  };
  atPage(6);
  EXPECT_TRUE(press("g"));
  EXPECT_EQ(shownPage(), 6) << "a lone g only waits for the second";
  advance(0.4);
  EXPECT_TRUE(press("g"));
  EXPECT_EQ(shownPage(), 1);
  EXPECT_EQ(ui().viewportPageText(), "p.1/12");
  // The pair uses up the stored time, so a further g would start a new pair instead of jumping
  // again.
  EXPECT_EQ(state->lastGAt(), std::nullopt);

  atPage(6);
  EXPECT_TRUE(press("g"));
  advance(0.6);
  EXPECT_TRUE(press("g"));
  EXPECT_EQ(shownPage(), 6) << "too slow: the second press is a new first one";
  // The presses are now at 0, 0.6 and 1.0 seconds. The second came too late but was kept as a new
  // first one, so the third, 0.4 after it, completes a pair.
  advance(0.4);
  EXPECT_TRUE(press("g"));
  EXPECT_EQ(shownPage(), 1);

  atPage(6);
  EXPECT_TRUE(press("g"));
  advance(0.5);
  EXPECT_TRUE(press("g"));
  EXPECT_EQ(shownPage(), 6) << "half a second exactly is too slow";
}

TEST_F(DefaultKeyMapTest, TheVoicePanelsRateStepsStayWithinTheBounds) {
  // Only while the panel shows is its scope, at 100, asked before the reading scope, which binds
  // the same keys to zoom.
  state->voiceStore->setVisible(true);
  // Steps are 0.25 and the rate is held between 0.5 and 3.0, so 2.9 plus a step ends at 3.0 rather
  // than 3.15. At a bound the key is still taken and the unchanged speed is announced.
  const struct {
    float rate;
    const char* characters;
    quint64 modifiers;
    float after;
    const char* message;
  } cases[] = {
      {3.0f, "=", 0, 3.0f, "Voice speed 3.0x"},       {2.9f, "+", shift, 3.0f, "Voice speed 3.0x"},
      {0.5f, "-", 0, 0.5f, "Voice speed 0.5x"},       {1.0f, "-", 0, 0.75f, "Voice speed 0.75x"},
      {1.0f, "_", shift, 0.75f, "Voice speed 0.75x"}, {1.25f, "=", 0, 1.5f, "Voice speed 1.5x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    state->voiceStore->setRate(c.rate);
    EXPECT_TRUE(press(c.characters, c.modifiers));
    EXPECT_FLOAT_EQ(state->voiceStore->rate(), c.after);
    EXPECT_EQ(status(), c.message);
  }
  state->voiceStore->setVisible(false);
  state->voiceStore->setRate(1.0f);
  EXPECT_TRUE(press("-")) << "without the panel the minus key zooms out";
  EXPECT_FLOAT_EQ(state->voiceStore->rate(), 1.0f);
}

TEST_F(DefaultKeyMapTest, BackspaceInTheCommandFieldEditsTextAndClosesAnEmptyOmnibar) {
  // There is no real field here, so both the text-input answer and the command bar's focus flag
  // are set by hand.
  inText = true;
  state->openOmnibar("ab");
  ui().setIsCommandBarFocused(true);
  const int blurs = ui().commandBarBlurRequest();
  EXPECT_FALSE(pressCode(KeyCodes::deleteKey)) << "the field deletes a character";
  EXPECT_TRUE(ui().omnibarVisible());
  state->setCommandText({});
  // Now that the text is empty the same key is taken and closes the omnibar, whereas with "ab" in
  // it the key was left to the field.
  EXPECT_TRUE(pressCode(KeyCodes::deleteKey));
  EXPECT_FALSE(ui().omnibarVisible());
  EXPECT_EQ(ui().commandBarBlurRequest(), blurs + 1);
  state->openOmnibar("ab");
  // Escape closes the omnibar even with text in it, unlike backspace.
  EXPECT_TRUE(pressCode(KeyCodes::escape));
  EXPECT_FALSE(ui().omnibarVisible());
  EXPECT_EQ(ui().commandBarBlurRequest(), blurs + 2);
}

TEST_F(DefaultKeyMapTest, PanelAndDocumentTabsCycleAndNumbersPickATab) {
  ui().setSidePanelTab(SidePanelTab::threads);
  EXPECT_TRUE(press("]", command));
  EXPECT_EQ(ui().sidePanelTab(), SidePanelTab::progress);
  EXPECT_TRUE(ui().showAgentPanel());
  EXPECT_TRUE(press("[", command));
  EXPECT_EQ(ui().sidePanelTab(), SidePanelTab::threads);

  // Opening a target makes its tab the active one, so the ids are collected in opening order and
  // the last, index 2, is active when the cases start.
  QList<QUuid> tabs;
  for (const char* name : {"One.pdf", "Two.pdf", "Three.pdf"}) {
    state->openTarget(writePagesPdf(2, name));
    tabs << *state->documents->activeTabId();
  }
  ASSERT_EQ(state->documents->tabs().size(), 3);
  // The rows depend on each other. From index 2, next wraps to 0 and then goes to 1; previous goes
  // to 0 and wraps to 2. The key 2 picks index 1, 5 has no tab among three and leaves index 1
  // shown, and 1 picks index 0.
  const struct {
    const char* characters;
    quint64 modifiers;
    int shown;  // index into tabs
  } cases[] = {
      {"]", command | shift, 0}, {"}", command | shift, 1}, {"[", command | shift, 0}, {"{", command | shift, 2},
      {"2", command, 1},         {"5", command, 1},         {"1", command, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.characters);
    EXPECT_TRUE(press(c.characters, c.modifiers));
    EXPECT_EQ(state->documents->activeTabId(), tabs[c.shown]);
  }
  EXPECT_EQ(ui().sidePanelTab(), SidePanelTab::threads) << "document tabs leave the panel alone";
}

TEST_F(DefaultKeyMapTest, FindAndTheSidebarsOpenAndCloseWithTheirTexts) {
  const int requests = ui().findBarFocusRequest();
  EXPECT_TRUE(press("f", command | shift));
  EXPECT_TRUE(ui().findVisible());
  EXPECT_EQ(ui().leftSidebarTab(), LeftSidebarTab::search);
  EXPECT_EQ(ui().searchPresentation(), SearchPresentation::sidebar);
  EXPECT_EQ(ui().findBarFocusRequest(), requests + 1);
  EXPECT_EQ(status(), "Search");
  EXPECT_TRUE(press("f", command));
  EXPECT_EQ(ui().searchPresentation(), SearchPresentation::overlay);
  EXPECT_EQ(status(), "Find");

  // Ctrl+Alt+2 closes the search tab that shows, Ctrl+Alt+1 and 3 show their tabs silently.
  EXPECT_TRUE(press("2", command | option));
  EXPECT_FALSE(ui().findVisible());
  EXPECT_EQ(status(), "Sidebar hidden");
  EXPECT_TRUE(press("1", command | option));
  // The flag covers the left sidebar as a whole as well as the find overlay, so it is true for the
  // files tab although nothing is being searched.
  EXPECT_TRUE(ui().findVisible());
  EXPECT_EQ(ui().leftSidebarTab(), LeftSidebarTab::files);
  EXPECT_EQ(status(), "Sidebar hidden");
  EXPECT_TRUE(press("2", command | option));
  EXPECT_EQ(ui().leftSidebarTab(), LeftSidebarTab::search);
  EXPECT_EQ(ui().searchPresentation(), SearchPresentation::sidebar);
  EXPECT_EQ(status(), "Search");

  // The first press switches from the search tab to the outline; the second finds the outline
  // already showing and hides the sidebar.
  EXPECT_TRUE(press("o"));
  EXPECT_EQ(ui().leftSidebarTab(), LeftSidebarTab::outline);
  EXPECT_EQ(status(), "Outline");
  EXPECT_TRUE(press("o"));
  EXPECT_FALSE(ui().findVisible());
  EXPECT_EQ(status(), "Sidebar hidden");
}

TEST_F(DefaultKeyMapTest, TheStudyPanelActivityBarChipsAndPanelScrollToggle) {
  // A tab's key opens the panel or switches it to that tab. It closes the panel only when that tab
  // is already the one shown.
  EXPECT_TRUE(press("6", command | option));
  EXPECT_TRUE(ui().showAgentPanel());
  EXPECT_EQ(ui().sidePanelTab(), SidePanelTab::threads);
  EXPECT_TRUE(press("4", command | option));
  EXPECT_EQ(ui().sidePanelTab(), SidePanelTab::quiz);
  EXPECT_TRUE(press("4", command | option));
  EXPECT_FALSE(ui().showAgentPanel()) << "the shown tab's key closes the panel";

  EXPECT_TRUE(press("p"));
  EXPECT_FALSE(ui().activityBarVisible());
  EXPECT_EQ(status(), "Activity bar hidden");
  EXPECT_TRUE(press("p"));
  EXPECT_EQ(status(), "Activity bar restored");
  EXPECT_TRUE(press("q"));
  EXPECT_EQ(status(), "Chips hidden");
  EXPECT_TRUE(press("q"));
  EXPECT_EQ(status(), "Chips shown");

  // With the panel open n and m scroll it; without it the document glides.
  showPages();
  ui().setShowAgentPanel(true);
  // The token rises with each scroll request, so two requests in the same direction can still be
  // told apart; the direction alone could not show that.
  const int token = ui().panelScrollToken();
  EXPECT_TRUE(press("m"));
  EXPECT_EQ(ui().panelScrollDirection(), -1);
  EXPECT_TRUE(press("n"));
  EXPECT_EQ(ui().panelScrollDirection(), 1);
  EXPECT_EQ(ui().panelScrollToken(), token + 2);
  ui().setShowAgentPanel(false);
  // Drops any glide still pending, so that the -100 below comes from this one press. Negative is
  // downwards, as n scrolls down.
  DocumentViewportController::shared().stopKeyboardScroll();
  EXPECT_TRUE(press("n"));
  EXPECT_DOUBLE_EQ(DocumentViewportController::shared().keyboardScrollPendingDelta(), -100);
  EXPECT_EQ(ui().panelScrollToken(), token + 2);
  // The controller is shared with later tests, so no glide may be left running.
  DocumentViewportController::shared().stopKeyboardScroll();
}

TEST_F(DefaultKeyMapTest, XAndCtrlWCloseTheTabWithAToast) {
  state->openTarget(writePagesPdf(2, "One.pdf"));
  state->openTarget(writePagesPdf(2, "Two.pdf"));
  ASSERT_EQ(state->documents->tabs().size(), 2);
  // The letter is bound in reading and Ctrl+W in globalCommands; both close the active tab.
  EXPECT_TRUE(press("x"));
  EXPECT_EQ(state->documents->tabs().size(), 1);
  ASSERT_TRUE(state->statusStore->hotkeyToast());
  EXPECT_TRUE(press("w", command));
  EXPECT_TRUE(state->documents->tabs().isEmpty());
  EXPECT_TRUE(press("x")) << "without a tab the key is still taken";
  ASSERT_TRUE(state->statusStore->hotkeyToast());
  EXPECT_EQ(state->statusStore->hotkeyToast()->message, "Tab closed");
}

TEST_F(DefaultKeyMapTest, TheQuizModalTakesItsKeysAndGJumpsToTheSource) {
  showPages();
  QuizStore& quiz = *state->quiz;
  // The page indices count from 0, so the first question's source is page 9 of the twelve.
  quiz.setQuestions({question("Q1", 8), question("Q2", 3)});
  quiz.setIndex(0);
  ui().expandQuizToModal();
  EXPECT_FALSE(press("l")) << "the reading keys are blocked";
  EXPECT_EQ(shownPage(), 1);
  // Answer keys count from 1 and options from 0, so 2 selects index 1.
  EXPECT_TRUE(press("2"));
  EXPECT_EQ(quiz.questions()[0].selectedIndex, 1);
  // The modal's g is asked before reading's, so it jumps to the source instead of starting a gg
  // pair. It also closes the modal, and the panel is not marked to come back over the page it
  // jumped to.
  EXPECT_TRUE(press("g"));
  EXPECT_EQ(ui().activeModal(), std::nullopt);
  EXPECT_FALSE(ui().restoreQuizPanelAfterModal());
  EXPECT_EQ(shownPage(), 9);
  EXPECT_EQ(ui().viewportPageText(), "p.9/12");
  EXPECT_EQ(state->lastGAt(), std::nullopt) << "no gg pair was started";

  // In the study panel's quiz tab the same keys act without blocking.
  ui().setSidePanelTab(SidePanelTab::quiz);
  ui().setShowAgentPanel(true);
  EXPECT_TRUE(press("f"));
  EXPECT_FALSE(ui().showAgentPanel());
  EXPECT_EQ(status(), "Focused document");
  ui().setShowAgentPanel(true);
  // In reading x closes the document tab. The quiz panel's scope, at 100, comes before reading and
  // takes it to end the quiz. The panel was reopened first because f had hidden it.
  EXPECT_TRUE(press("x"));
  EXPECT_TRUE(quiz.questions().isEmpty());
  EXPECT_EQ(status(), "Exited quiz");
}

TEST_F(DefaultKeyMapTest, TabMovesBetweenThreadsOrOpensOneOnThePage) {
  // Threads need a document id but no pages, so naming a source is enough and nothing is opened.
  state->documents->setCurrentDocumentSource("/books/Atlas.txt");
  const QString document = state->documents->currentDocumentId();
  PassageThreadStore& threads = *state->passageThreads;
  QStringList ids;
  for (int page = 0; page < 3; ++page) {
    // Moves the clock so that the threads are not all created at the same instant.
    advance(1);
    const std::optional<PassageThread> thread =
        state->passageThreadController->createThread(document, page, "quote " + QString::number(page), threads);
    ASSERT_TRUE(thread);
    ids << thread->id;
  }
  EXPECT_FALSE(pressCode(KeyCodes::tab)) << "no thread selected and none visible";
  // Only the second thread is visible. Tab must therefore open that one and not simply the first
  // in the document.
  threads.setVisibleAnchors({{ids[1], 40, 600, false}});
  EXPECT_TRUE(pressCode(KeyCodes::tab));
  EXPECT_EQ(threads.selectedThreadId(), ids[1]);
  // With a thread selected Tab means "next" instead of "open one", so it goes on to the third
  // thread although that one has no visible anchor.
  EXPECT_TRUE(pressCode(KeyCodes::tab));
  EXPECT_EQ(threads.selectedThreadId(), ids[2]);
  EXPECT_TRUE(pressCode(KeyCodes::tab, shift));
  EXPECT_EQ(threads.selectedThreadId(), ids[1]);
  // Reading binds the same chord to browsing the document structure. The selected card's scope is
  // asked first and asks for its reply field instead.
  EXPECT_TRUE(press("@", shift));
  EXPECT_EQ(threads.pendingComposerActivation(), ids[1]);
  EXPECT_TRUE(pressCode(KeyCodes::deleteKey));
  EXPECT_EQ(threads.selectedThreadId(), std::nullopt);
}

TEST_F(DefaultKeyMapTest, CtrlAltEightIsNotBound) {
  const QString before = status();
  // The table binds code 8 with Ctrl+Alt, not the character 8. This press carries the character
  // and the default code, so it must match neither.
  EXPECT_FALSE(press("8", command | option));
  EXPECT_EQ(status(), before);
  EXPECT_FALSE(ui().showAgentPanel());
  EXPECT_FALSE(ui().findVisible());
}

// Ctrl+C in a focused find field copies the field's text while a region is selected; only
// outside text fields does it copy the region's picture.
TEST_F(DefaultKeyMapTest, RegionCommandsGiveWayToAFocusedTextField) {
  // This test goes by real widget focus; inText stays false throughout.
  TextInputFocus::install(*state->keymap);
  QWidget window;
  auto* field = new QLineEdit("find words", &window);
  window.show();
  field->setFocus();
  // Focus may arrive only after the window has become active, so it is waited for.
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
  // A region is selected before the presses, so that a refusal can only come from the focused
  // field. The table marks regionCommands as active in text input, so its flag alone does not keep
  // these keys away.
  selectRegion();
  // Emptied first, so that an image found later can only have come from this test's presses.
  QGuiApplication::clipboard()->clear();
  EXPECT_FALSE(press("c", command | shift));
  EXPECT_EQ(renders, 0);
  EXPECT_FALSE(press("a", command | shift));
  EXPECT_FALSE(press("e", command | shift));
  EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());

  field->clearFocus();
  window.setFocus();
  // Waits until focus has really left text input; otherwise the presses below could still be
  // refused.
  ASSERT_TRUE(waitUntil([&] { return !TextInputFocus::focusTakesText(); }));
  // Plain Ctrl+C, Ctrl+A, Ctrl+S and Ctrl+R stay Copy, Select All, Save and Refresh with a region.
  for (const char* key : {"c", "a", "s", "r"}) EXPECT_FALSE(press(key, command)) << key;
  EXPECT_EQ(renders, 0);
  EXPECT_TRUE(press("c", command | shift));
  EXPECT_EQ(renders, 1);
  EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
}

// The reading keys over the manual: page turns, fit width, zoom and its reset change the labels,
// and gg goes back to the first page.
TEST_F(DefaultKeyMapTest, TheReadingKeysMoveThroughTheManual) {
  const QString manual = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  // The manual is part of the system's packages, not of the tests, so its absence skips the test
  // instead of failing it.
  if (!QFile::exists(manual)) GTEST_SKIP() << "octave-doc is not installed";
  // The same steps as showPages, done by hand because that helper writes its own PDF.
  view = std::make_unique<PdfView>();
  view->resize(900, 700);
  view->show();
  state->openTarget(manual);
  ASSERT_TRUE(state->documents->driver());
  view->setDocument(*state->documents->driver()->pdfDocument());
  DocumentViewportController::shared().setPdfView(view.get());
  state->refreshViewportStatus();
  // The page count is read from the document, so the labels do not depend on which edition of the
  // manual is installed.
  const QString pages = "/" + QString::number(state->documents->driver()->pageCount());
  EXPECT_EQ(ui().viewportPageText(), "p.1" + pages);

  EXPECT_TRUE(press("l"));
  EXPECT_TRUE(press("l"));
  EXPECT_EQ(ui().viewportPageText(), "p.3" + pages);
  EXPECT_TRUE(press("h"));
  EXPECT_EQ(ui().viewportPageText(), "p.2" + pages);
  // The label under automatic scaling, kept to show that fitting the width really changes the
  // zoom.
  const QString automatic = ui().viewportZoomText();
  EXPECT_TRUE(press("w"));
  const QString fitWidth = ui().viewportZoomText();
  EXPECT_NE(fitWidth, automatic);
  EXPECT_TRUE(press("="));
  EXPECT_NE(ui().viewportZoomText(), fitWidth);
  // The label is the view's scale as a rounded percentage: a factor of 1.254 would read 125%.
  EXPECT_EQ(ui().viewportZoomText(), QString::number(qRound(view->scaleFactor() * 100)) + "%");
  EXPECT_TRUE(press("0"));
  EXPECT_TRUE(view->autoScales());
  // The manual clock does not move between the two presses, so they count as a pair.
  EXPECT_TRUE(press("g"));
  EXPECT_TRUE(press("g"));
  EXPECT_EQ(ui().viewportPageText(), "p.1" + pages);
}

}  // namespace DefaultKeyMapTesting
