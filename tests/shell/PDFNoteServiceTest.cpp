#include "NoteTestSupport.h"
#include "platform/pdf/PdfPageSpace.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/PDFNoteService.h"
#include "support/ScopedFullDisk.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

std::optional<PdfAnnotation> withContents(const PdfPage& page, const QString& text) {
  for (const PdfAnnotation& annotation : annotationsOf(page)) {
    if (annotation.contents() == text) return annotation;
  }
  return std::nullopt;
}
}  // namespace

TEST(PDFNoteService, OnlyTextAndFreeTextAnnotationsAreNotesAndOnlyWidgetsAreFormFields) {
  const PdfDocument document = openOrFail(writeNotesPdf());
  QList<bool> notes;
  for (const PdfAnnotation& annotation : annotationsOf(pageOf(document))) {
    notes.append(PDFNoteService::isNoteAnnotation(annotation));
  }
  // Text, FreeText, highlight, no type, Text without contents, form field.
  EXPECT_EQ(notes, (QList<bool>{true, true, false, false, true, false}));
  EXPECT_EQ(PDFNoteService::formFieldCount(&document), 1);
  EXPECT_EQ(PDFNoteService::formFieldCount(nullptr), 0);
  EXPECT_FALSE(PDFNoteService::saveDocumentInPlace(nullptr));
  EXPECT_FALSE(PDFNoteService::saveDocument(nullptr, QDir(TestEnvironment::home()).filePath("copy.pdf")));
}

TEST(PDFNoteService, AddingChangingAndRemovingANoteEachWriteTheFile) {
  const QString path = writeNotesPdf();
  const PdfDocument document = openOrFail(path);
  const PdfPage page = pageOf(document);
  // Stored exactly as handed in: the service trims nothing.
  const QString text = QStringLiteral("  Grüße\n\nzweite Zeile  ");
  // Bottom-left page space: 150 to 210 points up the 400-point page.
  const Result<PdfAnnotation> note = PDFNoteService::addNoteAnnotation(text, page, QRectF(50, 150, 120, 60));
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->contents(), text);

  {
    const PdfPage reopened = pageOf(openOrFail(path));
    const std::optional<PdfAnnotation> written = withContents(reopened, text);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->type(), QStringLiteral("FreeText"));
    const QRectF box = PdfPageSpace::flipped(written->bounds(), 400);
    EXPECT_NEAR(box.left(), 50, 0.5);
    EXPECT_NEAR(box.top(), 150, 0.5);
    EXPECT_NEAR(box.width(), 120, 0.5);
    EXPECT_NEAR(box.height(), 60, 0.5);
    const auto style = written->style();
    ASSERT_TRUE(style.has_value()) << style.error().message.toStdString();
    const PdfAnnotationStyle& look = PDFNoteService::noteStyle();
    EXPECT_EQ(style->fontName, QStringLiteral("Helv"));
    EXPECT_EQ(style->fontSize, 12);
    EXPECT_TRUE(near(style->fontColor, look.fontColor, 1)) << style->fontColor.name().toStdString();
    EXPECT_TRUE(near(style->fillColor, look.fillColor, 1)) << style->fillColor.name().toStdString();
    EXPECT_NEAR(style->opacity, 0.92, 0.001);
    EXPECT_EQ(style->alignment, PdfAnnotationStyle::Alignment::left);
    EXPECT_EQ(style->borderWidth, 1);
    // The box is drawn yellow at 0.92 over the white page: (255, 221, 114).
    const QImage drawn = reopened.render(1).value();
    EXPECT_TRUE(near(QColor(drawn.pixel(160, 240)), QColor(255, 221, 114)))
        << QColor(drawn.pixel(160, 240)).name().toStdString();
  }

  ASSERT_TRUE(PDFNoteService::updateNoteAnnotation(*note, QStringLiteral("Changed words")));
  EXPECT_TRUE(withContents(pageOf(openOrFail(path)), QStringLiteral("Changed words")).has_value());
  EXPECT_FALSE(withContents(pageOf(openOrFail(path)), text).has_value());

  PdfAnnotation removed = *note;
  ASSERT_TRUE(PDFNoteService::removeNoteAnnotation(removed));
  EXPECT_EQ(contentsOf(pageOf(openOrFail(path))), contentsOf(pageOf(openOrFail(writeNotesPdf("original.pdf")))));
  // Gone from the file altogether, not merely from the page.
  EXPECT_FALSE(fileBytes(path).contains("Changed words"));
  EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
}

