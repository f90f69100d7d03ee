/*
 * Checks what AppState does when the viewer reports its position: page and zoom labels, reading
 * time and revisits, the stack of earlier places, and the delayed saving of tabs and heatmap. Most
 * tests move with readPage, which turns the page and then calls refreshViewportStatus, and let
 * time pass with advance on the manual clock. The viewport controller and the heatmap store are
 * shared by the whole process, so the fixture attaches its view before opening a document and
 * detaches it before the view is destroyed. Heatmaps are written on a background executor, which
 * has to finish before their files are looked at.
 */
#include "app/AppMenuCatalog.h"
#include "app/AppState.h"
#include "app/AppStateMenuTarget.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentStore.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/PerformanceProbe.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/HeatmapStore.h"
#include "progress/ProgressStore.h"
#include "progress/ReadingActivityLog.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/ViewerTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {
// A web document; nothing else of it is read here.
class ViewportWebDriver : public DocumentDriver {
 public:
  QString title() const override { return QStringLiteral("Article"); }
  int pageCount() const override { return 3; }
  QString text(int, int) const override { return {}; }
  QString readableText(int, int) const override { return {}; }
  QList<Section> outlineSections() const override { return {}; }
  std::optional<WebDocumentContent> webDocument() const override { return WebDocumentContent{}; }
  QString docType() const override { return QStringLiteral("html"); }
};

// The application state over twelve-page PDFs shown in an offscreen PDF view, on the manual clock.
class ViewportStatusTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    view = std::make_unique<PdfView>();
    view->resize(600, 500);
    view->show();
    // Must come before the first open, whose refresh reads the page and zoom through this shared
    // controller.
    DocumentViewportController::shared().setPdfView(view.get());
    first = open(QStringLiteral("First.pdf"));
    // Kept apart because opening a second document changes the current id, while the stack still
    // refers to this one.
    firstId = state->documents->currentDocumentId();
  }
  void TearDown() override {
    // The probe test installs hooks that refer to its own locals and to this fixture's clock, so
    // they must go before either can be called again.
    PerformanceProbe::resetForTesting();
    DocumentViewportController::shared().setWebView(nullptr);
    // The shared controller holds a plain pointer to the view, which is destroyed a few lines
    // below.
    DocumentViewportController::shared().setPdfView(nullptr);
    // Background writes end first, and then the events they may have queued are handled while the
    // state still exists.
    HeatmapStore::shared().executor().waitForDone();
    QCoreApplication::processEvents();
    state.reset();
    view.reset();
    ManualClockTest::TearDown();
  }

  // Opens a new twelve-page PDF and shows it on its first page, as the window's host does. The
  // refresh comes at once here: the viewer's own notice may be held back by its throttle.
  QString open(const QString& name) {
    const QString path = writePagesPdf(12, name);
    state->openTarget(path);
    EXPECT_TRUE(state->documents->driver());
    view->setDocument(*state->documents->driver()->pdfDocument());
    state->refreshViewportStatus();
    return path;
  }
  // The reader moves to a page; the viewer reports it as it does after every move.
  void readPage(int page) {
    // Pages count from 1 in these tests and in the labels, but goToPage takes an index from 0.
    DocumentViewportController::shared().goToPage(page - 1);
    state->refreshViewportStatus();
  }
  // Gives -1 when no page is shown, which no expected page number can equal.
  int shownPage() const { return DocumentViewportController::shared().currentPageNumber().value_or(-1); }
  // Reduces each place to document and page, oldest first, leaving out the position within the
  // page.
  QList<std::pair<QString, int>> stackPlaces() const {
    QList<std::pair<QString, int>> places;
    for (const ReadingLocation& location : state->previousLocations()) places.append({location.docId, location.page});
    return places;
  }
  QStringList pageReadLines() const {
    QFile file(readingActivityLogURL());
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (line.contains("page-read")) lines << QString::fromUtf8(line);
    }
    return lines;
  }
  // Waits for the background writer, then reads the file. A missing file gives an empty object, so
  // a test that expects emptiness has to check separately that the file exists.
  QJsonObject savedHeatmap(const QString& documentId) const {
    HeatmapStore::shared().executor().waitForDone();
    QFile file(HeatmapStore::snapshotPath(documentId));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }
  // Takes the size of the history noted earlier and returns what was posted since, oldest first.
  // With 5 events now and 3 before, it reads index 1 and then 0. With nothing new the index starts
  // at -1 and the loop does not run, which needs the signed type.
  QStringList postedSince(qsizetype count) const {
    QStringList messages;
    const QList<StatusEvent>& events = state->statusStore->events();  // newest first
    for (qsizetype i = events.size() - count - 1; i >= 0; --i) messages << events[i].message;
    return messages;
  }

  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
  QString first;
  QString firstId;
};

