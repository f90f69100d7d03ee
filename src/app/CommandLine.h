#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks of a start, read before the application object is made, so that
// --help and --version answer on a terminal without a display. Qt's own options (-platform,
// -style, -reverse, ...) and the web engine's (after --webEngineArgs) pass to them untouched; any
// other option refuses the start with one sentence and exit status 2.
struct CommandLine {
  enum class Action { run, showHelp, showVersion, refuse };

  Action action = Action::run;
  // For `refuse`: the sentence for standard error.
  QString problem;
  // The first argument that is not an option or an option's value, trimmed; none when blank.
  // Everything after "--" counts as such an argument, even when it starts with "-".
  std::optional<QString> target;

  // `arguments` without the program name. The first --help, --version or faulty option decides.
  static CommandLine parse(const QStringList& arguments);

  static QString helpText();
  static QString versionText(const QString& version);

  // The exit status of a refused start.
  static constexpr int usageExitCode = 2;
};
