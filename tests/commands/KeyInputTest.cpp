/*
 * Exercises the two points where Qt input meets the key bindings: turning a QKeyEvent into a
 * KeyEvent, and deciding whether a widget takes text. The conversion tests build Qt events by
 * hand, with and without a native scan code, and compare flags, characters and key code; one goes
 * on to hand the converted events to a KeymapRegistry. The focus test first asks about widgets
 * directly, then installs the check in a registry and moves real focus, so it needs a running
 * QApplication and a window that can become active.
 */
#include "commands/KeyEvent.h"
#include "commands/KeymapRegistry.h"
#include "commands/views/TextInputFocus.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace KeyInputTesting {

TEST(KeyEventTest, QtKeysConvertWithTheDesignsModifiersAndShapedCharacters) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers qtModifiers;
    QString text;
    quint64 modifiers;
    QString charactersIgnoringModifiers;
    KeyCode code;
  };
  const Case cases[] = {
      {"Ctrl+Shift+] is Command+Shift with }", Qt::Key_BraceRight, Qt::ControlModifier | Qt::ShiftModifier, "\x1d",
       ModifierFlags::command | ModifierFlags::shift, "}", 30},
      {"Shift+2 is Shift with @", Qt::Key_At, Qt::ShiftModifier, "@", ModifierFlags::shift, "@", KeyCodes::two},
      {"Alt+J is Option on J", Qt::Key_J, Qt::AltModifier, {}, ModifierFlags::option, "j", KeyCodes::j},
      {"Meta is Control", Qt::Key_D, Qt::MetaModifier, "\x04", ModifierFlags::control, "d", KeyCodes::d},
      {"keypad Enter has its own code", Qt::Key_Enter, Qt::KeypadModifier, "\r", ModifierFlags::numericPad, "\r",
       KeyCodes::keypadEnter},
      {"Return", Qt::Key_Return, Qt::NoModifier, "\r", 0, "\r", KeyCodes::returnKey},
      {"Backspace is Delete", Qt::Key_Backspace, Qt::NoModifier, "\b", 0, "\x7f", KeyCodes::deleteKey},
      {"Shift+/ is ?", Qt::Key_Question, Qt::ShiftModifier, "?", ModifierFlags::shift, "?", KeyCodes::slash},
      {"an arrow", Qt::Key_Left, Qt::NoModifier, {}, 0, QString(QChar(0xF702)), KeyCodes::leftArrow},
  };
  // This QKeyEvent constructor carries no scan code, so the key code has to come from the Qt key.
  // The text cannot be used as it stands either: Ctrl presses bring control characters (\x1d,
  // \x04) where } and d are expected, and Backspace brings \b where \x7f is expected.
  for (const Case& c : cases) {
    const KeyEvent event = KeyEvent::fromQKeyEvent(QKeyEvent(QEvent::KeyPress, c.key, c.qtModifiers, c.text));
    EXPECT_EQ(event.modifierFlags, c.modifiers) << c.name;
    EXPECT_EQ(event.charactersIgnoringModifiers, c.charactersIgnoringModifiers) << c.name;
    EXPECT_EQ(event.keyCode, c.code) << c.name;
  }
}

TEST(KeyEventTest, TheScanCodeDecidesTheKeyCodeWhateverTheLayoutsKey) {
  // XKB keycode 44 is evdev 36, the key labelled J on a US keyboard; a French or Cyrillic layout
  // gives another Qt key for it.
  const QKeyEvent cyrillic(QEvent::KeyPress, 0x043e, Qt::ControlModifier, 44, 0x6cf, 0, QString());
  // The event has no text, so the expected character comes from the Qt key, which is the code
  // point 0x043e itself, while the key code follows scan code 44.
  const KeyEvent event = KeyEvent::fromQKeyEvent(cyrillic);
  EXPECT_EQ(event.keyCode, KeyCodes::j);
  EXPECT_EQ(event.charactersIgnoringModifiers, QStringLiteral("\u043e"));
  // The same offset of 8 applies here: XKB keycode 9 is evdev 1, the Escape key.
  const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9, 0xff1b, 0, QString());
  EXPECT_EQ(KeyEvent::fromQKeyEvent(escape).keyCode, KeyCodes::escape);

  const QKeyEvent repeated(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, "k", true);
  EXPECT_TRUE(KeyEvent::fromQKeyEvent(repeated).isARepeat);
  EXPECT_EQ(KeyEvent::fromQKeyEvent(repeated).characters, QStringLiteral("k"));
}

