/*
 * Tests the folder table by itself and the include check on top of it. Several cases write a small
 * tree to disk, parse a table from text and compare the problems reported; the last case runs the
 * same check on the project's src folder with its real table. A tree must stay alive while
 * problems() reads it, since its files are deleted with the object.
 */
#include "structure/FolderTable.h"
#include "structure/IncludeFloors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A small source tree in a temporary folder: relative path -> text.
class SourceTree {
 public:
  // Folders are made first, since opening a QFile for writing does not create them. Each file is
  // flushed and closed as it leaves the loop body, so the tree is on disk once the constructor
  // returns.
  explicit SourceTree(const QMap<QString, QString>& files) {
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
      const QString path = dir_.filePath(it.key());
      QDir().mkpath(QFileInfo(path).path());
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(it.value().toUtf8());
    }
  }
  QString root() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

// For tables that are meant to be valid: a parse error fails the test, which then carries on with
// an empty table.
FolderTable table(const QString& text) {
  const auto parsed = FolderTable::parse(text);
  EXPECT_TRUE(parsed.has_value()) << parsed.error().toStdString();
  return parsed.value_or(FolderTable());
}

// domain/records rests on base alone and is not named by domain, while app names both, which lets
// the tests tell a subfolder from its parent.
const QString layered = QStringLiteral(
    "base:\n"
    "platform: base\n"
    "domain:   platform\n"
    "domain/records: base\n"
    "app:      domain\n"
    "          domain/records  # a continued row\n"
    "main:     app\n");

// A file that cannot be opened reads as empty text, which parses as a table without rows; the
// check then reports folders as having no row.
QString readSource(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

TEST(FolderTable, ReadsRowsContinuationsAndReachesThroughThem) {
  const FolderTable t = table(layered);
  EXPECT_TRUE(t.allows(QStringLiteral("app"), QStringLiteral("base")));  // through domain and platform
  EXPECT_TRUE(t.allows(QStringLiteral("app"), QStringLiteral("domain/records")));
  EXPECT_TRUE(t.allows(QStringLiteral("domain"), QStringLiteral("domain")));
  EXPECT_FALSE(
      t.allows(QStringLiteral("domain"), QStringLiteral("domain/records")));  // a subfolder is no part of its parent
  EXPECT_FALSE(t.allows(QStringLiteral("platform"), QStringLiteral("app")));
  EXPECT_TRUE(t.unknownNames().isEmpty());
  EXPECT_TRUE(t.cycle().isEmpty());
}

TEST(FolderTable, RefusesMalformedTablesNamingTheLine) {
  const struct {
    const char* name;
    const char* text;
    const char* error;
  } cases[] = {
      {"no colon", "base:\nplatform base\n", "line 2"},
      {"second row", "base:\nbase: platform\n", "a second row for base"},
      {"names itself", "base: base\n", "base names itself"},
      {"continuation first", "  base\n", "no row above"},
  };
  for (const auto& c : cases) {
    const auto parsed = FolderTable::parse(QString::fromUtf8(c.text));
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_TRUE(parsed.error().contains(QString::fromUtf8(c.error))) << c.name << ": " << parsed.error().toStdString();
  }
}

TEST(IncludeFloors, ATreeThatKeepsToItsFloorsHasNoProblems) {
  // `moc_Net.cpp` names no file here and is passed over, and `Local.h` is found beside its
  // includer. The commented include would resolve to app/main.cpp, whose folder is main, and app
  // may not use main, so reading it as real would fail the test.
  const SourceTree tree({
      {"base/Error.h", "#pragma once\n"},
      {"platform/Net.h", "#include \"base/Error.h\"\n#include <QString>\n#include \"moc_Net.cpp\"\n"},
      {"domain/Store.h", "#include \"platform/Net.h\"\n#include \"Local.h\"\n"},
      {"domain/Local.h", "#include \"base/Error.h\"\n"},
      {"domain/records/Record.h", "#include \"base/Error.h\"\n"},
      {"app/AppState.cpp", "#include \"domain/Store.h\"\n#include \"domain/records/Record.h\"\n"},
      {"app/main.cpp", "#include \"app/AppState.h\"\n"},
      {"app/AppState.h", "// #include \"main.cpp\" in a comment is no include\n"},
  });
  EXPECT_EQ(IncludeFloors::problems(tree.root(), table(layered)), QStringList());
}

TEST(IncludeFloors, AnIncludeUpTheFloorsIsNamedWithItsFileAndLine) {
  const SourceTree tree({
      {"base/Error.h", "#pragma once\n"},
      {"platform/Net.h", "#include \"base/Error.h\"\n\n#include \"app/AppState.h\"\n"},
      {"app/AppState.h", "#pragma once\n"},
  });
  const QStringList found = IncludeFloors::problems(tree.root(), table(layered));
  ASSERT_EQ(found.size(), 1) << found.join('\n').toStdString();
  EXPECT_TRUE(found[0].startsWith(QStringLiteral("src/platform/Net.h:3: platform may not include app")))
      << found[0].toStdString();
}

TEST(IncludeFloors, AFolderWithoutARowAndANameWithoutARowAreProblems) {
  const SourceTree tree({{"base/Error.h", "#pragma once\n"}, {"extra/Thing.h", "#include \"base/Error.h\"\n"}});
  const QStringList found = IncludeFloors::problems(tree.root(), table(QStringLiteral("base:\napp: missing\n")));
  // A row without files, like app, is no problem, and the include in extra/Thing.h is not judged
  // because its folder has no row.
  ASSERT_EQ(found.size(), 2) << found.join('\n').toStdString();
  EXPECT_TRUE(found.join('\n').contains(QStringLiteral("missing is named but has no row")));
  EXPECT_TRUE(found.join('\n').contains(QStringLiteral("src/extra/Thing.h: the folder extra has no row")));
}

TEST(IncludeFloors, ACycleIsFoundEvenWhenTheTableAllowsIt) {
  // A table that is itself wrong lets both edges through; the cycle is still reported, in both.
  const SourceTree tree({
      {"a/A.h", "#include \"b/B.h\"\n"},
      {"b/B.h", "#pragma once\n"},
      {"b/B.cpp", "#include \"b/B.h\"\n#include \"a/A.h\"\n"},
  });
  const QStringList found = IncludeFloors::problems(tree.root(), table(QStringLiteral("a: b\nb: a\n")));
  const QString all = found.join('\n');
  EXPECT_TRUE(all.contains(QStringLiteral("the rows form a cycle: a -> b -> a"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("a -> b at src/a/A.h:1; b -> a at src/b/B.cpp:2"))) << all.toStdString();
}

TEST(IncludeFloors, TheSourceTreeKeepsToItsTable) {
  const QString src = QStringLiteral(TARNWICK_SOURCE_DIR "/src");
  const auto parsed = FolderTable::parse(readSource(src + QStringLiteral("/FolderDependencies.txt")));
  ASSERT_TRUE(parsed.has_value()) << parsed.error().toStdString();
  const QStringList found = IncludeFloors::problems(src, *parsed);
  EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}
