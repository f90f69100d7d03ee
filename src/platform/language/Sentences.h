#pragma once

#include "platform/language/TextRange.h"

#include <QList>
#include <QStringList>

#include <functional>

// Sentence segmentation over ICU's sentence break rules (English, with the standard abbreviation
// list so that "Dr. Curie" stays one sentence). Safe to call from any thread.
namespace Sentences {

// The sentence ranges of `text` in order; each range keeps its trailing white space.
QList<TextRange> ranges(const QString& text);

// The sentence texts, untrimmed, in order.
QStringList split(const QString& text);

// Calls `visit` with each sentence range until it returns EnumerationStep::stop.
void enumerate(const QString& text, const std::function<EnumerationStep(TextRange)>& visit);

}  // namespace Sentences