TEST_F(ViewportStatusTest, ZoomingOrScrollingWithinAPageLeavesThePageAndItsTimeAlone) {
  readPage(3);
  // Lets the save caused by the page change pass before the spy starts counting.
  advance(1);
  QSignalSpy saves(state.get(), &AppState::workspaceTabsSaveDue);
  const auto places = stackPlaces();
  const auto timings = state->progress->pageTimings();
  const QString pageText = state->ui->viewportPageText();
  const QString zoomText = state->ui->viewportZoomText();

  view->setScaleFactor(view->scaleFactor() * 1.5);
  // Index 2 is page 3, the page already being read, so the refresh sees a new zoom and no new
  // page.
  DocumentViewportController::shared().goToPage(2);  // the zoom may have moved the view
  state->refreshViewportStatus();
  EXPECT_NE(state->ui->viewportZoomText(), zoomText);
  EXPECT_EQ(state->ui->viewportPageText(), pageText);
  EXPECT_EQ(stackPlaces(), places) << "nothing pushed";
  EXPECT_EQ(state->progress->pageTimings(), timings) << "no dwell closed";
  EXPECT_EQ(state->progress->trackedPage, 3);
  advance(0.5);
  EXPECT_EQ(saves.count(), 1) << "a zoom change is a tab change";

  view->setScrollPosition(view->scrollPosition() + QPointF(0, 40));
  state->refreshViewportStatus();
  ASSERT_EQ(state->ui->viewportPageText(), pageText);
  advance(1);
  EXPECT_EQ(saves.count(), 1) << "a scroll within a PDF page saves nothing";
}

TEST_F(ViewportStatusTest, AWebDocumentReschedulesOnEveryRefreshAndARestoreSchedulesNothing) {
  FakeWebView web;
  DocumentViewportController::shared().setPdfView(nullptr);
  DocumentViewportController::shared().setWebView(&web);
  state->documents->setDriver(std::make_shared<ViewportWebDriver>());
  state->refreshViewportStatus();
  // Uses up the save of the first refresh, so the spy starts from a quiet state.
  advance(1);
  QSignalSpy saves(state.get(), &AppState::workspaceTabsSaveDue);
  state->refreshViewportStatus();
  advance(0.3);
  state->refreshViewportStatus();
  // The second refresh came at 0.3 s. This step ends at 0.79 s, past 0.5 s from the first refresh
  // but 0.49 s from the second, so the save is due at 0.80 s.
  advance(0.49);
  EXPECT_EQ(saves.count(), 0) << "the second refresh restarted the delay";
  advance(0.01);
  EXPECT_EQ(saves.count(), 1);

  // While a restore is pending, the places passed on the way must not replace the saved one. The
  // page change to 7 below would otherwise save the tabs within the second that follows.
  state->documents->setPendingViewportRestore(PendingViewportRestore{first, 4, 1.5, 0.2, 0});
  web.zoom = 1.5;
  state->refreshViewportStatus();
  DocumentViewportController::shared().setWebView(nullptr);
  DocumentViewportController::shared().setPdfView(view.get());
  readPage(7);
  advance(1);
  EXPECT_EQ(saves.count(), 1) << "a position being restored is not overwritten by the places passed";
  EXPECT_EQ(state->ui->viewportPageText(), "p.7/12") << "the labels still follow";
}

