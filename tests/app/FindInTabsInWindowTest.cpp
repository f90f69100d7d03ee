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
#include "viewer/DocumentViewportController.h"
#include "viewer/views/FindBar.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {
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
  // What the find bar in front shows: its field and its counter; nothing when no find is up.
  std::optional<std::pair<QString, QString>> shownFind() const {
    const UIStore& ui = *state->ui;
    if (!ui.findVisible() || ui.leftSidebarTab() != LeftSidebarTab::search) return std::nullopt;
    QWidget* bar = nullptr;
    if (ui.searchPresentation() == SearchPresentation::overlay) {
      bar = window->findChild<FindOverlayBar*>();
    } else {
      bar = window->findChild<FindBar*>();
    }
    if (!bar) return std::pair(QStringLiteral("<no bar>"), QString());
    return std::pair(bar->findChild<QLineEdit*>("findField")->text(), bar->findChild<QLabel*>("findResult")->text());
  }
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
      ASSERT_TRUE(focusWhen([](QWidget* focus) { return focus && focus->objectName() == u"findField"; }));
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
      advance(0.4);
      ASSERT_TRUE(waitUntil([&] { return state->ui->findResultText() != u"…"; }));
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
