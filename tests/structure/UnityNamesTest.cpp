/*
 * Checks the scanner that finds names which would collide when several sources are compiled as one
 * unit, then runs it over the real tree. The first three tests feed short literal sources and
 * paths to the scanner and compare exact results. The last one reads sources from disk, groups
 * their names by build target and source path, and reports the clashes within one target. That
 * grouping depends on the library list parsed from the build's own CMake file, so the list is read
 * before any source is.
 */
#include "structure/SourceText.h"
#include "structure/UnityNames.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Keeps the order in which the scanner returns the names, so the expected lists below must give
// them in that same order.
QStringList namesIn(const char* source) {
  QStringList names;
  for (const UnityNames::Name& name : UnityNames::fileLocalNames(QString::fromUtf8(source))) names.append(name.name);
  return names;
}

// The folders the build makes libraries of their own, as cmake/TarnwickTargets.cmake lists them.
QStringList ownLibraries() {
  QFile file(QStringLiteral(TARNWICK_SOURCE_DIR "/cmake/TarnwickTargets.cmake"));
  // An unreadable file and a file without the list both end in an empty result, which the
  // tree-wide test turns into a failure of its own.
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The class `[^)]*` also matches line breaks, so the list may span several lines. It ends at the
  // first closing bracket, so a bracket inside the list, even in a CMake comment, would cut it
  // short.
  static const QRegularExpression list(QStringLiteral(R"(set\(TARNWICK_OWN_LIBRARIES([^)]*)\))"));
  const QRegularExpressionMatch match = list.match(QString::fromUtf8(file.readAll()));
  // The captured text starts with the whitespace after the variable's name; skipping empty parts
  // keeps that from becoming an entry. For example, a capture of "\n  base\n  platform/audio\n"
  // gives "base" and "platform/audio".
  return match.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

}  // namespace

TEST(UnityNames, FileLocalDefinitionsAreFoundAndEverythingElseIsLeftOut) {
  const struct {
    const char* source;
    QStringList names;
  } cases[] = {
      {"namespace {\nconstexpr int rowGap = 2;\nQString css(const QColor& c) { return {}; }\n}  // namespace",
       {"rowGap", "css"}},
      {"namespace {\nstruct Run {\n  int a;\n};\nclass Lookup : public Base {};\nusing Kind = Item::Kind;\n}",
       {"Run", "Lookup", "Kind"}},
      {"namespace {\ntemplate <typename T>\nT twice(T x) { return x + x; }\nconst QPointF offset = {0, 3};\n}",
       {"twice", "offset"}},
      {"static void report(int) {}\nconst QString label = \"x\";\nconstexpr double scale{1.5};",
       {"report", "label", "scale"}},
      {"#define SQUARE(x) ((x) * (x))\n#define TEMPORARY 1\n#undef TEMPORARY", {"SQUARE"}},
      // Linked names, members, declarations, operators and what sits in comments or strings.
      {"void exported() {}\nQString Store::name() const { return {}; }\nconst QFont& font() { return f; }\n"
       "extern const int shared;\ninline constexpr int everywhere = 1;\nnamespace Named {\nint counted = 0;\n}",
       {}},
      {"struct Fixture : ::testing::Test {};\nusing Rows = QList<QStringList>;\nnamespace Named {\nclass Helper {};\n}\n"
       "class Reader final : public AudioFileReader {\n};",
       {"Fixture", "Rows", "Helper", "Reader"}},
      {"namespace {\nclass Forward;\nbool operator==(const A&, const B&) { return true; }\nusing namespace std;\n}\n"
       "// static void commented() {}\nconst char* text = \"static int quoted;\";",
       {}},
      {"namespace {\nvoid outer() {\n  static int counter = 0;\n  struct Local {};\n}\n}", {"outer"}},
      {"TEST_F(Suite, Name) {\n  const int inside = 1;\n}\nQ_DECLARE_METATYPE(Thing)\nnamespace {\nint after = 0;\n}",
       {"after"}},
      // Character literals with a prefix and digit separators keep the braces after them counted.
      {"namespace {\nbool plus(QChar c) { return c == u'{' || c == L'}'; }\nconst int big = 1'000'000;\n}\n"
       "void f() {\n  if (x) return;\n}",
       {"plus", "big"}},
  };
  for (const auto& c : cases) EXPECT_EQ(namesIn(c.source), c.names) << c.source;
}

TEST(UnityNames, UsingDirectivesAtFileScopeAreFoundExceptForLiteralOperators) {
  const QString source = QStringLiteral(
      "using namespace std::chrono_literals;\nusing namespace JsonFields;\n// using namespace Commented;\n"
      "void f() {\n  using namespace Inside;\n}\nusing namespace Qt::StringLiterals;\n");
  QStringList found;
  for (const UnityNames::Name& name : UnityNames::fileScopeUsingDirectives(source)) {
    found.append(QStringLiteral("%1:%2").arg(name.line).arg(name.name));
  }
  EXPECT_EQ(found, QStringList{"2:JsonFields"});
}