TEST_F(ViewportStatusTest, LeavingAPageLogsAFullVisitOnlyAndAReturnCountsAsARevisit) {
  readPage(2);
  advance(4.9);
  readPage(3);
  EXPECT_TRUE(pageReadLines().isEmpty()) << "4.9 s is not a read page";
  // Exactly 5 s is enough for a page to count as read. The visit is logged when the page is left,
  // which the next line does.
  advance(5);
  readPage(2);
  const QStringList lines = pageReadLines();
  ASSERT_EQ(lines.size(), 1);
  const QJsonObject line = QJsonDocument::fromJson(lines[0].toUtf8()).object();
  EXPECT_EQ(line["page"].toInt(), 3) << lines[0].toStdString();
  EXPECT_DOUBLE_EQ(line["seconds"].toDouble(), 5);

  // Page 2 was read, left and entered again, which makes one revisit. Page 3 has been entered once
  // so far and gets its first revisit on the return below.
  EXPECT_EQ(state->progress->pageRevisits().value(2), 1) << "back on page 2";
  EXPECT_EQ(state->progress->pageRevisits().value(3), 0) << "a first visit is no revisit";
  readPage(3);
  EXPECT_EQ(state->progress->pageRevisits().value(3), 1);
}

TEST_F(ViewportStatusTest, TheStackKeepsTheNewestHundredPlacesAcrossDocuments) {
  QList<std::pair<QString, int>> left;
  int current = 1;
  readPage(current);
  for (int i = 0; i < 59; ++i) {
    left.append({firstId, current});
    // Runs through 1 to 12 and back to 1, so every step is a page change. After 59 steps from page
    // 1 it stands on page 12.
    current = current % 12 + 1;
    readPage(current);
  }
  open(QStringLiteral("Second.pdf"));
  const QString secondId = state->documents->currentDocumentId();
  // The switch is a page change only because the label changes: page 12 of one, page 1 of the other.
  ASSERT_EQ(current, 12);
  // Opening the second document leaves a place behind as well. With 59 moves before and 41 after,
  // 101 places are left, one more than the stack holds.
  left.append({firstId, current});
  current = 1;
  for (int i = 0; i < 41; ++i) {
    left.append({secondId, current});
    current = current % 12 + 1;
    readPage(current);
  }
  ASSERT_EQ(left.size(), 101);
  EXPECT_EQ(stackPlaces(), left.mid(1)) << "the oldest place went";
}

TEST_F(ViewportStatusTest, JumpsBackWalkTheStackOfTheShownDocumentOnly) {
  state->jumpBackToPreviousLocation();
  EXPECT_EQ(state->statusStore->current(), "No previous location");

  readPage(2);
  readPage(5);
  readPage(9);
  // The stack holds the places left, 1, 2 and 5, while page 9 is shown. Each jump takes the newest
  // entry off and does not add the page it came from, so two jumps lead to 5 and then 2 and leave
  // 1.
  state->jumpBackToPreviousLocation();
  EXPECT_EQ(shownPage(), 5);
  EXPECT_EQ(state->statusStore->current(), "Returned to p.5");
  state->jumpBackToPreviousLocation();
  EXPECT_EQ(shownPage(), 2) << "the first jump was not recorded";
  EXPECT_EQ(state->statusStore->current(), "Returned to p.2");
  EXPECT_EQ(stackPlaces(), (QList<std::pair<QString, int>>{{firstId, 1}})) << "where the document opened";

  readPage(6);
  open(QStringLiteral("Second.pdf"));
  const auto places = stackPlaces();
  ASSERT_EQ(places, (QList<std::pair<QString, int>>{{firstId, 1}, {firstId, 2}, {firstId, 6}}));
  // The newest entry belongs to the first document, so the jump is refused and the entry stays on
  // the stack for when that document is shown again.
  state->jumpBackToPreviousLocation();
  EXPECT_EQ(state->statusStore->current(), "No previous location in this document");
  EXPECT_EQ(stackPlaces(), places);
  EXPECT_EQ(shownPage(), 1);

  state->clearAllStateFromCommand();
  state->jumpBackToPreviousLocation();
  EXPECT_EQ(state->statusStore->current(), "No document open");
  EXPECT_EQ(stackPlaces(), places) << "the stack outlives the documents";
}

