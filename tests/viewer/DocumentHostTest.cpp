/*
 * Tests the views that put a document on screen: a host for one PDF, a host that switches between
 * PDF and web content, and a stack that keeps one host per tab. The tests build these views around
 * a controller and a store, feed them a driver plus a dark flag and an active flag, and read the
 * outcome back from the controller, the store and the view. The controller holds one attached view
 * at a time, so much of the checking is about which host attaches, takes over or lets go. Some
 * effects come at once and others on a later turn of the event loop, so where processEvents or
 * waitUntil stands is part of what is tested.
 */
#include "ViewerTestSupport.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PageTextCache.h"
#include "platform/pdf/views/PdfView.h"
#include "platform/web/WebEngineModule.h"
#include "shell/views/NoteEditorPopoverManager.h"
#include "shell/views/NoteEditorView.h"
#include "support/ManualClockFixture.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportWebLink.h"
#include "viewer/views/DocumentHostView.h"
#include "viewer/views/DocumentStackView.h"
#include "viewer/views/PdfDocumentHostView.h"
#include "viewer/views/TarnwickWebDocumentView.h"
#include "viewer/views/WebDocumentPresentation.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {
// Holds the controller and store that the hosts of a test share. Hosts are locals of the test
// body, so they are gone before the members their environment points to.
class DocumentHostTest : public ManualClockTest {
 protected:
  // The environment carries raw pointers into the fixture. Its restore callback only counts, so no
  // restore moves a view here, and a test that wants a moved view has to scroll it itself.
  DocumentHostEnvironment environment() {
    DocumentHostEnvironment environment;
    environment.viewport = &controller;
    environment.webLink = &webLink;
    environment.documents = &documents;
    environment.applyPendingViewportRestore = [this] { ++restores; };
    return environment;
  }

  // The size is set before a document is applied, because the fit scale and the scale limits
  // follow from the width.
  std::unique_ptr<PdfDocumentHostView> pdfHost(int width = 1000, int height = 800) {
    auto host = std::make_unique<PdfDocumentHostView>(environment());
    host->resize(width, height);
    host->show();
    return host;
  }

  // A driver that cannot be built records a failure and yields null. The test body keeps running,
  // so the first message to read is the one recorded here.
  DocumentDriverPtr pdfDriver(const QString& name, int pages = 12) {
    auto driver = DocumentController::buildLocalDriver(writePagesPdf(pages, name), QStringLiteral("pdf"));
    if (!driver) ADD_FAILURE() << driver.error().message.toStdString();
    return driver ? *driver : nullptr;
  }

  // The file is closed before the driver is built, so its text is on disk by then. The path is
  // fixed, and a second call in one test overwrites the first file.
  DocumentDriverPtr markdownDriver() {
    const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("notes.md"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Notes\n\nA paragraph.\n");
    file.close();
    auto driver = DocumentController::buildLocalDriver(path, QStringLiteral("markdown"));
    if (!driver) ADD_FAILURE() << driver.error().message.toStdString();
    return driver ? *driver : nullptr;
  }

  PdfViewSurface* attached() const { return controller.pdfView(); }
  static PdfViewSurface* surface(const PdfDocumentHostView& host) { return host.pdfView(); }

  TestViewportController controller;
  // Built from the controller, so it has to stay declared after it: members are constructed in
  // this order and destroyed in reverse.
  DocumentViewportWebLink webLink{controller};
  DocumentStore documents;
  int restores = 0;
};
}  // namespace

