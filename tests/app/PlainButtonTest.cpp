/*
 * Checks how the plain and icon buttons look and answer the mouse, without showing a window. Mouse
 * and hover events are sent straight to a button, its transitions are jumped to their end, and its
 * own painting is rendered into a transparent image whose pixels tell opacity, scale and colour.
 * The reduced-motion setting goes into the environment before a button is built, so the button and
 * its transitions see it from the start. The later tests cover names, hit area and symbol size,
 * which need no picture.
 */
#include "app/style/Palette.h"
#include "app/views/controls/ProgressTransition.h"
#include "app/views/controls/TarnwickIconButton.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "support/ScopedEnvironment.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontInfo>
#include <QImage>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace {
// Jumps the transitions below the object to their end, so a test reads final values instead of
// waiting for an animation.
void finishTransitions(QObject* root) {
  for (ProgressTransition* transition : root->findChildren<ProgressTransition*>()) transition->finish();
}

// Hands the event directly to the widget, so hovering depends neither on the real pointer nor on
// the widget being shown.
void enter(QWidget* widget) {
  QEnterEvent event(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(widget, &event);
}

// The widget's own painting on a clear image (a grab would put the window colour behind it).
QImage picture(QWidget* widget) {
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Passing only DrawChildren leaves out DrawWindowBackground, which render would otherwise
  // include. Unpainted pixels therefore keep alpha 0, and the alpha read is the button's own.
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}
}  // namespace

TEST(PlainButtonTest, PressingDimsAndShrinksTheButtonUnlessMotionIsReduced) {
  const struct {
    const char* reduceMotion;
    double scale;
  } cases[] = {{"0", 0.985}, {"1", 1.0}};
  for (const auto& c : cases) {
    ScopedEnvironment environment;
    environment.set("TARNWICK_REDUCE_MOTION", c.reduceMotion);
    TarnwickIconButton button(QStringLiteral("folder"), QStringLiteral("Open"), 100);
    button.setActive(true);  // an opaque label, so the paint shows the opacity plainly
    const QImage before = picture(&button);
    // Row 10 lies well inside the button and row 0 is its top edge. Both must start opaque, or the
    // lower alphas after the press would prove nothing.
    EXPECT_EQ(qAlpha(before.pixel(50, 10)), 255) << c.reduceMotion;
    EXPECT_EQ(qAlpha(before.pixel(50, 0)), 255) << c.reduceMotion;

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(50, 50));
    // Picked by position: the last transition found below the button. The check therefore depends
    // on the order in which the button creates its transitions.
    ProgressTransition* press = button.findChildren<ProgressTransition*>().last();
    // Must be read before finishTransitions, which ends a running transition.
    EXPECT_EQ(press->isRunning(), *c.reduceMotion == '0') << "animated only with motion";
    finishTransitions(&button);
    EXPECT_DOUBLE_EQ(button.paintOpacity(), 0.74) << c.reduceMotion;
    EXPECT_DOUBLE_EQ(button.paintScale(), c.scale) << c.reduceMotion;

    const QImage pressed = picture(&button);
    EXPECT_NEAR(qAlpha(pressed.pixel(50, 10)), 0.74 * 255, 2) << c.reduceMotion;
    // Shrunk about the centre, the top edge of a 100-pixel button moves 0.75 pixels down.
    if (c.scale < 1) {
      // Moving down by 0.75 leaves a quarter of row 0 covered: 0.25 * 0.74 * 255 is about 47, well
      // under 120, while a full-size button would give about 189.
      EXPECT_LT(qAlpha(pressed.pixel(50, 0)), 120) << "the edge row is only partly covered";
    } else {
      EXPECT_NEAR(qAlpha(pressed.pixel(50, 0)), 0.74 * 255, 2) << "full size";
    }

    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(50, 50));
    finishTransitions(&button);
    EXPECT_DOUBLE_EQ(button.paintOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(button.paintScale(), 1.0);
  }
}

TEST(PlainButtonTest, HoverShowsThePointingHandAndLeavingAlwaysTheArrow) {
  TarnwickPlainButton button(QStringLiteral("Close"));
  // Starting from a third shape shows that leaving sets the arrow and does not restore the earlier
  // cursor.
  button.setCursor(Qt::IBeamCursor);  // whatever was there before
  enter(&button);
  EXPECT_TRUE(button.isHovered());
  EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
  leave(&button);
  EXPECT_FALSE(button.isHovered());
  EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
}

