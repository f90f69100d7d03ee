/*
 * Opens the document map modal in a real window and checks both of its sides. Each test gets a
 * PDF, opens it, puts the map up through the Reading menu or the UI store, lets the event loop
 * run, and then takes the modal from the root view's document area. Results are read from the
 * map's widgets and from the stores and the shared viewport behind them, so a click is followed to
 * the state it changes. The events have to be processed before the modal is looked up, or it may
 * not be there yet.
 */
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/RootViewSlots.h"
#include "app/views/Theme.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "commands/views/CommandBar.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/ProgressStore.h"
#include "progress/views/ProgressHeatmapCanvas.h"
#include "progress/views/ProgressHeatmapView.h"
#include "progress/views/ProgressThreadsSection.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/InWindowFixture.h"
#include "support/PdfFixtureWriter.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/DocumentMapView.h"

#include <QScrollArea>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace DocumentMapInWindowTests {

// The window as the application builds it: its menus, the root view over a PDF view and the views
// registerRootViews gives.
class DocumentMapInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override { return {.documentArea = WindowParts::DocumentArea::pdfView}; }
};

// Three timed pages out of twelve give the figures checked below: 3 pages read and 12 - 3 = 9
// remaining. A click on the canvas then shows that a cell leads to its page.
TEST_F(DocumentMapInWindowTest, TheDocumentMapShowsTheReadingProgressAndItsCellsTurnThePages) {
  QTemporaryDir folder;
  PdfFixtureWriter writer;
  for (int page = 1; page <= 12; ++page) writer.pages.append({612, 792, {{72, 720, 12, QString("Page %1").arg(page)}}});
  const QString path = folder.filePath("twelve.pdf");
  writer.write(path);
  open(path);
  state->progress->setPageTimings({{1, 30}, {2, 45}, {3, 15}});

  QAction* entry = menuEntry("Reading", "Document Map");
  ASSERT_TRUE(entry);
  entry->trigger();
  QCoreApplication::processEvents();
  auto* map = qobject_cast<DocumentMapView*>(root->documentArea()->modal());
  ASSERT_TRUE(map);
  EXPECT_EQ(map->findChild<QLabel*>("title")->text(), "Document Map");
  auto* progress = qobject_cast<ProgressHeatmapView*>(map->heatmap());
  ASSERT_TRUE(progress) << "the heatmap slot is filled";
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(progress->statisticLabel(0)->text(), "PAGES READ");
  EXPECT_EQ(progress->statisticValue(0)->text(), "3");
  EXPECT_EQ(progress->speedLine()->text(), "~500 words/min estimated · 9 pages remaining");

  ProgressHeatmapCanvas* canvas = progress->canvas();
  ASSERT_EQ(canvas->fields().totalPages, 12);
  ASSERT_GE(canvas->fields().columns, 12) << "the map is wide enough for one row";
  // Cells are taken to be 14 pixels apart, so x = 8 * 14 + 5 = 117 is five pixels into the cell
  // with index 8, which is page 9. That cell has to be in the first row, hence the column check
  // before it.
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(8 * 14 + 5, 5));
  EXPECT_EQ(DocumentViewportController::shared().currentPageNumber(), 9);
  EXPECT_EQ(canvas->fields().currentPage, 9);
}

