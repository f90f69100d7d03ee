#include "ViewerTestSupport.h"
#include "platform/pdf/views/PdfView.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

namespace {
using SnapshotController = DocumentViewportController;
using Interval = std::pair<double, double>;

constexpr double letterWidth = 612;
constexpr double letterHeight = 792;

// A page text laid out on a grid: each character 6 points wide, lines 14 points apart from the
// page's top, their boxes 10 points high (top-left page points, as the engine gives them).
PdfPageText gridText(const QStringList& lines) {
  PdfPageText text;
  for (int l = 0; l < lines.size(); ++l) {
    if (l > 0) text.text += u'\n';
    text.lines.append(PdfTextLine{int(text.chars.size()), int(lines[l].size()), 0, {}});
    for (int c = 0; c < lines[l].size(); ++c) {
      text.chars.append(
          PdfTextChar{lines[l][c].unicode(), int(text.text.size()), l, QRectF(10 + 6 * c, 20 + 14 * l, 6, 10)});
      text.text += lines[l][c];
    }
  }
  return text;
}

// Page space of the grid's line: y from the bottom of a letter page.
QRectF gridLine(int line, int firstColumn, int columns) {
  return QRectF(10 + 6 * firstColumn, letterHeight - (30 + 14 * line), 6 * columns, 10);
}

QString repeated(const QString& piece, int length) {
  QString text;
  while (text.size() < length) text += piece;
  return text.left(length);
}

void expectSnapshotNear(const QRectF& actual, const QRectF& expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
  EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
  EXPECT_NEAR(actual.width(), expected.width(), tolerance) << "width";
  EXPECT_NEAR(actual.height(), expected.height(), tolerance) << "height";
}

QStringList labels(const QList<FigureCandidateRegion>& regions) {
  QStringList list;
  for (const FigureCandidateRegion& region : regions) list.append(region.label);
  return list;
}

}  // namespace

TEST(AnchorChunkEndTest, EndsAfterASentenceOrLineBreakFarEnoughInElseAtASpaceOrTheLimit) {
  const QString pastWords = repeated(QStringLiteral("abcdefg "), 300);  // a space every 8th unit
  const struct {
    QString text;
    int start;
    int maxLength;
    int end;
  } cases[] = {
      // An early full stop is passed over; the text ends within the limit.
      {QStringLiteral("ab.") + repeated(QStringLiteral("x"), 101), 0, 180, 104},
      {QStringLiteral("ab. ") + repeated(QStringLiteral("x"), 100), 0, 180, 104},
      {repeated(QStringLiteral("x"), 47) + u'.' + repeated(QStringLiteral("y"), 300), 0, 180, 180},
      {repeated(QStringLiteral("x"), 48) + u'?' + repeated(QStringLiteral("y"), 300), 0, 180, 49},
      {repeated(QStringLiteral("x"), 60) + u'\n' + repeated(QStringLiteral("y"), 300), 0, 180, 61},
      {repeated(QStringLiteral("x"), 100) + repeated(QStringLiteral("x"), 60) + u'!' + pastWords, 100, 180, 161},
      // Cut just after the last space within the limit, more than 48 units in.
      {pastWords, 0, 180, 176},
      {pastWords, 3, 180, 176},
      {repeated(QStringLiteral("x"), 10) + u' ' + repeated(QStringLiteral("x"), 300), 0, 180, 180},
      {repeated(QStringLiteral("x"), 47) + u' ' + repeated(QStringLiteral("x"), 300), 0, 180, 180},
      {repeated(QStringLiteral("x"), 48) + u' ' + repeated(QStringLiteral("x"), 300), 0, 180, 49},
      {repeated(QStringLiteral("\U0001F600"), 200), 0, 180, 180},  // surrogates are content
      {QStringLiteral("short"), 2, 180, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SnapshotController::anchorChunkEnd(c.text, c.start, c.maxLength), c.end) << c.text.left(60).toStdString();
  }
}

TEST(MergedVerticalIntervalsTest, JoinsIntervalsAtMostEightPointsApart) {
  const struct {
    QList<Interval> given;
    QList<Interval> merged;
  } cases[] = {
      {{{10, 20}, {28, 40}}, {{10, 40}}},
      {{{10, 20}, {28.5, 40}}, {{10, 20}, {28.5, 40}}},
      {{{40, 28.5}, {20, 10}}, {{10, 20}, {28.5, 40}}},  // ordered and sorted
      {{{10, 50}, {20, 30}, {55, 60}}, {{10, 60}}},
      {{{5, 6}, {100, 100.5}, {30, 31.5}}, {{30, 31.5}}},  // 1 point or less is dropped
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SnapshotController::mergedVerticalIntervals(c.given), c.merged);
}

