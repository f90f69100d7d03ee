#include "platform/pdf/PdfDarkRendering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {
// Hue rotation by pi as a colour matrix on linear-weighted RGB (the luminance weights 0.213,
// 0.715, 0.072 stay put), applied to the inverted colour.
constexpr std::array<std::array<double, 3>, 3> hueHalfTurn{{
    {-0.574, 1.430, 0.144},
    {0.426, 0.430, 0.144},
    {0.426, 1.430, -0.856},
}};

struct InversionTable {
  // Contribution of each inverted channel value to each output channel, in 1/256ths, so a
  // pixel costs nine table reads and no floating point.
  std::array<std::array<std::array<int, 256>, 3>, 3> table{};
  InversionTable() {
    for (int out = 0; out < 3; ++out) {
      for (int in = 0; in < 3; ++in) {
        for (int v = 0; v < 256; ++v) table[out][in][v] = int(std::lround(hueHalfTurn[out][in] * (255 - v) * 256));
      }
    }
  }
  void map(int r, int g, int b, int& outR, int& outG, int& outB) const {
    auto channel = [&](int out) {
      const int sum = table[out][0][r] + table[out][1][g] + table[out][2][b];
      return std::clamp((sum + 128) >> 8, 0, 255);
    };
    outR = channel(0);
    outG = channel(1);
    outB = channel(2);
  }
};

const InversionTable& lookup() {
  static const InversionTable table;
  return table;
}
}  // namespace

QColor PdfDarkRendering::apply(const QColor& color) {
  const QColor rgb = color.toRgb();
  int r = 0, g = 0, b = 0;
  lookup().map(rgb.red(), rgb.green(), rgb.blue(), r, g, b);
  return QColor(r, g, b, rgb.alpha());
}

QImage PdfDarkRendering::apply(QImage source) {
  // Tiles come premultiplied and almost all opaque: those are mapped in place, without the two
  // whole-image conversions, and a run of one colour (the page's paper, mostly) costs one lookup.
  const bool premultiplied = source.format() == QImage::Format_ARGB32_Premultiplied;
  // Otherwise work on straight (not premultiplied) colour so that translucent pixels keep their hue.
  QImage image = premultiplied ? std::move(source) : source.convertToFormat(QImage::Format_ARGB32);
  const InversionTable& table = lookup();
  const auto mapped = [&table, premultiplied](QRgb pixel) {
    const int alpha = qAlpha(pixel);
    // A translucent premultiplied pixel is mapped as its straight colour.
    const bool translucent = premultiplied && alpha != 255;
    const QRgb straight = translucent ? qUnpremultiply(pixel) : pixel;
    int r = 0, g = 0, b = 0;
    table.map(qRed(straight), qGreen(straight), qBlue(straight), r, g, b);
    return translucent ? qPremultiply(qRgba(r, g, b, alpha)) : qRgba(r, g, b, alpha);
  };
  // Sizes and the pixels' address are read once: asked of the image in the loop, they cost more
  // than the mapping of a run's pixel.
  const int width = image.width();
  const int height = image.height();
  const qsizetype stride = image.bytesPerLine();
  uchar* bits = width > 0 && height > 0 ? image.bits() : nullptr;
  // Text edges repeat a few dozen greys and images their own colours: a small table of the
  // colours mapped lately answers most pixels that end a run. Every slot starts with a colour
  // mapped for real, so none answers wrongly.
  struct Mapping {
    QRgb in;
    QRgb out;
  };
  std::array<Mapping, 1024> recent;
  recent.fill({0, mapped(0)});
  QRgb lastIn = bits ? *reinterpret_cast<const QRgb*>(bits) : 0;
  QRgb lastOut = mapped(lastIn);
  for (int y = 0; bits && y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(bits + y * stride);
    for (int x = 0; x < width; ++x) {
      const QRgb pixel = line[x];
      if (pixel != lastIn) {
        lastIn = pixel;
        Mapping& slot = recent[(pixel * 2654435761u) >> 22];
        if (slot.in != pixel) slot = {pixel, mapped(pixel)};
        lastOut = slot.out;
      }
      line[x] = lastOut;
    }
  }
  return premultiplied ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
