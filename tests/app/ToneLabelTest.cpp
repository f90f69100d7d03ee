#include "app/style/Palette.h"
#include "app/views/controls/ToneLabel.h"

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
  dark.setAlphaF(0.5f);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), dark);

  Palette::setAppearance(Appearance::light);
  label.grab();
  QColor light = colour.light;
  light.setAlphaF(0.5f);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), light) << "drawn again in the new appearance";
  Palette::setAppearance(Appearance::dark);
}
}  // namespace