TEST(FigureCandidateRegionsTest, GapsTallAndWideEnoughBecomeCandidatesWithTheirHalves) {
  // 612 × 700 visible from y 50; text below y 200 and above y 320: a gap of 120 points.
  const QRectF visible(0, 50, 612, 700);
  const QList<QRectF> around{QRectF(40, 50, 500, 150), QRectF(40, 320, 500, 430)};
  const auto candidates = SnapshotController::figureCandidateRegions(around, visible);
  ASSERT_EQ(labels(candidates),
            (QStringList{"likely figure/image area", "left likely figure/image", "right likely figure/image"}));
  expectSnapshotNear(candidates[0].rect, QRectF(48.96, 204, 514.08, 112));
  expectSnapshotNear(candidates[1].rect, QRectF(48.96, 204, 251.04, 112));
  expectSnapshotNear(candidates[2].rect, QRectF(312, 204, 251.04, 112));

  // One point less and the gap is too low.
  EXPECT_TRUE(SnapshotController::figureCandidateRegions({QRectF(40, 50, 500, 151), QRectF(40, 320, 500, 430)}, visible)
                  .isEmpty());
  // A view 160 points wide: after the insets a gap is 134.4 wide, below the 140-point minimum.
  EXPECT_TRUE(SnapshotController::figureCandidateRegions({QRectF(0, 50, 150, 100), QRectF(0, 500, 150, 100)},
                                                         QRectF(0, 0, 160, 700))
                  .isEmpty());
  // Slivers and narrow boxes do not split a gap.
  const auto unsplit = SnapshotController::figureCandidateRegions(
      {QRectF(40, 50, 500, 150), QRectF(300, 250, 12, 20), QRectF(40, 260, 500, 4), QRectF(40, 320, 500, 430)},
      visible);
  EXPECT_EQ(unsplit, candidates);
  // Nothing but text leaves nothing; no text at all leaves the whole visible part.
  EXPECT_TRUE(SnapshotController::figureCandidateRegions({QRectF(40, 40, 500, 720)}, visible).isEmpty());
  const auto empty = SnapshotController::figureCandidateRegions({}, visible);
  ASSERT_EQ(empty.size(), 3);
  expectSnapshotNear(empty[0].rect, QRectF(48.96, 54, 514.08, 692));
}

TEST(FigureCandidateRegionsTest, MoreThanSixAreCutToTheFirstSix) {
  // Three gaps of 350 points, each with its two halves: nine, of which the lowest six stay.
  const QRectF visible(0, 0, 612, 2000);
  const QList<QRectF> text{QRectF(40, 0, 500, 100), QRectF(40, 450, 500, 100), QRectF(40, 900, 500, 100),
                           QRectF(40, 1350, 500, 650)};
  const auto candidates = SnapshotController::figureCandidateRegions(text, visible);
  ASSERT_EQ(candidates.size(), 6);
  EXPECT_EQ(candidates[0].rect.top(), 104);
  EXPECT_EQ(candidates[3].rect.top(), 554);
  EXPECT_EQ(labels(candidates).mid(3), labels(candidates).mid(0, 3));
}