TEST_F(ViewportStatusTest, AReturnPointTakesTheReaderBackOnlyInItsOwnDocument) {
  state->returnToNavigationReturnPoint();
  EXPECT_EQ(state->statusStore->current(), "No return point");

  readPage(3);
  readPage(4);
  // The page of a return point counts from 1, like the labels: 3 here is the page read before the
  // current one.
  state->setNavigationReturnPoint(NavigationReturnPoint{firstId, 3, 0});
  state->returnToNavigationReturnPoint();
  EXPECT_EQ(shownPage(), 3);
  EXPECT_EQ(state->statusStore->current(), "Returned to p.3");
  EXPECT_FALSE(state->navigationReturnPoint());
  // Leaving page 3 would add it to the stack, but it is already the newest entry from the move to
  // page 4.
  readPage(6);
  EXPECT_EQ(stackPlaces(), (QList<std::pair<QString, int>>{{firstId, 1}, {firstId, 3}}))
      << "page 4 was left by the return, not recorded; page 3 is not stored twice in a row";

  // No open document has this id. The point is used up all the same, so a second try would not
  // find it.
  state->setNavigationReturnPoint(NavigationReturnPoint{QStringLiteral("another"), 2, 0.5});
  state->returnToNavigationReturnPoint();
  EXPECT_EQ(state->statusStore->current(), "Original position was in another document");
  EXPECT_FALSE(state->navigationReturnPoint()) << "dropped";
  EXPECT_EQ(shownPage(), 6);
}

TEST_F(ViewportStatusTest, TheVisualReturnLocationKeepsTheFirstPlaceOfATurn) {
  readPage(2);
  state->captureVisualReturnLocation();
  readPage(8);
  // A place is already held from page 2, so this capture on page 8 leaves it as it is.
  state->captureVisualReturnLocation();
  ASSERT_TRUE(state->agent->visualReturnLocation());
  EXPECT_EQ(state->agent->visualReturnLocation()->page, 2);
  EXPECT_EQ(state->agent->visualReturnLocation()->docId, firstId);
}

TEST_F(ViewportStatusTest, SnapshotsSkipTooShortAndTooLongIntervalsAndTimeFlowsAgainAfterASleep) {
  readPage(3);
  const QDateTime now = clock.wallNow();
  // The entry time is set back by hand because advance would also run the timer that takes
  // snapshots, and the interval would be closed on the way.
  state->progress->pageEnteredAt = now.addMSecs(-100);
  state->snapshotCurrentPageTime();
  EXPECT_EQ(state->progress->pageTimings().value(3), 0);
  // The entry time is not moved, so these 100 ms still count toward the next snapshot and are not
  // lost.
  EXPECT_EQ(state->progress->pageEnteredAt, now.addMSecs(-100)) << "the short interval goes on";

  // The machine slept: the timer could not run for 700 s.
  state->progress->pageEnteredAt = now.addSecs(-700);
  // An interval of 700 s is too long to count as reading. It is dropped whole, and the entry time
  // becomes now; if it stayed, every later snapshot would find an even longer interval.
  state->snapshotCurrentPageTime();
  EXPECT_EQ(state->progress->pageTimings().value(3), 0);
  EXPECT_EQ(state->progress->pageEnteredAt, now) << "the interval restarts";
  // No snapshot is asked for here: the timer adds the 10 s as the clock moves, counted from the
  // restart.
  advance(10);
  EXPECT_DOUBLE_EQ(state->progress->pageTimings().value(3), 10) << "the page gains time again";
}

