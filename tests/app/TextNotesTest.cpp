#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/PdfPageSpace.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/NoteTestSupport.h"
#include "support/ManualClockFixture.h"
#include "support/ScopedFullDisk.h"
#include "viewer/DocumentViewportController.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
struct OpenedEditor {
  QString contents;
  QRectF bounds;
  QPointF screenPoint;
};

class PlainDriver final : public DocumentDriver {
 public:
  QString title() const override { return "Plain"; }
  int pageCount() const override { return 1; }
  QString text(int, int) const override { return {}; }
  QString readableText(int, int) const override { return {}; }
  QList<Section> outlineSections() const override { return {}; }
  QString docType() const override { return "md"; }
};
}  // namespace

class TextNotesTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    state = std::make_unique<AppState>(clock, [](const QString&) {});
    state->setNoteEditorPresenter([this](const PdfAnnotation& note, QPointF point) {
      editors.append({note.contents(), note.bounds(), point});
    });
  }
  void TearDown() override {
    DocumentViewportController::shared().setPdfView(nullptr);
    view.reset();
    state.reset();
    ManualClockTest::TearDown();
  }

  // A copy of a generated PDF, opened and shown in a PDF view.
  void open(double pageWidth = 612, double pageHeight = 792) {
    PdfFixtureWriter writer;
    PdfFixtureWriter::Page page{pageWidth, pageHeight};
    page.texts = {{20, pageHeight - 60, 14, QStringLiteral("Notes go here")}};
    writer.pages = {page, page};
    path = QDir(TestEnvironment::home()).filePath("Notes.pdf");
    writer.write(path);
    state->openTarget(path);
    ASSERT_TRUE(state->documents->driver() && state->documents->driver()->pdfDocument());
    view = std::make_unique<PdfView>();
    view->resize(600, 500);
    view->show();
    view->setDocument(*state->documents->driver()->pdfDocument());
    DocumentViewportController::shared().setPdfView(view.get());
  }

  // The notes of a page as the file on disk has them.
  QList<PdfAnnotation> savedNotes(int pageIndex = 0) const {
    return annotationsOf(pageOf(openOrFail(path), pageIndex));
  }
  // Where a note is, in the bottom-left page space the actions place notes in.
  QRectF placed(const PdfAnnotation& note, int pageIndex) const {
    return PdfPageSpace::flipped(note.bounds(), pageOf(openOrFail(path), pageIndex).size().height());
  }
  static void expectNear(const QRectF& actual, const QRectF& expected) {
    EXPECT_NEAR(actual.left(), expected.left(), 0.5);
    EXPECT_NEAR(actual.top(), expected.top(), 0.5);
    EXPECT_NEAR(actual.width(), expected.width(), 0.5);
    EXPECT_NEAR(actual.height(), expected.height(), 0.5);
  }
  QString status() const { return state->statusStore->current(); }
  QStringList events() const {
    QStringList messages;
    for (const StatusEvent& event : state->statusStore->events()) messages.append(event.message);
    return messages;
  }
  static VisualRegionSelection region() { return {1, QRectF(100, 500, 180, 50), QRectF(40, 60, 180, 50)}; }

  std::unique_ptr<AppState> state;
  std::unique_ptr<PdfView> view;
  QString path;
  QList<OpenedEditor> editors;
};

TEST_F(TextNotesTest, TextBoxPlacementArmsTheDragAndPlacesAnEmptyNoteWithItsEditor) {
  state->startTextBoxPlacement();
  EXPECT_EQ(status(), "Text boxes are available for PDFs first");
  EXPECT_FALSE(state->ui->visualRegionSelectionMode());

  open();
  state->ui->setVisualRegionSelection(region());
  state->ui->setVisualRegionOCRCacheKey(QStringLiteral("2:1000:5000:1800:500"));
  state->ui->setVisualRegionOCRText(QStringLiteral("cached"));
  state->ui->setRegionOCRInProgress(true);
  state->startTextBoxPlacement();
  EXPECT_EQ(status(), "Drag to place a text box");
  EXPECT_EQ(state->ui->regionToolIntent(), RegionToolIntent::textBox);
  EXPECT_TRUE(state->ui->visualRegionSelectionMode());
  EXPECT_EQ(state->ui->visualRegionSelection(), std::nullopt) << "the selected region is dropped";
  EXPECT_EQ(state->ui->visualRegionOCRCacheKey(), std::nullopt);
  EXPECT_EQ(state->ui->visualRegionOCRText(), std::nullopt);
  EXPECT_FALSE(state->ui->regionOCRInProgress());

  // The drag's end hands its rectangle over.
  state->placeTextBox(region());
  EXPECT_EQ(status(), "Text box placed · p.2");
  const QList<PdfAnnotation> notes = savedNotes(1);
  ASSERT_EQ(notes.size(), 1) << "written to the file";
  EXPECT_EQ(notes[0].type(), "FreeText");
  EXPECT_EQ(notes[0].contents(), "");
  expectNear(placed(notes[0], 1), region().pageRect);
  ASSERT_EQ(editors.size(), 1);
  EXPECT_EQ(editors[0].bounds, notes[0].bounds());
  EXPECT_EQ(editors[0].screenPoint, DocumentViewportController::shared().screenPoint(region().pageRect, 1));
}