TEST(TextPassagesTest, PassagesNeedEighteenUnitsAndTwelveCharactersAndShowInTheVisiblePart) {
  const QRectF page(0, 0, letterWidth, letterHeight);
  const struct {
    QString line;
    QStringList passages;
  } cases[] = {
      {QStringLiteral("abcdefghijklmnopq"), {}},                                 // 17 units
      {QStringLiteral("abcdefghijklmnopqr"), {QStringLiteral("abcdefghijklmnopqr")}},  // 18
      {QStringLiteral("abcde        fghij"), {}},                                // 11 characters collapsed
      {QStringLiteral("abcdef       ghijk"), {QStringLiteral("abcdef ghijk")}},   // 12
      {QStringLiteral("   abcdefghijklmnopqr  "), {QStringLiteral("abcdefghijklmnopqr")}},
  };
  for (const auto& c : cases) {
    QStringList found;
    for (const PageTextPassage& passage : SnapshotController::textPassages(gridText({c.line}), page.size(), 5, page)) {
      found.append(passage.text);
    }
    EXPECT_EQ(found, c.passages) << c.line.toStdString();
  }

  // Lines of 60 units are one passage each; the limit, the visible part and its clipping.
  const QString line = repeated(QStringLiteral("lorem ipsum "), 60);
  const PdfPageText text = gridText({line, line, line});
  const auto two = SnapshotController::textPassages(text, page.size(), 2, page);
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(two[0].text, line.trimmed());
  expectSnapshotNear(two[0].rect, gridLine(0, 0, 60));
  expectSnapshotNear(two[1].rect, gridLine(1, 0, 60));
  const QRectF lowerHalfOfSecondLine(0, 0, 100, gridLine(1, 0, 60).center().y());
  const auto clipped = SnapshotController::textPassages(text, page.size(), 5, lowerHalfOfSecondLine);
  ASSERT_EQ(clipped.size(), 2);  // the second and third lines
  expectSnapshotNear(clipped[0].rect, QRectF(10, gridLine(1, 0, 60).top(), 90, 5));
  EXPECT_TRUE(SnapshotController::textPassages(text, page.size(), 0, page).isEmpty());

  // Text blocks: the same lines, in passages of up to 220 units; short ones are left out.
  const auto blocks =
      SnapshotController::textBlockRects(gridText({line, line, QStringLiteral("tiny")}), page.size(), page);
  ASSERT_EQ(blocks.size(), 2);
  expectSnapshotNear(blocks[0], gridLine(0, 0, 60));
  expectSnapshotNear(blocks[1], gridLine(1, 0, 60));
  // A short line runs on into the next, so the block spans both.
  const auto joined = SnapshotController::textBlockRects(gridText({QStringLiteral("tiny"), line}), page.size(), page);
  ASSERT_EQ(joined.size(), 1);
  expectSnapshotNear(joined[0], gridLine(0, 0, 60).united(gridLine(1, 0, 60)));
}

TEST(AgentViewportSnapshotTest, JsonHasEveryFieldInItsOrder) {
  AgentViewportSnapshot snapshot;
  snapshot.currentPage = 3;
  snapshot.zoomPercent = 125;
  snapshot.viewportViewRect = QRectF(0, 0, 781, 868);
  snapshot.visiblePages = {{3, QRectF(0, 97.6, 612, 694.4), QRectF(8, 0, 765, 868), QRectF(8, 40, 765, 868)}};
  snapshot.textAnchors = {
      {"p3-text-1", 3, "Some \"quoted\" text", QRectF(1, 2, 3, 4), QRectF(5, 6, 7, 8), QRectF(9, 10, 11, 12)}};
  snapshot.regionAnchors = {{"p3-region-1", 3, "visible page area", QRectF(0, 0.5, 1, 2), QRectF(), QRectF()}};
  const QByteArray expected =
      R"({"coordinateNotes":"Use stablePageRect with annotate_region for durable pointing; currentViewRect/currentWindowRect describe only the current on-screen position and may change after scroll or zoom.",)"
      R"("currentPage":3,"zoomPercent":125,"viewportViewRect":{"x":0,"y":0,"width":781,"height":868},)"
      R"("visiblePages":[{"page":3,"stablePageRect":{"x":0,"y":97.6,"width":612,"height":694.4},)"
      R"("currentViewRect":{"x":8,"y":0,"width":765,"height":868},"currentWindowRect":{"x":8,"y":40,"width":765,"height":868}}],)"
      R"("textAnchors":[{"id":"p3-text-1","page":3,"text":"Some \"quoted\" text","stablePageRect":{"x":1,"y":2,"width":3,"height":4},)"
      R"("currentViewRect":{"x":5,"y":6,"width":7,"height":8},"currentWindowRect":{"x":9,"y":10,"width":11,"height":12}}],)"
      R"("regionAnchors":[{"id":"p3-region-1","page":3,"label":"visible page area","stablePageRect":{"x":0,"y":0.5,"width":1,"height":2},)"
      R"("currentViewRect":{"x":0,"y":0,"width":0,"height":0},"currentWindowRect":{"x":0,"y":0,"width":0,"height":0}}]})";
  EXPECT_EQ(OrderedJsonWriter::write(snapshot.toJson()), expected);

  // Empty lists are still there.
  const QJsonObject empty =
      QJsonDocument::fromJson(OrderedJsonWriter::write(AgentViewportSnapshot{}.toJson())).object();
  EXPECT_EQ(empty.keys().size(), 7);
  EXPECT_TRUE(empty.value("textAnchors").isArray());
}

