/*
 * Checks the colour a ToneLabel really uses, first through its palette when the appearance
 * changes, then through its drawn pixels under a style sheet that sets another colour. The
 * appearance is global, so the first test sets it to dark again at the end.
 */
#include "app/style/Palette.h"
#include "app/views/controls/ToneLabel.h"

#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
TEST(ToneLabel, ItsColourFollowsTheAppearanceWhileOnScreen) {
  const DynamicColor colour{colorFromHex("#736b5d"), colorFromHex("#665e52")};
  Palette::setAppearance(Appearance::dark);
  ToneLabel label(colour, 0.5);
  label.setText("Indexing");
  label.show();
  label.grab();
  QColor dark = colour.dark;
  // The label was given 0.5 as its opacity, so the expected colour needs the same alpha.
  dark.setAlphaF(0.5f);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), dark);

  Palette::setAppearance(Appearance::light);
  label.grab();
  QColor light = colour.light;
  light.setAlphaF(0.5f);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), light) << "drawn again in the new appearance";
  Palette::setAppearance(Appearance::dark);
}

TEST(ToneLabel, ItsTextKeepsTheToneUnderAStyleSheetColour) {
  const DynamicColor red{QColor(220, 0, 0), QColor(220, 0, 0)};
  QWidget window;
  // As the application's style sheet does for every widget.
  window.setStyleSheet(QStringLiteral("QWidget { color: #00c800; }"));
  auto* layout = new QVBoxLayout(&window);
  auto* label = new ToneLabel(red, 1, &window);
  label->setText(QStringLiteral("MMMM"));
  layout->addWidget(label);
  window.show();
  const QImage picture = label->grab().toImage();
  int reds = 0;
  int greens = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      // The tone (220, 0, 0) counts as red and the style sheet's (0, 200, 0) as green; blended
      // edge pixels may count as neither.
      reds += pixel.red() > 120 && pixel.green() < 60 ? 1 : 0;
      greens += pixel.green() > 120 && pixel.red() < 60 ? 1 : 0;
    }
  }
  EXPECT_GT(reds, 10);
  EXPECT_EQ(greens, 0);
}
}  // namespace
