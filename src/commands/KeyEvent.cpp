/*
 * Turns a Qt key press into the KeyEvent that key bindings are matched against. The position of
 * the key and the character it gives are worked out separately: the position from the XKB scan
 * code through the evdev table, or from the Qt key when that yields nothing, and the character
 * from the Qt key alone. The tables and helpers are constant and keep no state, so the lookups can
 * be called in any order. fromQKeyEvent joins their results with the translated modifiers.
 */
#include "commands/KeyEvent.h"

#include <QKeyEvent>

#include <array>
#include <utility>

namespace {
// XKB scan codes are Linux evdev codes plus 8.
constexpr quint32 xkbEvdevOffset = 8;

// evdev code → the design's key code.
constexpr std::pair<quint32, KeyCode> evdevKeyCodes[] = {
    {1, 53},    {2, 18},    {3, 19},    {4, 20},    {5, 21},    {6, 23},    {7, 22},    {8, 26},    {9, 28},
    {10, 25},   {11, 29},   {12, 27},   {13, 24},   {14, 51},   {15, 48},   {16, 12},   {17, 13},   {18, 14},
    {19, 15},   {20, 17},   {21, 16},   {22, 32},   {23, 34},   {24, 31},   {25, 35},   {26, 33},   {27, 30},
    {28, 36},   {29, 55},   {30, 0},    {31, 1},    {32, 2},    {33, 3},    {34, 5},    {35, 4},    {36, 38},
    {37, 40},   {38, 37},   {39, 41},   {40, 39},   {41, 50},   {42, 56},   {43, 42},   {44, 6},    {45, 7},
    {46, 8},    {47, 9},    {48, 11},   {49, 45},   {50, 46},   {51, 43},   {52, 47},   {53, 44},   {54, 60},
    {55, 67},   {56, 58},   {57, 49},   {58, 57},   {59, 122},  {60, 120},  {61, 99},   {62, 118},  {63, 96},
    {64, 97},   {65, 98},   {66, 100},  {67, 101},  {68, 109},  {71, 89},   {72, 91},   {73, 92},   {74, 78},
    {75, 86},   {76, 87},   {77, 88},   {78, 69},   {79, 83},   {80, 84},   {81, 85},   {82, 82},   {83, 65},
    {87, 103},  {88, 111},  {96, 76},   {97, 62},   {98, 75},   {100, 61},  {102, 115}, {103, 126}, {104, 116},
    {105, 123}, {106, 124}, {107, 119}, {108, 125}, {109, 121}, {110, 114}, {111, 117}, {117, 81},  {125, 55},
    {126, 54},
};

// Qt key → the design's key code, for events without a scan code. Shifted symbols map to the key
// that gives them on a US layout.
constexpr std::pair<int, KeyCode> qtKeyCodes[] = {
    {Qt::Key_A, 0},
    {Qt::Key_S, 1},
    {Qt::Key_D, 2},
    {Qt::Key_F, 3},
    {Qt::Key_H, 4},
    {Qt::Key_G, 5},
    {Qt::Key_Z, 6},
    {Qt::Key_X, 7},
    {Qt::Key_C, 8},
    {Qt::Key_V, 9},
    {Qt::Key_B, 11},
    {Qt::Key_Q, 12},
    {Qt::Key_W, 13},
    {Qt::Key_E, 14},
    {Qt::Key_R, 15},
    {Qt::Key_Y, 16},
    {Qt::Key_T, 17},
    {Qt::Key_1, 18},
    {Qt::Key_Exclam, 18},
    {Qt::Key_2, 19},
    {Qt::Key_At, 19},
    {Qt::Key_3, 20},
    {Qt::Key_NumberSign, 20},
    {Qt::Key_4, 21},
    {Qt::Key_Dollar, 21},
    {Qt::Key_6, 22},
    {Qt::Key_AsciiCircum, 22},
    {Qt::Key_5, 23},
    {Qt::Key_Percent, 23},
    {Qt::Key_Equal, 24},
    {Qt::Key_Plus, 24},
    {Qt::Key_9, 25},
    {Qt::Key_ParenLeft, 25},
    {Qt::Key_7, 26},
    {Qt::Key_Ampersand, 26},
    {Qt::Key_Minus, 27},
    {Qt::Key_Underscore, 27},
    {Qt::Key_8, 28},
    {Qt::Key_Asterisk, 28},
    {Qt::Key_0, 29},
    {Qt::Key_ParenRight, 29},
    {Qt::Key_BracketRight, 30},
    {Qt::Key_BraceRight, 30},
    {Qt::Key_O, 31},
    {Qt::Key_U, 32},
    {Qt::Key_BracketLeft, 33},
    {Qt::Key_BraceLeft, 33},
    {Qt::Key_I, 34},
    {Qt::Key_P, 35},
    {Qt::Key_Return, 36},
    {Qt::Key_L, 37},
    {Qt::Key_J, 38},
    {Qt::Key_Apostrophe, 39},
    {Qt::Key_QuoteDbl, 39},
    {Qt::Key_K, 40},
    {Qt::Key_Semicolon, 41},
    {Qt::Key_Colon, 41},
    {Qt::Key_Backslash, 42},
    {Qt::Key_Bar, 42},
    {Qt::Key_Comma, 43},
    {Qt::Key_Less, 43},
    {Qt::Key_Slash, 44},
    {Qt::Key_Question, 44},
    {Qt::Key_N, 45},
    {Qt::Key_M, 46},
    {Qt::Key_Period, 47},
    {Qt::Key_Greater, 47},
    {Qt::Key_Tab, 48},
    {Qt::Key_Backtab, 48},
    {Qt::Key_Space, 49},
    {Qt::Key_QuoteLeft, 50},
    {Qt::Key_AsciiTilde, 50},
    {Qt::Key_Backspace, 51},
    {Qt::Key_Escape, 53},
    {Qt::Key_Enter, 76},
    {Qt::Key_Insert, 114},
    {Qt::Key_Home, 115},
    {Qt::Key_PageUp, 116},
    {Qt::Key_Delete, 117},
    {Qt::Key_End, 119},
    {Qt::Key_PageDown, 121},
    {Qt::Key_Left, 123},
    {Qt::Key_Right, 124},
    {Qt::Key_Down, 125},
    {Qt::Key_Up, 126},
};

// Indexed by the distance from Qt::Key_F1, so the order must stay F1 to F12: F5 is index 4 and
// gives 96, the same as evdev code 63 in the table above.
constexpr std::array<KeyCode, 12> functionKeyCodes{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};

// Keypad keys by their own codes, as their Qt keys are those of the main keys.
std::optional<KeyCode> keypadKeyCode(int key) {
  // 0 to 7 run on without a gap from 82, so 7 gives 89; 8 and 9 do not follow on (8 would give 90)
  // and have their own cases.
  if (key >= Qt::Key_0 && key <= Qt::Key_7) return KeyCode(82 + (key - Qt::Key_0));
  switch (key) {
    case Qt::Key_8: return 91;
    case Qt::Key_9: return 92;
    case Qt::Key_Period: return 65;
    case Qt::Key_Asterisk: return 67;
    case Qt::Key_Plus: return 69;
    case Qt::Key_Slash: return 75;
    case Qt::Key_Minus: return 78;
    case Qt::Key_Equal: return 81;
    case Qt::Key_Enter:
    case Qt::Key_Return: return 76;
    default: return std::nullopt;
  }
}

// What the design's keyboard gives for keys that type no printable character: control characters
// for the editing keys, private-use characters for arrows, paging and function keys.
std::optional<QString> specialKeyCharacters(int key) {
  auto one = [](char16_t c) { return std::optional<QString>(QString(QChar(c))); };
  // Function keys fill one run: F1 is 0xF704 and F35, 34 further, is 0xF726, just below Insert's
  // 0xF727. This relies on Qt numbering F1 to F35 consecutively.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return one(char16_t(0xF704 + (key - Qt::Key_F1)));
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return one(u'\r');
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return one(u'\t');
    case Qt::Key_Backspace: return one(u'\x7f');
    case Qt::Key_Escape: return one(u'\x1b');
    case Qt::Key_Up: return one(0xF700);
    case Qt::Key_Down: return one(0xF701);
    case Qt::Key_Left: return one(0xF702);
    case Qt::Key_Right: return one(0xF703);
    case Qt::Key_Insert: return one(0xF727);
    case Qt::Key_Delete: return one(0xF728);
    case Qt::Key_Home: return one(0xF729);
    case Qt::Key_End: return one(0xF72B);
    case Qt::Key_PageUp: return one(0xF72C);
    case Qt::Key_PageDown: return one(0xF72D);
    default: return std::nullopt;
  }
}

