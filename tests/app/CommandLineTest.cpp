/*
 * Checks how CommandLine::parse turns an argument list into an action, an optional target and a
 * problem text, and what the help and version texts contain. The parsing test is a table: each row
 * is parsed on its own and all three results are compared. No row starts the application, since
 * parse takes the list as an argument and returns its findings as a value.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, OurOptionsAnswerQtsPassAndAnyOtherRefusesTheStart) {
  using Action = CommandLine::Action;
  struct Case {
    QStringList arguments;
    Action action;
    // Without a value when no argument names a document.
    std::optional<QString> target;
    QString problem;
  };
  // A refusal keeps the target found before it, as with book.pdf and -x. In the last row the blank
  // argument is passed over, the lone - counts as a document name and not as an option, and
  // later.pdf is ignored because a target was already found.
  const QList<Case> cases = {
      {{}, Action::run, std::nullopt, {}},
      {{" book.pdf "}, Action::run, "book.pdf", {}},
      {{"--help"}, Action::showHelp, std::nullopt, {}},
      {{"-h", "book.pdf"}, Action::showHelp, "book.pdf", {}},
      {{"--version"}, Action::showVersion, std::nullopt, {}},
      {{"-v"}, Action::showVersion, std::nullopt, {}},
      // The first of --help, --version or a faulty option decides.
      {{"--version", "--help"}, Action::showVersion, std::nullopt, {}},
      {{"--bogus", "--help"},
       Action::refuse,
       std::nullopt,
       "tarnwick: unknown option \"--bogus\" (tarnwick --help lists the options)."},
      {{"book.pdf", "-x"},
       Action::refuse,
       "book.pdf",
       "tarnwick: unknown option \"-x\" (tarnwick --help lists the options)."},
      // Qt's own options, with their values, which never name a document.
      {{"-platform", "offscreen", "book.pdf"}, Action::run, "book.pdf", {}},
      {{"--style", "Fusion", "-reverse", "-style=Fusion", "tarnwick://open?path=/a.pdf"},
       Action::run,
       "tarnwick://open?path=/a.pdf",
       {}},
      {{"-session", "1234abcd", "-qwindowgeometry", "800x600+0+0"}, Action::run, std::nullopt, {}},
      {{"book.pdf", "-platform"},
       Action::refuse,
       "book.pdf",
       "tarnwick: -platform needs a value (tarnwick --help lists the options)."},
      // The web engine's own arguments follow its marker.
      {{"notes.md", "--webEngineArgs", "--remote-debugging-port=9222", "--bogus"}, Action::run, "notes.md", {}},
      // A file whose name starts with a dash, after "--".
      {{"--", "-odd name.pdf", "--help"}, Action::run, "-odd name.pdf", {}},
      {{"  ", "-", "later.pdf"}, Action::run, "-", {}},
  };
  for (const Case& c : cases) {
    const CommandLine line = CommandLine::parse(c.arguments);
    // Shown with each failure to tell which row it came from; the separator keeps arguments that
    // contain spaces apart.
    const std::string shown = c.arguments.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.target, c.target) << shown;
    EXPECT_EQ(line.problem, c.problem) << shown;
  }
}

TEST(CommandLine, TheHelpNamesEveryOptionAndTheTraceSwitch) {
  const QString help = CommandLine::helpText();
  EXPECT_TRUE(help.startsWith(QLatin1String("Usage: tarnwick [OPTION]... [FILE | FOLDER | URL]\n")));
  for (const char* named : {"-h, --help", "-v, --version", "TARNWICK_PERF=1", "TARNWICK_CLEAN_LAUNCH=1"}) {
    EXPECT_TRUE(help.contains(QLatin1String(named))) << named;
  }
  EXPECT_EQ(CommandLine::versionText(QStringLiteral("1.2.3")), QStringLiteral("Tarnwick 1.2.3\n"));
}
