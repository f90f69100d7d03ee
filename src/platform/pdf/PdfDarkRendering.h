#pragma once

#include <QColor>
#include <QImage>

// The dark look of a PDF page: colours inverted and then their hue turned by half a circle,
// so white paper becomes black and black ink white while red stays red and blue stays blue.
namespace PdfDarkRendering {
QColor apply(const QColor& color);
// The image with every pixel so treated (alpha kept). Handed over (moved), it is changed in place.
QImage apply(QImage image);
}  // namespace PdfDarkRendering
