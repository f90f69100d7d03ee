#pragma once

#include "base/Error.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// On-device text recognition of one image, over tesseract. Each call makes its own engine, so
// calls share nothing and may run on several threads at once; a call blocks its thread until
// the engine is done, so callers run it on a worker. The engine works on the calling thread only
// (its OpenMP regions are kept from starting threads of their own, which spin on a busy machine).
namespace TextRecognizer {

enum class Level {
  accurate,  // the neural line recogniser
  fast,      // the engine's default choice, cheaper on long pages
};

struct Options {
  Level level = Level::accurate;
  // The engine's word lists (dictionary and frequent words) steer what it reads.
  bool usesLanguageCorrection = true;
  // Language identifiers in order of preference ("en-US", "de", or the engine's own "eng").
  QStringList languages;
};

// One printed line as the engine found it: its text as read (untrimmed) and its box in
// normalised image coordinates, x and width as fractions of the image width, y and height of
// its height, the origin at the bottom-left corner (a larger y is higher in the image).
struct Line {
  QString text;
  QRectF boundingBox;

  bool operator==(const Line&) const = default;
};

// The engine's language codes for the identifiers, each once, in order: "en-US" and "en" give
// "eng". An identifier the table does not know is kept when it already looks like an engine code
// (three lower-case letters) and dropped otherwise; nothing known gives "eng".
QString engineLanguages(const QStringList& languages);

// The lines of the image, top to bottom as the engine lays them out. An image without text
// gives no lines; a failure to start the engine (no language data) or to read the image is an
// error.
Result<QList<Line>> recognizeLines(const QImage& image, const Options& options);

}  // namespace TextRecognizer