TEST_F(DocumentHostTest, OnlyTheActiveHostIsAttachedAndNoHostLetsGoOfAnothersView) {
  const DocumentDriverPtr first = pdfDriver(QStringLiteral("first.pdf"));
  const DocumentDriverPtr second = pdfDriver(QStringLiteral("second.pdf"));
  auto a = pdfHost();
  auto b = pdfHost();
  FakeWebView web;
  // A web view is in place first, so that attaching a PDF has something to displace.
  controller.setWebView(&web);

  a->applyInputs(first, true, true);
  EXPECT_EQ(attached(), surface(*a));
  EXPECT_EQ(controller.webView(), nullptr);  // one of the two at a time
  b->applyInputs(second, true, true);
  // The second host has already taken over when the first is told it is inactive. The first must
  // notice that the attached view is not its own and leave it; clearing it regardless would leave
  // the active document without a view.
  a->applyInputs(first, true, false);
  EXPECT_EQ(attached(), surface(*b));
  b->applyInputs(second, true, false);
  EXPECT_EQ(attached(), nullptr);

  // No driver: an empty page column, attached all the same.
  auto empty = pdfHost();
  empty->applyInputs(nullptr, false, true);
  EXPECT_EQ(attached(), surface(*empty));
  EXPECT_EQ(empty->pdfView()->document(), nullptr);
  EXPECT_EQ(empty->pdfView()->backgroundColor(), PdfDocumentHostView::lightBackground());
}

// The table fits a minimum of half the fit scale, but not under 0.1, and a maximum of six times
// the fit scale, but not under 6. At width 1240 the fit is 1224 / 612 = 2, which gives 1 and 12.
// At width 60 it is 44 / 612, about 0.07, so both floors apply.
TEST_F(DocumentHostTest, ScaleLimitsSurroundEachNewDocumentsFitScale) {
  struct Case {
    int width;
    double fit;  // the view's fit-width scale at that width
    double minScale, maxScale;
  };
  const Case cases[] = {
      {1240, 2, 1, 12},       // (1240 − 2 × 8) / 612
      {628, 1, 0.5, 6},
      {60, 44.0 / 612, 0.1, 6},
  };
  for (const Case& c : cases) {
    auto host = pdfHost(c.width, 600);
    host->applyInputs(pdfDriver(QStringLiteral("limits.pdf")), false, true);
    PdfView* view = host->pdfView();
    ASSERT_NEAR(view->scaleFactorForSizeToFit(), c.fit, 1e-9) << c.width;
    EXPECT_NEAR(view->minScaleFactor(), c.minScale, 1e-9) << c.width;
    EXPECT_NEAR(view->maxScaleFactor(), c.maxScale, 1e-9) << c.width;
    EXPECT_TRUE(view->autoScales());
    // In the narrowest case the fit of about 0.07 lies under the minimum, so the view settles at
    // 0.1 and the page is wider than the view.
    EXPECT_NEAR(view->scaleFactor(), std::clamp(c.fit, c.minScale, c.maxScale), 1e-9);
  }

  // Replacing the document with none empties the view and takes the empty view's limits.
  auto host = pdfHost(1240, 600);
  host->applyInputs(pdfDriver(QStringLiteral("limits.pdf")), false, true);
  // The document's limits at this width were 1 and 12, so reading 0.5 and 6 afterwards shows that
  // they were set anew and not left over.
  host->applyInputs(nullptr, false, true);
  EXPECT_EQ(host->pdfView()->document(), nullptr);
  EXPECT_NEAR(host->pdfView()->minScaleFactor(), 0.5, 1e-9);
  EXPECT_NEAR(host->pdfView()->maxScaleFactor(), 6, 1e-9);
}

