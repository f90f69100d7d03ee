#include "app/AppState.h"
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/web/WebViewSurface.h"
#include "retrieval/DocumentSearchResult.h"
#include "support/Waiting.h"
#include "support/WebPagesInWindow.h"
#include "support/WebSurfaceScripts.h"
#include "viewer/WebScripts.h"
#include "viewer/views/DocumentHostView.h"
#include "viewer/views/WebDocumentPresentation.h"

#include <QTest>

namespace {

// A text of some 2 MB and a table of some 60 000 rows: long enough to come in dozens of blocks,
// small enough for a test.
QByteArray longText() {
  QByteArray text;
  for (int i = 0; i < 20000; ++i) {
    text += "Paragraph " + QByteArray::number(i) +
            " of the long text runs on for a while, line after line, so that the page grows tall.\n";
    if (i == 13000) text += "A lighthouse keeper stands in the middle of it, once.\n";
    text += "\n";
  }
  return text + "The very last line of the text.\n";
}

QByteArray longTable() {
  QByteArray table = "id,name,city,note\n";
  for (int i = 1; i <= 60000; ++i) {
    table += QByteArray::number(i) + ",Person " + QByteArray::number(i) + ",Lisbon,\"a note, quoted\"\n";
  }
  return table;
}

class LongDocumentsInWindowTest : public WebPagesInWindowTest {
 protected:
  static QVariant script(WebDocumentPresentation& page, const QString& text) {
    return runSurfaceScript(*page.surface(), text);
  }
  // How many of the document's paragraphs or rows the page holds.
  static int held(WebDocumentPresentation& page, const char* selector) {
    return script(page, QStringLiteral("document.querySelectorAll('%1').length").arg(selector)).toInt();
  }
  // The status area's page, once the viewport's news, which the manual clock holds back, is in.
  bool pageTextBecomes(const QString& text) {
    return waitUntil([&] {
      advance(0.15);
      return state->ui->viewportPageText() == text;
    });
  }
  static void pressInPage(WebDocumentPresentation& page, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = page.widget()->focusProxy() ? page.widget()->focusProxy() : page.widget();
    target->setFocus();
    QTest::keyClick(target, key, modifiers);
  }
};

// Each shows its first screen with the position in figures, holds only a window of its pages
// in the page, and Ctrl+End brings its last line or row on screen, the position at its last page.
TEST_F(LongDocumentsInWindowTest, ALongTextAndTableHoldAWindowOfTheirPagesAndCtrlEndReachesTheirEnds) {
  const struct {
    const char* name;
    QByteArray bytes;
    QString last;
    const char* unit;  // a paragraph or a row of the page
    int units;         // in the whole document
  } cases[] = {{"long.txt", longText(), "The very last line of the text.", "p", 20002},
               {"long.csv", longTable(), "Person 60000", "tbody tr", 60000}};
  for (const auto& c : cases) {
    const QString path = write(c.name, c.bytes);
    open(path);
    WebDocumentPresentation* page = waitForPage(path);
    ASSERT_TRUE(page) << c.name;
    const int pages = state->documents->driver()->pageCount();
    ASSERT_GT(pages, 400) << c.name;
    const QString first = QStringLiteral("c.1/%1").arg(pages);
    EXPECT_TRUE(pageTextBecomes(first)) << c.name << ": " << state->ui->viewportPageText().toStdString();
    EXPECT_EQ(state->ui->viewportZoomText(), "100%");
    EXPECT_LT(held(*page, c.unit), c.units / 10) << c.name;

    pressInPage(*page, Qt::Key_End, Qt::ControlModifier);
    const QString atEnd = "document.body.innerText.includes(" + WebScripts::javaScriptStringLiteral(c.last) +
                          ") && scrollY + innerHeight + 2 >= document.scrollingElement.scrollHeight";
    EXPECT_TRUE(waitUntil([&] { return script(*page, atEnd).toBool(); })) << c.name << ": the end never showed";
    const QString last = QStringLiteral("c.%1/%1").arg(pages);
    EXPECT_TRUE(pageTextBecomes(last)) << c.name << ": " << state->ui->viewportPageText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return script(*page, "!document.querySelector('[data-tw-page=\"0\"]')").toBool(); }))
        << c.name << ": the first pages stayed in the page";
    EXPECT_LT(held(*page, c.unit), c.units / 10) << c.name;
  }
}

// A place kept as a share of the document (a tab's saved position) is put back on its page, in a
// block the page did not hold, and read back as the same share once the reader is there.
TEST_F(LongDocumentsInWindowTest, ASavedPlaceIsPutBackOnItsPage) {
  const QString path = write("long.txt", longText());
  open(path);
  WebDocumentPresentation* page = waitForPage(path);
  ASSERT_TRUE(page);
  DocumentViewportController& viewport = DocumentViewportController::shared();
  const int pages = state->documents->driver()->pageCount();
  std::optional<double> applied;
  viewport.restoreWebScrollRatio(0.625, [&](std::optional<double> ratio) { applied = ratio; });
  ASSERT_TRUE(waitUntil([&] { return applied.has_value(); }));
  EXPECT_DOUBLE_EQ(*applied, 0.625);
  // The page at five eighths of the text spans the window's top line.
  const QString onTop =
      QStringLiteral(
          "(() => { const e = document.querySelector('[data-tw-page=\"%1\"]');"
          " if (!e) return false; const r = e.getBoundingClientRect(); return r.top <= 2 && r.bottom > 2; })()")
          .arg(pages * 5 / 8);
  EXPECT_TRUE(waitUntil([&] { return script(*page, onTop).toBool(); })) << "page " << pages * 5 / 8;
  EXPECT_TRUE(waitUntil(
      [&] {
        advance(0.15);
        return std::abs(viewport.webScrollRatio() - 0.625) < 1.0 / pages;
      },
      20000))
      << viewport.webScrollRatio();
}

