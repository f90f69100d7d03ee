/*
 * Checks the workspace file panel from the outside: it fills a store, looks at what the view
 * shows, and clicks rows or buttons. The view follows the store's changes by itself, so tests
 * never refresh it. Clicks come back through the three callbacks set in SetUp(), which count or
 * record them instead of opening anything.
 */
#include "app/views/controls/TarnwickPlainButton.h"
#include "workspaces/records/WorkspaceStore.h"
#include "workspaces/views/WorkspaceFilesView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
using FileKind = WorkspaceFileItem::Kind;

// The name is the last part of the path, and the relative path is used twice in the item. The
// files need not exist, because the view works from the items alone.
WorkspaceFileItem item(const QString& path, FileKind kind, QList<WorkspaceFileItem> children = {}) {
  return {path, path.section('/', -1), QUrl::fromLocalFile("/ws/" + path), path, kind, children};
}

// Projects/ { Draft/ { outline.md }, notes.txt }, Lecture (a recording), paper.pdf
QList<WorkspaceFileItem> sampleTree() {
  return {item("Projects", FileKind::folder,
               {item("Projects/Draft", FileKind::folder, {item("Projects/Draft/outline.md", FileKind::markdown)}),
                item("Projects/notes.txt", FileKind::text)}),
          item("Lecture", FileKind::liveSession), item("paper.pdf", FileKind::pdf)};
}
}  // namespace

class WorkspaceFilesViewTest : public ::testing::Test {
 protected:
  // The callbacks must be in place before the view is built, since it receives them in its
  // constructor. The size and show() give the rows real positions for the mouse clicks.
  void SetUp() override {
    WorkspaceFilesActions actions;
    actions.presentOpenPanel = [this] { ++openPanels; };
    actions.openTarget = [this](const QString& path) { opened << path; };
    actions.replayLiveSession = [this](const QString& folder) { replayed << folder; };
    view = std::make_unique<WorkspaceFilesView>(store, actions);
    view->resize(280, 500);
    view->show();
  }
  void openWorkspace(const QList<WorkspaceFileItem>& files) {
    store.setRootURL(QUrl::fromLocalFile("/ws"));
    store.setRootName("ws");
    store.setFiles(files);
  }
  // Writes the visible rows as text: two spaces per level, and " +" after a folder that has
  // children but is collapsed. An empty folder never gets the mark.
  QStringList rowNames() const {
    QStringList names;
    for (const WorkspaceFileTree::Row& row : view->tree()->rows()) {
      names << QString(row.depth * 2, ' ') + row.item.name + (row.hasChildren && !row.expanded ? " +" : "");
    }
    return names;
  }
  void click(int row) {
    WorkspaceFileTree* tree = view->tree();
    // Row numbers count visible rows only, so they shift whenever a folder above is collapsed or
    // expanded.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->rowRect(row).center());
  }

  // Declared before the view that uses it, so it is destroyed after it.
  WorkspaceStore store;
  std::unique_ptr<WorkspaceFilesView> view;
  int openPanels = 0;
  QStringList opened;
  QStringList replayed;
};

TEST_F(WorkspaceFilesViewTest, WithoutAWorkspaceItInvitesToOpenAFolder) {
  EXPECT_EQ(view->content(), WorkspaceFilesView::Content::noWorkspace);
  EXPECT_EQ(view->title(), "No Workspace");
  EXPECT_EQ(view->pathLine(), "");
  EXPECT_EQ(view->message(), "Open a folder to create a workspace.");
  EXPECT_EQ(view->openButton()->toolTip(), "Open file or folder");
  view->openFolderButton()->click();
  view->openButton()->click();
  EXPECT_EQ(openPanels, 2);
}