TEST(AgentViewportSnapshotTest, LayoutTextRoundsHalvesAwayFromZeroAndListsOnlyFigureCandidates) {
  AgentViewportSnapshot snapshot;
  snapshot.currentPage = 2;
  snapshot.zoomPercent = 80;
  snapshot.visiblePages = {{1, QRectF(0.5, 700.4, 611.5, 91.6), {}, {}}, {2, QRectF(-2.5, 0, 612, 450.5), {}, {}}};
  for (const char* label : {"visible page area", "upper visible half", "center visible region"}) {
    snapshot.regionAnchors.append({QStringLiteral("p2-region-1"), 2, label, QRectF(0, 0, 612, 450), {}, {}});
  }
  EXPECT_EQ(snapshot.layoutText(), QStringLiteral("## Viewport Layout (PDF page coordinates, bottom-left origin)\n"
                                                  "Current page: 2, zoom: 80%\n"
                                                  "Page 1 visible rect: x=1 y=700 w=612 h=92\n"
                                                  "Page 2 visible rect: x=-3 y=0 w=612 h=451\n"
                                                  "Note: page_annotations use these stable PDF coords. "
                                                  "image_annotations use pixel coords within figure images."));

  snapshot.regionAnchors.append({QStringLiteral("p2-region-7"),
                                 2,
                                 QStringLiteral("likely figure/image area"),
                                 QRectF(48.96, 202, 514.08, 120.5),
                                 {},
                                 {}});
  EXPECT_TRUE(snapshot.layoutText().contains(
      QStringLiteral("Figure/image candidate regions (use these x/y/w/h in page_annotations):\n"
                     "  p2-region-7 (likely figure/image area) \u2014 page 2: x=49 y=202 w=514 h=121\n"
                     "Note:")));
}

namespace {

class SnapshotViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = std::make_unique<PdfView>();
    view->show();
    controller.setPdfView(view.get());
  }

  // Gives the view's page area exactly this size.
  void setViewportSize(int width, int height) {
    view->resize(view->size() + (QSize(width, height) - view->viewport()->size()));
    ASSERT_EQ(view->viewport()->size(), QSize(width, height));
  }

  void open(const PdfFixtureWriter& writer, const QString& name) {
    const QString path = QDir(TestEnvironment::home()).filePath(name);
    writer.write(path);
    auto document = PdfDocument::open(path);
    ASSERT_TRUE(document) << document.error().message.toStdString();
    view->setDocument(*document);
  }

  TestViewportController controller;
  std::unique_ptr<PdfView> view;
};

// Lines of 60 characters without sentence ends, so each line is one passage and one text block.
QString textLine(int n) { return repeated(QStringLiteral("line %1 words ").arg(n, 2, 10, QLatin1Char('0')), 60); }

// How far above and below the baseline the engine's character boxes reach, per point of font
// size.
std::pair<double, double> letterMetrics() {
  PdfFixtureWriter probe;
  PdfFixtureWriter::Page page;
  page.texts = {{72, 400, 100, QStringLiteral("Hxg")}};
  probe.pages = {page};
  const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("probe.pdf"));
  probe.write(path);
  const auto text = PdfDocument::open(path)->page(0)->textWithCharacters();
  const QRectF box = text->chars.value(0).box;
  return {(letterHeight - 400 - box.top()) / 100, (box.bottom() - (letterHeight - 400)) / 100};
}

}  // namespace