// Find counts the matches of the whole text, not only of the pages the page holds, and shows one
// far from the window: its block comes into the page with the match marked and current.
TEST_F(LongDocumentsInWindowTest, FindReachesAMatchFarFromTheWindow) {
  const QString path = write("long.txt", longText());
  open(path);
  WebDocumentPresentation* page = waitForPage(path);
  ASSERT_TRUE(page);
  state->ui->setFindQuery(QStringLiteral("lighthouse keeper"));
  state->uiController->findNext(*state->ui, *state->statusStore);
  EXPECT_TRUE(waitUntil([&] { return state->ui->findResultText() == "1/1"; }))
      << state->ui->findResultText().toStdString();
  const QString current =
      "(() => { const m = document.querySelector('mark.tarnwick-find-current'); "
      "if (!m) return ''; const r = m.getBoundingClientRect(); "
      "return r.top >= 0 && r.bottom <= innerHeight ? m.textContent : 'off screen'; })()";
  EXPECT_TRUE(waitUntil([&] { return script(*page, current).toString() == "lighthouse keeper"; }))
      << script(*page, current).toString().toStdString();
  // The match stands on the page of its paragraph, 13 000 of 20 000.
  const int pages = state->documents->driver()->pageCount();
  int shown = 0;
  EXPECT_TRUE(waitUntil([&] {
    advance(0.15);
    shown = state->ui->viewportPageText().section('/', 0, 0).mid(2).toInt();
    return shown > pages / 2;
  })) << state->ui->viewportPageText().toStdString();
  EXPECT_NEAR(shown, pages * 13 / 20, pages / 50);
  EXPECT_LT(held(*page, "p"), 2000);
}

// The find a tab left is found again where the reader is in it: in a long text read at its end,
// the current match is one of the last pages', not the first of the text.
TEST_F(LongDocumentsInWindowTest, AFindFoundAgainCountsFromTheReadersPlace) {
  const QString path = write("long.txt", longText());
  const QString other = write("other.txt", "Another text, without the words looked for.\n");
  open(path);
  WebDocumentPresentation* page = waitForPage(path);
  ASSERT_TRUE(page);
  pressInPage(*page, Qt::Key_End, Qt::ControlModifier);
  const int pages = state->documents->driver()->pageCount();
  const QString last = QStringLiteral("c.%1/%1").arg(pages);
  ASSERT_TRUE(pageTextBecomes(last)) << state->ui->viewportPageText().toStdString();
  state->openFind(SearchPresentation::overlay);
  state->ui->setFindQuery(QStringLiteral("the long text"));

  open(other);
  ASSERT_TRUE(waitForPage(other));
  for (const DocumentTabState& tab : state->documents->tabs()) {
    if (tab.source == path) state->documentController->switchToTab(tab.id, state->documentRuntime());
  }
  page = waitForPage(path);
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([&] {
    advance(0.4);
    return state->ui->findResultText() != u"…";
  }));
  const QStringList counter = state->ui->findResultText().split('/');
  ASSERT_EQ(counter.size(), 2) << state->ui->findResultText().toStdString();
  EXPECT_EQ(counter[1].toInt(), 20000);
  EXPECT_GT(counter[0].toInt(), 19000) << "counted from the end, where the reader is";
  EXPECT_TRUE(pageTextBecomes(last)) << "the reader stays at the end: " << state->ui->viewportPageText().toStdString();
}

// A search hit's term stands in every paragraph; the match shown is the one whose paragraph its
// snippet comes from, far from the window.
TEST_F(LongDocumentsInWindowTest, ASearchHitShowsTheMatchItsSnippetComesFrom) {
  const QString path = write("long.txt", longText());
  open(path);
  WebDocumentPresentation* page = waitForPage(path);
  ASSERT_TRUE(page);
  state->openSearchResult(DocumentSearchResult{
      .pageIndex = 0, .snippet = "Paragraph 17345 of the long text runs on", .highlightTerm = "the long text"});
  const QString current =
      "(() => { const m = document.querySelector('mark.tarnwick-find-current');"
      " return m ? m.closest('p').textContent.slice(0, 16) : ''; })()";
  EXPECT_TRUE(waitUntil([&] { return script(*page, current).toString() == "Paragraph 17345 "; }))
      << script(*page, current).toString().toStdString();
  EXPECT_EQ(DocumentViewportController::shared().webFindCount(), 20000);
}

}  // namespace
