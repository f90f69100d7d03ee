/*
 * Checks annotations, links and cancelled renders on a small PDF that each test writes and opens
 * afresh. The fixture gives its rectangles in PDF space, measured up from the bottom-left corner,
 * while page handles answer in engine page space, measured down from the top-left, so an expected
 * top is the page height minus the rectangle's upper edge. Tests go from document to page handle
 * to annotation, and judge drawing by rendering the page and sampling one pixel.
 */
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfRenderCookie.h"
#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {
// One 300 × 400 page holding two notes, a highlight, an annotation without a type, a form field
// and three links, and a second page for the internal link to lead to.
QString writeAnnotatedPdf() {
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page first{300, 400};
  first.texts = {{40, 300, 12, QStringLiteral("alpha beta gamma")}};
  first.widgets = {{QRectF(40, 40, 100, 20), QStringLiteral("name")}};
  // The order matters: tests pick annotations by index, so 0 is the sticky note, 1 the boxed words
  // and 2 the highlight. Adding one also changes the expected types and the counts of five and six
  // below.
  first.annotations = {{QStringLiteral("Text"), QRectF(20, 350, 20, 20), QStringLiteral("A sticky note")},
                       {QStringLiteral("FreeText"), QRectF(120, 330, 140, 40), QStringLiteral("Boxed words")},
                       {QStringLiteral("Highlight"), QRectF(40, 296, 60, 14), QString()},
                       {QString(), QRectF(200, 200, 30, 30), QStringLiteral("no type")}};
  // A link carries either a page index and a height up that page, or -1 and a URI.
  first.links = {{QRectF(40, 100, 80, 16), 1, 300, QString()},
                 {QRectF(140, 100, 80, 16), -1, 0, QStringLiteral("https://example.org/page")},
                 {QRectF(240, 100, 40, 16), -1, 0, QStringLiteral("file:///etc/passwd")}};
  PdfFixtureWriter::Page second{300, 400};
  second.texts = {{40, 360, 12, QStringLiteral("Second page")}};
  writer.pages = {first, second};
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("annotated.pdf"));
  writer.write(path);
  return path;
}

// Aborts the whole test program on failure: there is no document to return, and gtest's ASSERT
// macros cannot be used in a function that returns a value.
PdfDocument openAnnotatedOrFail(const QString& path) {
  auto document = PdfDocument::open(path);
  if (!document) {
    ADD_FAILURE() << document.error().message.toStdString();
    std::abort();
  }
  return *document;
}

PdfPage firstPage(const PdfDocument& document) {
  auto page = document.page(0);
  if (!page) {
    ADD_FAILURE() << page.error().message.toStdString();
    std::abort();
  }
  return *page;
}

QList<PdfAnnotation> annotationsOf(const PdfPage& page) {
  auto annotations = page.annotations();
  EXPECT_TRUE(annotations.has_value());
  return annotations.value_or(QList<PdfAnnotation>());
}

// The colour drawn at a point of the page (engine page space), at one pixel a point.
QColor colorAt(const PdfPage& page, QPointF point) {
  // At scale 1 page points and pixels share coordinates, so the point must lie on the page. Each
  // call renders again and sees the page as it is now; a failed render gives an invalid colour,
  // whose channels are 0, so it does not pass as white.
  const auto image = page.render(1);
  EXPECT_TRUE(image.has_value());
  return image ? QColor(image->pixel(point.toPoint())) : QColor();
}

bool isWhiteColour(const QColor& color) { return color.red() > 245 && color.green() > 245 && color.blue() > 245; }
}  // namespace

