#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfDocumentCore.h"
#include "platform/pdf/PdfRenderCookie.h"
#include "platform/pdf/PdfWorkBudget.h"
#include "support/PdfFixtureWriter.h"
#include "support/ScopedPdfBudget.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace {
// Three pages: text in two blocks, a black square, a placed image, a form field, an empty
// page, and bookmarks three levels deep.
PdfFixtureWriter sampleDocument() {
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page first{300, 400};
  first.texts = {{40, 360, 18, "Chapter One"},
                 {40, 320, 12, "First line of text"},
                 {40, 306, 12, "second line here"},
                 {40, 100, 12, "Far away block"}};
  first.fills = {{QRectF(20, 20, 40, 40), Qt::black}};
  PdfFixtureWriter::Page second{500, 250};
  second.texts = {{40, 200, 12, "Methods"}};
  second.images = {{QRectF(300, 150, 150, 80), Qt::red, 8}};
  second.widgets = {{QRectF(40, 40, 100, 20), "name"}};
  writer.pages = {first, second, PdfFixtureWriter::Page{300, 400}};
  writer.outline = {
      {"Chapter One", 0, 1}, {"Section 1.1", 0, 2}, {"Deep", 1, 3}, {"Chapter Two", 1, 1}, {"Nowhere", -1, 1}};
  return writer;
}

QString writeSample(const QString& name = QStringLiteral("sample.pdf")) {
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  sampleDocument().write(path);
  return path;
}

PdfDocument openDocumentOrFail(const QString& path) {
  auto document = PdfDocument::open(path);
  if (!document) {
    ADD_FAILURE() << document.error().message.toStdString();
    std::abort();
  }
  return *document;
}

const QString firstPageText = QStringLiteral("Chapter One\n\nFirst line of text\nsecond line here\n\nFar away block");

bool isDarkPixel(QRgb pixel) { return qRed(pixel) < 64 && qGreen(pixel) < 64 && qBlue(pixel) < 64; }
bool isWhitePixel(QRgb pixel) { return qRed(pixel) > 240 && qGreen(pixel) > 240 && qBlue(pixel) > 240; }

// Two 300-point squares: two million fills of the whole first page (some 56 MB of recorded
// drawing, minutes of drawing) and a line of text on the second.
QString writeHeavy(const QString& name) {
  PdfFixtureWriter writer;
  const PdfFixtureWriter::Page heavy = PdfFixtureWriter::Page::filledOver(300, 300, 2'000'000);
  PdfFixtureWriter::Page light{300, 300};
  light.texts = {{40, 150, 18, "Second page"}};
  writer.pages = {heavy, light};
  const QString path = QDir(TestEnvironment::home()).filePath(name);
  writer.write(path);
  EXPECT_LT(QFileInfo(path).size(), 16 * 1024);
  return path;
}

// Runs `work` on a thread of its own, as the view's workers and the text extraction do: the
// window's thread (the test's) has a turn at most.
template <typename Work>
auto onWorker(Work work) {
  std::optional<decltype(work())> result;
  std::thread([&] { result.emplace(work()); }).join();
  return std::move(*result);
}

bool hasCode(const Error& error, int code) {
  return error.domain == QLatin1String(PdfDocument::errorDomain) && error.code == code;
}
}  // namespace

TEST(PdfWorkBudget, StopsItsRunPastEitherLimitThroughItsCookies) {
  const ScopedPdfBudget whole(PdfWorkBudget::Share::whole, {std::chrono::hours(1), 1000});
  {
    PdfWorkBudget budget(PdfWorkBudget::Share::whole);
    const PdfRenderCookie cookie;
    const PdfWorkBudget::Watch watch(budget, cookie);
    EXPECT_TRUE(PdfWorkBudget::admits(5000)) << "nothing charged on this thread yet";
    const PdfWorkBudget::Charge charge(budget);
    EXPECT_TRUE(PdfWorkBudget::admits(900));
    PdfWorkBudget::count(900);
    EXPECT_EQ(budget.usedBytes(), 900);
    EXPECT_FALSE(cookie.isCancelled());
    EXPECT_FALSE(PdfWorkBudget::admits(101));
    EXPECT_EQ(budget.outcome(), PdfWorkBudget::Outcome::outOfMemory);
    EXPECT_TRUE(cookie.isCancelled());
  }
  // Time: a budget running when its limit drops to nothing is stopped by the watchdog.
  PdfWorkBudget budget(PdfWorkBudget::Share::whole);
  const PdfRenderCookie cookie;
  const PdfWorkBudget::Watch watch(budget, cookie);
  EXPECT_FALSE(budget.exceeded());
  whole.set(ScopedPdfBudget::noTime(PdfWorkBudget::Share::whole));
  ASSERT_TRUE(waitUntil([&] { return cookie.isCancelled(); }));
  EXPECT_EQ(budget.outcome(), PdfWorkBudget::Outcome::outOfTime);
  // A cookie watched after the budget ran out is cancelled at once.
  const PdfRenderCookie late;
  const PdfWorkBudget::Watch lateWatch(budget, late);
  EXPECT_TRUE(late.isCancelled());
}

