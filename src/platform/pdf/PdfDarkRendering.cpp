#include "platform/pdf/PdfDarkRendering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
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
  std::optional<QRgb> lastIn;
  QRgb lastOut = 0;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = line[x];
      if (pixel != lastIn) {  // also when there is none yet
        lastIn = pixel;
        const int alpha = qAlpha(pixel);
        // A translucent premultiplied pixel is mapped as its straight colour.
        const QRgb straight = premultiplied && alpha != 255 ? qUnpremultiply(pixel) : pixel;
        int r = 0, g = 0, b = 0;
        table.map(qRed(straight), qGreen(straight), qBlue(straight), r, g, b);
        lastOut = premultiplied && alpha != 255 ? qPremultiply(qRgba(r, g, b, alpha)) : qRgba(r, g, b, alpha);
      }
      line[x] = lastOut;
    }
  }
  return premultiplied ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
