#pragma once

#include "documents/text/PDFPageImage.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

class PdfDocument;

// Finds the pictures placed on a PDF page and cuts each out as a JPEG at twice the page's
// size. Icons, rules and slivers are left out, and so are images mostly hidden under an
// earlier one.
class PDFPageImageExtractor {
 public:
  static constexpr double renderScale = 2;
  static constexpr int jpegQuality = 85;
  static constexpr double minimumSide = 48;           // points
  static constexpr double minimumAreaFraction = 0.015;  // of the page
  static constexpr double maximumOverlap = 0.8;       // of the later box, covered by an earlier one

  // At most `maxCount` images in reading order (top to bottom, then left to right); [] when
  // the page has none worth showing or cannot be read.
  static QList<PDFPageImage> extractImages(const PdfDocument& document, int pageIndex, int maxCount);

  // Where `box` (top-left page space) sits on a page of `pageSize`: "top", "middle" or
  // "bottom" by thirds, then "left", "center" or "right"; "center" alone for the middle.
  static QString positionLabel(const QRectF& box, const QSizeF& pageSize);
};