// Past its memory or its time, a page stops being drawn and is too heavy from then on, for every
// document of its file: the text extraction's own document reads none of it, while the page next
// to it draws and reads as ever.
TEST(PdfDocument, APagePastItsBudgetIsTooHeavyForEveryDocumentOfItsFile) {
  struct Case {
    const char* limit;
    PdfWorkBudget::Limits turn;
    PdfWorkBudget::Limits whole;
  };
  // The turn's memory too: however fast the machine, the recording outgrows it.
  const PdfWorkBudget::Limits little{std::chrono::hours(1), std::size_t(16) << 20};
  const Case cases[] = {
      {"memory", little, little},
      {"time", PdfWorkBudget::defaultLimits(PdfWorkBudget::Share::turn),
       ScopedPdfBudget::noTime(PdfWorkBudget::Share::whole)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    const QString path = writeHeavy(QStringLiteral("heavy-%1.pdf").arg(QLatin1String(c.limit)));
    const PdfDocument document = openDocumentOrFail(path);
    {
      const ScopedPdfBudget turn(PdfWorkBudget::Share::turn, c.turn);
      const ScopedPdfBudget whole(PdfWorkBudget::Share::whole, c.whole);
      const Result<QImage> drawn = onWorker([&] { return document.page(0).value().render(1); });
      ASSERT_FALSE(drawn);
      EXPECT_EQ(drawn.error().message, QStringLiteral("Page 1 is too heavy to draw."));
      EXPECT_TRUE(hasCode(drawn.error(), PdfDocument::heavyPageCode));
    }

    // With the limits back, the page is not tried again, and its text (none: it is all fills,
    // read in well under a second otherwise) is not read by another document of the file.
    const PdfDocument own = PdfDocument::openForThisThread(path).value();
    const Result<QString> text = own.pageText(0);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, QStringLiteral("Page 1 is too heavy to read."));
    EXPECT_TRUE(hasCode(text.error(), PdfDocument::heavyPageCode));
    EXPECT_TRUE(hasCode(document.page(0).value().textWithCharacters().error(), PdfDocument::heavyPageCode));
    EXPECT_TRUE(hasCode(document.page(0).value().render(0.5).error(), PdfDocument::heavyPageCode));

    EXPECT_EQ(own.pageText(1).value(), QStringLiteral("Second page"));
    const QImage second = onWorker([&] { return document.page(1).value().render(1); }).value();
    int ink = 0;
    for (int y = 0; y < second.height(); ++y) {
      for (int x = 0; x < second.width(); ++x) ink += isDarkPixel(second.pixel(x, y)) ? 1 : 0;
    }
    EXPECT_GT(ink, 50) << "its line of text";
  }
}

TEST(PdfDocument, OpensWithPageCountSizesAndOutline) {
  const PdfDocument document = openDocumentOrFail(writeSample());
  EXPECT_EQ(document.pageCount(), 3);
  EXPECT_EQ(document.filePath(), QDir(TestEnvironment::home()).filePath("sample.pdf"));

  const QList<QSizeF> sizes = {{300, 400}, {500, 250}, {300, 400}};
  for (int i = 0; i < sizes.size(); ++i) {
    auto size = document.pageSize(i);
    ASSERT_TRUE(size) << i;
    EXPECT_EQ(*size, sizes[i]) << "page " << i;
  }

  const QList<PdfOutlineItem> expected = {
      {"Chapter One", 0, 1}, {"Section 1.1", 0, 2}, {"Deep", 1, 3}, {"Chapter Two", 1, 1}, {"Nowhere", -1, 1}};
  EXPECT_EQ(document.outline(), expected);
}

TEST(PdfDocument, PageTextJoinsLinesAndBlocks) {
  const PdfDocument document = openDocumentOrFail(writeSample());
  const QStringList expected = {firstPageText, "Methods", ""};
  for (int i = 0; i < expected.size(); ++i) {
    auto text = document.pageText(i);
    ASSERT_TRUE(text) << text.error().message.toStdString();
    EXPECT_EQ(*text, expected[i]) << "page " << i;
  }
  for (int bad : {-1, 3}) {
    auto text = document.pageText(bad);
    ASSERT_FALSE(text);
    EXPECT_TRUE(text.error().message.contains("does not exist")) << text.error().message.toStdString();
  }
}