TEST(PdfAnnotation, ListsEveryAnnotationWithItsTypeBoundsAndText) {
  const PdfDocument document = openAnnotatedOrFail(writeAnnotatedPdf());
  const QList<PdfAnnotation> annotations = annotationsOf(firstPage(document));
  // Optional, so that an annotation without a type is told apart from one whose type is an empty
  // string.
  QList<std::optional<QString>> types;
  for (const PdfAnnotation& annotation : annotations) types.append(annotation.type());
  // Form fields come last, as they are drawn over the rest; links are no annotations here.
  const QList<std::optional<QString>> expected = {QStringLiteral("Text"), QStringLiteral("FreeText"),
                                                  QStringLiteral("Highlight"), std::nullopt, QStringLiteral("Widget")};
  EXPECT_EQ(types, expected);

  // The free-text box, 370 points up the 400-point page, sits 30 points from the top.
  const PdfAnnotation& boxed = annotations[1];
  EXPECT_EQ(boxed.contents(), QStringLiteral("Boxed words"));
  EXPECT_EQ(boxed.pageIndex(), 0);
  const QRectF box = boxed.bounds();
  EXPECT_NEAR(box.left(), 120, 0.5);
  EXPECT_NEAR(box.top(), 30, 0.5);
  EXPECT_NEAR(box.width(), 140, 0.5);
  EXPECT_NEAR(box.height(), 40, 0.5);
  EXPECT_EQ(annotations[0].contents(), QStringLiteral("A sticky note"));
  // QString() equals any empty string, so null and empty contents both pass.
  EXPECT_EQ(annotations[2].contents(), QString());

  // The topmost annotation under a point, or none.
  const PdfPage page = firstPage(document);
  struct Case {
    QPointF point;
    std::optional<QString> type;
  };
  // Points are in engine page space: the highlight spans 296 to 310 points up, which is 90 to 104
  // down, so y 97 hits it. The last point keeps clear of the untyped annotation (x 200 to 230, y
  // 170 to 200), whose type would be nullopt as well.
  const Case cases[] = {
      {QPointF(190, 50), QStringLiteral("FreeText")},
      {QPointF(30, 40), QStringLiteral("Text")},
      {QPointF(90, 350), QStringLiteral("Widget")},
      {QPointF(60, 97), QStringLiteral("Highlight")},
      {QPointF(150, 250), std::nullopt},
  };
  for (const Case& c : cases) {
    // Two layers: the outer result says whether the lookup worked, the inner optional whether
    // anything lies under the point.
    const auto hit = page.annotationAt(c.point);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->has_value() ? (*hit)->type() : std::nullopt, c.type) << c.point.x() << "," << c.point.y();
  }
}

TEST(PdfAnnotation, ReadsLinksWithTheirDestinations) {
  const PdfDocument document = openAnnotatedOrFail(writeAnnotatedPdf());
  const auto links = firstPage(document).links();
  ASSERT_TRUE(links.has_value());
  ASSERT_EQ(links->size(), 3);
  const PdfLink& internal = (*links)[0];
  // The link's upper edge is 100 + 16 = 116 points up, so its top is 284 points down.
  EXPECT_NEAR(internal.bounds.top(), 400 - 116, 0.5);
  EXPECT_NEAR(internal.bounds.left(), 40, 0.5);
  EXPECT_EQ(internal.destinationPage, 1);
  ASSERT_TRUE(internal.destinationPoint.has_value());
  EXPECT_NEAR(internal.destinationPoint->y(), 100, 0.5);  // 300 points up a 400-point page
  EXPECT_EQ((*links)[1].uri, QStringLiteral("https://example.org/page"));
  EXPECT_EQ((*links)[1].destinationPage, std::nullopt);
  // The URI comes back as written, whatever its scheme; reading links does not filter them.
  EXPECT_EQ((*links)[2].uri, QStringLiteral("file:///etc/passwd"));
  EXPECT_TRUE(document.page(1)->links()->isEmpty());
}