TEST_F(DocumentHostTest, UpdatesOfTheSameDocumentKeepTheReadersZoomAndPlace) {
  const DocumentDriverPtr driver = pdfDriver(QStringLiteral("same.pdf"));
  auto host = pdfHost();
  host->applyInputs(driver, false, true);
  EXPECT_EQ(restores, 1);  // a new document: at once
  PdfView* view = host->pdfView();
  // Setting a scale by hand ends the automatic fitting that a new document starts with, as the
  // last check on autoScales confirms.
  view->setScaleFactor(2.5);
  view->setScrollPosition(QPointF(300, 3000));
  // Read back instead of reusing the requested point, so the comparison below holds even if the
  // view adjusts what it was asked for.
  const QPointF place = view->scrollPosition();

  host->applyInputs(driver, false, true);
  EXPECT_EQ(restores, 1);  // the same document: on the next turn of the event loop
  QCoreApplication::processEvents();
  EXPECT_EQ(restores, 2);

  // A change of theme arrives as another update of the same document. The background has to follow
  // at once, without a turn of the event loop, while zoom and position stay put.
  host->applyInputs(driver, true, true);
  EXPECT_EQ(view->backgroundColor(), PdfDocumentHostView::darkBackground());
  host->applyInputs(driver, false, true);
  EXPECT_EQ(view->backgroundColor(), PdfDocumentHostView::lightBackground());
  EXPECT_DOUBLE_EQ(view->scaleFactor(), 2.5);
  EXPECT_EQ(view->scrollPosition(), place);
  EXPECT_FALSE(view->autoScales());

  // An inactive host neither restores nor attaches.
  QCoreApplication::processEvents();
  // Each active update of the same document queues a restore, so those from the theme changes are
  // run off before the count is taken. Otherwise they would look like the inactive host's doing.
  const int before = restores;
  host->applyInputs(driver, false, false);
  QCoreApplication::processEvents();
  EXPECT_EQ(restores, before);
  EXPECT_EQ(attached(), nullptr);
}

