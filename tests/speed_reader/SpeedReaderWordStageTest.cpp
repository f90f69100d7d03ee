#include "app/state/UIStore.h"
#include "app/style/FontToken.h"
#include "speed_reader/SpeedReaderSession.h"
#include "speed_reader/SpeedReaderStageLayout.h"
#include "speed_reader/SpeedReaderStore.h"
#include "speed_reader/views/ClippedWordText.h"
#include "speed_reader/views/SpeedReaderWordStage.h"
#include "support/ManualClockFixture.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Columns of an image holding any pixel that `inked` accepts; empty when none does.
struct InkSpan {
  int left = -1;
  int right = -1;
  bool empty() const { return left < 0; }
};
InkSpan inkColumns(const QImage& image, const std::function<bool(QColor)>& inked, QRect within = {}) {
  if (within.isNull()) within = image.rect();
  InkSpan span;
  for (int x = within.left(); x <= within.right(); ++x) {
    for (int y = within.top(); y <= within.bottom(); ++y) {
      if (!inked(image.pixelColor(x, y))) continue;
      if (span.left < 0) span.left = x;
      span.right = x;
      break;
    }
  }
  return span;
}
bool darkInk(QColor pixel) { return pixel.lightness() < 128; }
// The stage's focus letter: strong orange.
bool focusInk(QColor pixel) {
  return pixel.red() > 200 && pixel.green() > 120 && pixel.green() < 200 && pixel.blue() < 90;
}

QImage whiteImage(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  return image;
}

QImage clippedText(QSize size, const QRectF& box, const QString& text, const QFont& font, Qt::Alignment alignment) {
  QImage image = whiteImage(size);
  QPainter painter(&image);
  drawClippedWordText(painter, box, text, font, Qt::black, alignment);
  return image;
}

// The same text drawn freely with its line's top left at `origin`: what the clipped drawing must
// show inside its box.
QImage freeText(QSize size, QPointF origin, const QString& text, const QFont& font) {
  QImage image = whiteImage(size);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(origin + QPointF(0, QFontMetricsF(font).ascent()), text);
  return image;
}

// Whether two images agree inside `box` and the first is blank outside it.
bool showsOnlyInside(const QImage& clipped, const QImage& free, const QRect& box) {
  for (int y = 0; y < clipped.height(); ++y) {
    for (int x = 0; x < clipped.width(); ++x) {
      const QRgb pixel = clipped.pixel(x, y);
      if (box.contains(x, y) ? pixel != free.pixel(x, y) : pixel != qRgb(255, 255, 255)) return false;
    }
  }
  return true;
}

}  // namespace