// The map's Threads side lists the document's passage threads and searches them. With
// TARNWICK_GALLERY_SCREENSHOT naming a file, the window is saved there, in the dark palette, over
// the manual with a few threads and a search.
TEST_F(DocumentMapInWindowTest, TheDocumentMapsThreadsSideListsAndSearchesTheThreads) {
  // Used where it is installed; elsewhere a forty-page PDF stands in for it. Forty pages cover the
  // highest page index below, 33, and the threads bring their own quotes, so the checks do not
  // depend on the pages' text.
  const QString manual = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  QTemporaryDir folder;
  QString path = manual;
  if (!QFile::exists(manual)) {
    PdfFixtureWriter writer;
    for (int page = 1; page <= 40; ++page)
      writer.pages.append({612, 792, {{72, 720, 12, QString("Page %1").arg(page)}}});
    path = folder.filePath("forty.pdf");
    writer.write(path);
  }
  open(path);
  PassageThreadController& controller = *state->passageThreadController;
  PassageThreadStore& threads = *state->passageThreads;
  const QString documentId = state->documents->currentDocumentId();
  // Pages are indexes from zero here, while the cards' badges count from one: index 33 shows as
  // p.34 and index 20 as p.21.
  const struct {
    int page;
    const char* quote;
    const char* comment;
  } written[] = {
      {11, "Octave is a high-level language, primarily intended for numerical computations.", "Is it compiled?"},
      {20, "The diary command records the session, mixing commands and their output just as they appear.",
       "Handy for keeping a record of a session's commands."},
      {33, "A variable name must be a sequence of letters, digits and underscores.", "Names are case sensitive."},
  };
  for (const auto& entry : written) {
    // Moves the clock on so that no two threads are made at the same time. The last one written,
    // on p.34, is expected as the first card.
    advance(90);
    const std::optional<PassageThread> thread = controller.createThread(documentId, entry.page, entry.quote, threads);
    ASSERT_TRUE(thread);
    ASSERT_TRUE(controller.appendComment(controller.makeComment(thread->id, "user", entry.comment), threads));
  }

  QAction* entry = menuEntry("Reading", "Document Map");
  ASSERT_TRUE(entry);
  entry->trigger();
  QCoreApplication::processEvents();
  auto* map = qobject_cast<DocumentMapView*>(root->documentArea()->modal());
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->threadsSwitch()) << "the threads list's slot is filled";
  EXPECT_FALSE(map->showsThreads());
  QTest::mouseClick(map->threadsSwitch(), Qt::LeftButton);
  EXPECT_TRUE(map->showsThreads());
  EXPECT_FALSE(map->heatmap()->isVisible());
  // The heatmap side is a view of this class too, so the cast alone does not tell the two apart;
  // the mode does.
  auto* list = qobject_cast<ProgressHeatmapView*>(map->threads());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->mode(), ProgressHeatmapView::Mode::threads);
  ASSERT_EQ(list->threads()->cards().size(), 3);
  EXPECT_TRUE(list->threads()->cards()[0]->isVisible());
  EXPECT_EQ(list->threads()->cards()[0]->pageBadge()->text(), "p.34");

  // The word is in the second entry alone, in both its quote and its comment, so one card of three
  // is left. The cards are asked for again afterwards, since the search changes the list.
  QTest::keyClicks(list->threads()->searchField(), "session");
  EXPECT_EQ(threads.searchQuery(), "session");
  ASSERT_EQ(list->threads()->cards().size(), 1);
  const ProgressThreadCard* found = list->threads()->cards()[0];
  EXPECT_EQ(found->pageBadge()->text(), "p.21");
  // Lets the layout settle, because the lines are worked out for the label's width at that moment.
  QCoreApplication::processEvents();
  const QStringList lines = found->quote()->shownLines(found->quote()->width());
  ASSERT_EQ(lines.size(), 2) << "the quote takes its two lines";
  EXPECT_TRUE(lines[1].endsWith("…"));
  EXPECT_GE(found->quote()->height(), found->quote()->heightForWidth(found->quote()->width()));

  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  if (!screenshot.isEmpty()) {
    Theme::apply(*qobject_cast<QApplication*>(QCoreApplication::instance()), Appearance::dark);
    QCoreApplication::processEvents();
    window->grab().save(screenshot);
    std::printf("wrote %s\n", qPrintable(screenshot));
  }

  QTest::mouseClick(map->progressSwitch(), Qt::LeftButton);
  EXPECT_FALSE(map->showsThreads());
  EXPECT_TRUE(map->heatmap()->isVisible());
}

// A map taller than an 800-pixel window scrolls inside it: its title and the Threads switch stay
// on screen, and Close is reached by scrolling.
TEST_F(DocumentMapInWindowTest, AMapTallerThanTheWindowScrollsWithItsTitleAndSwitchesOnScreen) {
  QTemporaryDir folder;
  PdfFixtureWriter writer;
  // Enough pages to make the heatmap higher than the window. The size hint check below confirms
  // it; without that the scrolling checks would prove nothing.
  for (int page = 1; page <= 2400; ++page) {
    writer.pages.append({612, 792, {{72, 720, 12, QString("Page %1").arg(page)}}});
  }
  const QString path = folder.filePath("long.pdf");
  writer.write(path);
  open(path);
  state->ui->setActiveModal(ActiveModal::documentMap);
  QCoreApplication::processEvents();
  auto* map = qobject_cast<DocumentMapView*>(root->documentArea()->modal());
  ASSERT_TRUE(map);
  // The window above the command bar, which the map leaves in view.
  const CommandBar* commandBar = root->findChild<CommandBar*>();
  ASSERT_TRUE(commandBar);
  // Moves the bottom edge up to the command bar's top. With a root 800 high and the bar starting
  // at 760, the edge moves by 40 and the area is 760 high.
  const QRect area = root->rect().adjusted(0, 0, 0, -(root->height() - commandBar->geometry().top()));
  // A widget scrolled out of sight still answers true to isVisible. So it must also lie inside the
  // area in root coordinates, and its visible region, which its ancestors clip, must have its full
  // size.
  const auto onScreen = [this, area](const QWidget* widget) {
    if (!widget->isVisible()) return false;
    const QRect rect(widget->mapTo(root, QPoint(0, 0)), widget->size());
    return area.contains(rect) && widget->visibleRegion().boundingRect().size() == widget->size();
  };
  ASSERT_GT(map->heatmap()->sizeHint().height(), area.height()) << "the heatmap alone is taller than the window";
  EXPECT_LE(map->geometry().bottom(), area.bottom());
  EXPECT_GE(map->geometry().top(), area.top());
  const QLabel* title = map->findChild<QLabel*>("title");
  EXPECT_TRUE(onScreen(title));
  EXPECT_EQ(title->height(), title->sizeHint().height()) << "the title is not stretched over the map";
  EXPECT_TRUE(onScreen(map->threadsSwitch()));
  EXPECT_TRUE(onScreen(map->progressSwitch()));

  QScrollBar* bar = map->scrollArea()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  auto* close = map->findChild<TarnwickPlainButton*>("closeButton");
  EXPECT_FALSE(onScreen(close));
  bar->setValue(bar->maximum());
  QCoreApplication::processEvents();
  EXPECT_TRUE(onScreen(close));
  // The store is asked afterwards rather than the map, which may be gone once the modal is closed.
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_EQ(state->ui->activeModal(), std::nullopt);
}

}  // namespace DocumentMapInWindowTests
