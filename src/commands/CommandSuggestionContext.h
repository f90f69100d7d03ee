#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

// A command line read while it is typed: which command, and where in its argument the user is.
// Built fresh for every request for suggestions. Value type.
struct CommandSuggestionContext {
  // The canonical key of the command being typed (an alias already mapped to its key), lower case.
  QString commandKey;
  // The text after the ":" exactly as typed.
  QString raw;
  // Everything after the command word, trimmed at both ends.
  QString argumentText;
  // The text after the command word split at U+0020, empty pieces dropped.
  QStringList argumentTokens;
  // The token being typed: empty right after a space or when there are no tokens.
  QString currentToken;
  // Whether the last character of `raw` is white space.
  bool endsWithSpace = false;

  // The tokens already finished: all of them after a space, else all but the one being typed.
  QStringList completeTokens() const {
    return endsWithSpace ? argumentTokens : argumentTokens.mid(0, std::max<qsizetype>(argumentTokens.size() - 1, 0));
  }

  // The last finished token, if any.
  std::optional<QString> previousToken() const {
    const QStringList complete = completeTokens();
    return complete.isEmpty() ? std::nullopt : std::optional<QString>(complete.last());
  }

  // The fields that follow from the text after the command word, for a command line `raw`.
  static CommandSuggestionContext make(const QString& commandKey, const QString& raw, const QString& remainder) {
    CommandSuggestionContext context;
    context.commandKey = commandKey;
    context.raw = raw;
    context.argumentText = remainder.trimmed();
    context.argumentTokens = remainder.split(u' ', Qt::SkipEmptyParts);
    context.endsWithSpace = !raw.isEmpty() && raw.back().isSpace();
    if (!context.endsWithSpace && !context.argumentTokens.isEmpty())
      context.currentToken = context.argumentTokens.last();
    return context;
  }

  bool operator==(const CommandSuggestionContext&) const = default;
};
