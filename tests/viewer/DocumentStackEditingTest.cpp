/*
 * Puts a DocumentStackView and the stores behind it on screen and checks which widget is showing:
 * a document's host, the editor, the map modal or none. The stack tests change a store and then
 * call sync(), and only after that do they look at the hosts or the editor. The map test builds a
 * whole RootView around the same stores, and the last test counts calls on a PDF view to see how
 * often a dark mode change reaches it.
 */
#include "ViewerTestSupport.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/SettingsStore.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/ManualClockFixture.h"
#include "viewer/views/DocumentHostView.h"
#include "viewer/views/DocumentMapView.h"
#include "viewer/views/DocumentStackView.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
class DocumentStackEditingTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    // Stands in for the editor, which registers itself in the real window.
    viewSlots.set(ViewSlot::editor, [this](QWidget* parent) {
      // The count lets a test prove that several sync() calls share one editor.
      ++editorsMade;
      // The widget is a child of the parent it is given, so the parent deletes it and the factory
      // keeps no pointer.
      return new QWidget(parent);
    });
    stack = std::make_unique<DocumentStackView>(documents, ui, DocumentHostEnvironment{});
    stack->setEditing(&viewSlots, &status);
    // The geometry check on the edit button relies on the width of 900.
    stack->resize(900, 700);
    stack->show();
  }
  void TearDown() override {
    // The stack was built on the stores, so it goes first, while they are still alive.
    stack.reset();
    ManualClockTest::TearDown();
  }
  void showSource(const QString& source) {
    documents.setCurrentDocumentSource(source);
    stack->sync();
  }

  UIStore ui;
  DocumentStore documents;
  StatusStore status;
  ViewSlots viewSlots;
  int editorsMade = 0;
  std::unique_ptr<DocumentStackView> stack;
};
}  // namespace

TEST_F(DocumentStackEditingTest, TheEditButtonShowsForTextAndCodeButNotTablesPdfsOrBooks) {
  const struct {
    const char* source;
    bool shown;
  } cases[] = {{"/notes/a.md", true},   {"/notes/a.txt", true},  {"/src/tool.py", true},
               {"/notes/a.csv", false}, {"/books/a.pdf", false}, {"/books/a.epub", false}};
  for (const auto& c : cases) {
    showSource(QString::fromLatin1(c.source));
    EXPECT_EQ(stack->editButton()->isVisible(), c.shown) << c.source;
  }
  showSource(QStringLiteral("/notes/a.md"));
  // QRect::topRight() names the last pixel inside the rectangle, hence 13 and not 12: a margin of
  // 12 in a width of 900 ends the button at x = 887.
  EXPECT_EQ(stack->editButton()->geometry().topRight(), QPoint(900 - 13, 12)) << "12 from the top trailing corner";
}