TEST_F(DocumentHostTest, AFitWidthRequestShowsTheNewDocumentFromItsStartAfterTheRestore) {
  documents.setFitWidthOnNextDocumentLoad(true);

  // A host in the background leaves the request for the document the reader will see.
  auto background = pdfHost();
  // This host is inactive. If it used up the request, the document opened next in the active host
  // would no longer be fitted.
  background->applyInputs(pdfDriver(QStringLiteral("background.pdf")), false, false);
  QCoreApplication::processEvents();
  EXPECT_TRUE(documents.fitWidthOnNextDocumentLoad());

  auto host = pdfHost();
  PdfView* view = host->pdfView();
  int restoresSeen = -1;
  documents.setPendingViewportRestore(PendingViewportRestore{QStringLiteral("x"), 5, 2, 0.5, 0});
  host->applyInputs(pdfDriver(QStringLiteral("fitted.pdf")), false, true);
  // Taken before the event loop turns, which shows that the restore for a new document runs inside
  // applyInputs and so ahead of the fit.
  restoresSeen = restores;
  // The counting callback moves nothing, so the test puts the view where a restore could have left
  // it. The fit on the next turn must override both the scale and the position.
  view->setScaleFactor(2);
  view->setScrollPosition(QPointF(0, 2500));  // where a restore might have put it
  EXPECT_EQ(restoresSeen, 1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(documents.fitWidthOnNextDocumentLoad());
  // The fit on load leaves 32 of the host's 1000 units free, giving 968 / 612, about 1.58. The
  // view's own fit leaves only 16, giving 984 / 612, about 1.61.
  EXPECT_NEAR(view->scaleFactor(), 968.0 / 612, 1e-9);
  EXPECT_EQ(view->scrollPosition().y(), 0);
  EXPECT_EQ(view->currentPageIndex(), 0);
}

// The first tiles of a document shown in dark mode and fitted on load are drawn dark and at the
// fitted scale: none is drawn light, or at the view's own fit, only to be thrown away. Until that
// first screen is in, nothing around it is asked for either.
TEST_F(DocumentHostTest, TheFirstTilesAreDrawnTheWayTheyAreShown) {
  controller.setDarkModeRenderingEnabled(true);
  documents.setFitWidthOnNextDocumentLoad(true);
  auto host = pdfHost();
  PdfView* view = host->pdfView();
  QList<PdfTileKey> drawn;
  QObject::connect(&view->renderer(), &PdfTileRenderer::tileReady, [&](const PdfTileKey& key) { drawn << key; });
  // Dropped renders are collected along with finished ones, so a light tile that was drawn and
  // then discarded still fails the check on dark.
  QObject::connect(&view->renderer(), &PdfTileRenderer::renderDropped,
                   [&](const PdfTileKey& key, bool) { drawn << key; });
  // Every render that starts, also one aborted before it comes back.
  std::mutex startedLock;
  QList<PdfTileKey> started;
  // Installed before the document is applied so that the very first render is seen. The list has a
  // lock because the hook is called by the tile workers while the test goes on.
  view->setTileWorkerHook([&](const PdfTileKey& key, const PdfRenderCookie&) {
    const std::lock_guard guard(startedLock);
    started << key;
  });
  QSignalSpy finished(view, &PdfView::renderingFinished);

  host->applyInputs(pdfDriver(QStringLiteral("dark.pdf")), true, true);
  // Tiles are keyed by the scale in device pixels, so the view's scale is multiplied by the pixel
  // ratio before it is turned into a key.
  const int fittedZoom = PdfTileRenderer::zoomKey(view->scaleFactor() * view->devicePixelRatioF());
  EXPECT_NE(fittedZoom, PdfTileRenderer::zoomKey(view->scaleFactorForSizeToFit() * view->devicePixelRatioF()))
      << "the fit on load differs from the view's own, or this shows nothing";
  // An empty set would let the loop below pass without checking a single tile.
  ASSERT_FALSE(view->renderer().wanted().isEmpty());
  for (const PdfTileKey& key : view->renderer().wanted()) {
    EXPECT_EQ(key.page, 0) << "the first screen shows only the first page";
  }
  // The drawing the inputs started, not an ending reported while they were applied.
  const qsizetype before = finished.count();
  ASSERT_TRUE(waitUntil([&] { return finished.count() > before; }));
  // Pages count from 0, so a wanted tile of page 1 means that the area around the first screen is
  // now being requested.
  EXPECT_TRUE(waitUntil([&] {
    const QSet<PdfTileKey> around = view->renderer().wanted();
    return std::any_of(around.begin(), around.end(), [](const PdfTileKey& key) { return key.page == 1; });
  })) << "once it is on screen, the next page is drawn ahead of a scroll";
  ASSERT_TRUE(waitUntil([&] { return view->renderer().isIdle(); }));
  // The hook refers to the list and lock of this test, and the host is declared before them and so
  // outlives them. It is removed once the renderer is idle, when no render is left to call it.
  view->setTileWorkerHook({});

  ASSERT_FALSE(drawn.isEmpty());
  for (const PdfTileKey& key : drawn) {
    EXPECT_TRUE(key.dark) << "page " << key.page << " drawn light";
  }
  const std::lock_guard guard(startedLock);
  ASSERT_FALSE(started.isEmpty());
  for (const PdfTileKey& key : started) {
    EXPECT_EQ(key.zoom, fittedZoom) << "page " << key.page << " drawn at another scale first";
  }
  EXPECT_TRUE(view->colorInversion());
  EXPECT_EQ(PdfTileRenderer::zoomKey(view->scaleFactor() * view->devicePixelRatioF()), fittedZoom);
}

TEST_F(DocumentHostTest, WebContentTakesTheWebViewAndPdfsThePdfHost) {
  DocumentHostView host(environment());
  host.resize(900, 700);
  host.show();
  host.applyInputs(pdfDriver(QStringLiteral("before.pdf")), false, true);
  ASSERT_NE(host.pdfHost(), nullptr);
  EXPECT_EQ(attached(), surface(*host.pdfHost()));

  const DocumentDriverPtr notes = markdownDriver();
  host.applyInputs(notes, false, true);
  EXPECT_EQ(host.presentation(), DocumentHostView::Presentation::web);
  // The PDF host is not kept behind the web page; a later PDF gets a new one.
  EXPECT_EQ(host.pdfHost(), nullptr);
  ASSERT_NE(host.webView(), nullptr);
  auto* web = qobject_cast<TarnwickWebDocumentView*>(host.webView()->widget());
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->loadedDocumentID(), notes->webDocument()->id);
  EXPECT_EQ(attached(), nullptr);  // the PDF it showed before is no longer driven
  // The controller stores the surface interface, so the widget is converted to that base before
  // the pointers are compared.
  EXPECT_EQ(controller.webView(), static_cast<WebViewSurface*>(web));
  EXPECT_EQ(controller.webDocumentId(), notes->webDocument()->id);
  EXPECT_EQ(controller.webPageCount(), notes->webDocument()->logicalPageCount);

  // The page asks for the waiting position once it is there.
  QSignalSpy loaded(web, &TarnwickWebDocumentView::documentLoaded);
  ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }));
  QCoreApplication::processEvents();
  EXPECT_GE(restores, 1);

  // Inactive, it lets go; a PDF again builds a fresh PDF host.
  host.applyInputs(notes, false, false);
  EXPECT_EQ(controller.webView(), nullptr);
  host.applyInputs(pdfDriver(QStringLiteral("after.pdf")), true, true);
  ASSERT_NE(host.pdfHost(), nullptr);
  EXPECT_EQ(attached(), surface(*host.pdfHost()));
  EXPECT_EQ(controller.webView(), nullptr);
  EXPECT_EQ(host.pdfHost()->pdfView()->backgroundColor(), PdfDocumentHostView::darkBackground());
}

