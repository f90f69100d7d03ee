#include "app/AppState.h"
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "support/InWindowFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "support/WebPagesInWindow.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/FindBar.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {
// What the find bar in front shows: its field and its counter; nothing when no find is up.
std::optional<std::pair<QString, QString>> shownFindIn(const UIStore& ui, const QWidget& window) {
  if (!ui.findVisible() || ui.leftSidebarTab() != LeftSidebarTab::search) return std::nullopt;
  QWidget* bar = nullptr;
  if (ui.searchPresentation() == SearchPresentation::overlay) {
    bar = window.findChild<FindOverlayBar*>();
  } else {
    bar = window.findChild<FindBar*>();
  }
  if (!bar || !bar->isVisible()) return std::pair(QStringLiteral("<no bar>"), QString());
  return std::pair(bar->findChild<QLineEdit*>("findField")->text(), bar->findChild<QLabel*>("findResult")->text());
}

bool findFieldFocused(QWidget* focus) { return focus && focus->objectName() == u"findField"; }

// Two PDFs in two tabs of the window, searched with the find bars through the keyboard.
class FindInTabsInWindowTest : public InWindowTest {
 protected:
  // A page saying `word` `times` times.
  static QString writeWords(const QString& name, const QString& word, int times) {
    PdfFixtureWriter writer;
    writer.pages.append(PdfFixtureWriter::Page{});
    for (int i = 0; i < times; ++i) {
      writer.pages.last().texts.append(
          {72, 720.0 - 20 * i, 12, QStringLiteral("Line %1 names the %2 here.").arg(i).arg(word)});
    }
    const QString path = QDir(TestEnvironment::home()).filePath(name);
    writer.write(path);
    return path;
  }
  void showTab(const QString& source) {
    for (const DocumentTabState& tab : state->documents->tabs()) {
      if (tab.source == source) state->documentController->switchToTab(tab.id, state->documentRuntime());
    }
    ASSERT_EQ(state->documents->currentDocumentSource(), source);
    stack->sync();
    QCoreApplication::processEvents();
  }
  // Types the query into the find bar in front and waits for its count.
  void find(const QString& query) {
    type(query);
    advance(0.4);
    ASSERT_TRUE(waitUntil([&] { return state->ui->findResultText() != u"…"; }));
  }
  std::optional<std::pair<QString, QString>> shownFind() const { return shownFindIn(*state->ui, *window); }
};
}  // namespace

// The floating bar goes down with its tab; the search panel stays, emptied.
TEST_F(FindInTabsInWindowTest, AfterATabSwitchTheFindBarShowsThatTabsOwnSearchOrNone) {
  const QString rivers = writeWords("rivers.pdf", "river", 5);
  const QString lakes = writeWords("lakes.pdf", "lake", 3);
  open(rivers);
  open(lakes);
  for (const SearchPresentation presentation : {SearchPresentation::overlay, SearchPresentation::sidebar}) {
    const bool floating = presentation == SearchPresentation::overlay;
    SCOPED_TRACE(floating ? "floating bar" : "search panel");
    const auto openFind = [&] {
      state->openFind(presentation);
      ASSERT_TRUE(focusWhen(findFieldFocused));
    };
    showTab(rivers);
    openFind();
    find("river");
    press(Qt::Key_Return);
    press(Qt::Key_Return);
    EXPECT_EQ(shownFind(), std::pair(QStringLiteral("river"), QStringLiteral("2/5")));

    showTab(lakes);
    const std::optional<std::pair<QString, QString>> none =
        floating ? std::nullopt : std::optional(std::pair(QString(), QStringLiteral("0/0")));
    EXPECT_EQ(shownFind(), none) << "the other tab's search is not this tab's";
    EXPECT_TRUE(DocumentViewportController::shared().findHighlights().isEmpty());
    openFind();
    EXPECT_EQ(shownFind(), std::pair(QString(), QStringLiteral("0/0")));
    find("lake");
    EXPECT_EQ(shownFind(), std::pair(QStringLiteral("lake"), QStringLiteral("1/3")));

    // Each tab's own search comes back with it, found again in its own document.
    for (const auto& [source, query, counter, marks] :
         {std::tuple(rivers, "river", "1/5", 5), std::tuple(lakes, "lake", "1/3", 3)}) {
      showTab(source);
      // The find waits for the tab's place to be put back, then for its debounce.
      ASSERT_TRUE(waitUntil([&] {
        advance(0.4);
        return state->ui->findResultText() != u"…";
      }));
      EXPECT_EQ(shownFind(), std::pair(QString::fromLatin1(query), QString::fromLatin1(counter)));
      EXPECT_EQ(DocumentViewportController::shared().findHighlights().size(), marks) << "its own marks";
    }
    // Closed in each tab, for the next round.
    for (const QString& source : {rivers, lakes}) {
      showTab(source);
      state->uiController->closeFind(*state->ui, *state->statusStore);
    }
  }
}
// A find left open when the window closed is not there at the next start, over a table nobody
// searched.
TEST_F(FindInTabsInWindowTest, TheNextStartShowsNoFindBarTheLastRunLeftOpen) {
  open(writeWords("rivers.pdf", "river", 2));
  state->openFind(SearchPresentation::overlay);
  ASSERT_TRUE(focusWhen(findFieldFocused));
  find("river");
  ASSERT_EQ(shownFind(), std::pair(QStringLiteral("river"), QStringLiteral("1/2")));
  closeWindow();

  openWindow();
  open(write("people.csv", "name,city\nAda,London\nAlan,Wilmslow\n"));
  EXPECT_EQ(shownFind(), std::nullopt);
  const FindOverlayBar* bar = window->findChild<FindOverlayBar*>();
  EXPECT_TRUE(!bar || !bar->isVisible()) << "no floating find bar over the table";
}

