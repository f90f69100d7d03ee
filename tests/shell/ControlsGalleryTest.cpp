/*
 * Builds the shared controls into one window, simulates Ctrl being held and checks which badges,
 * rows and scroll bars are up. The window is filled first, from hand-made toast events and from
 * events posted to the status store under a manual clock, and only then shown. Pointer entry and
 * the Ctrl press are sent directly to the widgets after the window has been exposed and its
 * pending events handled, because a later real pointer event without modifiers would undo them.
 * When an environment variable names a file, the same state is set up again and the screen is
 * saved.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/StatusHistoryView.h"
#include "app/views/controls/ModifierShortcutHint.h"
#include "app/views/controls/ProgressTransition.h"
#include "app/views/controls/TarnwickIconButton.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "persistence/SettingsStore.h"
#include "shell/views/HotkeyToastView.h"
#include "shell/views/StatusActionToastView.h"
#include "shell/views/TarnwickMinimalPanelScroller.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// Takes the muted ink colour once, when the label is made, and changes only the text role in a
// copy of the label's own palette.
QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(FontToken::ui11Semibold());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Palette::mutedInk().current());
  label->setPalette(palette);
  return label;
}

// Makes an event without going through the status store, so the toasts add nothing to the history
// that is counted at the end. Each event gets a fresh id, and the detail stays empty unless one is
// passed.
StatusEvent toastEvent(const QString& message, StatusLevel level, std::optional<QString> detail = std::nullopt) {
  StatusEvent event;
  event.id = QUuid::createUuid();
  event.message = message;
  event.level = level;
  event.detail = std::move(detail);
  return event;
}
}  // namespace

// Every shared control in one window, the hint badges up with Ctrl held. With
// TARNWICK_GALLERY_SCREENSHOT naming a file, the screen is saved there; meant for
// xvfb-run build/bin/test_shell -platform xcb --gtest_filter=ControlsGallery*
class ControlsGalleryTest : public ManualClockTest {};

TEST_F(ControlsGalleryTest, EveryControlInOneWindow) {
  AppState state(clock, [](const QString&) {});
  QWidget window;
  window.setWindowTitle(QStringLiteral("Tarnwick controls"));
  window.resize(1400, 900);
  window.setAutoFillBackground(true);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, Palette::windowBackground().current());
  palette.setColor(QPalette::WindowText, Palette::ink().current());
  window.setPalette(palette);
  auto* grid = new QGridLayout(&window);
  grid->setContentsMargins(28, 28, 28, 28);
  grid->setHorizontalSpacing(40);
  grid->setVerticalSpacing(14);

  // Buttons, each with its shortcut badge.
  QList<ModifierShortcutHint*> commandHints;
  ModifierShortcutHint* controlHint = nullptr;
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(0, 12, 0, 12);
  buttons->setSpacing(48);  // room for the badges, which are wider than the icons
  const struct {
    const char* symbol;
    const char* label;
    bool active;
    const char* shortcut;
  } icons[] = {
      {"sidebar.left", "Toggle sidebar", false, "⌘1"},
      {"magnifyingglass", "Find", true, ""},
      {"speaker.wave.2", "Read aloud", false, "⌘⌥4"},
      {"gearshape", "Settings", false, ""},
  };
  for (const auto& icon : icons) {
    auto* button = new TarnwickIconButton(QLatin1String(icon.symbol), QLatin1String(icon.label), 30, &window);
    button->setActive(icon.active);
    buttons->addWidget(button);
    // The button is already in the layout here, so skipping affects only the badge. Of the four
    // icons, the first and third get one; with Refresh and Open added below, the list ends with
    // four hints.
    if (*icon.shortcut == '\0') continue;  // two without a badge, to show the buttons themselves
    // The shortcut is decoded as UTF-8 because the key symbols are outside Latin-1, whereas the
    // symbol names and labels above are plain ASCII.
    commandHints.append(new ModifierShortcutHint(button, *state.ui, *state.settings, QString::fromUtf8(icon.shortcut),
                                                 ShortcutHintModifier::command, Qt::AlignBottom | Qt::AlignRight));
  }
  auto* refresh = new TarnwickPlainButton(QStringLiteral("Refresh"), &window);
  refresh->setSymbol(QStringLiteral("arrow.clockwise"));
  refresh->setFont(FontToken::ui12Semibold());
  refresh->setPadding(QMargins(8, 5, 8, 5));
  buttons->addWidget(refresh);
  commandHints.append(new ModifierShortcutHint(refresh, *state.ui, *state.settings, QStringLiteral("⌘⇧R"),
                                               ShortcutHintModifier::command, Qt::AlignTop | Qt::AlignRight));
  auto* open = new TarnwickPlainButton(QStringLiteral("Open"), &window);
  open->setFont(FontToken::ui12Semibold());
  open->setForeground(Palette::accent());
  open->setPadding(QMargins(8, 5, 8, 5));
  buttons->addWidget(open);
  commandHints.append(new ModifierShortcutHint(open, *state.ui, *state.settings, QStringLiteral("O"),
                                               ShortcutHintModifier::command, Qt::AlignTop | Qt::AlignRight));
  auto* meta = new TarnwickPlainButton(QStringLiteral("Meta hint (hidden)"), &window);
  meta->setFont(FontToken::ui12());
  meta->setPadding(QMargins(8, 5, 8, 5));
  buttons->addWidget(meta);
  // This is the counterexample: it listens for the other modifier, so holding Ctrl must not bring
  // up its badge.
  controlHint = new ModifierShortcutHint(meta, *state.ui, *state.settings, QStringLiteral("⌃⌘F"),
                                         ShortcutHintModifier::control, Qt::AlignTop | Qt::AlignRight);
  buttons->addStretch(1);
  // The buttons span both columns in rows 0 and 1. Rows 2 and 3 are then split, with the toasts on
  // the left and the status history on the right.
  grid->addWidget(heading(QStringLiteral("Buttons and shortcut hints (Ctrl held)"), &window), 0, 0, 1, 2);
  grid->addLayout(buttons, 1, 0, 1, 2);

  // Toasts.
  auto* toasts = new QVBoxLayout();
  toasts->setSpacing(6);
  toasts->addWidget(new HotkeyToastView(toastEvent(QStringLiteral("Page 12 of 240"), StatusLevel::info), &window), 0,
                    Qt::AlignLeft);
  toasts->addWidget(
      new HotkeyToastView(toastEvent(QStringLiteral("Warning: no text on this page"), StatusLevel::warning), &window),
      0, Qt::AlignLeft);
  toasts->addWidget(
      new HotkeyToastView(toastEvent(QStringLiteral("Export failed: the folder is read-only"), StatusLevel::error),
                          &window),
      0, Qt::AlignLeft);
  // The only toast with a detail, here a file path; the check further down expects it to offer a
  // reveal button.
  auto* action = new StatusActionToastView(
      toastEvent(QStringLiteral("Exported pages 4–9 of Thermodynamics and Statistical Mechanics to Markdown"),
                 StatusLevel::info, QStringLiteral("/home/reader/Documents/Tarnwick/exports/thermo-p4-9.md")),
      &window);
  toasts->addWidget(action, 0, Qt::AlignLeft);

  // A side panel with the slim scroller.
  auto* panel = new QScrollArea(&window);
  // The fixed height is far less than 24 rows need, which forces the overflow that the vertical
  // scroll bar check relies on.
  panel->setFixedSize(420, 230);
  // Created without a parent because the scroll area takes ownership in setWidget.
  auto* panelContent = new QWidget();
  auto* panelRows = new QVBoxLayout(panelContent);
  for (int i = 1; i <= 24; ++i) {
    // The days run from 1 to 5 in a cycle: row 1 shows 2, row 4 shows 5 and row 5 starts again at
    // 1.
    panelRows->addWidget(new QLabel(QStringLiteral("Flashcard %1 · due in %2 days").arg(i).arg(i % 5 + 1)));
  }
  panelRows->addWidget(new TarnwickMinimalPanelScroller(panelContent));
  panel->setWidget(panelContent);
  toasts->addSpacing(16);
  toasts->addWidget(heading(QStringLiteral("Panel scroller"), &window));
  toasts->addWidget(panel, 0, Qt::AlignLeft);
  // Takes up the spare height so that the toasts and the panel stay together at the top of their
  // column.
  toasts->addStretch(1);
  grid->addWidget(heading(QStringLiteral("Toasts"), &window), 2, 0);
  grid->addLayout(toasts, 3, 0);

  // Status history with a few events.
  state.statusStore->post(QStringLiteral("Opened Thermodynamics.pdf"));
  // Moves the manual clock between posts, so the events lie apart in time without the test having
  // to wait.
  advance(61);
  state.statusStore->post(QStringLiteral("Warning: page 7 has no text layer"));
  advance(61);
  state.statusStore->post(QStringLiteral("Narration failed: the voice is not installed"));
  advance(61);
  state.statusStore->post(QStringLiteral("Exported pages 4–9 to Markdown"),
                          QStringLiteral("/home/reader/Documents/Tarnwick/exports/thermo-p4-9.md"));
  // Set before the history view is built, so the view starts out with its modal already the active
  // one.
  state.ui->setActiveModal(ActiveModal::statusHistory);
  auto* history = new StatusHistoryView(*state.ui, *state.statusStore, &window);
  grid->addWidget(heading(QStringLiteral("Status history"), &window), 2, 1);
  grid->addWidget(history, 3, 1, Qt::AlignTop);
  // Spare height goes to the content row, which keeps the headings close to what they describe.
  grid->setRowStretch(3, 1);

  // Ctrl goes down once the window has settled: pointer events of its showing carry no modifiers.
  const auto holdCtrl = [&window, open] {
    // The pointer over "Open" first: its entry carries no modifiers either.
    QEnterEvent enter(QPointF(4, 4), open->mapToGlobal(QPointF(4, 4)), open->mapToGlobal(QPointF(4, 4)));
    QApplication::sendEvent(open, &enter);
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(&window, &ctrl);
    // Ends the running transitions at once, so that neither the checks nor the picture depend on
    // how far a fade has got.
    for (ProgressTransition* transition : window.findChildren<ProgressTransition*>()) transition->finish();
  };
  window.show();
  // An assertion rather than an expectation: without an exposed window the checks below would mean
  // nothing, so the test stops here once the time limit has passed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, hangBoundMs));
  // Handles what showing the window has queued. Left until after holdCtrl, a pointer event without
  // modifiers could take the badges down again.
  QCoreApplication::processEvents();
  holdCtrl();

  for (ModifierShortcutHint* hint : commandHints) EXPECT_TRUE(hint->badge()->isShown()) << hint->label().toStdString();
  // The badge may not exist at all or may exist unseen, and either is accepted; the pointer is
  // tested first so that a null one is not followed.
  EXPECT_FALSE(controlHint->badge() && controlHint->badge()->isVisible()) << "Meta is not held";
  // One row for each of the four posts above.
  EXPECT_EQ(history->findChildren<QWidget*>(QStringLiteral("statusRow")).size(), 4);
  EXPECT_NE(action->revealButton(), nullptr);
  // The test does not set this policy itself, and a scroll area's default is to show the bar when
  // needed, so the value has to come from the slim scroller.
  EXPECT_EQ(panel->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(panel->verticalScrollBar()->isVisible()) << "the list is longer than the panel";
  // Follows from the enter event sent in holdCtrl, wherever the real pointer is.
  EXPECT_TRUE(open->isHovered());

  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  // With the variable unset the string is empty and the test ends with the checks above.
  if (!screenshot.isEmpty()) {
    window.raise();
    QCoreApplication::processEvents();
    // Raising the window and handling events can bring fresh pointer events without modifiers, so
    // Ctrl is pressed again before the picture is taken.
    holdCtrl();
    // Repaints immediately, where update would only queue the painting for later.
    window.repaint();
    // Window 0 stands for the whole screen, so anything else visible is in the picture too. A save
    // that fails, for example because the path cannot be written, fails the test.
    EXPECT_TRUE(window.screen()->grabWindow(0).save(screenshot)) << screenshot.toStdString();
  }
}