TEST(PlainButtonTest, HoverWashesAnIdleButtonButAnActiveIconButtonKeepsItsSurface) {
  ScopedEnvironment environment;
  // The pictures below are taken right after enter, with no call to finishTransitions, so the
  // hover look has to be reached at once.
  environment.set("TARNWICK_REDUCE_MOTION", "1");
  const QColor surface = Palette::surface().current();

  TarnwickIconButton active(QStringLiteral("folder"), QStringLiteral("Open"), 40);
  active.setActive(true);
  enter(&active);
  // Pixel (20, 3) is near the top in the middle, above the symbol, so it shows only what lies
  // behind the symbol.
  const QColor activeCorner = picture(&active).pixelColor(20, 3);
  // Turns the brightness fraction into steps of an 8-bit channel. The sums below are not capped at
  // 255, so they rely on a surface colour with that much room left.
  const int brighter = int(std::lround(TarnwickPlainButton::hoverBrightness * 255));
  EXPECT_EQ(activeCorner.alpha(), 255);
  EXPECT_NEAR(activeCorner.red(), surface.red() + brighter, 1) << "the surface, brightened, not tinted";
  EXPECT_NEAR(activeCorner.green(), surface.green() + brighter, 1);
  EXPECT_NEAR(activeCorner.blue(), surface.blue() + brighter, 1);

  TarnwickIconButton idle(QStringLiteral("folder"), QStringLiteral("Open"), 40);
  EXPECT_EQ(qAlpha(picture(&idle).pixel(20, 3)), 0) << "nothing behind an idle, unhovered symbol";
  enter(&idle);
  // pixelColor undoes the premultiplication, so the channels compared below are those of the wash
  // colour itself, not scaled down by its low alpha.
  const QColor wash = picture(&idle).pixelColor(20, 3);
  EXPECT_NEAR(wash.alphaF(), TarnwickPlainButton::washOpacity, 0.01);
  EXPECT_GT(wash.red(), wash.green()) << "the accent wash";
  EXPECT_GT(wash.green(), wash.blue() + 60) << "the accent wash";
}

TEST(PlainButtonTest, IconButtonNamesItselfByItsLabelAndDescribesByItsHint) {
  TarnwickIconButton button(QStringLiteral("folder"), QStringLiteral("Reveal file"), 28);
  EXPECT_EQ(button.toolTip(), "Reveal file");
  EXPECT_EQ(button.accessibleName(), "Reveal file");
  EXPECT_EQ(button.accessibleDescription(), "");
  button.setHint(QStringLiteral("Shows the file in its folder"));
  EXPECT_EQ(button.accessibleDescription(), "Shows the file in its folder");
  EXPECT_EQ(button.toolTip(), "Reveal file") << "the tooltip stays the label";
  EXPECT_EQ(button.size(), QSize(28, 28));

  int clicks = 0;
  QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(clicks, 1) << "the corner of the square is hit area too";
}

// A symbol stands a fifth taller than its button's letters, whether the font is given in pixels
// (read as given) or in points (asked of the font system).
TEST(PlainButtonTest, ASymbolIsAFifthTallerThanItsFontsLetters) {
  // The pixel size behind 15 points depends on the screen, so the expected side is computed from
  // QFontInfo, while 10 and 15 pixels give fixed sides: 10 * 1.2 = 12 and 15 * 1.2 = 18.
  QFont pointFont = QApplication::font();
  pointFont.setPointSizeF(15);
  QFont pixels10 = QApplication::font();
  pixels10.setPixelSize(10);
  QFont pixels15 = QApplication::font();
  pixels15.setPixelSize(15);
  const struct {
    QFont font;
    int side;
  } cases[] = {{pixels10, 12}, {pixels15, 18}, {pointFont, int(std::lround(QFontInfo(pointFont).pixelSize() * 1.2))}};
  for (const auto& c : cases) {
    TarnwickPlainButton button;
    button.setSymbol(QStringLiteral("gearshape"));
    // Without padding the size hint is the symbol's square alone.
    button.setPadding({});
    button.setFont(c.font);
    EXPECT_EQ(button.sizeHint(), QSize(c.side, c.side)) << c.font.toString().toStdString();
  }
}