TEST(ClippedWordText, AlignsOneLineInItsBoxAndCutsWhatDoesNotFitWithoutAnEllipsis) {
  const QFont font = serifFont(20, false);
  const QFontMetricsF metrics(font);
  const QSize size(240, 60);
  const QRect box(20, 10, 200, 40);
  const QString word = QStringLiteral("Word");
  // A line ends at its box's right edge and a centred one has equal room on both sides, to the
  // fraction of a point.
  const double width = metrics.horizontalAdvance(word);
  const double top = box.top() + (box.height() - std::ceil(metrics.height())) / 2;
  const QList<std::pair<Qt::Alignment, double>> fitting = {
      {Qt::AlignLeft, box.left()},
      {Qt::AlignRight, box.left() + box.width() - width},
      {Qt::AlignHCenter, box.left() + (box.width() - width) / 2},
  };
  for (const auto& [alignment, left] : fitting) {
    const QImage clipped = clippedText(size, box, word, font, alignment);
    EXPECT_TRUE(showsOnlyInside(clipped, freeText(size, {left, top}, word, font), box)) << int(alignment);
  }
  const InkSpan right = inkColumns(clippedText(size, box, word, font, Qt::AlignRight), darkInk);
  EXPECT_GE(right.right, box.right() - 3) << "a right-aligned word ends at the box's right edge";
  const InkSpan centred = inkColumns(clippedText(size, box, word, font, Qt::AlignHCenter), darkInk);
  EXPECT_NEAR(centred.left - box.left(), box.right() - centred.right, 3);

  // Too wide: the line fills the box and is cut at its edge, on the left when right-aligned.
  const QRect narrow(40, 10, 60, 40);
  const QString wide = QStringLiteral("Unbelievably");
  const double wideWidth = metrics.horizontalAdvance(wide);
  ASSERT_GT(wideWidth, narrow.width());
  EXPECT_TRUE(showsOnlyInside(clippedText(size, narrow, wide, font, Qt::AlignLeft),
                              freeText(size, {double(narrow.left()), top}, wide, font), narrow));
  const QImage cutLeft = clippedText(size, narrow, wide, font, Qt::AlignRight);
  EXPECT_TRUE(
      showsOnlyInside(cutLeft, freeText(size, {narrow.left() + narrow.width() - wideWidth, top}, wide, font), narrow));
  const InkSpan cut = inkColumns(cutLeft, darkInk);
  EXPECT_LE(cut.left, narrow.left() + 1);
  EXPECT_GE(cut.right, narrow.right() - 3);

  // Too tall: the line starts at the box's top.
  const QFont large = serifFont(48, false);
  const QRect low(20, 10, 200, 24);
  EXPECT_TRUE(showsOnlyInside(clippedText(size, low, word, large, Qt::AlignLeft),
                              freeText(size, {double(low.left()), double(low.top())}, word, large), low));
}

TEST(ClippedWordText, TheWidgetDrawsItsTextTheSameWay) {
  ClippedWordText view;
  view.resize(200, 40);
  view.setFont(serifFont(20, false));
  view.setColor(Qt::black);
  view.setAlignment(Qt::AlignRight);
  view.setText(QStringLiteral("Word"));
  QImage shown = whiteImage(view.size());
  view.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(shown == clippedText(view.size(), QRectF(0, 0, 200, 40), QStringLiteral("Word"), serifFont(20, false),
                                   Qt::AlignRight));
}

// The stage over a session of the store's units, 900 wide.
class SpeedReaderWordStageTest : public ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    SpeedReaderSessionRuntime runtime;
    runtime.speedReader = &store;
    runtime.ui = &ui;
    session = std::make_unique<SpeedReaderSession>(runtime, clock);
    stage = std::make_unique<SpeedReaderWordStage>(session.get(), &store, &ui);
    stage->resize(900, 200);
  }
  void TearDown() override {
    stage.reset();
    session.reset();
    ManualClockTest::TearDown();
  }
  void show(const QStringList& raws, int wpm = 320) {
    QList<SpeedReadWord> words;
    for (qsizetype i = 0; i < raws.size(); ++i) {
      words.append(raws[i] == QStringLiteral("•") ? pageBoundaryMarker(int(i))
                                                  : makeSpeedReadWord(raws[i], false, int(i), int(i)));
    }
    store.setWords(words);
    store.setWpm(wpm);
    session->appear();
  }
  QImage picture() const { return stage->grab().toImage(); }

  SpeedReaderStore store;
  UIStore ui;
  std::unique_ptr<SpeedReaderSession> session;
  std::unique_ptr<SpeedReaderWordStage> stage;
};