// When the web engine library cannot be loaded, a web document gets an empty page instead of a
// view, and the host still switches back to PDFs.
TEST_F(DocumentHostTest, WebContentWithoutTheEngineShowsAnEmptyPage) {
  const QString entry = QString::fromLatin1(WebDocumentPresentation::entryName);
  // The entry in use is read before it is replaced, so that it can be put back afterwards.
  void* linked = *WebEngineModule::entry(entry);
  WebEngineModule::provide(entry, nullptr);
  WebEngineModule::setLibraryPathForTesting(QDir(TestEnvironment::home()).filePath(QStringLiteral("missing.so")));
  // The module's settings are static and would carry over into later tests. The guard puts them
  // back even when an ASSERT leaves the test early, and because the host is declared after it, the
  // host is destroyed first.
  const auto restore = qScopeGuard([&] {
    WebEngineModule::provide(entry, linked);
    WebEngineModule::setLibraryPathForTesting({});
  });

  DocumentHostView host(environment());
  host.resize(900, 700);
  host.show();
  host.applyInputs(markdownDriver(), false, true);
  EXPECT_EQ(host.presentation(), DocumentHostView::Presentation::web);
  EXPECT_EQ(host.webView(), nullptr);
  EXPECT_EQ(controller.webView(), nullptr);
  EXPECT_FALSE(WebEngineModule::isLoaded());

  host.applyInputs(pdfDriver(QStringLiteral("after.pdf")), false, true);
  ASSERT_NE(host.pdfHost(), nullptr);
  EXPECT_EQ(attached(), surface(*host.pdfHost()));
}