// Pages the fixture writer does not make: resources and media box inherited from the page
// tree, contents in two streams, a turned page and a crop box that cuts text away.
QByteArray inheritingPagesDocument() {
  const QList<QByteArray> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 200]"
      " /Resources << /Font << /F1 6 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /Contents [7 0 R 8 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /Rotate 90 /Contents 9 0 R >>",
      "<< /Type /Page /Parent 2 0 R /CropBox [0 100 300 200] /Contents 10 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "BT /F1 12 Tf 20 150 Td (Inherited resources) Tj ET",
      "BT /F1 12 Tf 20 40 Td (second stream) Tj ET",
      "BT /F1 12 Tf 20 150 Td (Turned page) Tj ET",
      "BT /F1 12 Tf 20 150 Td (Inside the crop) Tj 0 -100 Td (Cut away) Tj ET",
  };
  QByteArray pdf = "%PDF-1.4\n";
  QList<qsizetype> offsets;
  for (int i = 0; i < objects.size(); ++i) {
    offsets.append(pdf.size());
    pdf += QByteArray::number(i + 1) + " 0 obj\n";
    if (objects[i].startsWith("<<")) {
      pdf += objects[i];
    } else {
      pdf += "<< /Length " + QByteArray::number(objects[i].size()) + " >>\nstream\n" + objects[i] + "\nendstream";
    }
    pdf += "\nendobj\n";
  }
  const qsizetype xref = pdf.size();
  pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return pdf;
}