TEST_F(DocumentStackEditingTest, EditSwapsInTheEditorOrToastsWhyItCannot) {
  // The folder does not exist, so the click must end in a message and a toast and leave no editor
  // behind.
  showSource(QStringLiteral("/no/such/folder/notes.md"));
  stack->editButton()->click();
  EXPECT_TRUE(status.current().startsWith("Could not edit file: ")) << status.current().toStdString();
  ASSERT_TRUE(status.hotkeyToast());
  EXPECT_FALSE(stack->editor());

  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("notes.md"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("# Notes\n");
  file.close();
  documents.setTabs({DocumentTabState{}});
  // The id is read back from the store, since the tab was handed over by value.
  documents.setActiveTabId(documents.tabs().front().id);
  showSource(path);
  // The pointer is kept across the edit so that the last checks look at this same host coming
  // back, not at a new one.
  DocumentHostView* host = stack->activeHost();
  ASSERT_TRUE(host && host->isVisible());
  stack->editButton()->click();
  stack->sync();
  ASSERT_TRUE(stack->editor());
  EXPECT_TRUE(stack->editor()->isVisible());
  EXPECT_FALSE(host->isVisible());
  EXPECT_FALSE(stack->editButton()->isVisible());
  EXPECT_EQ(status.current(), "Editing document");

  // Editing ends in the store, not in the stack; the stack learns of it at the next sync().
  documents.setEditingSession(nullptr);
  stack->sync();
  QCoreApplication::processEvents();
  EXPECT_FALSE(stack->editor());
  EXPECT_TRUE(host->isVisible()) << "the document comes back where it was";
  // One call for the whole test: the failed edit made no editor, and neither did the repeated
  // sync() or the return to the document.
  EXPECT_EQ(editorsMade, 1);
}

TEST_F(DocumentStackEditingTest, SwitchingTabsKeepsEveryHostAndNoActiveTabShowsNone) {
  documents.setTabs({DocumentTabState{}, DocumentTabState{}});
  const QUuid first = documents.tabs()[0].id;
  const QUuid second = documents.tabs()[1].id;
  documents.setActiveTabId(first);
  stack->sync();
  // One sync() makes a host for both tabs, though the second has not been active yet.
  DocumentHostView* firstHost = stack->hostForTab(first);
  DocumentHostView* secondHost = stack->hostForTab(second);
  ASSERT_TRUE(firstHost && secondHost);
  EXPECT_TRUE(firstHost->isVisible());
  EXPECT_FALSE(secondHost->isVisible());

  documents.setActiveTabId(second);
  stack->sync();
  // Comparing pointers shows that the hosts are the same objects, so what a widget holds survives
  // a tab switch.
  EXPECT_EQ(stack->hostForTab(first), firstHost);
  EXPECT_EQ(stack->hostForTab(second), secondHost);
  EXPECT_FALSE(firstHost->isVisible());
  EXPECT_TRUE(secondHost->isVisible());

  // Without an active tab both hosts stay alive but hidden, and activeHost() is null.
  documents.setActiveTabId(std::nullopt);
  stack->sync();
  EXPECT_EQ(stack->hostCount(), 2);
  EXPECT_FALSE(firstHost->isVisible());
  EXPECT_FALSE(secondHost->isVisible());
  EXPECT_FALSE(stack->activeHost());
}

TEST_F(DocumentStackEditingTest, TheDocumentMapIs540WideWhateverTheWindowAndCloseClearsOnlyTheModal) {
  viewSlots.set(ActiveModal::documentMap,
                [this](QWidget* parent) { return new DocumentMapView(ui, viewSlots, parent); });
  // A narrow and a wide window must give the same map width, so the map neither shrinks nor
  // stretches with the window.
  for (const int width : {420, 1400}) {
    RootViewEnvironment environment;
    environment.ui = &ui;
    environment.documents = &documents;
    environment.status = &status;
    // Declared before root, which is given its address through the environment, so root is
    // destroyed first.
    SettingsStore settings;
    environment.settings = &settings;
    environment.viewSlots = &viewSlots;
    environment.documentStack = new QWidget;
    environment.activityActions.ui = &ui;
    environment.activityActions.status = &status;
    RootView root(environment);
    root.resize(width, 700);
    root.show();
    // Find is turned on so that the Close click has something it must leave alone.
    ui.setFindVisible(true);
    ui.setActiveModal(ActiveModal::documentMap);
    QCoreApplication::processEvents();
    QWidget* map = root.documentArea()->modal();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->width(), DocumentMapView::width) << width;
    // Both bottoms are inclusive: in a window 700 high root's is 699, so the map's last row
    // belongs at 687.
    EXPECT_EQ(map->geometry().bottom(), root.rect().bottom() - 12) << "at the window's bottom";
    map->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click();
    EXPECT_FALSE(ui.activeModal());
    EXPECT_TRUE(ui.findVisible()) << "Close clears the modal and nothing else";
    // With TARNWICK_GALLERY_SCREENSHOT naming a file, the wide window is saved there.
    const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
    if (!screenshot.isEmpty() && width == 1400) {
      // The map was closed just above and has to be opened again for the picture.
      ui.setActiveModal(ActiveModal::documentMap);
      QCoreApplication::processEvents();
      EXPECT_TRUE(root.grab().save(screenshot)) << screenshot.toStdString();
      ui.setActiveModal(std::nullopt);
    }
    // The store is shared by both passes, so find goes off again before the next width.
    ui.setFindVisible(false);
  }
}

namespace {
// Counts how often the PDF dark rendering is applied to it.
class CountingPdfView : public PdfView {
 public:
  void setColorInversion(bool on) override {
    // A call that repeats the current value counts too, so a needless one shows.
    ++applied;
    PdfView::setColorInversion(on);
  }
  int applied = 0;
};
}  // namespace

TEST(DocumentStackDarkModeTest, EachDarkModeChangeAppliesThePdfRenderingOnceAndNoChangeNone) {
  TestViewportController controller;
  CountingPdfView view;
  controller.setPdfView(&view);
  UIStore ui;
  ui.setIsDarkMode(false);
  DocumentStore documents;
  DocumentHostEnvironment environment;
  environment.viewport = &controller;
  DocumentStackView stack(documents, ui, environment);
  // Attaching the view and building the stack may already have applied the rendering, so the test
  // counts from here.
  const int start = view.applied;
  ui.setIsDarkMode(true);
  // Events run after each change, so on and off are seen one at a time and add two.
  QCoreApplication::processEvents();
  ui.setIsDarkMode(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.applied, start + 2);
  EXPECT_FALSE(view.colorInversion());
  ui.setIsDarkMode(false);
  stack.sync();
  QCoreApplication::processEvents();
  EXPECT_EQ(view.applied, start + 2) << "the value it already has applies nothing";
  // The view is declared after the controller and dies before it, so it is detached first.
  controller.setPdfView(nullptr);
}
