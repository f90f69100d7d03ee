#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One command of the palette, and also every suggestion row of the command text (argument values,
// options, paths), so that a row is always put into the text the same way. Value type.
struct CommandPaletteItem {
  // The command word as typed after ":" (two entries hold two words); for a suggestion row, the
  // value the row stands for.
  QString key;
  QString description;
  bool takesArgument = false;
  // Other words that resolve to this key, matched ignoring case.
  QStringList aliases;
  // Replaces the current token when the row is chosen; none for palette entries.
  std::optional<QString> insertionText;
  bool replacesCurrentToken = false;
  bool appendTrailingSpace = false;
  // A command for the program's own developers: it runs when typed but is never suggested.
  bool developerOnly = false;

  // Two rows with the same key, aliases, insertion text and flags are the same row.
  QString id() const {
    return QStringList{key, aliases.join(u','), insertionText.value_or(QString()),
                       replacesCurrentToken ? QStringLiteral("replace") : QStringLiteral("command"),
                       appendTrailingSpace ? QStringLiteral("space") : QStringLiteral("nospace")}
        .join(u'|');
  }

  bool operator==(const CommandPaletteItem&) const = default;
};