TEST_F(SnapshotViewTest, LayoutTextOfPageThreeAtOneHundredTwentyFivePercent) {
  // Page 3 has text from its top down to y 586 and from y 398 down to its bottom.
  const auto [ascent, descent] = letterMetrics();
  ASSERT_GT(ascent, 0.5);
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page third;
  for (int i = 0; i < 14; ++i) third.texts.append({40, 586 + 10 * descent + 12 * i, 10, textLine(i)});
  for (int i = 0; i < 25; ++i) third.texts.append({40, 398 - 10 * ascent - 12 * i, 10, textLine(20 + i)});
  writer.pages = {PdfFixtureWriter::Page{}, PdfFixtureWriter::Page{}, third};
  open(writer, QStringLiteral("layout.pdf"));

  // At 125 % the page is 765 × 990 pixels; 868 of them show from its top: 694.4 points, from y
  // 97.6.
  setViewportSize(781, 868);
  view->setScaleFactor(1.25);
  view->setScrollPosition(QPointF(0, 8 + 2 * (990 + 8)));
  ASSERT_EQ(view->visiblePages(), QList<int>{2});

  EXPECT_EQ(controller.agentViewportLayoutText(),
            QStringLiteral("## Viewport Layout (PDF page coordinates, bottom-left origin)\n"
                           "Current page: 3, zoom: 125%\n"
                           "Page 3 visible rect: x=0 y=98 w=612 h=694\n"
                           "Figure/image candidate regions (use these x/y/w/h in page_annotations):\n"
                           "  p3-region-7 (likely figure/image area) \u2014 page 3: x=49 y=402 w=514 h=180\n"
                           "  p3-region-8 (left likely figure/image) \u2014 page 3: x=49 y=402 w=251 h=180\n"
                           "  p3-region-9 (right likely figure/image) \u2014 page 3: x=312 y=402 w=251 h=180\n"
                           "Note: page_annotations use these stable PDF coords. "
                           "image_annotations use pixel coords within figure images."));

  // The snapshot behind it, in view and window coordinates too.
  const auto snapshot = controller.agentViewportSnapshot(0);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->viewportViewRect, QRectF(0, 0, 781, 868));
  ASSERT_EQ(snapshot->visiblePages.size(), 1);
  expectSnapshotNear(snapshot->visiblePages[0].stablePageRect, QRectF(0, 97.6, 612, 694.4), 1e-6);
  expectSnapshotNear(snapshot->visiblePages[0].currentViewRect, QRectF(8, 0, 765, 868), 1e-6);
  expectSnapshotNear(snapshot->visiblePages[0].currentWindowRect, QRectF(8, 0, 765, 868),
                     1e-6);  // the view is the window
  EXPECT_TRUE(snapshot->textAnchors.isEmpty());
  ASSERT_EQ(snapshot->regionAnchors.size(), 9);
  EXPECT_EQ(snapshot->regionAnchors[1].label, QStringLiteral("upper visible half"));
  expectSnapshotNear(snapshot->regionAnchors[1].stablePageRect, QRectF(0, 97.6 + 347.2, 612, 347.2), 1e-6);
  expectSnapshotNear(snapshot->regionAnchors[1].currentViewRect, QRectF(8, 0, 765, 434),
                     1e-6);  // the upper half is on top
  expectSnapshotNear(snapshot->regionAnchors[5].stablePageRect, QRectF(153, 97.6 + 173.6, 306, 347.2), 1e-6);

  // A web document has no layout and no images.
  FakeWebView web;
  controller.setPdfView(nullptr);
  controller.setWebView(&web);
  EXPECT_EQ(controller.agentViewportLayoutText(), QString());
  EXPECT_EQ(controller.agentViewportSnapshot(5), std::nullopt);
  EXPECT_TRUE(controller.visiblePageImages().isEmpty());
}

