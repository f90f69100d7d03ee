#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <optional>

// An image cut out of a PDF page, ready to hand to a model.
struct PDFPageImage {
  int index = 0;         // 1-based, in reading order on its page
  int pdfPageIndex = 0;  // the page it came from, 0-based
  QByteArray jpegData;
  QRectF pageRect;        // page space with the origin at the bottom-left, as PDF user space has it
  QString positionLabel;  // "top right", "middle left", "center", ...
  int renderWidth = 0;    // pixels of the JPEG
  int renderHeight = 0;
  std::optional<QRectF> viewportBounds;  // where it shows in the viewer, when known

  // How a model is told about it: "Figure 1 (top right, 300×160px, pdf_page=4)".
  QString figureLabel() const;

  bool operator==(const PDFPageImage&) const = default;
};