TEST_F(DocumentHostTest, TheStackShowsTheActiveTabAndKeepsTheOthersWhereTheReaderLeftThem) {
  UIStore ui;
  DocumentStackView stack(documents, ui, environment());
  stack.resize(1000, 800);
  stack.show();
  EXPECT_EQ(stack.hostCount(), 0);

  QList<DocumentTabState> tabs;
  for (const char* name : {"one.pdf", "two.pdf", "three.pdf"}) {
    DocumentTabState tab;
    tab.title = QString::fromLatin1(name);
    tab.source = QDir(TestEnvironment::home()).filePath(tab.title);
    tab.docType = QStringLiteral("pdf");
    tab.driver = pdfDriver(tab.title);
    tabs.append(tab);
  }
  documents.setTabs(tabs);
  documents.setActiveTabId(tabs[0].id);
  EXPECT_EQ(stack.hostCount(), 0);  // gathered for the next turn of the event loop
  QCoreApplication::processEvents();
  ASSERT_EQ(stack.hostCount(), 3);
  // Looks the tab up in the current list on each call, so an index means something else once the
  // list changes: after the first tab is removed, 0 stands for what was the second.
  auto viewOf = [&](int tab) { return stack.hostForTab(tabs[tab].id)->pdfHost()->pdfView(); };
  EXPECT_EQ(stack.activeHost(), stack.hostForTab(tabs[0].id));
  EXPECT_EQ(attached(), static_cast<PdfViewSurface*>(viewOf(0)));
  EXPECT_TRUE(viewOf(0)->isVisible());
  // Tabs in the background have their hosts and views already built, only hidden. That is what
  // lets a tab come back just as it was left.
  EXPECT_FALSE(viewOf(1)->isVisible());
  EXPECT_TRUE(controller.darkModeRenderingEnabled());  // the window starts dark

  // A position asked for the shown document is handed on once; a retry of it is not a new ask.
  QCoreApplication::processEvents();
  int before = restores;
  documents.setPendingViewportRestore(PendingViewportRestore{tabs[0].source, 5, 1, 0.3, 0});
  // Two turns are needed: the first delivers the store's change to the stack, the second runs the
  // restore that an update of the same document queues.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(restores, before + 1);
  // Only the last field differs from the request above, which marks it as a retry. The stack must
  // recognise it as the same request, or each retry would set off another restore.
  documents.setPendingViewportRestore(PendingViewportRestore{tabs[0].source, 5, 1, 0.3, 1});
  documents.setSearchIndexing(true);  // any other change of the store
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(restores, before + 1);
  documents.setPendingViewportRestore(std::nullopt);

  viewOf(0)->setScrollPosition(QPointF(0, 4000));
  documents.setActiveTabId(tabs[2].id);
  QCoreApplication::processEvents();
  EXPECT_EQ(attached(), static_cast<PdfViewSurface*>(viewOf(2)));
  EXPECT_FALSE(viewOf(0)->isVisible());
  documents.setActiveTabId(tabs[0].id);
  QCoreApplication::processEvents();
  EXPECT_EQ(attached(), static_cast<PdfViewSurface*>(viewOf(0)));
  // The view was hidden, not rebuilt, and the restore callback moves nothing, so the offset can
  // only be the one set before the switch.
  EXPECT_EQ(viewOf(0)->scrollPosition().y(), 4000);

  ui.setIsDarkMode(false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(controller.darkModeRenderingEnabled());
  EXPECT_EQ(viewOf(0)->backgroundColor(), PdfDocumentHostView::lightBackground());

  // Closing the active tab takes its host and its view away.
  tabs.removeFirst();
  // The tab list and the active id change separately but are handled in one turn, so the stack
  // goes straight to the final state.
  documents.setTabs(tabs);
  documents.setActiveTabId(tabs[0].id);
  QCoreApplication::processEvents();
  EXPECT_EQ(stack.hostCount(), 2);
  EXPECT_EQ(attached(), static_cast<PdfViewSurface*>(viewOf(0)));
  documents.setTabs({});
  documents.setActiveTabId(std::nullopt);
  QCoreApplication::processEvents();
  EXPECT_EQ(stack.hostCount(), 0);
  EXPECT_EQ(attached(), nullptr);
}

TEST_F(DocumentHostTest, AClickOnANoteOpensItsEditorAndOtherClicksSelectText) {
  // A letter page: a line of text with a highlight over its start, a sticky note and a boxed note.
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page page;
  page.texts = {{72, 700, 12, QStringLiteral("alpha beta gamma delta")}};
  page.annotations = {{QStringLiteral("Highlight"), QRectF(70, 696, 40, 14), QString()},
                      {QStringLiteral("Text"), QRectF(400, 600, 20, 20), QStringLiteral("Sticky")},
                      {QStringLiteral("FreeText"), QRectF(72, 500, 200, 40), QStringLiteral("Boxed")}};
  writer.pages = {page};
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("noted.pdf"));
  writer.write(path);
  auto driver = DocumentController::buildLocalDriver(path, QStringLiteral("pdf"));
  ASSERT_TRUE(driver.has_value());
  auto host = pdfHost();
  host->applyInputs(*driver, false, true);
  PdfView* view = host->pdfView();
  // One editor is shared by the whole process, so each case dismisses it; otherwise the next
  // isOpen check could pass on the panel left from the case before.
  NoteEditorPopoverManager& editor = NoteEditorPopoverManager::shared();
  // Clicks go to the viewport, so the page point is converted to its coordinates. The point is
  // returned because the panel's expected position is worked out from it.
  const auto click = [&](QPointF pagePoint) {
    const QPoint point = view->convertFromPage(pagePoint, 0).toPoint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    return point;
  };

  struct Case {
    QPointF pagePoint;  // from the page's bottom-left corner
    QString note;
  };
  // Both points lie well inside their notes: the sticky one spans 400 to 420 by 600 to 620, the
  // boxed one 72 to 272 by 500 to 540.
  for (const Case& c : {Case{{410, 610}, QStringLiteral("Sticky")}, Case{{150, 520}, QStringLiteral("Boxed")}}) {
    const QPoint point = click(c.pagePoint);
    ASSERT_TRUE(editor.isOpen()) << c.note.toStdString();
    EXPECT_EQ(editor.note()->contents(), c.note);
    EXPECT_EQ(editor.panel()->text(), c.note);
    // Over the page, 8 points below the click.
    EXPECT_EQ(editor.panel()->parentWidget(), host.get());
    // The panel is a child of the host, so the click is mapped from the viewport to the host
    // before the offset is added.
    EXPECT_EQ(editor.panel()->pos(), view->viewport()->mapTo(host.get(), point) + QPoint(0, 8));
    EXPECT_TRUE(view->selection().isEmpty());
    editor.dismiss();
  }

  // The highlight is no note, and a drag over the text selects as before.
  click(QPointF(80, 703));
  EXPECT_FALSE(editor.isOpen());
  // The drag starts on the highlight, which begins at x = 70, and just before the text at x = 72,
  // so it also shows that a highlight does not block selection. Only the start of the selected
  // text is compared, as its end depends on glyph widths.
  const QPoint from = view->convertFromPage(QPointF(71, 703), 0).toPoint();
  const QPoint to = view->convertFromPage(QPointF(200, 703), 0).toPoint();
  QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(view->viewport(), to);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
  EXPECT_FALSE(editor.isOpen());
  EXPECT_TRUE(view->selectedText().startsWith(QStringLiteral("alpha beta")));
}

