#include "ViewerTestSupport.h"
#include "platform/pdf/views/PdfView.h"
#include "viewer/RegionOCRService.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {
using Line = RegionOCRService::Line;

// A line whose box is centred at `centreY` (bottom-left origin), starting at `left`.
Line line(const QString& text, double left, double centreY) {
  return Line{text, QRectF(left, centreY - 0.01, 0.3, 0.02)};
}

// Reads with a stand-in engine that answers `lines` and notes the thread it ran on.
Result<QString> readWith(QList<Line> lines, QThread** ranOn = nullptr, bool fails = false) {
  auto reading = RegionOCRService::recognizeText(
      QImage(40, 20, QImage::Format_RGB32), TextRecognizer::Level::accurate, true, {QStringLiteral("en-US")},
      [lines, ranOn, fails](const QImage&, const TextRecognizer::Options&) -> Result<QList<Line>> {
        if (ranOn) *ranOn = QThread::currentThread();
        if (fails) return fail(QStringLiteral("engine broke"));
        return lines;
      });
  return QCoro::waitFor(reading);
}
}  // namespace

TEST(RegionOCRServiceTest, LinesComeInReadingOrder) {
  struct Case {
    const char* name;
    QList<Line> lines;  // in the engine's order
    QString expected;
  };
  const QList<Case> cases = {
      {"centres 0.01 apart are one printed line, read left to right",
       {line("world", 0.5, 0.505), line("Hello", 0.1, 0.495)},
       "Hello\nworld"},
      {"centres 0.02 apart are read top to bottom, though the lower starts further left",
       {line("second", 0.1, 0.48), line("first", 0.5, 0.50)},
       "first\nsecond"},
      {"two columns are read across, line by line",
       {line("L1", 0.05, 0.9), line("L2", 0.05, 0.8), line("L3", 0.05, 0.7), line("R1", 0.55, 0.905),
        line("R2", 0.55, 0.805), line("R3", 0.55, 0.705)},
       "L1\nR1\nL2\nR2\nL3\nR3"},
      {"same band and same left edge keep the engine's order", {line("b", 0.2, 0.5), line("a", 0.2, 0.51)}, "b\na"},
      {"blank candidates vanish, the rest is trimmed",
       {line("  top  ", 0.1, 0.9), line("   ", 0.1, 0.8), line("\n\t", 0.1, 0.7), line("bottom\n", 0.1, 0.6)},
       "top\nbottom"},
      {"nothing read gives the empty text", {}, ""},
      {"only blanks give the empty text", {line(" ", 0.1, 0.5), line("", 0.2, 0.6)}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegionOCRService::readingOrderText(c.lines), c.expected) << c.name;
  }
}

TEST(RegionOCRServiceTest, ACyclicComparisonStillEndsWithEveryLineOnce) {
  // a before b and b before c by their left edges within the band, but c before a by height.
  const QList<Line> triple = {line("a", 0.1, 0.500), line("b", 0.2, 0.515), line("c", 0.3, 0.530)};
  ASSERT_TRUE(RegionOCRService::readsBefore(triple[0], triple[1]));
  ASSERT_TRUE(RegionOCRService::readsBefore(triple[1], triple[2]));
  ASSERT_TRUE(RegionOCRService::readsBefore(triple[2], triple[0]));
  QStringList sorted = RegionOCRService::readingOrderText(triple).split(u'\n');
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, QStringList({"a", "b", "c"}));

  // A long staircase of such cycles, past the insertion runs into the merges.
  QList<Line> stairs;
  for (int i = 0; i < 200; ++i) stairs.append(line(QString::number(i), (i % 7) * 0.1, 0.1 + (i % 11) * 0.015));
  QStringList texts = RegionOCRService::readingOrderText(stairs).split(u'\n');
  EXPECT_EQ(texts.size(), 200);
  std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
  for (int i = 0; i < 200; ++i) EXPECT_EQ(texts[i], QString::number(i));
}

