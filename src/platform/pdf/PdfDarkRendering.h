#pragma once

#include <QColor>
#include <QImage>

// The dark look of a PDF page: colours inverted and then their hue turned by half a circle,
// so white paper becomes black and black ink white while red stays red and blue stays blue.
namespace PdfDarkRendering {
QColor apply(const QColor& color);
// A copy of the image with every pixel so treated (alpha kept).
QImage apply(const QImage& image);
}  // namespace PdfDarkRendering
