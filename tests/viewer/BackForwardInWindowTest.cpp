#include "app/state/UIStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "support/WebPagesInWindow.h"

#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {
QByteArray paragraphs(const QString& marker, int count, bool markdown) {
  QString out;
  for (int i = 0; i < count; ++i) {
    const QString line =
        QStringLiteral("%1 paragraph %2 runs on for a while so that the page has to scroll, line after line.")
            .arg(marker)
            .arg(i);
    out += markdown ? line + QStringLiteral("\n\n") : QStringLiteral("<p>") + line + QStringLiteral("</p>\n");
  }
  return out.toUtf8();
}

// Two documents of one kind: the first links near its top to a heading far down the second.
struct LinkedPair {
  const char* kind;
  QString first;
  QString second;
  QString link;    // the link's selector in the first
  QString anchor;  // the heading's id in the second
};

// Back and Forward between documents shown in one tab, which are loaded one after another into
// the tab's one web view. The engine at times runs the view's page script only in the first of
// them (seen with pages drawn in software on X11), and then a page brought back took no link and
// reported no scrolling; taking the script out of the view after the first page does the same here.
class BackForwardInWindowTest : public WebPagesInWindowTest {
 protected:
  void SetUp() override {
    WebPagesInWindowTest::SetUp();
    state->ui->setIsDarkMode(false);
  }

  LinkedPair pages() {
    return {"pages",
            write("first.html", "<html><head><title>First</title></head><body><h1>First</h1>" +
                                    paragraphs("Opening", 2, false) +
                                    "<p><a href=\"second.html#target\">the second page's target</a></p>" +
                                    paragraphs("First", 80, false) + "</body></html>"),
            write("second.html", "<html><head><title>Second</title></head><body><h1>Second</h1>" +
                                     paragraphs("Before", 40, false) + "<h2 id=\"target\">Target</h2>" +
                                     paragraphs("After", 40, false) + "</body></html>"),
            "a[href^=\"second.html\"]", "target"};
  }
  LinkedPair notes() {
    return {"notes",
            write("alpha.md", "# Alpha\n\nSee [Beta's details](beta.md#details).\n\n" + paragraphs("Alpha", 60, true)),
            write("beta.md",
                  "# Beta\n\n" + paragraphs("Beta", 40, true) + "## Details\n\n" + paragraphs("Detail", 40, true)),
            "a[href^=\"beta.md\"]", "details"};
  }

  // Opens the pair's first document and leaves the tab's view without its page script from then on.
  WebDocumentPresentation* openFirst(const LinkedPair& pair) {
    open(pair.first);
    WebDocumentPresentation* page = waitForPage(pair.first);
    if (!page) return nullptr;
    auto* view = qobject_cast<QWebEngineView*>(page->widget());
    EXPECT_TRUE(view);
    if (view) view->page()->scripts().clear();
    return page;
  }
  // Follows the first document's link and waits for the second, its heading at the top.
  WebDocumentPresentation* follow(WebDocumentPresentation& page, const LinkedPair& pair) {
    name(page, pair.link, "link");
    click(page, "link");
    WebDocumentPresentation* shown = waitForPage(pair.second);
    if (shown) {
      EXPECT_TRUE(headingAtTop(*shown, pair.anchor));
    }
    return shown;
  }
  bool headingAtTop(WebDocumentPresentation& page, const QString& id) {
    double top = 0;
    const bool there = waitUntil([&] { return std::abs(top = topOf(page, id)) < 8; });
    EXPECT_TRUE(there) << id.toStdString() << " stands at " << top;
    return there;
  }
};

TEST_F(BackForwardInWindowTest, APageThatBackBroughtBackFollowsItsLinks) {
  for (const LinkedPair& pair : {pages(), notes()}) {
    SCOPED_TRACE(pair.kind);
    WebDocumentPresentation* page = openFirst(pair);
    ASSERT_TRUE(page);
    page = follow(*page, pair);
    ASSERT_TRUE(page);
    press(Qt::Key_Left, Qt::AltModifier);
    page = waitForPage(pair.first);
    ASSERT_TRUE(page);
    page = follow(*page, pair);
    ASSERT_TRUE(page);
    EXPECT_EQ(state->documents->tabs().size(), 1) << "in the same tab";
    state->documentController->closeActiveTab(state->documentRuntime());
  }
}

TEST_F(BackForwardInWindowTest, ForwardReturnsToTheHeadingAndThePageFigureFollowsScrolling) {
  const LinkedPair pair = pages();
  WebDocumentPresentation* page = openFirst(pair);
  ASSERT_TRUE(page);
  page = follow(*page, pair);
  ASSERT_TRUE(page);
  press(Qt::Key_Left, Qt::AltModifier);
  ASSERT_TRUE(waitForPage(pair.first));
  press(Qt::Key_Right, Qt::AltModifier);
  page = waitForPage(pair.second);
  ASSERT_TRUE(page);
  EXPECT_TRUE(headingAtTop(*page, pair.anchor)) << "where Back left it";

  press(Qt::Key_Left, Qt::AltModifier);
  page = waitForPage(pair.first);
  ASSERT_TRUE(page);
  const int pageCount = DocumentViewportController::shared().webPageCount();
  ASSERT_GT(pageCount, 2);
  for (const auto& [script, figure] :
       {std::pair{"window.scrollTo(0, document.scrollingElement.scrollHeight)", pageCount},
        {"window.scrollTo(0, 0)", 1}}) {
    runSurfaceScript(*page->surface(), script);
    EXPECT_TRUE(waitUntil([&] { return DocumentViewportController::shared().currentPageNumber() == figure; }))
        << "the page reports where it is";
    // The window hears of it once the viewport's news is let through.
    advance(1);
    EXPECT_EQ(state->ui->viewportPageText(), QStringLiteral("c.%1/%2").arg(figure).arg(pageCount));
  }
  picture("page-figure-after-back");
}
}  // namespace