TEST(PDFNoteService, AFailedWriteInPlaceLeavesTheFileAndThePageAsTheyWere) {
  struct Case {
    const char* name;
    std::function<Result<void>(const PdfPage& page, PdfAnnotation& note)> change;
  };
  const Case cases[] = {
      {"add",
       [](const PdfPage& page, PdfAnnotation&) -> Result<void> {
         const Result<PdfAnnotation> added =
             PDFNoteService::addNoteAnnotation(QStringLiteral("New"), page, QRectF(50, 150, 120, 60));
         if (!added) return std::unexpected(added.error());
         return {};
       }},
      {"update", [](const PdfPage&,
                    PdfAnnotation& note) { return PDFNoteService::updateNoteAnnotation(note, QStringLiteral("New")); }},
      {"remove", [](const PdfPage&, PdfAnnotation& note) { return PDFNoteService::removeNoteAnnotation(note); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = writeNotesPdf(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
    const QByteArray before = fileBytes(path);
    const PdfDocument document = openOrFail(path);
    const PdfPage page = pageOf(document);
    const QStringList texts = contentsOf(page);
    PdfAnnotation note = annotationsOf(page)[1];

    {
      const ScopedFullDisk full;
      const Result<void> changed = c.change(page, note);
      ASSERT_FALSE(changed);
      EXPECT_EQ(changed.error().message,
                QStringLiteral(R"(Could not save "%1.pdf": No space left on device; the note was not kept)")
                    .arg(QString::fromLatin1(c.name)));
    }
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(leftoverTemporaryFiles().isEmpty()) << leftoverTemporaryFiles().join(' ').toStdString();
    // The page shows what the file holds: no new note, the old text, the note still there (a
    // removed one is put back last, and `note` follows it).
    const auto sorted = [](QStringList list) {
      list.sort();
      return list;
    };
    EXPECT_EQ(sorted(contentsOf(page)), sorted(texts));
    EXPECT_EQ(note.contents(), QStringLiteral("Boxed words"));
    EXPECT_TRUE(withContents(page, QStringLiteral("Boxed words")) == note);

    // The next write that succeeds does not bring the failed change along.
    ASSERT_TRUE(PDFNoteService::saveDocumentInPlace(&document));
    EXPECT_EQ(sorted(contentsOf(pageOf(openOrFail(path)))), sorted(texts));
  }
}

TEST(PDFNoteService, ACopyGoesToANewFileOrReplacesAnExistingOne) {
  const PdfDocument document = openOrFail(writeNotesPdf());
  ASSERT_TRUE(
      PDFNoteService::addNoteAnnotation(QStringLiteral("In the copy"), pageOf(document), QRectF(50, 150, 120, 60)));
  const QDir home(TestEnvironment::home());
  const QString fresh = home.filePath(QStringLiteral("fresh.pdf"));
  const QString existing = home.filePath(QStringLiteral("existing.pdf"));
  QFile old(existing);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("not a PDF at all");
  old.close();

  for (const QString& destination : {fresh, existing}) {
    ASSERT_TRUE(PDFNoteService::saveDocument(&document, destination)) << destination.toStdString();
    EXPECT_TRUE(withContents(pageOf(openOrFail(destination)), QStringLiteral("In the copy")).has_value());
  }
  EXPECT_EQ(document.filePath(), home.filePath(QStringLiteral("notes.pdf")));
  EXPECT_FALSE(PDFNoteService::saveDocument(&document, home.filePath(QStringLiteral("missing/copy.pdf"))));
  EXPECT_TRUE(leftoverTemporaryFiles().isEmpty());
}

TEST(PDFNoteService, TheAttachedViewShowsANewNoteAndItsHighlightsNeverReachTheFile) {
  const QString path = writeNotesPdf();
  const PdfDocument document = openOrFail(path);
  PdfView view;
  view.resize(400, 500);
  view.show();
  view.setDocument(document);
  view.setScaleFactor(1);
  DocumentViewportController& viewport = DocumentViewportController::shared();
  viewport.setPdfView(&view);
  const auto waitForRendering = [&] {
    ASSERT_TRUE(waitUntil(&view, &PdfView::renderingFinished, [&] { return view.isRenderingComplete(); }));
  };
  waitForRendering();
  // A find match and the spoken word are drawn by the view only.
  PdfSelection marked{{PdfSelectionRange{0, 0, 5}}};
  view.setHighlights({{marked, QColor(255, 230, 0, 120)}, {marked, QColor(120, 200, 255, 120)}});
  const QPointF inside = view.convertFromPage(QPointF(110, 180), 0);
  const auto pixel = [&] { return QColor(view.viewport()->grab().toImage().pixel(inside.toPoint())); };
  EXPECT_TRUE(near(pixel(), Qt::white));

  const auto note =
      PDFNoteService::addNoteAnnotation(QStringLiteral("Seen"), pageOf(document), QRectF(50, 150, 120, 60));
  ASSERT_TRUE(note.has_value());
  waitForRendering();
  EXPECT_TRUE(near(pixel(), QColor(255, 221, 114), 6)) << pixel().name().toStdString();

  QStringList types;
  for (const PdfAnnotation& annotation : annotationsOf(pageOf(openOrFail(path)))) {
    types.append(annotation.type().value_or(QStringLiteral("-")));
  }
  EXPECT_EQ(types, (QStringList{"Text", "FreeText", "Highlight", "-", "Text", "FreeText", "Widget"}));
  viewport.setPdfView(nullptr);
}