// Gives the character of a key as a binding compares it: with Shift off Qt::Key_A becomes "a",
// with Shift on it stays "A"; Qt::Key_At gives "@" either way. A special key without a row above,
// such as Shift itself, gives none.
std::optional<QString> charactersOfQtKey(int key, bool shift) {
  if (key == 0 || key == Qt::Key_unknown) return std::nullopt;
  // Must come before the conversion below, as these values lie above the last Unicode code point,
  // 0x10FFFF, and are not characters.
  if (key & Qt::Key_Escape) return specialKeyCharacters(key);  // every special key has bit 24 set
  const char32_t code = char32_t(key);
  QString text = QString::fromUcs4(&code, 1);
  // Qt names a letter key by its capital whatever Shift says; the design's keyboard gives the
  // small letter without Shift.
  return shift ? text : text.toLower();
}
}  // namespace

std::optional<KeyCode> KeyEvent::keyCodeForScanCode(quint32 scanCode) {
  // The unsigned subtraction would wrap for codes below 8, so they are turned away first. Example:
  // scan code 38 becomes evdev 30, which gives 0, the code of A.
  if (scanCode < xkbEvdevOffset) return std::nullopt;
  const quint32 evdev = scanCode - xkbEvdevOffset;
  // Four consecutive evdev codes outside the table, picked by position: 184 is index 1 and gives
  // 107.
  if (evdev >= 183 && evdev <= 186) return std::array<KeyCode, 4>{105, 107, 113, 106}[evdev - 183];
  for (const auto& [code, keyCode] : evdevKeyCodes) {
    if (code == evdev) return keyCode;
  }
  return std::nullopt;
}