TEST_F(TextNotesTest, ANoteGoesIntoTheSelectedRegionWhichIsThenCleared) {
  open();
  state->ui->setVisualRegionSelection(region());
  state->addTextNote("  hello \n");
  EXPECT_EQ(status(), "Added note · p.2");
  ASSERT_GE(events().size(), 2);
  EXPECT_EQ(events()[0], "Added note · p.2");
  EXPECT_EQ(events()[1], "Region cleared") << "the region is cleared after the note is placed";
  EXPECT_FALSE(state->ui->visualRegionSelection());

  const QList<PdfAnnotation> notes = savedNotes(1);
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes[0].contents(), "hello");
  expectNear(placed(notes[0], 1), region().pageRect);
  ASSERT_EQ(editors.size(), 1);
  EXPECT_EQ(editors[0].contents, "hello");
}

TEST_F(TextNotesTest, TheDefaultBoxFitsANarrowPageAndStaysOnItNearItsEdge) {
  open(150, 400);
  // The middle of the view a few points below the second page's top edge.
  const QRectF page = view->convertRectFromPage(QRectF(0, 0, 150, 400), 1);
  view->setScrollPosition(view->scrollPosition() + QPointF(0, page.top() + 5 - view->viewBounds().center().y()));
  state->addTextNote("edge");
  EXPECT_EQ(status(), "Added note · p.2");
  const QList<PdfAnnotation> notes = savedNotes(1);
  ASSERT_EQ(notes.size(), 1);
  // No wider than the page, and moved down from the edge rather than cut off.
  expectNear(placed(notes[0], 1), QRectF(0, 400 - 60, 150, 60));
  EXPECT_EQ(editors.size(), 1);
}

TEST_F(TextNotesTest, ANoteWithoutTextFillsTheCommandBarInstead) {
  open();
  state->addTextNote("   ");
  EXPECT_EQ(state->commandText(), ":note ");
  EXPECT_EQ(status(), "Type your note, then press ⏎");
  state->ui->setVisualRegionSelection(region());
  state->addTextNote("\n");
  EXPECT_EQ(status(), "Type your note for the selected region, then press ⏎");
  EXPECT_TRUE(savedNotes(0).isEmpty());
  EXPECT_TRUE(savedNotes(1).isEmpty());
  EXPECT_TRUE(editors.isEmpty());
}

// On a full disk the note's failure names the file and the system's reason, on screen.
TEST_F(TextNotesTest, ANoteTheFileCannotTakeIsReportedAndLeavesNoTrace) {
  open();
  const QByteArray before = fileBytes(path);
  const ScopedFullDisk full;
  const QString reason = R"(Could not save "Notes.pdf": No space left on device; the note was not kept)";

  state->placeTextBox(region());
  EXPECT_EQ(status(), reason);

  state->ui->setVisualRegionSelection(region());
  state->addTextNote("lost?");
  EXPECT_EQ(status(), reason);
  ASSERT_TRUE(state->statusStore->hotkeyToast());
  EXPECT_EQ(state->statusStore->hotkeyToast()->message, reason) << "the failure is the toast on show";
  EXPECT_EQ(state->ui->visualRegionSelection(), region()) << "the region stays for another try";

  EXPECT_TRUE(editors.isEmpty());
  EXPECT_FALSE(events().contains("Text box placed · p.2"));
  EXPECT_FALSE(events().contains("Added note · p.2"));
  EXPECT_EQ(fileBytes(path), before);
  const Result<PdfPage> shown = state->documents->driver()->pdfDocument()->page(1);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(annotationsOf(*shown).isEmpty()) << "the page shows no note the file lacks";
}

TEST_F(TextNotesTest, DocumentsWithoutPdfPagesAreRefused) {
  state->addTextNote("x");
  EXPECT_EQ(status(), "Open a PDF to add a text note");

  state->documents->setDriver(std::make_shared<PlainDriver>());
  state->placeTextBox(region());
  EXPECT_EQ(status(), "Text boxes are available for PDFs");
  state->ui->setVisualRegionSelection(region());
  state->addTextNote("x");
  EXPECT_EQ(status(), "Text notes are available for PDFs");

  // A region on a page the document does not have.
  open();
  state->placeTextBox({7, QRectF(10, 10, 50, 50), {}});
  EXPECT_EQ(status(), "Text boxes are available for PDFs");
  EXPECT_TRUE(editors.isEmpty());
}
