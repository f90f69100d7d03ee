#pragma once

#include "support/PdfFixtureWriter.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QStringList>

// A PDF of `pages` pages about cells in the test's home, four sentences a page, each page starting
// one sentence later: enough words for a local quiz over any of its pages.
inline QString writeCellsPdf(int pages) {
  PdfFixtureWriter writer;
  const QStringList sentences = {
      "Photosynthesis converts sunlight into chemical energy inside the chloroplasts of green leaves.",
      "Chlorophyll pigments absorb mostly the blue and the red wavelengths of visible sunlight.",
      "Mitochondria release stored energy through cellular respiration in nearly every animal cell.",
      "Ribosomes assemble proteins from amino acids following instructions carried by messenger molecules.",
  };
  for (int page = 0; page < pages; ++page) {
    PdfFixtureWriter::Page pdfPage;
    for (int line = 0; line < sentences.size(); ++line) {
      pdfPage.texts.append({40, 720.0 - 20 * line, 10, sentences[(line + page) % sentences.size()]});
    }
    writer.pages.append(pdfPage);
  }
  const QString path = QDir(TestEnvironment::home()).filePath("cells.pdf");
  writer.write(path);
  return path;
}
