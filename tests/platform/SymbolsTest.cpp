#include "platform/Symbols.h"
#include "platform/ThemeIconFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {
// The image's coverage alone: glyphs of two colours drawn from one shape have the same.
QImage coverage(const QPixmap& glyph) {
  return glyph.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied).convertToFormat(QImage::Format_Alpha8);
}

void writeFile(const QString& path, const QByteArray& bytes = "<svg/>") {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}
}  // namespace

// A glyph whose shape was drawn ahead on a worker is the one the icon loader draws, pixel for pixel.
TEST(Symbols, AGlyphDrawnAheadIsTheThemeIconsOwnDrawing) {
  for (const char* symbol : {"magnifyingglass", "gearshape", "sidebar.left", "xmark", "book", "questionmark.bubble"}) {
    for (const int side : {13, 16, 22}) {
      for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << symbol << " " << side << " px at " << ratio);
        const QString name = QString::fromLatin1(symbol);
        const QPixmap loaded = Symbols::glyph(name, side, Qt::red, ratio);
        Symbols::prepareGlyph(name, side, ratio);
        ASSERT_EQ(Symbols::waitForPreparedGlyphs(), 1) << "the theme's one-colour SVG was drawn ahead";
        const QPixmap ahead = Symbols::glyph(name, side, Qt::blue, ratio);
        EXPECT_EQ(Symbols::waitForPreparedGlyphs(), 0) << "the painting took the shape drawn ahead";
        EXPECT_EQ(ahead.devicePixelRatio(), loaded.devicePixelRatio());
        EXPECT_EQ(coverage(ahead), coverage(loaded));
        EXPECT_EQ(ahead.toImage().pixelColor(ahead.width() / 2, ahead.height() / 2).red(), 0);
      }
    }
  }
  // Nothing to draw ahead: a name without a theme icon, or whose icon has no one-colour SVG, or a
  // fractional ratio, which the loader rounds its own way.
  Symbols::prepareGlyph(QStringLiteral("no.such.symbol"), 16, 1);
  Symbols::prepareGlyph(QStringLiteral("magnifyingglass"), 16, 1.5);
  Symbols::prepareGlyph(QStringLiteral("chevron.left.forwardslash.chevron.right"), 16, 1);
  EXPECT_EQ(Symbols::waitForPreparedGlyphs(), 0);
  EXPECT_FALSE(Symbols::glyph(QStringLiteral("chevron.left.forwardslash.chevron.right"), 16, Qt::red).isNull());
}

// The file is taken only where any the loader could pick for the name draws the same.
TEST(ThemeIconFile, FindsTheOneScalableSvgOfAName) {
  const QString base = QDir(TestEnvironment::home()).filePath(QStringLiteral("icons"));
  const QString later = QDir(TestEnvironment::home()).filePath(QStringLiteral("more-icons"));
  writeFile(base + QStringLiteral("/T/index.theme"),
            "[Icon Theme]\nName=T\nDirectories=16x16/a,scalable/a,\n"
            "ScaledDirectories=scalable@2/a\n\n"
            "[16x16/a]\nSize=16\nType=Fixed\n\n"
            "[scalable/a]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n\n"
            "[scalable@2/a]\nSize=16\nScale=2\nType=Scalable\n");
  writeFile(base + QStringLiteral("/T/scalable/a/only.svg"));
  writeFile(base + QStringLiteral("/T/scalable/a/both.svg"));
  writeFile(base + QStringLiteral("/T/16x16/a/both.png"));
  writeFile(base + QStringLiteral("/T/16x16/a/fixed.svg"));
  writeFile(base + QStringLiteral("/T/unlisted/a/hidden.svg"));
  writeFile(base + QStringLiteral("/T/scalable/a/twice.svg"));
  writeFile(later + QStringLiteral("/T/scalable/a/twice.svg"));
  writeFile(base + QStringLiteral("/T/scalable/a/differ.svg"));
  writeFile(later + QStringLiteral("/T/scalable/a/differ.svg"), "<svg width='2'/>");
  writeFile(later + QStringLiteral("/T/scalable@2/a/later.svg"));
  const QStringList paths{base, later};

  const struct {
    const char* name;
    QString expected;
  } cases[] = {
      {"only", base + QStringLiteral("/T/scalable/a/only.svg")},
      {"later", later + QStringLiteral("/T/scalable@2/a/later.svg")},
      {"both", {}},    // a PNG of the name too, which the loader may prefer
      {"fixed", {}},   // an SVG in a folder of one size
      {"hidden", {}},  // in a folder the index does not list
      {"twice", base + QStringLiteral("/T/scalable/a/twice.svg")},  // one file in two search paths
      {"differ", {}},                                               // two different files
      {"missing", {}},
      {"../T/scalable/a/only", {}},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(ThemeIconFile::onlyScalableSvg(paths, QStringLiteral("T"), QString::fromLatin1(each.name)), each.expected)
        << each.name;
  }
  EXPECT_EQ(ThemeIconFile::onlyScalableSvg(paths, QStringLiteral("NoSuchTheme"), QStringLiteral("only")), QString());
}
