/*
 * Checks that a flashcard's jump to its page waits for the card's document and moves nothing when
 * a different document is open afterwards. Two PDFs are in play: AppState opens and tracks the
 * current document, while a separate viewer.pdf fills the PdfView registered with the shared
 * viewport controller. The jump is a coroutine, so the tests run the event loop until it has
 * finished and then read the shown page.
 */
#include "app/AppState.h"
#include "documents/DocumentIdentity.h"
#include "documents/tabs/DocumentStore.h"
#include "flashcards/views/FlashcardPanelView.h"
#include "persistence/SettingsStore.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/views/PdfView.h"
#include "support/FakeHttpServer.h"
#include "support/ManualClockFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {
QByteArray jumpFixturePdf(int pageCount) {
  PdfFixtureWriter writer;
  for (int i = 0; i < pageCount; ++i) writer.pages.append(PdfFixtureWriter::Page{300, 400});
  return writer.bytes();
}

// Sets the flag once the task has run to its end.
QCoro::Task<> noteJumpFinished(QCoro::Task<> jump, bool* finished) {
  // The task was taken by value, so this coroutine keeps the jump alive; the flag has to outlive
  // it.
  co_await jump;
  *finished = true;
}

// A card's page jump in the application: a three-page PDF is open, the viewer shows ten pages
// (so every page a jump asks for can be seen), and downloads land in a folder of the test's.
class FlashcardJumpTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    storage = QDir(TestEnvironment::home()).filePath(QStringLiteral("Stored"));
    // Has to be set before a download starts, as the first test expects the paper under this
    // folder.
    state->settings->setDocumentStorageDirectory(storage);
    opened = QDir(TestEnvironment::home()).filePath(QStringLiteral("opened.pdf"));
    PdfFixtureWriter writer;
    writer.pages = {PdfFixtureWriter::Page{}, PdfFixtureWriter::Page{}, PdfFixtureWriter::Page{}};
    writer.write(opened);
    state->openTarget(opened);
    ASSERT_EQ(state->documents->currentDocumentSource(), opened);
    const QString viewed = QDir(TestEnvironment::home()).filePath(QStringLiteral("viewer.pdf"));
    QFile file(viewed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jumpFixturePdf(10));
    file.close();
    auto document = PdfDocument::open(viewed);
    ASSERT_TRUE(document);
    view = std::make_unique<PdfView>();
    view->resize(400, 500);
    view->show();
    view->setDocument(*document);
    DocumentViewportController::shared().setPdfView(view.get());
  }
  void TearDown() override {
    // The shared controller outlives each test and was given a bare pointer, so it lets go of the
    // view before the view is destroyed.
    DocumentViewportController::shared().setPdfView(nullptr);
    view.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  // Page numbers start at 1 while card page indexes start at 0; -1 stands for no page and matches
  // no expectation.
  int shownPage() const { return DocumentViewportController::shared().currentPageNumber().value_or(-1); }
  void jump(const Flashcard& card) {
    bool finished = false;
    auto watching = noteJumpFinished(FlashcardPanelView::jumpToCardPage(state.get(), card), &finished);
    ASSERT_TRUE(waitUntil([&] { return finished; })) << "the jump never ended";
  }
  static Flashcard card(const QString& docId, const QString& source, int pageIndex) {
    return {"card", docId, "Title", source, pageIndex, "Front", "Back", {}, {}, 2.5, 1, 0};
  }

  FakeHttpServer server;
  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
  QString storage;
  QString opened;
};
}  // namespace

TEST_F(FlashcardJumpTest, TheViewerMovesOnlyOnceTheCardsDocumentHasOpened) {
  // Five pages, so that the card's index 3, which is page 4, exists in the paper.
  ScriptedReply download{200, jumpFixturePdf(5), "application/pdf"};
  download.held = true;
  server.enqueue(QStringLiteral("/paper.pdf"), download);
  const QString stored = QDir(storage).filePath(QStringLiteral("paper.pdf"));
  // The id the downloaded paper gets: its title and where it is kept.
  const QString paperId = DocumentIdentity::documentId(std::optional<QString>(QStringLiteral("paper")), stored, {});

  bool finished = false;
  auto watching = noteJumpFinished(
      FlashcardPanelView::jumpToCardPage(state.get(), card(paperId, server.baseUrl().toString() + "/paper.pdf", 3)),
      &finished);
  ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
  // The request has arrived but its reply is held. A few rounds of events give a jump that does
  // not wait the chance to move the viewer.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(finished);
  EXPECT_EQ(shownPage(), 1) << "nothing moves while the paper downloads";
  EXPECT_EQ(state->documents->currentDocumentSource(), opened);

  server.release();
  ASSERT_TRUE(waitUntil([&] { return finished; })) << "the jump never ended";
  ASSERT_EQ(state->documents->currentDocumentSource(), stored);
  ASSERT_EQ(state->documents->currentDocumentId(), paperId);
  EXPECT_EQ(shownPage(), 4);
}

TEST_F(FlashcardJumpTest, ACardOfAnotherDocumentOrAFailedOpenMovesNothingAndNoSourceMovesTheOpenDocument) {
  // Each card asks for index 2, which is page 3. The first two stay on page 1, because the id does
  // not match the open document or the file does not exist. With no source there is nothing to
  // open, and the viewer goes to page 3 of what it shows.
  const struct {
    const char* name;
    Flashcard card;
    int page;
  } cases[] = {
      {"the open document's source under another id", card("another document", opened, 2), 1},
      {"a source that does not open", card("missing", QDir(storage).filePath("missing.pdf"), 2), 1},
      {"no source", card("any", QString(), 2), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Back to page 1, so a page left by one case cannot pass for the result of the next.
    DocumentViewportController::shared().goToPage(0);
    jump(c.card);
    EXPECT_EQ(shownPage(), c.page);
    EXPECT_EQ(state->documents->currentDocumentSource(), opened);
  }
}