TEST_F(SnapshotViewTest, TextAnchorsCountOverAllPagesAndRestartTheirIdsOnEachPage) {
  // Every page full of text, so no gap holds a figure.
  PdfFixtureWriter writer;
  PdfFixtureWriter::Page page;
  for (int i = 0; i < 60; ++i) page.texts.append({40, 760.0 - 12 * i, 10, textLine(i)});
  writer.pages = {page, page, page};
  open(writer, QStringLiteral("text.pdf"));
  setViewportSize(640, 400);
  view->setScaleFactor(1.0);
  // The last 100 points of page 1 and the first 292 of page 2.
  view->setScrollPosition(QPointF(0, 8 + 792 - 100));
  ASSERT_EQ(view->visiblePages(), (QList<int>{0, 1}));

  const auto snapshot = controller.agentViewportSnapshot(7);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->currentPage, 2);
  EXPECT_EQ(snapshot->zoomPercent, 100);
  QStringList ids;
  for (const auto& anchor : snapshot->textAnchors) ids.append(anchor.id);
  ASSERT_GE(ids.size(), 7);
  EXPECT_EQ(ids.size(), 7);
  const int onFirst = int(ids.filter(QStringLiteral("p1-")).size());
  ASSERT_GT(onFirst, 0);
  EXPECT_EQ(ids.value(0), QStringLiteral("p1-text-1"));
  EXPECT_EQ(ids.value(onFirst), QStringLiteral("p2-text-1"));
  EXPECT_EQ(ids.last(), QStringLiteral("p2-text-%1").arg(7 - onFirst));
  // Each passage is a visible line, collapsed, in all three spaces.
  const auto& first = snapshot->textAnchors.first();
  EXPECT_EQ(first.page, 1);
  EXPECT_TRUE(first.text.startsWith(QStringLiteral("line ")));
  EXPECT_FALSE(first.text.endsWith(u' '));
  EXPECT_TRUE(snapshot->visiblePages[0].stablePageRect.contains(first.stablePageRect));
  expectSnapshotNear(first.currentViewRect, view->convertRectFromPage(first.stablePageRect, 0), 1e-6);
  expectSnapshotNear(first.currentWindowRect, first.currentViewRect);

  // Six fixed regions on each page, nothing more: the text leaves no gap for a figure.
  QStringList regionIds;
  for (const auto& anchor : snapshot->regionAnchors) regionIds.append(anchor.id);
  EXPECT_EQ(regionIds,
            (QStringList{"p1-region-1", "p1-region-2", "p1-region-3", "p1-region-4", "p1-region-5", "p1-region-6",
                         "p2-region-1", "p2-region-2", "p2-region-3", "p2-region-4", "p2-region-5", "p2-region-6"}));

  EXPECT_TRUE(controller.agentViewportSnapshot(0)->textAnchors.isEmpty());

  // Only a 2-point strip of page 1 above page 2: page 1 is left out.
  view->setScrollPosition(QPointF(0, 8 + 792 - 2));
  ASSERT_EQ(view->visiblePages(), (QList<int>{0, 1}));
  const auto strip = controller.agentViewportSnapshot(0);
  ASSERT_TRUE(strip);
  ASSERT_EQ(strip->visiblePages.size(), 1);
  EXPECT_EQ(strip->visiblePages[0].page, 2);
  // With nothing else in view there is no snapshot.
  setViewportSize(640, 9);
  view->setScrollPosition(QPointF(0, 8 + 792 - 2));
  ASSERT_EQ(view->visiblePages(), QList<int>{0});
  EXPECT_EQ(controller.agentViewportSnapshot(3), std::nullopt);
  EXPECT_EQ(controller.agentViewportLayoutText(), QString());
}

TEST_F(SnapshotViewTest, ImagesComeFromTheFirstTwoVisiblePagesNumberedAcrossThem) {
  PdfFixtureWriter writer;
  for (int i = 0; i < 3; ++i) {
    PdfFixtureWriter::Page page;
    page.images = {{QRectF(350, 500, 200, 200), Qt::red}, {QRectF(60, 60, 150, 150), Qt::blue}};
    if (i == 0) {
      page.images += {{QRectF(60, 300, 100, 100), Qt::green}, {QRectF(350, 60, 100, 100), Qt::darkYellow}};
    }
    writer.pages.append(page);
  }
  open(writer, QStringLiteral("images.pdf"));
  setViewportSize(600, 900);
  view->setScaleFactor(0.3);  // all three pages in view
  ASSERT_EQ(view->visiblePages(), (QList<int>{0, 1, 2}));

  const QList<PDFPageImage> images = controller.visiblePageImages();
  ASSERT_EQ(images.size(), 5);  // three of page 1's four, both of page 2's
  QList<int> indexes;
  QList<int> pages;
  for (const PDFPageImage& image : images) {
    indexes.append(image.index);
    pages.append(image.pdfPageIndex);
    EXPECT_EQ(image.viewportBounds, std::nullopt);
  }
  EXPECT_EQ(indexes, (QList<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(pages, (QList<int>{0, 0, 0, 1, 1}));
  EXPECT_EQ(images[0].positionLabel, QStringLiteral("top right (pdf_page=0)"));
  EXPECT_EQ(images[3].positionLabel, QStringLiteral("top right (pdf_page=1)"));
  EXPECT_EQ(images[4].positionLabel, QStringLiteral("bottom left (pdf_page=1)"));

  // One page in view: only its images, counted from 1.
  setViewportSize(600, 300);
  view->setScaleFactor(1.0);
  view->setScrollPosition(QPointF(0, 8 + 2 * (792 + 8) + 100));
  ASSERT_EQ(view->visiblePages(), QList<int>{2});
  const QList<PDFPageImage> third = controller.visiblePageImages();
  ASSERT_EQ(third.size(), 2);
  EXPECT_EQ(third[0].index, 1);
  EXPECT_EQ(third[1].positionLabel, QStringLiteral("bottom left (pdf_page=2)"));
}
