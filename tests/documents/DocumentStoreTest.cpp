#include "documents/DocumentIdentity.h"
#include "documents/tabs/DocumentStore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// A document of a few pages with a fixed outline.
class OutlinedDriver : public DocumentDriver {
 public:
  explicit OutlinedDriver(QString title, QList<Section> outline = {})
      : title_(std::move(title)), outline_(std::move(outline)) {}
  QString title() const override { return title_; }
  int pageCount() const override { return 3; }
  QString text(int, int) const override { return {}; }
  QString readableText(int, int) const override { return {}; }
  QList<Section> outlineSections() const override { return outline_; }
  QString docType() const override { return QStringLiteral("markdown"); }

 private:
  QString title_;
  QList<Section> outline_;
};
}  // namespace

TEST(DocumentStore, StartsEmpty) {
  DocumentStore store;
  EXPECT_TRUE(store.tabs().isEmpty());
  EXPECT_FALSE(store.activeTabId());
  EXPECT_EQ(store.driver(), nullptr);
  EXPECT_EQ(store.currentDocumentId(), "") << "no phantom id without a document";
  EXPECT_TRUE(store.libraryItems().isEmpty());
  EXPECT_EQ(store.openingDocumentCount(), 0);
  EXPECT_FALSE(store.canEditCurrentDocument());
}

TEST(DocumentStore, SettingTheDriverDropsTheOldDocumentsStateAndAnnouncesEveryTime) {
  DocumentStore store;
  QList<DocumentDriverPtr> announced;
  store.setOnDriverChanged([&](const DocumentDriverPtr& driver) { announced.append(driver); });
  QSignalSpy driverSignal(&store, &DocumentStore::driverChanged);

  const auto first = std::make_shared<OutlinedDriver>("First", QList{Section::make("Intro", 0, 1)});
  store.setDriver(first);
  EXPECT_EQ(store.documentSections().size(), 1) << "the driver's outline is the first step";

  store.setSearchResults({DocumentSearchResult{2, 1.5, std::nullopt, "snippet", "term"}});
  store.setSearchIndex(DocumentSearchIndex::build({"alpha", "beta"}, {}));
  store.setSearchIndexing(true);
  store.setSearchIndexedPageCount(2);
  const quint64 generation = store.indexingGeneration();

  const auto second = std::make_shared<OutlinedDriver>("Second");
  store.setDriver(second);
  EXPECT_TRUE(store.searchResults().isEmpty());
  EXPECT_TRUE(store.searchIndex().isEmpty());
  EXPECT_TRUE(store.searchIndexing()) << "the new document is being indexed";
  // The new document's own progress arrives at once when its extraction is done before it is
  // awaited; the first document's count of 2 must never survive.
  EXPECT_TRUE(store.searchIndexedPageCount() == 0 || store.searchIndexedPageCount() == second->pageCount())
      << store.searchIndexedPageCount();
  EXPECT_TRUE(store.documentSections().isEmpty()) << "no outline of the first document survives";
  EXPECT_GT(store.indexingGeneration(), generation);

  store.setDriver(second);
  store.setDriver(nullptr);
  EXPECT_EQ(announced, (QList<DocumentDriverPtr>{first, second, second, nullptr}));
  EXPECT_EQ(driverSignal.count(), 4);
}

TEST(DocumentStore, DocumentIdFollowsTitleSourceAndStableIds) {
  DocumentStore store;
  store.setCurrentDocumentSource("/home/u/Notes.pdf");
  EXPECT_EQ(store.currentDocumentId(), DocumentIdentity::sha256Hex("untitled|/home/u/Notes.pdf"));
  store.setDriver(std::make_shared<OutlinedDriver>("Notes"));
  EXPECT_EQ(store.currentDocumentId(), DocumentIdentity::sha256Hex("Notes|/home/u/Notes.pdf"));
  store.setStableDocumentId("/home/u/Notes.pdf", "ws-42");
  EXPECT_EQ(store.currentDocumentId(), "ws-42");
}

TEST(DocumentStore, EditableDocumentsAreLocalTextKinds) {
  const QList<std::pair<QString, bool>> cases = {
      {"/home/u/notes.md", true},          {"/home/u/NOTES.MARKDOWN", true},
      {"/home/u/readme.txt", true},        {"/home/u/table.csv", true},
      {"/home/u/main.py", true},           {"/home/u/book.pdf", false},
      {"/home/u/book.epub", false},        {"/home/u/Makefile", false},
      {"https://example.org/a.md", false}, {"", false},
  };
  for (const auto& [source, editable] : cases) {
    DocumentStore store;
    store.setCurrentDocumentSource(source);
    EXPECT_EQ(store.canEditCurrentDocument(), editable) << source.toStdString();
  }
}

TEST(DocumentStore, ClearAllDocumentsLeavesNothingOpen) {
  DocumentStore store;
  int announcedNone = 0;
  store.setOnDriverChanged([&](const DocumentDriverPtr& driver) { announcedNone += driver ? 0 : 1; });
  DocumentTabState tab;
  tab.source = "/home/u/a.md";
  store.setTabs({tab});
  store.setActiveTabId(tab.id);
  store.setCurrentDocumentSource(tab.source);
  store.setDriver(std::make_shared<OutlinedDriver>("A"));
  store.setPendingViewportRestore(PendingViewportRestore{tab.source, 3, 1, 0.5, 0});
  QTemporaryDir folder;
  const QString notes = folder.filePath(QStringLiteral("a.md"));
  QFile file(notes);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("# A\n");
  file.close();
  Result<std::shared_ptr<DocumentEditingSession>> session =
      DocumentEditingSession::open(QUrl::fromLocalFile(notes), DocumentEditingSession::Kind::markdown);
  ASSERT_TRUE(session);
  (*session)->setText("# A, edited\n");
  store.setEditingSession(*session);

  store.clearAllDocuments();
  EXPECT_TRUE(store.tabs().isEmpty());
  EXPECT_FALSE(store.activeTabId());
  EXPECT_EQ(store.driver(), nullptr);
  EXPECT_EQ(store.currentDocumentSource(), "");
  EXPECT_FALSE(store.pendingViewportRestore());
  EXPECT_EQ(store.editingSession(), nullptr);
  EXPECT_EQ(announcedNone, 1);
}

TEST(DocumentStore, TabEditsAndOpeningCountsAreAnnounced) {
  DocumentStore store;
  DocumentTabState tab;
  store.setTabs({tab});
  QSignalSpy changed(&store, &Store::changed);
  EXPECT_TRUE(store.updateTab(tab.id, [](DocumentTabState& t) { t.viewportPage = 4; }));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(store.tab(tab.id)->viewportPage, 4);
  EXPECT_FALSE(store.updateTab(QUuid::createUuid(), [](DocumentTabState& t) { t.viewportPage = 9; }));
  EXPECT_EQ(changed.count(), 1);

  store.beginOpeningDocument();
  EXPECT_EQ(store.openingDocumentCount(), 1);
  store.endOpeningDocument();
  store.endOpeningDocument();
  EXPECT_EQ(store.openingDocumentCount(), 0) << "an unmatched end never goes below zero";
}
