#include "documents/text/PDFPageImage.h"

QString PDFPageImage::figureLabel() const {
  return QStringLiteral("Figure %1 (%2, %3×%4px, pdf_page=%5)")
      .arg(index)
      .arg(positionLabel)
      .arg(renderWidth)
      .arg(renderHeight)
      .arg(pdfPageIndex);
}