TEST(PdfDocument, PageTextReadsLikeTheLoadedPageWhateverThePageTreeHolds) {
  QFile file(QDir(TestEnvironment::home()).filePath("inheriting.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(inheritingPagesDocument());
  file.close();
  const QString path = file.fileName();
  const PdfDocument shared = openDocumentOrFail(path);
  auto own = PdfDocument::openForThisThread(path);
  ASSERT_TRUE(own) << own.error().message.toStdString();
  ASSERT_EQ(shared.pageCount(), 3);

  const QList<QStringList> present = {{"Inherited resources", "second stream"}, {"Turned page"}, {"Inside the crop"}};
  for (int i = 0; i < 3; ++i) {
    const QString loaded = shared.page(i).value().text().value();
    for (const PdfDocument& document : {shared, *own}) {
      auto text = document.pageText(i);
      ASSERT_TRUE(text) << text.error().message.toStdString();
      EXPECT_EQ(*text, loaded) << "page " << i;
      for (const QString& part : present[i]) EXPECT_TRUE(text->contains(part)) << text->toStdString();
      EXPECT_FALSE(text->contains("Cut away")) << text->toStdString();
    }
  }
}

TEST(PdfDocument, CharactersMapOntoTheTextAndSitWhereDrawn) {
  const PdfDocument document = openDocumentOrFail(writeSample());
  auto page = document.page(0);
  ASSERT_TRUE(page);
  auto text = page->textWithCharacters();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, firstPageText);

  // Every character but the separators has a box, and offsets lead both ways.
  EXPECT_EQ(text->chars.size(), firstPageText.size() - firstPageText.count('\n'));
  for (int i = 0; i < text->chars.size(); ++i) {
    const PdfTextChar& c = text->chars[i];
    EXPECT_EQ(text->text.at(c.offset).unicode(), c.codePoint);
    EXPECT_EQ(text->charAt(c.offset), i);
    EXPECT_TRUE(QRectF(0, 0, 300, 400).contains(c.box.center()));
  }
  EXPECT_EQ(text->charAt(int(firstPageText.indexOf('\n'))), -1);
  EXPECT_EQ(text->charAt(-1), -1);

  // Four lines in three blocks; within a line the boxes run left to right.
  ASSERT_EQ(text->lines.size(), 4);
  EXPECT_EQ((QList<int>{text->lines[0].block, text->lines[1].block, text->lines[2].block, text->lines[3].block}),
            (QList<int>{0, 1, 1, 2}));
  for (const PdfTextLine& line : text->lines) {
    for (int i = line.firstChar + 1; i < line.firstChar + line.charCount; ++i) {
      EXPECT_GT(text->chars[i].box.left(), text->chars[i - 1].box.left());
    }
  }

  // Page space has its origin top-left: "C" was drawn at x 40 on the baseline 360 points
  // above the bottom of a 400-point page, "F" of the last block on the baseline at 100.
  const struct {
    int offset;
    char letter;
    double x;
    double baselineFromTop;
  } placed[] = {{0, 'C', 40, 40}, {int(firstPageText.indexOf("Far")), 'F', 40, 300}};
  for (const auto& expected : placed) {
    const PdfTextChar& c = text->chars[text->charAt(expected.offset)];
    EXPECT_EQ(c.codePoint, char32_t(expected.letter));
    EXPECT_NEAR(c.box.left(), expected.x, 0.5);
    EXPECT_LT(c.box.top(), expected.baselineFromTop);
    EXPECT_GT(c.box.bottom(), expected.baselineFromTop);
  }
}

TEST(PdfDocument, RendersPagesAndRegionsAtAScale) {
  const PdfDocument document = openDocumentOrFail(writeSample());
  auto page = document.page(0);
  ASSERT_TRUE(page);

  const struct {
    double scale;
    QRectF region;  // empty: the whole page
    QSize pixels;
  } cases[] = {
      {1, {}, {300, 400}},
      {2, {}, {600, 800}},
      {0.5, {}, {150, 200}},
      {2, QRectF(20, 340, 40, 40), {80, 80}},     // the black square
      {1, QRectF(280, 380, 50, 50), {20, 20}},    // clipped to the page
  };
  for (const auto& c : cases) {
    auto image = c.region.isEmpty() ? page->render(c.scale) : page->render(c.scale, c.region);
    ASSERT_TRUE(image) << image.error().message.toStdString();
    EXPECT_EQ(image->size(), c.pixels) << "scale " << c.scale;
  }

  // The square, drawn at (20, 20) from the bottom-left, lands 340 points down.
  auto whole = page->render(2);
  ASSERT_TRUE(whole);
  EXPECT_TRUE(isDarkPixel(whole->pixel(80, 720)));
  EXPECT_TRUE(isWhitePixel(whole->pixel(10, 10)));
  EXPECT_TRUE(isWhitePixel(whole->pixel(80, 600)));
  auto square = page->render(2, QRectF(20, 340, 40, 40));
  ASSERT_TRUE(square);
  EXPECT_TRUE(isDarkPixel(square->pixel(5, 5)));
  EXPECT_TRUE(isDarkPixel(square->pixel(75, 75)));

  // The red image on page 2, and the same image again from the recorded page.
  auto second = document.page(1);
  ASSERT_TRUE(second);
  for (int round = 0; round < 2; ++round) {
    auto image = second->render(1);
    ASSERT_TRUE(image);
    const QRgb pixel = image->pixel(375, 60);
    EXPECT_GT(qRed(pixel), 200);
    EXPECT_LT(qGreen(pixel), 60);
  }
}

TEST(PdfDocument, RefusesToRenderWithABadScaleOrRegion) {
  const PdfDocument document = openDocumentOrFail(writeSample());
  auto page = document.page(0);
  ASSERT_TRUE(page);
  for (double scale :
       {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e6}) {
    EXPECT_FALSE(page->render(scale)) << scale;
  }
  EXPECT_FALSE(page->render(1, QRectF(400, 500, 10, 10)));
  EXPECT_FALSE(page->render(1, QRectF(10, 10, 0, 0)));
}

TEST(PdfDocument, APageDrawsTheSameAfterItsImagesWereDecodedAhead) {
  // A detailed image shown small: the engine decodes it at a fraction of its size.
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page page{300, 300};
  page.images = {{QRectF(50, 50, 120, 90), Qt::darkGreen, 600}};
  page.fills = {{QRectF(200, 200, 40, 40), Qt::black}};
  writer.pages = {page};
  const QString path = QDir(TestEnvironment::home()).filePath("image-ahead.pdf");
  writer.write(path);

  const QImage plain = openDocumentOrFail(path).page(0).value().render(1.5).value();
  // Decoded for a larger drawing, for the same, and for a smaller one than the render's.
  for (const double decodedFor : {4.0, 1.5, 0.25}) {
    const PdfPage ahead = openDocumentOrFail(path).page(0).value();
    const Result<void> decoded = ahead.decodeImages(decodedFor);
    ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
    EXPECT_EQ(ahead.render(1.5).value(), plain) << "decoded for scale " << decodedFor;
  }
  EXPECT_FALSE(openDocumentOrFail(path).page(0).value().decodeImages(0));
}

TEST(PdfDocument, ARenderSharedOutInBandsDrawsWhatOneThreadDraws) {
  // Text, fills and images across every place a band may end.
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page page{300, 300};
  for (int line = 0; line < 14; ++line) {
    page.texts.append(
        {20.0 + line, 290.0 - line * 20.5, 9.0 + line % 4, QStringLiteral("Band edge line %1 Wqg|").arg(line)});
  }
  page.fills = {{QRectF(10, 10, 280, 3), Qt::black}, {QRectF(150, 20, 7, 260), Qt::darkBlue}};
  page.images = {{QRectF(40, 60, 200, 170), Qt::darkGreen, 600}, {QRectF(180, 100, 90, 33), Qt::red, 5}};
  writer.pages = {page};
  const QString path = QDir(TestEnvironment::home()).filePath("bands.pdf");
  writer.write(path);
  const PdfPage drawn = openDocumentOrFail(path).page(0).value();

  struct Threads {
    std::vector<std::thread> running;
    ~Threads() {
      for (std::thread& thread : running) thread.join();
    }
  };
  for (const QRectF region : {QRectF(0, 0, 300, 300), QRectF(31.3, 47.9, 211, 239)}) {
    const QImage alone = drawn.render(3, region).value();
    ASSERT_GT(alone.height(), 600);
    for (const int free : {1, 3, 7}) {
      Threads threads;
      const PdfRenderSharing helpers{
          free, [&threads](std::function<void()> task) { threads.running.emplace_back(std::move(task)); }, {}};
      const Result<QImage> shared = drawn.render(3, region, nullptr, &helpers);
      ASSERT_TRUE(shared) << shared.error().message.toStdString();
      EXPECT_EQ(threads.running.size(), std::size_t(free));
      EXPECT_EQ(*shared, alone) << "free " << free << " region " << region.x();
    }
  }

  // Helpers that start only after the render has ended: it draws every band itself, and the
  // late tasks find nothing to do (the image they would have drawn into is the caller's now).
  std::vector<std::function<void()>> late;
  const PdfRenderSharing idle{3, [&late](std::function<void()> task) { late.push_back(std::move(task)); }, {}};
  const QImage plain = drawn.render(3, QRectF(0, 0, 300, 300)).value();
  Result<QImage> alone = drawn.render(3, QRectF(0, 0, 300, 300), nullptr, &idle);
  ASSERT_TRUE(alone);
  EXPECT_EQ(late.size(), 3u);
  const QImage kept = alone->copy();
  for (const auto& task : late) task();
  EXPECT_EQ(*alone, kept);
  EXPECT_EQ(*alone, plain);

  // A cancel that comes while the rows are shared out ends the render as cancelled.
  PdfRenderCookie cookie;
  Threads threads;
  const PdfRenderSharing cancelling{2,
                                    [&](std::function<void()> task) {
                                      cookie.cancel();
                                      threads.running.emplace_back(std::move(task));
                                    },
                                    {}};
  EXPECT_FALSE(drawn.render(3, QRectF(0, 0, 300, 300), &cookie, &cancelling));

  // The real manual's title page, with its picture, where it is installed.
  const QString manual = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  if (QFileInfo::exists(manual)) {
    const PdfPage title = openDocumentOrFail(manual).page(0).value();
    const QRectF tile(0, 0, 1024 / 1.804, 1024 / 1.804);
    Threads helping;
    const PdfRenderSharing three{
        3, [&helping](std::function<void()> task) { helping.running.emplace_back(std::move(task)); }, {}};
    EXPECT_EQ(title.render(1.804, tile, nullptr, &three).value(), title.render(1.804, tile).value());
  }

  // Each band is finished by the thread that drew it, as the whole image would have been (here
  // by a finishing that gives back new rows rather than changing them).
  const auto inverted = [](QImage& rows) { rows.invertPixels(); };
  QImage whole = drawn.render(3, QRectF(0, 0, 300, 300)).value();
  inverted(whole);
  Threads finishing;
  const PdfRenderSharing turning{
      3, [&finishing](std::function<void()> task) { finishing.running.emplace_back(std::move(task)); }, inverted};
  EXPECT_EQ(drawn.render(3, QRectF(0, 0, 300, 300), nullptr, &turning).value(), whole);
  const PdfRenderSharing turningAlone{0, {}, inverted};
  EXPECT_EQ(drawn.render(3, QRectF(0, 0, 300, 300), nullptr, &turningAlone).value(), whole);
}

TEST(PdfDocument, FindsImageBoxesInPageSpace) {
  const PdfDocument document = openDocumentOrFail(writeSample());
  const QList<QList<QRectF>> expected = {{}, {QRectF(300, 20, 150, 80)}, {}};
  for (int i = 0; i < expected.size(); ++i) {
    auto page = document.page(i);
    ASSERT_TRUE(page);
    auto boxes = page->imageBoxes();
    ASSERT_TRUE(boxes);
    ASSERT_EQ(boxes->size(), expected[i].size()) << "page " << i;
    for (int k = 0; k < boxes->size(); ++k) {
      EXPECT_NEAR((*boxes)[k].x(), expected[i][k].x(), 0.01);
      EXPECT_NEAR((*boxes)[k].y(), expected[i][k].y(), 0.01);
      EXPECT_NEAR((*boxes)[k].width(), expected[i][k].width(), 0.01);
      EXPECT_NEAR((*boxes)[k].height(), expected[i][k].height(), 0.01);
    }
  }
}

TEST(PdfDocument, CountsFormFields) {
  EXPECT_EQ(openDocumentOrFail(writeSample()).formFieldCount(), 1);

  PdfFixtureWriter plain;
  plain.pages = {PdfFixtureWriter::Page{}};
  const QString path = QDir(TestEnvironment::home()).filePath("plain.pdf");
  plain.write(path);
  EXPECT_EQ(openDocumentOrFail(path).formFieldCount(), 0);
}

TEST(PdfDocument, SavingInPlaceKeepsTheFileReadableAndLeavesNoTemporaryFile) {
  const QString path = writeSample();
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  const PdfDocument document = openDocumentOrFail(path);

  // Twice: the second save reads from a file that the first one replaced.
  for (int round = 0; round < 2; ++round) {
    auto saved = document.saveInPlace();
    ASSERT_TRUE(saved) << saved.error().message.toStdString();
    EXPECT_EQ(QDir(TestEnvironment::home()).entryList(QDir::Files | QDir::Hidden), QStringList{"sample.pdf"});
    const auto modeBits = QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    EXPECT_EQ(modeBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  }

  // The open document still works, and the file opens again with the same content.
  EXPECT_EQ(document.pageText(0).value_or(QString()), firstPageText);
  EXPECT_TRUE(document.page(1).value().render(1));
  const PdfDocument reopened = openDocumentOrFail(path);
  EXPECT_EQ(reopened.pageCount(), 3);
  EXPECT_EQ(reopened.pageText(0).value_or(QString()), firstPageText);
  EXPECT_EQ(reopened.outline(), document.outline());
  EXPECT_EQ(reopened.formFieldCount(), 1);
}

TEST(PdfDocument, SavingInPlaceThroughALinkReplacesTheTarget) {
  const QString target = writeSample();
  const QString link = QDir(TestEnvironment::home()).filePath("link.pdf");
  ASSERT_TRUE(QFile::link(target, link));
  ASSERT_TRUE(openDocumentOrFail(link).saveInPlace());
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(openDocumentOrFail(target).pageText(0).value_or(QString()), firstPageText);
}

TEST(PdfDocument, SavesACopyToAChosenFile) {
  const QString path = writeSample();
  QFile original(path);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray before = original.readAll();
  original.close();
  const PdfDocument document = openDocumentOrFail(path);

  const QString copy = QDir(TestEnvironment::home()).filePath("copy.pdf");
  auto saved = document.saveTo(copy);
  ASSERT_TRUE(saved) << saved.error().message.toStdString();
  EXPECT_EQ(openDocumentOrFail(copy).pageText(0).value_or(QString()), firstPageText);
  EXPECT_EQ(document.filePath(), path);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), before);

  // Failures leave nothing behind.
  const QStringList filesBefore = QDir(TestEnvironment::home()).entryList(QDir::Files | QDir::Hidden);
  const struct {
    QString destination;
    QString mentions;
  } failures[] = {
      {QDir(TestEnvironment::home()).filePath("missing/copy.pdf"), "does not exist"},
      {TestEnvironment::home(), "folder"},
      {"", "No file"},
  };
  for (const auto& f : failures) {
    auto result = document.saveTo(f.destination);
    ASSERT_FALSE(result) << f.destination.toStdString();
    EXPECT_TRUE(result.error().message.contains(f.mentions)) << result.error().message.toStdString();
  }
  EXPECT_EQ(QDir(TestEnvironment::home()).entryList(QDir::Files | QDir::Hidden), filesBefore);
}