TEST_F(WorkspaceFilesViewTest, ShowsScanningThenTheErrorThenTheTreeOrThatNothingOpens) {
  openWorkspace(sampleTree());
  // Files, an error and a running scan are all set at once. Removing them one by one below shows
  // which comes first: scanning, then the error, then the tree.
  store.setScanError("The folder “ws” doesn’t exist.");
  store.setScanning(true);
  EXPECT_EQ(view->content(), WorkspaceFilesView::Content::scanning) << "a scan hides the error and the tree";
  EXPECT_EQ(view->message(), "Scanning workspace...");
  EXPECT_EQ(view->title(), "ws");
  EXPECT_EQ(view->pathLine(), "/ws");

  store.setScanning(false);
  EXPECT_EQ(view->content(), WorkspaceFilesView::Content::error) << "an error hides the tree";
  EXPECT_EQ(view->message(), "The folder “ws” doesn’t exist.");

  store.setScanError(std::nullopt);
  EXPECT_EQ(view->content(), WorkspaceFilesView::Content::tree);
  EXPECT_EQ(view->message(), "");

  store.setFiles({});
  EXPECT_EQ(view->content(), WorkspaceFilesView::Content::empty);
  EXPECT_EQ(view->message(), "No openable documents found.");
}

TEST_F(WorkspaceFilesViewTest, CollapsingHidesTheSubtreeAndExpandingShowsItAllExpanded) {
  openWorkspace(sampleTree());
  EXPECT_EQ(rowNames(), (QStringList{"Projects", "  Draft", "    outline.md", "  notes.txt", "Lecture", "paper.pdf"}));
  // Row 1 is Draft, so only outline.md disappears.
  click(1);
  EXPECT_EQ(rowNames(), (QStringList{"Projects", "  Draft +", "  notes.txt", "Lecture", "paper.pdf"}));

  // A rescan keeps the collapsed folder collapsed.
  QList<WorkspaceFileItem> rescanned = sampleTree();
  rescanned.append(item("zeta.csv", FileKind::csv));
  store.setFiles(rescanned);
  EXPECT_EQ(rowNames(), (QStringList{"Projects", "  Draft +", "  notes.txt", "Lecture", "paper.pdf", "zeta.csv"}));

  // Draft is still collapsed when its parent closes. Reopening Projects has to forget that and
  // show outline.md again.
  click(0);
  EXPECT_EQ(rowNames(), (QStringList{"Projects +", "Lecture", "paper.pdf", "zeta.csv"}));
  click(0);
  EXPECT_EQ(rowNames(),
            (QStringList{"Projects", "  Draft", "    outline.md", "  notes.txt", "Lecture", "paper.pdf", "zeta.csv"}))
      << "the folders inside start expanded again";
  EXPECT_TRUE(opened.isEmpty()) << "folder clicks open nothing";
}

TEST_F(WorkspaceFilesViewTest, RowsAreIndentedFourteenPointsPerLevel) {
  openWorkspace(
      {item("a", FileKind::folder,
            {item("a/b", FileKind::folder, {item("a/b/c", FileKind::folder, {item("a/b/c/d.pdf", FileKind::pdf)})})})});
  WorkspaceFileTree* tree = view->tree();
  ASSERT_EQ(tree->rows().size(), 4);
  // d.pdf lies three levels below a, and 3 times 14 is 42.
  EXPECT_EQ(tree->labelLeft(3) - tree->labelLeft(0), 42);
  EXPECT_EQ(tree->rowRect(1).top() - tree->rowRect(0).top(), WorkspaceFileTree::rowHeight + 1);
  EXPECT_EQ(tree->rowRect(0).height(), 27);
}

TEST_F(WorkspaceFilesViewTest, ADocumentOpensByItsPathAndARecordingAsItsReview) {
  openWorkspace(sampleTree());
  // In the fully expanded tree row 2 is outline.md, row 4 is Lecture and row 5 is paper.pdf.
  click(2);
  click(5);
  EXPECT_EQ(opened, (QStringList{"/ws/Projects/Draft/outline.md", "/ws/paper.pdf"}));
  click(4);
  EXPECT_EQ(replayed, QStringList{"/ws/Lecture"});
  EXPECT_EQ(opened.size(), 2) << "a recording's folder never goes to the opener";
}
