/*
 * Turns a shortcut label in the design's notation into the text Qt shows on Linux. A label with a
 * "+" is split at " / " and each chord goes through a word table; a label without one is read as
 * leading modifier glyphs followed by a key. Both paths mark the modifiers found in an array
 * indexed by Qt's order and write them out from it, so the order in the input does not matter.
 */
#include "platform/desktop/ShortcutNotation.h"

#include <QStringList>

#include <array>
#include <utility>

namespace {
// In the order Qt writes modifiers.
constexpr std::array<std::pair<char16_t, const char*>, 4> modifierGlyphs{{
    {u'\u2303', "Meta"},   // ⌃ Control
    {u'\u2318', "Ctrl"},   // ⌘ Command
    {u'\u2325', "Alt"},    // ⌥ Option
    {u'\u21E7', "Shift"},  // ⇧ Shift
}};

constexpr std::array<std::pair<char16_t, const char*>, 16> keyGlyphs{{
    {u'\u232B', "Backspace"},  // ⌫
    {u'\u2326', "Del"},        // ⌦
    {u'\u21A9', "Return"},     // ↩
    {u'\u23CE', "Return"},     // ⏎
    {u'\u2324', "Enter"},      // ⌤
    {u'\u238B', "Esc"},        // ⎋
    {u'\u21E5', "Tab"},        // ⇥
    {u'\u21E4', "Backtab"},    // ⇤
    {u'\u2190', "Left"},       // ←
    {u'\u2192', "Right"},      // →
    {u'\u2191', "Up"},         // ↑
    {u'\u2193', "Down"},       // ↓
    {u'\u21DE', "PgUp"},       // ⇞
    {u'\u21DF', "PgDown"},     // ⇟
    {u'\u2196', "Home"},       // ↖
    {u'\u2198', "End"},        // ↘
}};

// The index is the modifier's place in Qt's order, or -1, which tells linuxLabel where the key
// begins.
int modifierIndex(QChar c) {
  for (size_t i = 0; i < modifierGlyphs.size(); ++i) {
    if (c.unicode() == modifierGlyphs[i].first) return int(i);
  }
  return -1;
}

// The design's modifier words, and the Linux names (which pass through as they are), by their
// place in Qt's order.
int modifierWordIndex(const QString& word) {
  static const std::array<std::pair<const char*, int>, 9> words{{
      {"Control", 0},
      {"Meta", 0},
      {"Cmd", 1},
      {"Command", 1},
      {"Ctrl", 1},
      {"Option", 2},
      {"Opt", 2},
      {"Alt", 2},
      {"Shift", 3},
  }};
  for (const auto& [name, index] : words) {
    if (word == QLatin1String(name)) return index;
  }
  return -1;
}

// One chord written in words ("Cmd+Shift+Delete"), or the text unchanged when it is not one.
QString wordChord(const QString& chord) {
  const QStringList parts = chord.split(u'+');
  if (parts.size() < 2) return chord;
  // One flag per modifier sorts and removes duplicates at once: "Shift+Cmd+S" sets slots 3 and 1
  // and is written "Ctrl+Shift+S".
  std::array<bool, modifierGlyphs.size()> held{};
  QString key;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const int index = modifierWordIndex(parts[i]);
    if (index >= 0) {
      // A chord may consist of modifiers alone, even in last place, and then has no key part.
      held[size_t(index)] = true;
    } else if (i == parts.size() - 1 && !parts[i].isEmpty()) {
      key = parts[i] == QLatin1String("Delete") ? QStringLiteral("Backspace") : parts[i];
    } else {
      return chord;  // "1+2", a lone "+": not a chord
    }
  }
  QStringList written;
  for (size_t i = 0; i < held.size(); ++i) {
    if (held[i]) written.append(QLatin1String(modifierGlyphs[i].second));
  }
  if (!key.isEmpty()) written.append(key);
  return written.join(u'+');
}

// Names a single key glyph; longer text such as "F5" and unlisted characters such as "S" come back
// as they are.
QString keyName(const QString& key) {
  if (key.size() == 1) {
    for (const auto& [glyph, name] : keyGlyphs) {
      if (key[0].unicode() == glyph) return QLatin1String(name);
    }
    if (key[0].unicode() == u'\u2423') return QStringLiteral("Space");  // ␣
  }
  return key;
}
}  // namespace

namespace ShortcutNotation {
QString linuxLabel(const QString& designLabel) {
  // Chords written in words, one by one across " / ".
  if (designLabel.contains(u'+')) {
    QStringList chords = designLabel.split(QStringLiteral(" / "));
    for (QString& chord : chords) chord = wordChord(chord);
    return chords.join(QStringLiteral(" / "));
  }
  std::array<bool, modifierGlyphs.size()> held{};
  qsizetype keyStart = 0;
  // For "⌘⇧⌫" this sets slots 1 and 3 and stops with keyStart at 2, leaving "⌫" as the key. A
  // label without leading glyphs stops at 0 and is kept whole as the key.
  while (keyStart < designLabel.size()) {
    const int index = modifierIndex(designLabel[keyStart]);
    if (index < 0) break;
    held[size_t(index)] = true;
    ++keyStart;
  }
  QStringList parts;
  for (size_t i = 0; i < held.size(); ++i) {
    if (held[i]) parts.append(QLatin1String(modifierGlyphs[i].second));
  }
  const QString key = keyName(designLabel.mid(keyStart));
  if (!key.isEmpty()) parts.append(key);
  return parts.join(u'+');
}
}  // namespace ShortcutNotation
