#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "support/DesktopUrlSpy.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/DocumentHostEnvironment.h"
#include "viewer/views/DocumentStackView.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Back, Forward and links between documents, over PDFs of six pages shown by the window's own
// document hosts (no web engine): a.pdf, b.pdf and c.pdf side by side in one folder.
class NavigationHistoryTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    folder = QDir(TestEnvironment::home()).filePath(QStringLiteral("papers"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"a", "b", "c"}) {
      PdfFixtureWriter writer;
      for (int i = 0; i < 6; ++i) {
        PdfFixtureWriter::Page page;
        page.texts = {{72, 700, 14, QStringLiteral("%1 page %2").arg(QLatin1String(name)).arg(i + 1)}};
        writer.pages.append(page);
      }
      writer.write(path(name));
    }
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    DocumentHostEnvironment hosts;
    hosts.viewport = &DocumentViewportController::shared();
    hosts.documents = state->documents.get();
    AppState* shown = state.get();
    hosts.applyPendingViewportRestore = [shown] {
      shown->documentController->applyPendingViewportRestore(shown->documentRuntime());
    };
    window = std::make_unique<QWidget>();
    stack = new DocumentStackView(*state->documents, *state->ui, hosts, window.get());
    window->resize(700, 600);
    stack->resize(window->size());
    window->show();
  }
  void TearDown() override {
    window.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  QString path(const char* name) const { return QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".pdf")); }
  QUrl base() const { return QUrl::fromLocalFile(folder + QLatin1Char('/')); }

  // "a p3": the shown document and page, once the hosts show what the stores say.
  QString place() {
    stack->sync();
    QCoreApplication::processEvents();
    state->refreshViewportStatus();
    const QString name = QFileInfo(state->documents->currentDocumentSource()).completeBaseName();
    const std::optional<int> page = DocumentViewportController::shared().currentPageNumber();
    return name + QStringLiteral(" p") + (page ? QString::number(*page) : QStringLiteral("-"));
  }
  // Waits until the window shows that place; false (with the place it shows) when it never does.
  ::testing::AssertionResult shows(const QString& wanted) {
    QString seen;
    if (waitUntil([&] { return (seen = place()) == wanted; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shows " << seen.toStdString() << ", not " << wanted.toStdString();
  }
  void open(const char* name) {
    state->openTarget(path(name));
    ASSERT_TRUE(shows(QLatin1String(name) + QStringLiteral(" p1")));
    settle();
  }
  // A new PDF is shown from its start, fitted, once more on the next turns of the event loop.
  void settle() {
    ASSERT_TRUE(waitUntil([&] { return !state->documents->fitWidthOnNextDocumentLoad(); }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
  }

  QString folder;
  std::unique_ptr<AppState> state;
  std::unique_ptr<QWidget> window;
  DocumentStackView* stack = nullptr;
};

TEST_F(NavigationHistoryTest, BackReturnsAcrossDocumentsInTheTabAndForwardGoesAgain) {
  open("a");
  state->goToPage(3);
  ASSERT_TRUE(shows("a p3"));
  // A link to another document: it takes the tab's place, at its top.
  state->followDocumentLink(QStringLiteral("b.pdf"), base(), false);
  ASSERT_TRUE(shows("b p1"));
  settle();
  EXPECT_EQ(state->documents->tabs().size(), 1);
  state->jumpToPage(5);
  ASSERT_TRUE(shows("b p5"));

  state->navigateBack();
  EXPECT_TRUE(shows("b p1"));
  state->navigateBack();
  EXPECT_TRUE(shows("a p3")) << "back in the document the link replaced, where the link was";
  EXPECT_EQ(state->documents->tabs().size(), 1);
  state->navigateForward();
  EXPECT_TRUE(shows("b p1"));
  state->navigateForward();
  EXPECT_TRUE(shows("b p5"));
  state->navigateForward();
  EXPECT_EQ(state->statusStore->current(), "No next location");
  EXPECT_TRUE(shows("b p5"));
}

TEST_F(NavigationHistoryTest, ANewJumpForgetsWhatForwardHad) {
  open("a");
  state->jumpToPage(4);
  ASSERT_TRUE(shows("a p4"));
  state->navigateBack();
  ASSERT_TRUE(shows("a p1"));
  ASSERT_EQ(state->nextLocations().size(), 1);
  state->jumpToPage(2);
  ASSERT_TRUE(shows("a p2"));
  EXPECT_TRUE(state->nextLocations().isEmpty());
  state->navigateForward();
  EXPECT_EQ(state->statusStore->current(), "No next location");
  EXPECT_TRUE(shows("a p2"));
  state->navigateBack();
  EXPECT_TRUE(shows("a p1"));
}

TEST_F(NavigationHistoryTest, ANewTabOpensBehindAndAClosedTabsPlacesAreSkipped) {
  open("a");
  state->jumpToPage(4);
  ASSERT_TRUE(shows("a p4"));
  const qsizetype places = state->previousLocations().size();
  // Ctrl or the middle button: a tab behind this one, and the reader stays.
  state->followDocumentLink(QStringLiteral("c.pdf"), base(), true);
  ASSERT_TRUE(waitUntil([&] { return state->documents->tabs().size() == 2; }));
  EXPECT_TRUE(shows("a p4"));
  EXPECT_EQ(state->statusStore->current(), "Opened c in a new tab");
  EXPECT_EQ(state->previousLocations().size(), places) << "staying is no jump";

  state->documentController->switchToTab(state->documents->tabs().last().id, state->documentRuntime());
  ASSERT_TRUE(shows("c p1"));
  settle();
  state->jumpToPage(3);
  ASSERT_TRUE(shows("c p3"));
  state->documentController->closeActiveTab(state->documentRuntime());
  ASSERT_TRUE(shows("a p4"));
  state->navigateBack();
  EXPECT_TRUE(shows("a p1")) << "the closed tab's place is passed over";
  state->navigateBack();
  EXPECT_EQ(state->statusStore->current(), "No previous location");
}

TEST_F(NavigationHistoryTest, LinksOutOfTheDocumentGoToTheDesktopOrSayWhyNot) {
  open("a");
  DesktopUrlSpy browser({QStringLiteral("https"), QStringLiteral("mailto")});
  state->followDocumentLink(QStringLiteral("https://example.org/guide#part"), base(), false);
  state->followDocumentLink(QStringLiteral("mailto:reader@example.org"), base(), true);
  EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl("https://example.org/guide#part"), QUrl("mailto:reader@example.org")}));
  EXPECT_EQ(state->statusStore->current(), "Sent to the desktop's mail program: reader@example.org");
  ASSERT_TRUE(state->statusStore->hotkeyToast()) << "said where the reader looks: the window shows no change";
  EXPECT_TRUE(shows("a p1")) << "the document stays as it is";

  ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("drafts")));
  const struct {
    const char* href;
    const char* sentence;
  } refused[] = {
      {"beta.md", "beta.md was not found next to a.pdf"},
      {"../notes/beta.md#top", "../notes/beta.md was not found next to a.pdf"},
      {"drafts", "drafts is a folder, not a document"},
      {"ftp://example.org/file", "Links to ftp: addresses are not opened"},
  };
  for (const auto& row : refused) {
    state->followDocumentLink(QString::fromUtf8(row.href), base(), false);
    EXPECT_EQ(state->statusStore->current(), QString::fromUtf8(row.sentence)) << row.href;
    ASSERT_FALSE(state->statusStore->events().isEmpty());
    EXPECT_EQ(state->statusStore->events().first().level, StatusLevel::error) << row.href;
  }
  EXPECT_TRUE(shows("a p1"));
  EXPECT_EQ(state->documents->tabs().size(), 1);
}
}  // namespace