TEST_F(ViewportStatusTest, ABurstOfPageChangesSavesTheTabsAndTheHeatmapOnce) {
  readPage(1);
  advance(1);
  // Opening the document may have written a snapshot already. With it removed, a file found later
  // is a new write.
  QFile::remove(HeatmapStore::snapshotPath(firstId));
  QSignalSpy saves(state.get(), &AppState::workspaceTabsSaveDue);
  for (int page = 2; page <= 11; ++page) {
    readPage(page);
    // No time passes after the last page, so the delays below are measured from that change. The
    // changes are 0.1 s apart, shorter than either delay, and so each one restarts both.
    if (page < 11) advance(0.1);
  }
  advance(0.349);
  HeatmapStore::shared().executor().waitForDone();
  EXPECT_FALSE(QFile::exists(HeatmapStore::snapshotPath(firstId)));
  advance(0.001);
  // Every page of the burst was entered for the first time, hence no revisits. A missing file
  // would look the same, which is why its existence is checked next.
  EXPECT_EQ(savedHeatmap(firstId)["pageRevisits"].toObject().size(), 0);
  EXPECT_TRUE(QFile::exists(HeatmapStore::snapshotPath(firstId))) << "written 350 ms after the last change";
  QFile::remove(HeatmapStore::snapshotPath(firstId));
  // Together with the 0.35 s above this makes 0.499 s since the last change, one millisecond
  // before the tabs are saved.
  advance(0.149);
  EXPECT_EQ(saves.count(), 0);
  advance(0.001);
  EXPECT_EQ(saves.count(), 1) << "0.5 s after the last change";
  advance(2);
  EXPECT_EQ(saves.count(), 1);
  HeatmapStore::shared().executor().waitForDone();
  EXPECT_FALSE(QFile::exists(HeatmapStore::snapshotPath(firstId))) << "written once";
}

TEST_F(ViewportStatusTest, OnlyTheRefreshMovesTheReadingProgress) {
  readPage(4);
  const QList<int> history = state->progress->recentPageHistory;
  // Writes the label directly in the store, without a refresh. Progress must not follow the label,
  // or any code that sets the text would count as reading.
  state->ui->setViewportPageText(QStringLiteral("p.9/12"));
  EXPECT_EQ(state->progress->trackedPage, 4) << "a label written elsewhere tracks nothing";
  EXPECT_EQ(state->progress->recentPageHistory, history);
}

TEST_F(ViewportStatusTest, ClearStateSavesTheReadingTimeFirstThenEmptiesEverything) {
  readPage(4);
  advance(3);
  const qsizetype before = state->statusStore->events().size();
  QSignalSpy saves(state.get(), &AppState::workspaceTabsSaveDue);
  AppStateMenuTarget menu(*state);
  // Takes the command from the menu itself, so the test covers the path of a reader choosing it.
  // The title check guards against another item having become the last one.
  const auto& clearState = std::get<AppMenuItem::Action>(AppMenuSection::tools().items.last().kind);
  ASSERT_EQ(clearState.title, "Clear State");
  clearState.perform(menu);

  // The 3 s on page 4 had not been closed by a page change. They reach the file only if the time
  // is saved before the progress is emptied.
  EXPECT_DOUBLE_EQ(savedHeatmap(firstId)["pageTimings"].toObject()["4"].toDouble(), 3);
  EXPECT_TRUE(state->documents->tabs().isEmpty());
  EXPECT_FALSE(state->documents->driver());
  EXPECT_TRUE(state->progress->pageTimings().isEmpty());
  EXPECT_FALSE(state->progress->trackedPage);
  EXPECT_EQ(postedSince(before), (QStringList{"Auto-scroll stopped", "Cleared"}));
  EXPECT_EQ(state->statusStore->current(), "Cleared");
  advance(0.5);
  EXPECT_EQ(saves.count(), 1) << "the empty tab list is saved";
}

TEST_F(ViewportStatusTest, TheProbeNamesTheNewPageOfATransition) {
  QStringList printed;
  PerformanceProbe::Hooks hooks;
  // Gives the probe the test's clock in seconds, so its times do not depend on how fast the test
  // runs.
  hooks.mediaClock = [this] { return std::chrono::duration<double>(clock.now().time_since_epoch()).count(); };
  hooks.log = [](const QString&) {};
  hooks.print = [&printed](const QString& line) { printed << line; };
  // Runs the posted work at once, so the line is printed before readPage returns and no event loop
  // is needed.
  hooks.post = [](std::function<void()> fn) { fn(); };
  PerformanceProbe::configureForTesting(true, hooks);
  readPage(5);
  // A second refresh on the same page, which must not print another transition.
  state->refreshViewportStatus();
  ASSERT_EQ(printed.size(), 1) << "only the page change is a transition";
  EXPECT_TRUE(printed[0].contains("page_transition page=p.5/12")) << printed[0].toStdString();
}
}  // namespace
