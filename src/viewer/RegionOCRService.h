#pragma once

#include "base/Error.h"
#include "platform/ocr/TextRecognizer.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

// Why reading a region's text failed. The errors the service returns carry this as their code,
// in the domain "RegionOCRError", with the description as their message.
enum class RegionOCRError {
  missingImage,       // "No region image available"
  recognitionFailed,  // "OCR failed"
};

// Turns the picture of a selected page region into plain text in reading order. It keeps no
// state: each call reads one image on a worker thread (the engine blocks there, never on the
// main thread), puts the lines in order and joins them there too, and the waiting caller
// resumes on its own thread. Calls share nothing; a caller that stops waiting does not stop the
// work.
namespace RegionOCRService {

using Line = TextRecognizer::Line;
// What reads an image into lines: the engine, or a stand-in in tests. Runs on the worker.
using Recognizer = std::function<Result<QList<Line>>(const QImage&, const TextRecognizer::Options&)>;

// Lines whose vertical centres lie closer than this (a share of the image height) count as one
// printed line and are read left to right.
constexpr double sameLineTolerance = 0.018;

QString description(RegionOCRError error);
Error error(RegionOCRError error);

// The recognised text, possibly empty. A null image fails with missingImage; the engine's
// failure with recognitionFailed (its own reason is not passed on).
QCoro::Task<Result<QString>> recognizeText(QImage image, TextRecognizer::Level level, bool usesLanguageCorrection,
                                           QStringList languages,
                                           Recognizer recognizer = &TextRecognizer::recognizeLines);

// Whether `a` is read before `b`: the higher one first when their centres are more than the
// tolerance apart, else the one further left. Not a strict weak ordering: three lines about the
// tolerance apart can compare in a cycle.
bool readsBefore(const Line& a, const Line& b);
// Sorts into reading order with a stable merge sort over insertion-sorted runs, which stays in
// bounds and ends for any answers of the comparison; lines that compare neither way keep their
// order.
void sortIntoReadingOrder(QList<Line>& lines);
// Each line trimmed, blank ones dropped, the rest in reading order joined by line feeds and the
// whole trimmed; no lines give "".
QString readingOrderText(QList<Line> lines);

}  // namespace RegionOCRService