namespace {
// Pages that link to each other, shown one after another in one tab, with the find bar up.
class FindInPagesInWindowTest : public WebPagesInWindowTest {
 protected:
  static QByteArray filler(const QString& marker) {
    QByteArray out;
    for (int i = 0; i < 50; ++i) {
      out += QStringLiteral("<p>%1 line %2 goes on for long enough to take up its own line.</p>\n")
                 .arg(marker)
                 .arg(i)
                 .toUtf8();
    }
    return out;
  }
  // The find's marks in the page.
  int marks(WebDocumentPresentation& page) {
    return int(number(page, "document.querySelectorAll('mark.tarnwick-find-match').length"));
  }
  // Lets the live find's debounce pass, as often as a find waiting for the page's place needs, and
  // waits for its count.
  bool counted() {
    return waitUntil([&] {
      advance(0.4);
      return state->ui->findResultText() != u"…";
    });
  }
  std::optional<std::pair<QString, QString>> shownFind() const { return shownFindIn(*state->ui, *window); }
};
}  // namespace

TEST_F(FindInPagesInWindowTest, TheCounterAndMarksAreThoseOfThePageInFrontAfterALinkAndAfterBack) {
  const QString first =
      write("first.html", "<html><body><h1>Streams</h1><p>One river, a second river, a third river.</p>" +
                              filler("Upstream") + "<p><a id=\"on\" href=\"second.html#far\">On</a></p>" +
                              filler("Downstream") + "</body></html>");
  const QString second =
      write("second.html", "<html><body><h1>More</h1><p>A river and a river.</p>" + filler("Before") +
                               "<h2 id=\"far\">Far</h2><p>The river, the river, the river.</p>" + filler("After") +
                               "</body></html>");
  open(first);
  WebDocumentPresentation* page = waitForPage(first);
  ASSERT_TRUE(page);
  state->openFind(SearchPresentation::overlay);
  ASSERT_TRUE(focusWhen(findFieldFocused));
  type("river");
  ASSERT_TRUE(counted());
  ASSERT_EQ(shownFind(), std::pair(QStringLiteral("river"), QStringLiteral("1/3")));

  click(*page, "on");
  ASSERT_TRUE(waitUntil([&] { return state->documents->currentDocumentSource() == second; }));
  EXPECT_EQ(shownFind(), std::pair(QStringLiteral("river"), QStringLiteral("…"))) << "not the first page's figure";
  // The find is due at once, while the page may still be loading: it counts once the page has.
  stack->sync();
  ASSERT_TRUE(counted());
  page = waitForPage(second);
  ASSERT_TRUE(page);
  EXPECT_EQ(shownFind(), std::pair(QStringLiteral("river"), QStringLiteral("3/5")))
      << "the current match is the first at the reader's place, the link's anchor, not the page's first";
  EXPECT_EQ(marks(*page), 5);
  QWidget* focus = QApplication::focusWidget();
  EXPECT_TRUE(focus && page->widget()->isAncestorOf(focus))
      << "the keyboard goes on in the page, not to the find field, where a key would replace the query"
      << (focus ? (focus->objectName() + "/" + focus->metaObject()->className()).toStdString() : std::string("none"));

  press(Qt::Key_Left, Qt::AltModifier);
  page = waitForPage(first);
  ASSERT_TRUE(page);
  const double place = scrollY(*page);
  ASSERT_GT(place, 500) << "Back brings the page back where its link was";
  ASSERT_TRUE(counted());
  EXPECT_EQ(shownFind(), std::pair(QStringLiteral("river"), QStringLiteral("1/3")));
  EXPECT_EQ(marks(*page), 3);
  EXPECT_NEAR(scrollY(*page), place, 2) << "found again where the reader is, not at its first match";
  EXPECT_EQ(state->documents->tabs().size(), 1);
}