TEST_F(SpeedReaderWordStageTest, TheBaseSizeDropsAt550WordsPerMinuteAndOnlyMarkerSessionsTakeTheFallbackColumns) {
  show({QStringLiteral("alpha")}, 549);
  EXPECT_EQ(stage->metrics().baseSize, 50);
  EXPECT_EQ(stage->currentRow()->fontSize, 50);
  store.setWpm(550);
  EXPECT_EQ(stage->metrics().baseSize, 42);
  EXPECT_EQ(stage->currentRow()->fontSize, 42);

  // 900 wide: A = 780. With words the side follows their prefixes and suffixes (here at least 4
  // characters' room: 50 × 0.18 + 50 × 0.56 × 4 = 121); with markers only, the fallback.
  show({QStringLiteral("a"), QStringLiteral("•")});
  EXPECT_NEAR(stage->metrics().side, 121, 1e-9);
  EXPECT_GE(stage->metrics().focusColumn, 24);
  show({QStringLiteral("•"), QStringLiteral("•")});
  EXPECT_EQ(stage->metrics().focusColumn, 45);
  EXPECT_EQ(stage->metrics().side, 240);
  EXPECT_TRUE(stage->currentRow()) << "a marker is shown as a row of its own";
  show({});
  EXPECT_EQ(stage->metrics().focusColumn, 45);
  EXPECT_FALSE(stage->currentRow()) << "no units, no row";

  // The context frames: 900 × 0.24 = 216, at most 0.95 of the side; fonts from the width.
  EXPECT_EQ(stage->metrics().contextWidth, 216);
  EXPECT_NEAR(stage->metrics().contextFontSize, 31.5, 1e-9);
  EXPECT_NEAR(stage->metrics().contextHeight, 39.6, 1e-9);
  stage->resize(200, 200);
  EXPECT_EQ(stage->metrics().available, 260) << "the sizes follow the width";
  EXPECT_EQ(stage->metrics().contextFontSize, 24);
}

TEST_F(SpeedReaderWordStageTest, TheFocusLetterStaysOnTheCentreAndALongPrefixShrinksThenIsCutOnItsLeft) {
  const QString longPrefix = QString(60, u'(') + QStringLiteral("word");
  ui.setIsDarkMode(false);
  show({QStringLiteral("reading,"), QStringLiteral("extraordinarily"), longPrefix});
  const double centre = stage->width() / 2.0;
  for (int unit = 0; unit < 3; ++unit) {
    session->step(unit - session->index());
    // With TARNWICK_GALLERY_SCREENSHOT naming a file "x.png", each unit's stage is saved as "x-N.png".
    if (const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT"); !screenshot.isEmpty()) {
      picture().save(QString(screenshot).replace(QStringLiteral(".png"), QStringLiteral("-%1.png").arg(unit)));
    }
    const InkSpan focus = inkColumns(picture(), focusInk);
    ASSERT_FALSE(focus.empty()) << unit;
    EXPECT_NEAR((focus.left + focus.right + 1) / 2.0, centre, 3) << session->currentUnit()->raw.toStdString();
  }

  const SpeedReaderRowLayout row = *stage->currentRow();
  EXPECT_EQ(row.fontSize, 33) << "66 % of 50, no smaller";
  const SpeedReaderStageMetrics& m = stage->metrics();
  // The prefix is cut where its cell begins: ink right up to the cell's left edge, none past it
  // (the previous unit's faint ink left aside).
  const QImage shown = picture();
  const int cellLeft = int(std::ceil(centre - row.focusCell / 2 - m.inset - m.side));
  const auto wordInk = [](QColor pixel) { return pixel.lightness() < 120; };
  const InkSpan prefix = inkColumns(shown, wordInk, QRect(0, 0, int(centre - row.focusCell / 2), shown.height()));
  ASSERT_FALSE(prefix.empty());
  EXPECT_LE(prefix.left, cellLeft + 2);
  EXPECT_GE(prefix.left, cellLeft - 1);
}

TEST_F(SpeedReaderWordStageTest, AnEmptyFocusCellIsSizedFromTheLetterM) {
  store.setWords({makeSpeedReadWord(QString(), false, 0, 0), makeSpeedReadWord(QStringLiteral("M"), false, 1, 1)});
  session->appear();
  const double empty = stage->currentRow()->focusCell;
  session->step(1);
  ASSERT_EQ(session->currentUnit()->focus, "M");
  EXPECT_EQ(empty, stage->currentRow()->focusCell);
  EXPECT_GT(empty, 14);
}

