/*
 * Checks the parts of the omnibar's model that need no application: how typed text is read as a
 * web address or a folder query, and how pages and workspace files become rows. These are static
 * functions, so most tests are tables of input and expected value. The last test builds a model
 * with an empty runtime to check what cancelling a library search leaves behind.
 */
#include "omnibar/OmnibarModel.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(OmnibarWebAddress, NamesAddressesAndLeavesFilesPathsAndOtherSchemesAlone) {
  const struct {
    const char* typed;
    std::optional<QString> address;
  } cases[] = {
      {"example.org/a/b", QString("https://example.org/a/b")},
      {"  news.example.co.uk ", QString("https://news.example.co.uk")},
      {"https://example.org", QString("https://example.org")},
      {"HTTP://Example.org/x", QString("HTTP://Example.org/x")},
      {"http://localhost:8080", std::nullopt},
      {"word", std::nullopt},
      {"a b", std::nullopt},
      {"example.org/a b", std::nullopt},
      {"/x", std::nullopt},
      {"~/x", std::nullopt},
      {"ftp://host/x", std::nullopt},
      {"host:80", std::nullopt},
      {"", std::nullopt},
      // Names of documents and code are files, even where their type is also a country's domain.
      {"report.pdf", std::nullopt},
      {"notes.md", std::nullopt},
      {"main.py", std::nullopt},
      {"Paper.PDF", std::nullopt},
      {"https://report.pdf", QString("https://report.pdf")},
      {"example.org/notes.md", QString("https://example.org/notes.md")},
  };
  for (const auto& c : cases) EXPECT_EQ(OmnibarModel::webAddress(c.typed), c.address) << c.typed;
}

TEST(OmnibarFolderQuery, AFolderPathThenWordsIsAFolderQuery) {
  // "~" expands to this folder. An absolute path is tidied too: "/Users/ann/../ann/papers" becomes
  // "/Users/ann/papers", and the words after it stay together as "graph theory". A path with no
  // words after it is no query.
  const QString home = QDir::homePath();
  using Query = OmnibarModel::FolderQuery;
  const struct {
    const char* typed;
    std::optional<Query> query;
  } cases[] = {
      {"~/papers graph", Query{home + "/papers", "graph"}},
      {" /Users/ann/../ann/papers   graph theory ", Query{"/Users/ann/papers", "graph theory"}},
      {"~/papers", std::nullopt},
      {"~/papers   ", std::nullopt},
      {"papers graph", std::nullopt},
      {"~ann/papers graph", std::nullopt},
      {"./papers graph", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto query = OmnibarModel::folderQuery(c.typed);
    EXPECT_EQ(query.has_value(), c.query.has_value()) << c.typed;
    // Compared when both are present, so a mismatch is reported above without reading an empty
    // optional.
    if (query && c.query) {
      EXPECT_EQ(*query, *c.query) << c.typed;
    }
  }
}

TEST(OmnibarRows, PageNumbersAreShownFromOneAndCarriedFromZero) {
  // The arguments are the page as typed, counted from one, and the number of pages.
  const OmnibarResult first = OmnibarModel::pageJumpRow(1, 10);
  EXPECT_EQ(first.id, "page-jump:1");
  EXPECT_EQ(first.title, "Go to page 1");
  EXPECT_EQ(first.detail, "Jump directly to page 1 of 10");
  ASSERT_TRUE(first.as<OmnibarResult::Page>());
  EXPECT_EQ(first.as<OmnibarResult::Page>()->index, 0);

  // 12 is beyond 10, so the row is of the Invalid kind and carries no page to go to.
  const OmnibarResult outside = OmnibarModel::pageJumpRow(12, 10);
  EXPECT_EQ(outside.title, "Page 12 is outside this document");
  EXPECT_EQ(outside.badge, "INVALID");
  EXPECT_TRUE(outside.is<OmnibarResult::Invalid>());

  // A page count of 0 means there is no limit to check, so the row still jumps and leaves out "of
  // N".
  const OmnibarResult noDocument = OmnibarModel::pageJumpRow(3, 0);
  EXPECT_EQ(noDocument.detail, "Jump directly to page 3");
  EXPECT_EQ(noDocument.as<OmnibarResult::Page>()->index, 2);

  // One less than introPage, but not below zero: 7 gives 6, while 1 and 0 both give 0.
  for (const auto& [introPage, index] : {std::pair{0, 0}, {1, 0}, {7, 6}}) {
    XRayEntry entry;
    entry.introPage = introPage;
    EXPECT_EQ(OmnibarModel::conceptPageIndex(entry), index) << introPage;
  }
}

TEST(OmnibarRows, WorkspaceFilesFlattenDepthFirstWithoutFolders) {
  const auto file = [](const QString& name) {
    WorkspaceFileItem item;
    item.name = name;
    item.kind = WorkspaceFileItem::Kind::pdf;
    return item;
  };
  const auto folder = [](const QString& name, QList<WorkspaceFileItem> children) {
    WorkspaceFileItem item;
    item.name = name;
    item.kind = WorkspaceFileItem::Kind::folder;
    item.children = std::move(children);
    return item;
  };
  // A recording is not a folder, so it must stay in the list.
  WorkspaceFileItem recording = file("talk");
  recording.kind = WorkspaceFileItem::Kind::liveSession;
  // Read depth first: a, then f opens into b, g opens into c, then talk, and d last. The names f
  // and g do not appear.
  const QList<WorkspaceFileItem> tree = {file("a"), folder("f", {file("b"), folder("g", {file("c")}), recording}),
                                         file("d")};
  QStringList names;
  for (const WorkspaceFileItem& item : OmnibarModel::flattenWorkspaceFiles(tree)) names.append(item.name);
  EXPECT_EQ(names, QStringList({"a", "b", "c", "talk", "d"}));
}

TEST(OmnibarModelState, CancellingStartsANewGenerationAndForgetsTheTask) {
  ManualClock clock;
  OmnibarModel model{OmnibarRuntime()};
  model.setClock(&clock);
  model.startOpenSearch(QDir::tempPath(), "*.none");
  ASSERT_TRUE(model.openSearchTask());
  // Copies of a stop_source share one stop state, so this copy still shows the request after the
  // model has let go of its own.
  const std::stop_source task = *model.openSearchTask();
  const QUuid generation = model.openSearchGeneration();
  model.cancelOpenSearch();
  EXPECT_TRUE(task.stop_requested());
  EXPECT_FALSE(model.openSearchTask());
  EXPECT_NE(model.openSearchGeneration(), generation);
}
