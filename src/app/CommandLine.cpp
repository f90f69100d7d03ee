#include "app/CommandLine.h"

namespace {
// Qt's options that take the next argument as their value (QGuiApplication, QApplication and the
// X11 platform's); Qt reads each with one dash or two, and some also as "-name=value".
const QStringList& qtOptionsWithValue() {
  static const QStringList names = {QStringLiteral("platform"),
                                    QStringLiteral("platformpluginpath"),
                                    QStringLiteral("platformtheme"),
                                    QStringLiteral("plugin"),
                                    QStringLiteral("qwindowgeometry"),
                                    QStringLiteral("qwindowicon"),
                                    QStringLiteral("qwindowtitle"),
                                    QStringLiteral("session"),
                                    QStringLiteral("display"),
                                    QStringLiteral("geometry"),
                                    QStringLiteral("name"),
                                    QStringLiteral("title"),
                                    QStringLiteral("style"),
                                    QStringLiteral("stylesheet"),
                                    QStringLiteral("visual"),
                                    QStringLiteral("qmljsdebugger")};
  return names;
}

const QStringList& qtFlags() {
  static const QStringList names = {QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                    QStringLiteral("dograb"), QStringLiteral("sync")};
  return names;
}

QString refusal(const QString& what) {
  return QStringLiteral("tarnwick: %1 (tarnwick --help lists the options).").arg(what);
}
}  // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
  CommandLine line;
  bool decided = false;
  const auto decide = [&](Action action, const QString& problem = {}) {
    if (decided) return;
    decided = true;
    line.action = action;
    line.problem = problem;
  };
  const auto operand = [&](const QString& argument) {
    if (!line.target && !argument.trimmed().isEmpty()) line.target = argument.trimmed();
  };
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String("--")) {
      for (++i; i < arguments.size(); ++i) operand(arguments[i]);
      break;
    }
    // "-" alone is no option; it names nothing Tarnwick can open, which routing then says.
    if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
      operand(argument);
      continue;
    }
    if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
      decide(Action::showHelp);
      continue;
    }
    if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
      decide(Action::showVersion);
      continue;
    }
    // The web engine takes every argument after this one as its own.
    if (argument == QLatin1String("--webEngineArgs")) break;
    const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    const QString bare = equals < 0 ? name : name.left(equals);
    if (qtOptionsWithValue().contains(bare)) {
      if (equals >= 0) continue;
      if (i + 1 >= arguments.size()) {
        decide(Action::refuse, refusal(QStringLiteral("%1 needs a value").arg(argument)));
        continue;
      }
      ++i;
      continue;
    }
    if (equals < 0 && qtFlags().contains(name)) continue;
    decide(Action::refuse, refusal(QStringLiteral("unknown option \"%1\"").arg(argument)));
  }
  return line;
}

QString CommandLine::helpText() {
  return QStringLiteral(
      "Usage: tarnwick [OPTION]... [FILE | FOLDER | URL]\n"
      "Reads and helps you study documents: opens a PDF, EPUB, DOCX, Markdown, text, CSV or code file,\n"
      "a folder as the workspace, or a web or tarnwick: address. Started again while it runs, it hands\n"
      "what it was given to the open window and ends.\n"
      "\n"
      "Options:\n"
      "  -h, --help       show this help and end\n"
      "  -v, --version    show the version and end\n"
      "  --               what follows is a file, even when its name starts with \"-\"\n"
      "Qt's own options (-platform NAME, -style NAME, -reverse, ...) are accepted as well.\n"
      "\n"
      "Environment:\n"
      "  TARNWICK_PERF=1          write the start-up trace and the performance lines to standard output\n"
      "  TARNWICK_CLEAN_LAUNCH=1  start without reopening the last workspace and its tabs\n"
      "  TARNWICK_LAUNCH_TARGET   what to open, in place of the argument\n");
}

QString CommandLine::versionText(const QString& version) { return QStringLiteral("Tarnwick %1\n").arg(version); }