TEST(PdfAnnotation, EveryHandleOfThePageDrawsAChangeAtOnce) {
  const PdfDocument document = openAnnotatedOrFail(writeAnnotatedPdf());
  // Drawn once before the change: this handle has recorded the page already.
  const PdfPage earlier = firstPage(document);
  const QPointF inside(70, 190);  // engine page space, in the box added below
  ASSERT_TRUE(isWhiteColour(colorAt(earlier, inside)));

  const PdfPage page = firstPage(document);
  auto added = page.addFreeTextAnnotation(QRectF(50, 180, 100, 40), QStringLiteral("  Fresh\nnote  "));
  ASSERT_TRUE(added.has_value()) << added.error().message.toStdString();
  PdfAnnotationStyle style;
  style.fillColor = Qt::red;
  ASSERT_TRUE(added->applyStyle(style));
  EXPECT_EQ(added->type(), QStringLiteral("FreeText"));
  EXPECT_EQ(added->contents(), QStringLiteral("  Fresh\nnote  "));
  const QColor drawn = colorAt(earlier, inside);
  // Red alone would not do, since white is also high in red; the low green tells the fill from
  // blank paper.
  EXPECT_GT(drawn.red(), 200);
  EXPECT_LT(drawn.green(), 60);
  const auto read = added->style();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->fillColor, QColor(Qt::red));
  EXPECT_EQ(read->fontName, QStringLiteral("Helv"));

  // Moved away, taken off, and put back as it was.
  ASSERT_TRUE(added->setBounds(QRectF(200, 300, 60, 40)));
  EXPECT_TRUE(isWhiteColour(colorAt(earlier, inside)));
  // Back over the sampled point before the removal, so that the white seen next comes from the
  // removal and not from the move.
  ASSERT_TRUE(added->setBounds(QRectF(50, 180, 100, 40)));
  ASSERT_TRUE(page.removeAnnotation(*added));
  EXPECT_TRUE(isWhiteColour(colorAt(earlier, inside)));
  EXPECT_EQ(annotationsOf(page).size(), 5);
  // The removed handle still serves to bring the note back; the test goes on with the new handle
  // this returns.
  auto restored = page.restoreAnnotation(*added);
  ASSERT_TRUE(restored.has_value()) << restored.error().message.toStdString();
  EXPECT_EQ(restored->contents(), QStringLiteral("  Fresh\nnote  "));
  EXPECT_EQ(annotationsOf(page).size(), 6);
  EXPECT_GT(colorAt(earlier, inside).red(), 200);
  EXPECT_LT(colorAt(earlier, inside).green(), 60);

  // An annotation of another page is refused.
  const PdfPage second = *document.page(1);
  EXPECT_FALSE(second.removeAnnotation(*restored));
}

TEST(PdfAnnotation, AWeakReferenceLapsesWithItsNoteOrItsDocument) {
  // Declared outside the block so that it outlives the document and every handle to it.
  PdfAnnotation::Weak weak;
  {
    const PdfDocument document = openAnnotatedOrFail(writeAnnotatedPdf());
    const PdfPage page = firstPage(document);
    const PdfAnnotation note = annotationsOf(page)[0];
    weak = note.weak();
    ASSERT_TRUE(weak.lock().has_value());
    EXPECT_TRUE(*weak.lock() == note);
    EXPECT_FALSE(weak.documentClosed());

    ASSERT_TRUE(page.removeAnnotation(note));
    // The note handle is still alive here, so it is the removal that makes the reference lapse.
    EXPECT_EQ(weak.lock(), std::nullopt);
    const auto restored = page.restoreAnnotation(note);
    ASSERT_TRUE(restored.has_value());
    // Taken anew from the restored handle, so the end of the block tests a live reference losing
    // its document.
    weak = restored->weak();
    EXPECT_EQ(weak.lock()->contents(), QStringLiteral("A sticky note"));
  }
  // Nothing holds the document any more: the reference kept it closed.
  EXPECT_TRUE(weak.documentClosed());
  EXPECT_EQ(weak.lock(), std::nullopt);
}

TEST(PdfAnnotation, ACancelledRenderFailsInsteadOfReturningAHalfDrawnPage) {
  const PdfDocument document = openAnnotatedOrFail(writeAnnotatedPdf());
  const PdfPage page = firstPage(document);
  PdfRenderCookie cookie;
  EXPECT_TRUE(page.render(2, QRectF(0, 0, 300, 400), &cookie).has_value());
  cookie.cancel();
  EXPECT_TRUE(cookie.isCancelled());
  // Same arguments as the render that just succeeded, so only the cancelled cookie can make this
  // one fail. The cancel came before the call and still counts.
  const auto cancelled = page.render(2, QRectF(0, 0, 300, 400), &cookie);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_TRUE(cancelled.error().message.contains(QStringLiteral("cancelled")));
}