TEST_F(DocumentHostTest, FindReadsThePageTextsTheStoreCachedForTheShownPdf) {
  const QString path = writePagesPdf(12, QStringLiteral("workspace.pdf"));
  auto driver = DocumentController::buildLocalDriver(path, QStringLiteral("pdf"));
  ASSERT_TRUE(driver);
  // A workspace file: its texts are filed under the workspace's own id.
  documents.setStableDocumentId(path, QStringLiteral("workspace-id-7"));
  documents.setCurrentDocumentSource(path);
  QSignalSpy indexed(&documents, &DocumentStore::indexingFinished);
  documents.setDriver(*driver);
  // Counted after the driver is set, so an ending reported during that call is not mistaken for
  // the end of this indexing.
  const qsizetype before = indexed.count();
  ASSERT_TRUE(waitUntil([&] { return indexed.count() > before; }));
  const QDir cache(PageTextCache(QString()).folder());
  const QStringList cached = cache.entryList(QDir::Files);
  ASSERT_EQ(cached.size(), 1);

  auto host = pdfHost();
  host->applyInputs(*driver, false, true);
  UIStore ui;
  StatusStore status{clock};
  // Stays empty until the search is over, which keeps a search that found nothing apart from one
  // still running.
  std::optional<int> found;
  controller.findNext(QStringLiteral("fixture"), false, ui, status, [&](int count, int, UIStore&, StatusStore&) {
    // The callback may report while the search is still going, so a count is taken only once the
    // controller says it has finished.
    if (!controller.isFinding()) found = count;
  });
  ASSERT_TRUE(waitUntil([&] { return found.has_value(); }));
  EXPECT_EQ(*found, 12);
  // Had the search looked under a different id, it would have extracted the texts again and left a
  // second file in the folder.
  EXPECT_EQ(cache.entryList(QDir::Files), cached) << "no second copy of the texts under another id";
}
