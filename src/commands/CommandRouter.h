#pragma once

#include "commands/CommandPaletteItem.h"
#include "commands/CommandRuntime.h"

#include <QList>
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

 private:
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
