/*
 * Checks that a viewport reports a reading position only for the document its controller is
 * showing, and that positions and scroll ratios are kept within range. The PDF test attaches a
 * real view to generated pages and compares drivers by the document they opened; the web test uses
 * a scripted view that answers at once. In both, the viewport reads whatever was last set on the
 * controller, so attaching a view or naming its content changes the answer to the next query.
 */
#include "documents/WebTextDriver.h"
#include "documents/text/PDFDriver.h"
#include "platform/pdf/views/PdfView.h"
#include "platform/web/WebViewSurface.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/ViewerDocumentViewport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {
class ViewerController : public DocumentViewportController {};

// A web view whose scripts answer what the test says.
class AnsweringWebView : public QObject, public WebViewSurface {
 public:
  QObject* surfaceObject() override { return this; }
  double pageZoom() const override { return 1.5; }
  void setPageZoom(double) override {}
  // Calls back before it returns, so a test can check the result on the line after its request.
  // The answer must be set beforehand; until then it is an invalid QVariant, as from a script
  // without a result.
  void evaluateScript(const QString& script, std::function<void(const QVariant&)> done) override {
    scripts.append(script);
    if (done) done(answer);
  }

  QVariant answer;
  QStringList scripts;
};

// Calling it twice with one name writes the same pages to the same path again and opens a second,
// separate driver. A failed open aborts, since there is no driver to return.
std::shared_ptr<PDFDriver> openPdf(const QString& name, int pageCount) {
  PdfFixtureWriter writer;
  for (int i = 0; i < pageCount; ++i) writer.pages.append(PdfFixtureWriter::Page{});
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  writer.write(path);
  auto driver = PDFDriver::open(path);
  if (!driver) {
    ADD_FAILURE() << driver.error().message.toStdString();
    std::abort();
  }
  return *driver;
}
}  // namespace

TEST(ViewerDocumentViewport, PdfPositionsBelongOnlyToTheDocumentShown) {
  ViewerController controller;
  ViewerDocumentViewport viewport(controller);
  const auto shown = openPdf("shown.pdf", 8);
  const auto sameFileAgain = openPdf("shown.pdf", 8);
  EXPECT_FALSE(viewport.currentPosition(*shown)) << "nothing attached";

  PdfView view;
  view.resize(600, 500);
  view.show();
  view.setDocument(*shown->pdfDocument());
  controller.setPdfView(&view);
  EXPECT_TRUE(viewport.showsPdfDocument(shown->pdfDocument()));
  EXPECT_FALSE(viewport.showsPdfDocument(sameFileAgain->pdfDocument())) << "another open is another document";
  EXPECT_FALSE(viewport.currentPosition(*sameFileAgain));

  viewport.setZoomScale(0.5);
  // Pages are counted from 0 when going to one and from 1 in a position, so 4 is reported as page
  // 5.
  viewport.goToPage(4);
  std::optional<ViewportPosition> position = viewport.currentPosition(*shown);
  ASSERT_TRUE(position);
  EXPECT_EQ(position->page, 5);
  EXPECT_DOUBLE_EQ(position->zoom, 0.5);

  viewport.setScrollRatio(1.0);
  position = viewport.currentPosition(*shown);
  EXPECT_DOUBLE_EQ(position->scrollRatio, 1.0);
  EXPECT_EQ(position->page, 8);
  // Index 40 is past the end of eight pages and is held to the last one, index 7, reported as page
  // 8.
  viewport.goToPage(40);
  EXPECT_EQ(viewport.currentPosition(*shown)->page, 8) << "a page past the end goes to the last";
}

TEST(ViewerDocumentViewport, WebRestoresWaitForAReadyPage) {
  ViewerController controller;
  ViewerDocumentViewport viewport(controller);
  const WebTextDriver web(WebTextDriver::Contents{.title = "t", .docType = "markdown", .pages = {"a", "b"}});
  // Starts at a value no restore gives, so a callback that never ran cannot be mistaken for one
  // that ran with nothing.
  std::optional<double> applied = -1.0;
  viewport.restoreWebScrollRatio(0.5, [&](std::optional<double> value) { applied = value; });
  EXPECT_EQ(applied, std::nullopt) << "no web view attached";

  AnsweringWebView page;
  controller.setWebView(&page);
  controller.setWebPageCount(2);
  controller.updateWebViewport(0.75, 0.6);
  // Page 2 of 2, the zoom of 1.5 that the fake view reports, and the 0.6 just passed in as the
  // scroll ratio.
  EXPECT_EQ(viewport.currentPosition(web), (ViewportPosition{2, 1.5, 0.6}));
  // Once the host says which content the view shows, only that content's driver reads it.
  controller.setWebDocumentId(QUuid::createUuid());
  EXPECT_EQ(viewport.currentPosition(web), std::nullopt);
  controller.setWebDocumentId(web.webDocument()->id);
  EXPECT_EQ(viewport.currentPosition(web), (ViewportPosition{2, 1.5, 0.6}));

  // Only a number counts as an applied ratio. The integer 1 becomes 1.0, but the text "0.5" gives
  // nothing, although QVariant could convert it.
  const QList<std::pair<QVariant, std::optional<double>>> answers = {
      {QVariant(), std::nullopt}, {QVariant(0.25), 0.25}, {QVariant(1), 1.0}, {QVariant("0.5"), std::nullopt}};
  for (const auto& [answer, expected] : answers) {
    page.answer = answer;
    applied = -1.0;
    viewport.restoreWebScrollRatio(0.25, [&](std::optional<double> value) { applied = value; });
    EXPECT_EQ(applied, expected) << answer.toString().toStdString();
  }
  EXPECT_TRUE(page.scripts.last().endsWith("(0.25)"));
  EXPECT_TRUE(ViewerDocumentViewport::scrollRestoreScript(7).endsWith("(1)")) << "kept within 0...1";
}
