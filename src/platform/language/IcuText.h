#pragma once

#include <QString>

#include <unicode/brkiter.h>

#include <memory>

// Thread-local ICU break iterators over a QString without copying it. ICU iterators are not
// thread-safe, so every thread keeps its own; callers must not nest two uses of the same kind.
namespace IcuText {

enum class Unit { sentence, word, character };

// The iterator for `unit`, already pointed at `text` (which must outlive the iteration), or
// null when ICU could not build one.
icu::BreakIterator* iteratorOver(Unit unit, const QString& text);

}  // namespace IcuText
