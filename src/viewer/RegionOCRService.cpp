#include "viewer/RegionOCRService.h"

#include "base/HopJitter.h"

#include <QFuture>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

namespace RegionOCRService {
namespace {
// Runs shorter than this are sorted by insertion before the merging starts.
constexpr qsizetype insertionRun = 8;

double centreY(const Line& line) { return line.boundingBox.y() + line.boundingBox.height() / 2; }

void insertionSort(QList<Line>& lines, qsizetype from, qsizetype to) {
  for (qsizetype i = from + 1; i < to; ++i) {
    Line moving = std::move(lines[i]);
    qsizetype j = i;
    // Only a line that reads strictly before its neighbour passes it, which keeps the sort stable.
    while (j > from && readsBefore(moving, lines[j - 1])) {
      lines[j] = std::move(lines[j - 1]);
      --j;
    }
    lines[j] = std::move(moving);
  }
}

// Merges the sorted ranges [from, middle) and [middle, to) of `source` into `target`; the right
// one's line goes first only when it reads strictly before the left one's.
void merge(const QList<Line>& source, QList<Line>& target, qsizetype from, qsizetype middle, qsizetype to) {
  qsizetype left = from;
  qsizetype right = middle;
  for (qsizetype out = from; out < to; ++out) {
    if (left < middle && (right >= to || !readsBefore(source[right], source[left]))) {
      target[out] = source[left++];
    } else {
      target[out] = source[right++];
    }
  }
}
}  // namespace

QString description(RegionOCRError error) {
  switch (error) {
    case RegionOCRError::missingImage: return QStringLiteral("No region image available");
    case RegionOCRError::recognitionFailed: return QStringLiteral("OCR failed");
  }
  return QStringLiteral("OCR failed");
}

Error error(RegionOCRError value) { return Error{description(value), QStringLiteral("RegionOCRError"), int(value)}; }

bool readsBefore(const Line& a, const Line& b) {
  const double aCentre = centreY(a);
  const double bCentre = centreY(b);
  if (std::abs(aCentre - bCentre) > sameLineTolerance) return aCentre > bCentre;
  return a.boundingBox.left() < b.boundingBox.left();
}

void sortIntoReadingOrder(QList<Line>& lines) {
  const qsizetype count = lines.size();
  for (qsizetype from = 0; from < count; from += insertionRun) {
    insertionSort(lines, from, std::min(from + insertionRun, count));
  }
  if (count <= insertionRun) return;
  QList<Line> buffer = lines;
  QList<Line>* source = &lines;
  QList<Line>* target = &buffer;
  for (qsizetype width = insertionRun; width < count; width *= 2) {
    for (qsizetype from = 0; from < count; from += 2 * width) {
      const qsizetype middle = std::min(from + width, count);
      const qsizetype to = std::min(from + 2 * width, count);
      merge(*source, *target, from, middle, to);
    }
    std::swap(source, target);
  }
  if (source != &lines) lines = std::move(*source);
}

QString readingOrderText(QList<Line> lines) {
  QList<Line> kept;
  kept.reserve(lines.size());
  for (Line& line : lines) {
    line.text = line.text.trimmed();
    if (!line.text.isEmpty()) kept.append(std::move(line));
  }
  sortIntoReadingOrder(kept);
  QStringList texts;
  texts.reserve(kept.size());
  for (const Line& line : kept) texts.append(line.text);
  return texts.join(u'\n').trimmed();
}

QCoro::Task<Result<QString>> recognizeText(QImage image, TextRecognizer::Level level, bool usesLanguageCorrection,
                                           QStringList languages, Recognizer recognizer) {
  if (image.isNull()) co_return std::unexpected(error(RegionOCRError::missingImage));
  const TextRecognizer::Options options{level, usesLanguageCorrection, languages};
  // The engine, the ordering and the join all run on the worker; nothing of it on this thread.
  QFuture<Result<QString>> working =
      QtConcurrent::run(HopJitter::around([image, options, recognizer = std::move(recognizer)]() -> Result<QString> {
        const Result<QList<Line>> lines = recognizer(image, options);
        if (!lines) return std::unexpected(error(RegionOCRError::recognitionFailed));
        return readingOrderText(*lines);
      }));
  Result<QString> text = co_await working;
  co_return text;
}

}  // namespace RegionOCRService
