#pragma once

#include "commands/CommandPaletteItem.h"
#include "commands/CommandRuntime.h"
#include "commands/CommandSuggestionContext.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <optional>

class DocumentViewportController;

// The colon commands: the fixed palette of 55 entries the omnibar offers, the 91 command words
// that execution and completion know, and the execution of one submitted command line. Its tables
// never change after construction, so any instance answers alike. Main thread only.
class CommandRouter {
 public:
  static constexpr const char* recentUsage = "Usage: :recent <index>";
  static constexpr const char* workspaceUsage = "Usage: :workspace save";
  static constexpr const char* autoScrollUsage = "Usage: :autoscroll [pages/min] | :autoscroll off";
  static constexpr const char* commentUsage = "Usage: :comment <text>";
  static constexpr const char* unknownCommandPrefix = "Unknown command: :";
  static constexpr const char* jumpedToPagePrefix = "Jumped to page ";
  // Fastest auto-scroll a command asks for, in pages per minute.
  static constexpr double maxAutoScrollPagesPerMinute = 10;

  // Viewer commands go to `viewport`, the window's shared one by default.
  explicit CommandRouter(DocumentViewportController* viewport = nullptr);

  const QList<CommandPaletteItem>& commandPalette() const { return commandPalette_; }
  const QSet<QString>& commandTokens() const { return commandTokens_; }

  // The palette key whose alias the word is (ignoring case), else the word when it is a command
  // word, else the one command word it begins, else the word unchanged.
  QString canonicalCommandKey(const QString& word) const;

  // Runs one command line given without its leading ":" or ">". Everything the user sees goes to
  // the runtime's status store or comes from the action it starts; nothing is waited for.
  void execute(const QString& line, const CommandRuntime& runtime) const;

  // A whole decimal number with an optional sign that fits 64 bits; none otherwise.
  static std::optional<qint64> parseWholeNumber(const QString& text);

  // The rows offered for the command text as typed, with its leading ":": at most `limit`, best
  // first. Path rows for ":open", the exact alias, the argument rows of the command being typed,
  // else the palette ranked against the text. Nothing for a text without the ":".
  QList<CommandPaletteItem> suggestions(const QString& text, int limit) const;
  // The command and its argument read from the text after the ":"; none when the text does not
  // begin with a command word.
  std::optional<CommandSuggestionContext> suggestionContext(const QString& body) const;
  // How well a trimmed, lower-cased query matches one palette item: lower is better, none for no
  // match. Lengths and offsets count user-perceived characters.
  static std::optional<int> commandMatchScore(const QString& query, const CommandPaletteItem& item);
  // The values, options and page ranges offered for the command's argument; none when the command
  // has no argument suggestions, else at most `limit` rows (possibly none).
  std::optional<QList<CommandPaletteItem>> argumentSuggestions(const CommandSuggestionContext& context,
                                                               int limit) const;

  // The folders and openable files completing the path after ":open", folders first.
  static QList<CommandPaletteItem> pathSuggestions(const CommandSuggestionContext& context, int limit);
  // The folder a typed path lists and the part of a name that its entries must match.
  struct CompletionBase {
    QString folder;
    QString nameFilter;
    bool operator==(const CompletionBase&) const = default;
  };
  static CompletionBase completionBase(const QString& token);
  // An entry's path in the form the token was typed: under "~", absolute, or as typed relative.
  static QString displayPath(const QString& entryPath, const QString& typedToken, bool isDirectory);
  // Whether the whole name matches a pattern where "*" is any run and "?" one character.
  static bool wildcardMatches(const QString& pattern, const QString& name);
  // The expression wildcardMatches uses, built once to match many names against one pattern.
  static QRegularExpression wildcardExpression(const QString& pattern);
  // Puts a chosen row into the command text and asks the field to take focus again.
  static void apply(const CommandPaletteItem& item, QString& text, int& focusRequest);

 private:
  // The text inside one pair of matching quotes (double or single) around it, else the text: a
  // completed path with spaces is written quoted, and the opener takes it without them.
  static QString withoutEnclosingQuotes(const QString& argument);
  DocumentViewportController& viewport() const;
  // Each returns whether it knew the word.
  bool executeDocumentWord(const QString& word, const QString& argument, const CommandRuntime& runtime) const;
  bool executeViewerWord(const QString& word, const QString& argument, const CommandRuntime& runtime) const;
  bool executeStudyWord(const QString& word, const QString& argument, const CommandRuntime& runtime) const;
  bool executePanelWord(const QString& word, const QString& argument, const CommandRuntime& runtime) const;
  bool executeToolWord(const QString& word, const QString& argument, const CommandRuntime& runtime) const;
  void runAutoScroll(const QString& argument, const CommandRuntime& runtime) const;
  void zoom(const QString& argument, const CommandRuntime& runtime) const;

  QList<CommandPaletteItem> commandPalette_;
  QSet<QString> commandTokens_;
  DocumentViewportController* viewport_ = nullptr;
};
