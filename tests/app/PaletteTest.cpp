/*
 * Checks the hex colour parser, the palette's light and dark values, the font tokens and the
 * mapping from symbol names to icons. Colours and fonts are compared with fixed values, whereas
 * symbols are drawn to images and compared with the drawing that an unknown name gets. The symbol
 * tests need no list of expected pictures: differing from the fallback, having enough paint and
 * having the right colour is what they ask.
 */
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "platform/Symbols.h"

#include <QFontInfo>

#include <gtest/gtest.h>

// White space, leading # signs and a trailing semicolon are dropped, and anything that is then not
// six characters long gives the grey 136, 136, 136. Six characters are read as one number up to
// the first that is not a hex digit: "12zz34" yields 0x12, which is 18 and lands in the blue
// channel, and "zzzzzz" yields 0, which is black.
TEST(PaletteTest, ColorFromHexCases) {
  const struct {
    const char* text;
    QColor expected;
  } cases[] = {
      {"#f5a623", QColor(245, 166, 35)}, {"  f5a623  ", QColor(245, 166, 35)}, {"##f5a623;", QColor(245, 166, 35)},
      {"#fff", QColor(136, 136, 136)},   {"#f5a623ff", QColor(136, 136, 136)}, {"zzzzzz", QColor(0, 0, 0)},
      {"12zz34", QColor(0, 0, 18)},      {"", QColor(136, 136, 136)},
  };
  for (const auto& c : cases) {
    const QColor color = colorFromHex(QString::fromUtf8(c.text));
    EXPECT_EQ(color, c.expected) << c.text << " gave " << color.name().toStdString();
    EXPECT_EQ(color.alpha(), 255) << c.text;
  }
}

TEST(PaletteTest, DynamicColoursResolvePerAppearance) {
  EXPECT_EQ(Palette::canvas().resolve(Appearance::light), colorFromHex("#f7f5ef"));
  EXPECT_EQ(Palette::canvas().resolve(Appearance::dark), colorFromHex("#0f0e0a"));
  EXPECT_EQ(Palette::canvas().resolve(Appearance::other), colorFromHex("#f7f5ef")) << "no match uses light";
  EXPECT_NEAR(Palette::tabHoverInk().resolve(Appearance::dark).alphaF(), 0.6, 0.01);
  EXPECT_EQ(Palette::accent(), QColor(245, 166, 35));
  EXPECT_EQ(Palette::appearance(), Appearance::dark) << "every launch starts dark";
}

TEST(PaletteTest, FontTokensAndReadingFont) {
  EXPECT_EQ(FontToken::ui13Semibold().pixelSize(), 13);
  EXPECT_EQ(FontToken::ui13Semibold().weight(), QFont::DemiBold);
  // QFontInfo describes the font that was actually matched on this machine, whereas QFont would
  // only repeat what was requested.
  EXPECT_TRUE(QFontInfo(FontToken::mono10()).fixedPitch());
  const QFont reading = serifFont(17, true);
  EXPECT_EQ(reading.pixelSize(), 17);
  EXPECT_TRUE(reading.bold());
  EXPECT_FALSE(QFontInfo(reading).family().isEmpty());
}

TEST(SymbolsTest, KnownNamesMapAndUnknownNamesFallBack) {
  EXPECT_EQ(Symbols::themeName("doc.text"), "text-x-generic");
  EXPECT_EQ(Symbols::themeName("globe"), "web-browser");
  EXPECT_TRUE(Symbols::themeName("no.such.symbol").isEmpty());
  // An unknown name has no theme name, yet it still gets an icon, so callers can draw the result
  // without checking the name first.
  EXPECT_FALSE(Symbols::icon("no.such.symbol").isNull());
  EXPECT_FALSE(Symbols::icon("waveform.badge.plus").isNull());
}

TEST(SymbolsTest, ControlSymbolsComeFromTheIconThemeInOneColour) {
  const QColor accent(245, 166, 35);
  // Drawn with the same size and colour as the glyphs below, so an equal image can only mean that
  // a name ended up at the fallback too.
  const QImage fallback = Symbols::glyph("no.such.symbol", 16, accent).toImage();
  for (const char* name :
       {"keyboard", "exclamationmark.circle.fill", "exclamationmark.triangle.fill", "doc.on.clipboard", "folder",
        "arrow.down", "circle.fill", "point.topleft.down.to.point.bottomright.curvepath", "arrow.triangle.merge",
        // The narration player's.
        "backward.end.fill", "forward.end.fill", "pause.fill", "play.fill", "waveform.path.ecg", "waveform.badge.plus",
        "infinity", "scope", "location.viewfinder", "textformat", "eye",
        // The X-Ray's.
        "sparkle.magnifyingglass", "arrow.up.left.and.arrow.down.right", "arrow.down.right.circle", "rectangle.stack",
        "person.fill", "mappin.fill", "building.2.fill",
        // The quiz modal's.
        "timer", "square.stack.3d.up", "forward.end", "lightbulb", "lightbulb.fill", "arrow.up.forward.square",
        "infinity.circle", "infinity.circle.fill", "arrow.counterclockwise", "chart.bar.xaxis", "speaker.wave.2",
        "stop.fill", "doc.on.doc", "checkmark.circle.fill",
        // The settings window's.
        "gearshape.fill", "slider.horizontal.3", "brain.head.profile", "sparkles", "checklist", "waveform.badge.mic",
        "text.viewfinder", "arrow.triangle.branch", "cpu", "cloud", "viewfinder", "book", "questionmark.bubble",
        "doc.text.magnifyingglass", "circle", "minus.circle", "xmark", "clock", "circle.hexagongrid", "text.bubble"}) {
    const QImage glyph = Symbols::glyph(QLatin1String(name), 16, accent).toImage();
    EXPECT_NE(glyph, fallback) << name << ": the theme or our drawing has it, even without a desktop session";
    int painted = 0;
    for (int y = 0; y < glyph.height(); ++y) {
      for (int x = 0; x < glyph.width(); ++x) {
        const QColor pixel = glyph.pixelColor(x, y);
        // Faint pixels at smoothed edges are left out, because their colour channels lose
        // precision at low alpha and would miss the tolerance of 3.
        if (pixel.alpha() < 128) continue;
        ++painted;
        EXPECT_NEAR(pixel.red(), 245, 3) << name;
        EXPECT_NEAR(pixel.blue(), 35, 3) << name;
      }
    }
    // Without a minimum of painted pixels an empty image would pass, since the colour checks above
    // would then never run.
    EXPECT_GT(painted, 10) << name;
  }
}