TEST(KeyEventTest, AConvertedCtrlQStillPassesThroughTheRegistry) {
  KeymapRegistry registry;
  registry.registerScope(
      "all", 0, false, false, [] { return true; },
      {KeyBinding{"quit", KeyToken::character("q"), ModifierFlags::command, std::nullopt, [] { return true; }}});
  // The binding's action would consume the key, so a false result shows that Ctrl+Q went past a
  // binding that matches it.
  const QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, "\x11");
  EXPECT_FALSE(registry.handle(KeyEvent::fromQKeyEvent(ctrlQ)));
  const QKeyEvent ctrlShiftQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, "\x11");
  EXPECT_FALSE(registry.handle(KeyEvent::fromQKeyEvent(ctrlShiftQ))) << "bound without Shift";
}

TEST(TextInputFocusTest, FieldsAndEditorsTakeTextAndReadOnlyTextDoesNot) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* line = new QLineEdit(&window);
  auto* spin = new QSpinBox(&window);
  auto* readOnly = new QTextEdit(&window);
  readOnly->setReadOnly(true);
  auto* editable = new QTextEdit(&window);
  auto* plain = new QWidget(&window);
  // A braced list needs one element type, hence the casts; `plain` is a QWidget pointer already.
  for (QWidget* widget : {static_cast<QWidget*>(line), static_cast<QWidget*>(spin), static_cast<QWidget*>(readOnly),
                          static_cast<QWidget*>(editable), plain}) {
    layout->addWidget(widget);
  }
  EXPECT_TRUE(TextInputFocus::isTextInputResponder(line));
  EXPECT_TRUE(TextInputFocus::isTextInputResponder(spin->findChild<QLineEdit*>())) << "the spin box's editor";
  EXPECT_FALSE(TextInputFocus::isTextInputResponder(readOnly));
  EXPECT_TRUE(TextInputFocus::isTextInputResponder(editable->viewport())) << "found one parent up";
  EXPECT_FALSE(TextInputFocus::isTextInputResponder(plain));
  EXPECT_FALSE(TextInputFocus::isTextInputResponder(nullptr));

  // Eight widgets are looked at: the given one and seven above it.
  QWidget* deepest = new QLineEdit(&window);
  QList<QWidget*> chain{deepest};
  // Each new widget is a child of the one before, so chain[i] lies i levels below the line edit.
  // From chain[7] the line edit is the eighth widget looked at; from chain[8] it would be the
  // ninth.
  for (int i = 0; i < 8; ++i) chain << new QWidget(chain.last());
  EXPECT_TRUE(TextInputFocus::isTextInputResponder(chain[7]));
  EXPECT_FALSE(TextInputFocus::isTextInputResponder(chain[8]));

  // The registry asks about the application's focus widget.
  KeymapRegistry registry;
  TextInputFocus::install(registry);
  window.show();
  // Focus settles only once the window is active, which can take turns of the event loop. The
  // waits below are asserted so that the registry is not asked while another widget has focus.
  QApplication::setActiveWindow(&window);
  line->setFocus();
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == line; }));
  EXPECT_TRUE(registry.isTextInputFocused());
  readOnly->setFocus();
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == readOnly; }));
  EXPECT_FALSE(registry.isTextInputFocused());
}
}  // namespace KeyInputTesting