std::optional<KeyCode> KeyEvent::keyCodeForQtKey(int key, bool keypad) {
  if (keypad) {
    // A keypad key with no code there, such as Qt::Key_Home with Num Lock off, falls through to
    // the tables for the main keys and gives 115.
    if (auto code = keypadKeyCode(key)) return code;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return functionKeyCodes[std::size_t(key - Qt::Key_F1)];
  for (const auto& [qtKey, keyCode] : qtKeyCodes) {
    if (qtKey == key) return keyCode;
  }
  return std::nullopt;
}

KeyEvent KeyEvent::fromQKeyEvent(const QKeyEvent& event) {
  KeyEvent result;
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  // The flags are gathered one by one into the design's bit layout; Ctrl+Shift gives 0x120000.
  if (modifiers & Qt::ShiftModifier) result.modifierFlags |= ModifierFlags::shift;
  if (modifiers & Qt::ControlModifier) result.modifierFlags |= ModifierFlags::command;
  if (modifiers & Qt::AltModifier) result.modifierFlags |= ModifierFlags::option;
  if (modifiers & Qt::MetaModifier) result.modifierFlags |= ModifierFlags::control;
  const bool keypad = modifiers & Qt::KeypadModifier;
  // This bit lies outside matchMask, so a keypad key can match a binding that does not name it.
  if (keypad) result.modifierFlags |= ModifierFlags::numericPad;

  std::optional<KeyCode> code;
  // Zero means the event carries no native scan code. The next step tests whether a code is
  // present, not its value, because 0 is a real key code, that of A.
  if (event.nativeScanCode() != 0) code = keyCodeForScanCode(event.nativeScanCode());
  if (!code) code = keyCodeForQtKey(event.key(), keypad);
  // A key the table does not know gets a code past the design's range, never one of its keys.
  result.keyCode = code.value_or(KeyCode(0xFFFF));

  result.charactersIgnoringModifiers = charactersOfQtKey(event.key(), modifiers & Qt::ShiftModifier);
  // Stays none for an event without text, so readers need not tell an empty string from a missing
  // one.
  if (!event.text().isEmpty()) result.characters = event.text();
  result.isARepeat = event.isAutoRepeat();
  return result;
}
