#include "base/OrderedJsonWriter.h"
#include "workspaces/records/PersistedWorkspaceTab.h"
#include "workspaces/records/WorkspaceFileItem.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
using Kind = WorkspaceFileItem::Kind;

QJsonObject parse(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }
}  // namespace

TEST(WorkspaceFileKindTest, ExtensionsDecideTheKindInAnyCase) {
  const QList<std::pair<QString, std::optional<Kind>>> cases = {
      {"/w/Report.PDF", Kind::pdf},    {"/w/report.pdf", Kind::pdf},      {"/w/book.epub", Kind::html},
      {"/w/page.htm", Kind::html},     {"/w/notes.docx", Kind::markdown}, {"/w/notes.markdown", Kind::markdown},
      {"/w/data.CSV", Kind::csv},      {"/w/main.py", Kind::code},        {"/w/config.yml", Kind::code},
      {"/w/read.txt", Kind::text},     {"/w/archive.zip", std::nullopt},  {"/w/image.png", std::nullopt},
      {"/w/Makefile", std::nullopt},   {"/w/README", std::nullopt},       {"/w/archive.tar.gz", std::nullopt},
      {"/w/notes.MD", Kind::markdown},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(WorkspaceFileItem::kindForFile(path), kind) << path.toStdString();
}

TEST(WorkspaceFileKindTest, FoldersWithTheSamePathButOtherChildrenDiffer) {
  WorkspaceFileItem child{"a/x.pdf", "x.pdf", QUrl::fromLocalFile("/w/a/x.pdf"), "a/x.pdf", Kind::pdf, {}};
  WorkspaceFileItem folder{"a", "a", QUrl::fromLocalFile("/w/a"), "a", Kind::folder, {child}};
  WorkspaceFileItem other = folder;
  EXPECT_EQ(folder, other);
  other.children[0].kind = Kind::text;
  EXPECT_NE(folder, other) << "children are compared, recursively";
}

TEST(PersistedWorkspaceTabTest, RoundTripsWithTheOptionalKeyOnlyWhenSet) {
  PersistedWorkspaceTab tab{"/w/a.pdf", true, 7, 1.25, 0.5, std::nullopt};
  const QByteArray written = OrderedJsonWriter::write(tab.toJson());
  EXPECT_EQ(written, R"({"source":"/w/a.pdf","active":true,"page":7,"zoom":1.25,"scrollRatio":0.5})");
  EXPECT_EQ(PersistedWorkspaceTab::fromJson(parse(written)), tab);

  tab.quizSessionId = "quiz-1";
  const QByteArray withQuiz = OrderedJsonWriter::write(tab.toJson());
  EXPECT_TRUE(withQuiz.endsWith(R"("scrollRatio":0.5,"quizSessionId":"quiz-1"})")) << withQuiz.toStdString();
  EXPECT_EQ(PersistedWorkspaceTab::fromJson(parse(withQuiz)), tab);
}

TEST(PersistedWorkspaceTabTest, ReadingNeedsTheFiveKeysWithTheirTypes) {
  const QList<std::pair<QByteArray, bool>> cases = {
      {R"({"source":"s","active":false,"page":1,"zoom":1,"scrollRatio":0,"extra":3})", true},
      {R"({"source":"s","active":false,"page":1,"zoom":1,"scrollRatio":0,"quizSessionId":null})", true},
      {R"({"source":"s","active":false,"page":1,"scrollRatio":0})", false},
      {R"({"source":"s","active":"yes","page":1,"zoom":1,"scrollRatio":0})", false},
      {R"({"source":"s","active":false,"page":1.5,"zoom":1,"scrollRatio":0})", false},
      {R"({"source":"s","active":false,"page":"1","zoom":1,"scrollRatio":0})", false},
      {R"({"active":false,"page":1,"zoom":1,"scrollRatio":0})", false},
      {R"({"source":"s","active":false,"page":1,"zoom":1,"scrollRatio":0,"quizSessionId":4})", false},
  };
  for (const auto& [json, decodes] : cases) {
    const auto tab = PersistedWorkspaceTab::fromJson(parse(json));
    EXPECT_EQ(tab.has_value(), decodes) << json.toStdString();
    if (tab) {
      EXPECT_FALSE(tab->quizSessionId.has_value());
    }
  }
}
