/*
 * Checks which item kind a file's extension gives, how items compare, and how a saved tab travels
 * to JSON and back. The round trip goes from toJson through OrderedJsonWriter to exact bytes, so
 * key order and number format are pinned too. Reading goes through parse into
 * PersistedWorkspaceTab::fromJson, which gives an empty optional when a needed key is absent or
 * has the wrong type.
 */
#include "base/OrderedJsonWriter.h"
#include "workspaces/records/PersistedWorkspaceTab.h"
#include "workspaces/records/WorkspaceFileItem.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
using ItemKind = WorkspaceFileItem::Kind;

// Malformed text or a top-level array gives an empty object, so a typo in a test literal shows up
// as missing keys, not as a parse error.
QJsonObject parse(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }
}  // namespace

TEST(WorkspaceFileKindTest, ExtensionsDecideTheKindInAnyCase) {
  // Names without an extension and extensions with no kind both expect std::nullopt; neither falls
  // back to text.
  const QList<std::pair<QString, std::optional<ItemKind>>> cases = {
      {"/w/Report.PDF", ItemKind::pdf},      {"/w/report.pdf", ItemKind::pdf},
      {"/w/book.epub", ItemKind::html},      {"/w/page.htm", ItemKind::html},
      {"/w/notes.docx", ItemKind::markdown}, {"/w/notes.markdown", ItemKind::markdown},
      {"/w/data.CSV", ItemKind::csv},        {"/w/main.py", ItemKind::code},
      {"/w/config.yml", ItemKind::code},     {"/w/read.txt", ItemKind::text},
      {"/w/archive.zip", std::nullopt},      {"/w/image.png", std::nullopt},
      {"/w/Makefile", std::nullopt},         {"/w/README", std::nullopt},
      {"/w/archive.tar.gz", std::nullopt},   {"/w/notes.MD", ItemKind::markdown},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(WorkspaceFileItem::kindForFile(path), kind) << path.toStdString();
}

TEST(WorkspaceFileKindTest, FoldersWithTheSamePathButOtherChildrenDiffer) {
  WorkspaceFileItem child{"a/x.pdf", "x.pdf", QUrl::fromLocalFile("/w/a/x.pdf"), "a/x.pdf", ItemKind::pdf, {}};
  WorkspaceFileItem folder{"a", "a", QUrl::fromLocalFile("/w/a"), "a", ItemKind::folder, {child}};
  WorkspaceFileItem other = folder;
  EXPECT_EQ(folder, other);
  // The non-const index detaches the shared list, so folder keeps its pdf child and the two differ
  // in the nested kind alone.
  other.children[0].kind = ItemKind::text;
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
  // Unknown keys are ignored and a null quizSessionId counts as absent, but a quizSessionId of the
  // wrong type rejects the whole tab. A whole number is fine for zoom, while a page of 1.5 is
  // refused, not rounded.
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