TEST(PdfDocument, BadFilesGiveReadableErrors) {
  const QDir home(TestEnvironment::home());
  const auto writeFile = [&](const QString& name, const QByteArray& data) {
    QFile file(home.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return file.fileName();
  };
  const struct {
    QString path;
    QString mentions;
  } cases[] = {
      {home.filePath("absent.pdf"), "\"absent.pdf\" does not exist"},
      {home.path(), "is a folder"},
      {writeFile("empty.pdf", ""), "\"empty.pdf\""},
      {writeFile("notes.pdf", "These are plain notes, not a PDF.\n"), "\"notes.pdf\""},
      {writeFile("page.pdf", "<html><body>Not found</body></html>"), "\"page.pdf\""},
      {"", "No PDF file"},
  };
  for (const auto& c : cases) {
    auto document = PdfDocument::open(c.path);
    ASSERT_FALSE(document) << c.path.toStdString();
    EXPECT_TRUE(document.error().message.contains(c.mentions)) << document.error().message.toStdString();
  }
}

TEST(PdfDocument, APageCountThePageTreeDoesNotHoldIsCountedFromTheTree) {
  // Three real pages under a page tree that claims more: over two billion (every walk over the
  // pages, form fields, text, layout, ran for ever) or just a few (the reader paged through
  // pages that do not exist, each blank).
  for (const QByteArray& claim : {QByteArray("/Count 2147483647"), QByteArray("/Count 5")}) {
    QByteArray data = sampleDocument().bytes();
    const qsizetype count = data.indexOf("/Count 3");
    ASSERT_GE(count, 0);
    data.replace(count, 8, claim);
    QFile file(QDir(TestEnvironment::home()).filePath("forged.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();

    const PdfDocument document = openDocumentOrFail(file.fileName());
    EXPECT_EQ(document.pageCount(), 3) << claim.toStdString();
    EXPECT_TRUE(document.page(2)) << claim.toStdString();
    EXPECT_EQ(document.formFieldCount(), 1);
    EXPECT_EQ(document.pageText(0).value_or(QString()), firstPageText);
  }
}

TEST(PdfDocument, AForgedPageCountDropsTheOutline) {
  QByteArray data = sampleDocument().bytes();
  data.replace(data.indexOf("/Count 3"), 8, "/Count 2147483647");
  QFile file(QDir(TestEnvironment::home()).filePath("forged-outline.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
  file.close();
  // The engine's outline reader would size a page map by the forged count; the bookmarks are dropped.
  EXPECT_TRUE(openDocumentOrFail(file.fileName()).outline().isEmpty());
}

TEST(PdfDocument, RepairsAFileWithADamagedCrossReferenceTable) {
  QByteArray data = sampleDocument().bytes();
  const qsizetype at = data.lastIndexOf("startxref\n") + 10;
  data.replace(at, data.indexOf('\n', at) - at, "12");
  QFile file(QDir(TestEnvironment::home()).filePath("damaged.pdf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
  file.close();

  const PdfDocument document = openDocumentOrFail(file.fileName());
  EXPECT_EQ(document.pageCount(), 3);
  EXPECT_EQ(document.pageText(0).value_or(QString()), firstPageText);
}

TEST(PdfDocument, ThreadsShareOneDocument) {
  const PdfDocument document = openDocumentOrFail(writeSample());
  QStringList texts;
  QList<QImage> images;
  for (int i = 0; i < 3; ++i) {
    texts.append(document.pageText(i).value());
    images.append(document.page(i).value().render(1).value());
  }

  // Each worker loads its own page handles and draws them while the others read text.
  std::atomic<int> mismatches = 0;
  std::vector<std::thread> workers;
  for (int worker = 0; worker < 4; ++worker) {
    workers.emplace_back([&, worker] {
      for (int round = 0; round < 10; ++round) {
        const int index = (worker + round) % 3;
        auto page = document.page(index);
        if (!page || page->text() != texts[index] || page->render(1) != images[index]) ++mismatches;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(mismatches, 0);
}

TEST(PdfDocument, DocumentForOneThreadReadsLikeAnyAndRefusesOtherThreads) {
  const QString path = writeSample();
  const PdfDocument shared = openDocumentOrFail(path);
  auto own = PdfDocument::openForThisThread(path);
  ASSERT_TRUE(own) << own.error().message.toStdString();
  ASSERT_EQ(own->pageCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(own->pageText(i).value(), shared.pageText(i).value()) << i;
  const auto page = own->page(0).value();
  EXPECT_EQ(page.render(1).value(), shared.page(0).value().render(1).value());

  // Its engine has no locks to share: another thread gets an error, never a race.
  Result<QString> elsewhere = QString();
  Result<QImage> drawnElsewhere = QImage();
  std::thread([&] {
    elsewhere = own->pageText(1);
    drawnElsewhere = page.render(1);
  }).join();
  EXPECT_FALSE(elsewhere);
  EXPECT_FALSE(drawnElsewhere);
  // And the document still serves its own thread afterwards.
  EXPECT_EQ(own->pageText(1).value(), shared.pageText(1).value());
}

// A document opened for one thread, its core built here so that its engine can be handed a
// block of another engine's memory, as a fault in the engine would.
TEST(PdfDocument, AnEngineGivenBackMemoryNotItsOwnReadsNoFurther) {
  auto context = PdfContext::create(PdfContext::extractionStoreBytes, PdfContext::Threads::oneOnly);
  ASSERT_TRUE(context);
  PdfDocumentCore core(std::move(*context));
  core.path = writeSample();
  fz_context* ctx = core.root.get();
  const QByteArray file = QFile::encodeName(core.path);
  ASSERT_TRUE(pdfGuard(ctx, [&] { core.doc = pdf_open_document(ctx, file.constData()); }));
  core.pageCount = 3;
  {
    const auto text = readPageText(core, 0);
    ASSERT_TRUE(text) << text.error().message.toStdString();
    EXPECT_TRUE(text->contains(QStringLiteral("Chapter One")));
  }

  auto other = PdfContext::create(PdfContext::extractionStoreBytes, PdfContext::Threads::oneOnly);
  ASSERT_TRUE(other);
  auto* foreign = static_cast<char*>(fz_malloc(other->get(), 64));
  std::memset(foreign, 0x5a, 64);
  fz_free(ctx, foreign);
  EXPECT_EQ(core.root.refusedBlocks(), 1u);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(foreign[i], 0x5a) << i;
  fz_free(other->get(), foreign);
  EXPECT_EQ(other->refusedBlocks(), 0u);

  EXPECT_FALSE(PdfSession(core).ok());
  const auto text = readPageText(core, 0);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(),
            (Error{"Reading \"sample.pdf\" stopped: the PDF engine gave back memory that was not its own.",
                   PdfDocument::errorDomain, PdfDocument::engineStoppedCode}));
}

// A page whose recording needs more than a turn gives (here: memory) is left by the window's
// thread to a worker, which reads and draws it on the file's second document, away from the lock
// the window takes; its notes are this document's own, drawn over it even before they are saved.
TEST(PdfDocument, APageNeedingMoreThanATurnIsReadAndDrawnAwayFromTheWindow) {
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page page{300, 300};
  // A hundred thousand specks: megabytes of recorded drawing, quick to draw.
  page.repeated = "0 0 1 1 re f";
  page.repetitions = 100'000;
  page.texts = {{40, 250, 18, "Slow page"}};
  page.fills = {{QRectF(20, 20, 60, 60), Qt::black}};
  writer.pages = {page};
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("slow.pdf"));
  writer.write(path);
  const PdfDocument document = openDocumentOrFail(path);
  ASSERT_TRUE(document.page(0).value().addFreeTextAnnotation(QRectF(150, 100, 130, 40), QStringLiteral("Unsaved")));
  const QImage expected = onWorker([&] { return document.page(0).value().render(0.5); }).value();
  const QImage withoutNote = onWorker([&] { return openDocumentOrFail(path).page(0).value().render(0.5); }).value();
  ASSERT_NE(expected, withoutNote) << "the note shows";
  const QString text = document.pageText(0).value();
  EXPECT_EQ(text, QStringLiteral("Slow page"));

  const ScopedPdfBudget turn(PdfWorkBudget::Share::turn,
                             {PdfWorkBudget::defaultLimits(PdfWorkBudget::Share::turn).time, std::size_t(1) << 20});
  const Result<QImage> here = document.page(0).value().render(0.5);
  ASSERT_FALSE(here);
  EXPECT_TRUE(hasCode(here.error(), PdfDocument::slowPageCode)) << here.error().message.toStdString();
  // Known as slow from then on: not tried again here.
  EXPECT_TRUE(hasCode(document.pageText(0).error(), PdfDocument::slowPageCode));

  EXPECT_EQ(onWorker([&] { return document.pageText(0); }).value(), text);
  EXPECT_EQ(onWorker([&] { return document.page(0).value().textWithCharacters(); }).value().text, text);
  EXPECT_EQ(onWorker([&] { return document.page(0).value().render(0.5); }).value(), expected);
}

TEST(PdfDocument, OpensTheRealManual) {
  const QString path = QStringLiteral("/usr/share/doc/octave/octave.pdf");
  if (!QFileInfo::exists(path)) GTEST_SKIP() << "octave.pdf is not installed (Debian package octave-doc)";
  const PdfDocument document = openDocumentOrFail(path);
  EXPECT_EQ(document.pageCount(), 1158);

  const QList<PdfOutlineItem> outline = document.outline();
  ASSERT_GT(outline.size(), 100);
  EXPECT_EQ(outline.front().level, 1);
  for (const PdfOutlineItem& item : outline) {
    EXPECT_GE(item.pageIndex, 0) << item.title.toStdString();
    EXPECT_LT(item.pageIndex, document.pageCount());
  }

  const PdfOutlineItem& middle = outline[outline.size() / 2];
  auto text = document.pageText(middle.pageIndex);
  ASSERT_TRUE(text);
  EXPECT_GT(text->size(), 200);
  auto page = document.page(0);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->render(1).value_or(QImage()).size(), QSize(612, 792));
}