TEST_F(SpeedReaderWordStageTest, TheStageInksFollowItsOwnDarkSwitchAndTheCompletionContentReplacesTheRow) {
  show({QStringLiteral("one"), QStringLiteral("two")});
  ui.setIsDarkMode(false);
  const QColor light = picture().pixelColor(2, 2);
  EXPECT_GT(light.lightness(), 150) << "the warm paper fill";
  ui.setIsDarkMode(true);
  const QColor dark = picture().pixelColor(2, 2);
  EXPECT_LT(dark.lightness(), 30);

  auto* completion = new QLabel(QStringLiteral("Session Complete"));
  stage->setCompletionContent(completion);
  EXPECT_FALSE(completion->isVisibleTo(stage.get()));
  EXPECT_FALSE(inkColumns(picture(), focusInk).empty());
  session->step(1);
  session->togglePlayback();
  advance(1);
  ASSERT_TRUE(session->completed());
  EXPECT_TRUE(completion->isVisibleTo(stage.get()));
  EXPECT_LE((completion->geometry().center() - stage->rect().center()).manhattanLength(), 2) << "centred";
  EXPECT_FALSE(stage->currentRow());
  // No focus guide runs through the completion screen: the centre column above and below it is
  // the ground, as beside it.
  const QImage done = picture();
  const QPoint centre = stage->rect().center();
  for (const int dy : {-27, 27}) {
    const QColor guide = done.pixelColor(centre.x(), centre.y() + dy);
    const QColor beside = done.pixelColor(centre.x() + 12, centre.y() + dy);
    if (completion->geometry().contains(centre.x(), centre.y() + dy)) continue;
    EXPECT_LE(std::abs(guide.red() - beside.red()) + std::abs(guide.green() - beside.green()), 8) << dy;
  }
  session->togglePlayback();
  EXPECT_FALSE(completion->isVisibleTo(stage.get()));
}

// The faint previous and next units keep off the unit shown, however long it is, and inside the
// stage, however narrow it is: two units are never drawn over one another.
TEST_F(SpeedReaderWordStageTest, TheNeighboursNeverReachIntoTheUnitShownNorPastTheStage) {
  show({QStringLiteral("internationalization"), QStringLiteral("extraordinarily"),
        QStringLiteral("counterrevolutionaries"), QStringLiteral("a"), QStringLiteral("incomprehensibilities")});
  int crowded = 0;
  for (const int width : {900, 560, 400}) {
    stage->resize(width, 200);
    for (qsizetype unit = 0; unit < session->displayUnits().size(); ++unit) {
      session->step(int(unit - session->index()));
      const SpeedReadWord& shown = *session->currentUnit();
      SCOPED_TRACE(shown.raw.toStdString() + " at " + std::to_string(width));
      const SpeedReaderStageMetrics& m = stage->metrics();
      const SpeedReaderRowLayout row = *stage->currentRow();
      // Where the unit's ink can reach: its prefix and suffix as measured, within their cells.
      const double centre = width / 2.0;
      const QFontMetricsF metrics(serifFont(row.fontSize, false));
      const double left =
          centre - row.focusCell / 2 - m.inset - std::min(std::ceil(metrics.horizontalAdvance(shown.prefix)), m.side);
      const double right =
          centre + row.focusCell / 2 + m.inset + std::min(std::ceil(metrics.horizontalAdvance(shown.suffix)), m.side);
      // The frame a neighbour had without being cut back.
      crowded += centre + m.contextOffset - m.contextWidth / 2 < right;
      const SpeedReaderContextFrames frames = stageContextFrames(shown, row, m, QRectF(stage->rect()));
      if (frames.previous) {
        EXPECT_LT(frames.previous->right(), left);
        EXPECT_GE(frames.previous->left(), 0);
      }
      if (frames.next) {
        EXPECT_GT(frames.next->left(), right);
        EXPECT_LE(frames.next->right(), width);
      }
    }
  }
  EXPECT_GT(crowded, 0) << "some long unit left its neighbour less room than the frame wanted";
}
