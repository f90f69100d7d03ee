#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class QKeyEvent;

// Key codes as the key bindings name them: the numbering of the design's keyboard layout (the
// position of a key on an ANSI keyboard, whatever the layout prints on it). A binding may name any
// other code too; these are the ones the application's own bindings use.
using KeyCode = quint16;
namespace KeyCodes {
inline constexpr KeyCode a = 0;
inline constexpr KeyCode d = 2;
inline constexpr KeyCode c = 8;
inline constexpr KeyCode two = 19;
inline constexpr KeyCode u = 32;
inline constexpr KeyCode returnKey = 36;
inline constexpr KeyCode j = 38;
inline constexpr KeyCode k = 40;
inline constexpr KeyCode slash = 44;
inline constexpr KeyCode n = 45;
inline constexpr KeyCode m = 46;
inline constexpr KeyCode tab = 48;
inline constexpr KeyCode space = 49;
inline constexpr KeyCode deleteKey = 51;  // backspace
inline constexpr KeyCode escape = 53;
inline constexpr KeyCode keypadEnter = 76;
inline constexpr KeyCode leftArrow = 123;
inline constexpr KeyCode rightArrow = 124;
inline constexpr KeyCode downArrow = 125;
inline constexpr KeyCode upArrow = 126;
}  // namespace KeyCodes

// Modifier flags under the design's bit layout. Ctrl is the command key here, Alt the option key
// and Meta the control key.
namespace ModifierFlags {
inline constexpr quint64 none = 0;
inline constexpr quint64 capsLock = 0x10000;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;
inline constexpr quint64 command = 0x100000;
inline constexpr quint64 numericPad = 0x200000;
// The four that key matching compares.
inline constexpr quint64 matchMask = 0x1E0000;
}  // namespace ModifierFlags

// One key press as the key bindings see it. Value type; main thread only when made from a Qt event.
struct KeyEvent {
  KeyCode keyCode = 0;
  quint64 modifierFlags = 0;
  // The characters the key gives with Shift (and the layout) but no other modifier; none for a
  // key that gives none.
  std::optional<QString> charactersIgnoringModifiers;
  // The characters typed, modifiers included.
  std::optional<QString> characters;
  bool isARepeat = false;

  // The key code comes from the XKB scan code when there is one (evdev code + 8), else from the
  // Qt key; the characters ignoring modifiers from the Qt key, which the layout and Shift have
  // already shaped (Shift+2 gives "@"), since the event's text holds control characters under Ctrl.
  static KeyEvent fromQKeyEvent(const QKeyEvent& event);
  // The design's code of a key by its XKB scan code; none for a key it has no code for.
  static std::optional<KeyCode> keyCodeForScanCode(quint32 scanCode);
  // The same by Qt key (a keypad key by its keypad code); none when unknown.
  static std::optional<KeyCode> keyCodeForQtKey(int key, bool keypad);
};