TEST(RegionOCRServiceTest, TheMergeSortAgreesWithAStableSortOnConsistentLines) {
  // Lines far apart in height compare consistently; the result must be a plain stable sort.
  QList<Line> lines;
  for (int i = 0; i < 57; ++i) lines.append(line(QString::number(i), (i * 37 % 10) * 0.05, 0.05 * (i * 13 % 19)));
  QList<Line> expected = lines;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Line& a, const Line& b) { return RegionOCRService::readsBefore(a, b); });
  RegionOCRService::sortIntoReadingOrder(lines);
  EXPECT_EQ(lines, expected);
}

TEST(RegionOCRServiceTest, ReadsOffTheMainThreadAndReportsFailuresPlainly) {
  QThread* ranOn = nullptr;
  const Result<QString> text = readWith({line("b", 0.5, 0.5), line("a", 0.1, 0.5)}, &ranOn);
  ASSERT_TRUE(text) << text.error().message.toStdString();
  EXPECT_EQ(*text, "a\nb");
  ASSERT_NE(ranOn, nullptr);
  EXPECT_NE(ranOn, QCoreApplication::instance()->thread());

  const Result<QString> failed = readWith({}, nullptr, true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "OCR failed") << "the engine's own reason is not passed on";
  EXPECT_EQ(failed.error().domain, "RegionOCRError");
  EXPECT_EQ(failed.error().code, int(RegionOCRError::recognitionFailed));

  auto nothing = RegionOCRService::recognizeText(QImage(), TextRecognizer::Level::accurate, true, {});
  const Result<QString> missing = QCoro::waitFor(nothing);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No region image available");
}

TEST(RegionOCRServiceTest, LanguageIdentifiersBecomeEngineCodes) {
  EXPECT_EQ(TextRecognizer::engineLanguages({"en-US"}), "eng");
  EXPECT_EQ(TextRecognizer::engineLanguages({"de-DE", "en", "en-GB"}), "deu+eng");
  EXPECT_EQ(TextRecognizer::engineLanguages({"zh-Hant-TW", "fra"}), "chi_tra+fra");
  EXPECT_EQ(TextRecognizer::engineLanguages({"../../etc/passwd", "x-klingon"}), "eng")
      << "unknown identifiers never reach the engine's file lookup";
  EXPECT_EQ(TextRecognizer::engineLanguages({}), "eng");
}

// The real engine on a page region drawn by the viewer.
class RegionOCREngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PdfFixtureWriter writer;
    PdfFixtureWriter::Page page;
    page.texts = {{72, 700, 24, QStringLiteral("The quick brown fox")},
                  {72, 664, 24, QStringLiteral("jumps over the lazy dog")}};
    writer.pages = {page};
    const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("fox.pdf"));
    writer.write(path);
    auto document = PdfDocument::open(path);
    ASSERT_TRUE(document) << document.error().message.toStdString();
    view = std::make_unique<PdfView>();
    view->resize(800, 600);
    view->setDocument(*document);
    controller.setPdfView(view.get());
  }

  Result<QString> read(const QRectF& pageRect) {
    const auto image = controller.renderRegionImage(VisualRegionSelection{0, pageRect, {}}, 2, 1600);
    if (!image) return fail(QStringLiteral("no image"));
    auto reading = RegionOCRService::recognizeText(*image, TextRecognizer::Level::accurate, true, {"en-US"});
    return QCoro::waitFor(reading);
  }

  TestViewportController controller;
  std::unique_ptr<PdfView> view;
};

TEST_F(RegionOCREngineTest, ReadsTwoPrintedLinesInOrder) {
  const Result<QString> text = read(QRectF(60, 640, 400, 100));
  ASSERT_TRUE(text) << text.error().message.toStdString();
  EXPECT_EQ(*text, "The quick brown fox\njumps over the lazy dog");
}

TEST_F(RegionOCREngineTest, ABlankRegionGivesTheEmptyText) {
  const Result<QString> text = read(QRectF(60, 100, 300, 200));
  ASSERT_TRUE(text) << text.error().message.toStdString();
  EXPECT_EQ(*text, "");
}