TEST(UnityNames, SourcesBelongToTheTargetsThatBuildThem) {
  // "platform/audio" is listed but "platform" is not, so of two folders under src/platform one is
  // a target of its own and the other falls to "core".
  const QStringList own = {"base", "platform/audio", "retrieval"};
  const struct {
    const char* path;
    const char* target;
  } cases[] = {
      {"src/app/AppState.cpp", "core"},
      {"src/shell/views/RootView.cpp", "views"},
      {"src/platform/audio/Pulse.cpp", "platform/audio"},
      {"src/platform/pdf/PdfPage.cpp", "core"},
      {"src/app/main.cpp", ""},
      {"src/app/AppState.h", ""},
      {"tests/app/OCRCommandTest.cpp", "tests/app"},
      {"tests/support/crash_writer/Main.cpp", ""},
      {"bench/FindBench.cpp", "bench"},
      {"bench/probe/ReaderProbe.cpp", ""},
      {"fuzz/targets/csv.cpp", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnityNames::targetOf(QString::fromUtf8(c.path), own), QString::fromUtf8(c.target)) << c.path;
  }
}

TEST(UnityNames, NoTwoSourcesOfATargetDefineTheSameFileLocalName) {
  const QStringList own = ownLibraries();
  // Stops the test here, because targets worked out without the list would group the sources
  // differently from the build.
  ASSERT_FALSE(own.isEmpty()) << "the build's list of libraries of their own was not found";
  // target -> name -> the sources that define it, with the line and what an alias names
  QMap<QString, QMap<QString, QMap<QString, std::pair<int, QString>>>> defined;
  for (const QString& folder : {QStringLiteral("src"), QStringLiteral("tests"), QStringLiteral("bench")}) {
    const QString root = QStringLiteral(TARNWICK_SOURCE_DIR "/") + folder;
    for (const QString& file : SourceText::sourceFiles(root)) {
      const QString path = folder + QLatin1Char('/') + file;
      const QString target = UnityNames::targetOf(path, own);
      // An empty target marks a file that shares no batch, so its names cannot clash with those of
      // another source.
      if (target.isEmpty()) continue;
      QFile source(root + QLatin1Char('/') + file);
      ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << path.toStdString();
      for (const UnityNames::Name& name : UnityNames::fileLocalNames(QString::fromUtf8(source.readAll()))) {
        // The innermost map is keyed by path, so a name found twice in one source, such as two
        // overloads, stays one place and keeps the line inserted last. Only definitions in
        // different files add up to a clash.
        defined[target][name.name].insert(path, {name.line, name.aliasOf});
      }
    }
  }
  QStringList directives;
  for (const QString& folder : {QStringLiteral("src"), QStringLiteral("tests"), QStringLiteral("bench")}) {
    const QString root = QStringLiteral(TARNWICK_SOURCE_DIR "/") + folder;
    for (const QString& file : SourceText::sourceFiles(root)) {
      // This pass does not ask for a target, so it also covers .cpp files that the pass above
      // skipped, such as src/app/main.cpp.
      if (!file.endsWith(QLatin1String(".cpp"))) continue;
      QFile source(root + QLatin1Char('/') + file);
      ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file.toStdString();
      for (const UnityNames::Name& name : UnityNames::fileScopeUsingDirectives(QString::fromUtf8(source.readAll()))) {
        directives.append(
            QStringLiteral("%1/%2:%3 using namespace %4").arg(folder, file).arg(name.line).arg(name.name));
      }
    }
  }
  // An expectation rather than an assertion, so the clashes below are still reported when
  // directives were found.
  EXPECT_TRUE(directives.isEmpty()) << "a using-directive at file scope reaches the sources after it in a unity batch; "
                                       "qualify the names or put the directive inside the function:\n"
                                    << directives.join('\n').toStdString();

  QStringList clashes;
  for (auto target = defined.cbegin(); target != defined.cend(); ++target) {
    for (auto name = target->cbegin(); name != target->cend(); ++name) {
      if (name->size() < 2) continue;
      // One alias of one type may be declared by several sources.
      QSet<QString> aliases;
      // Two sources with `using Rows = QList<QStringList>` leave one entry in the set and are let
      // through. If one of them named QList<int>, the set would hold two entries and the name
      // would be a clash. An alias beside a struct of the same name also gives two entries,
      // because the struct adds an empty string.
      for (const auto& place : *name) aliases.insert(place.second);
      // The check for an empty string is needed because two functions of one name also leave a
      // single entry, the empty one, and must still be reported.
      if (aliases.size() == 1 && !aliases.begin()->isEmpty()) continue;
      QStringList places;
      for (auto place = name->cbegin(); place != name->cend(); ++place) {
        places.append(QStringLiteral("%1:%2").arg(place.key()).arg(place.value().first));
      }
      clashes.append(QStringLiteral("%1 in %2").arg(name.key(), places.join(QStringLiteral(", "))));
    }
  }
  EXPECT_TRUE(clashes.isEmpty()) << "sources built in one unity batch would define these names twice; give each a "
                                    "name of its own file, or share one definition through a header:\n"
                                 << clashes.join('\n').toStdString();
}
