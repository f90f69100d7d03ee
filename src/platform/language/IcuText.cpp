/*
 * Lends out sentence, word and character break iterators, one set per thread, built on that
 * thread's first call and re-pointed at new text on each later one. The caller borrows the pointer
 * and must not delete it.
 */
#include "platform/language/IcuText.h"

#include <unicode/locid.h>
#include <unicode/utext.h>

namespace IcuText {
namespace {

struct ThreadIterators {
  std::unique_ptr<icu::BreakIterator> sentence;
  std::unique_ptr<icu::BreakIterator> word;
  std::unique_ptr<icu::BreakIterator> character;
  bool built = false;

  void build() {
    // Set before any attempt, so a kind that fails to build stays null and is not retried on each
    // call.
    built = true;
    UErrorCode status = U_ZERO_ERROR;
    // "ss=standard" suppresses breaks after common abbreviations (Mr., Dr., etc.).
    sentence.reset(icu::BreakIterator::createSentenceInstance(icu::Locale("en_US@ss=standard"), status));
    if (U_FAILURE(status)) sentence.reset();
    // ICU calls return at once when handed a failed status, so without this reset one failure
    // would also lose the iterators after it.
    status = U_ZERO_ERROR;
    word.reset(icu::BreakIterator::createWordInstance(icu::Locale("en_US"), status));
    if (U_FAILURE(status)) word.reset();
    status = U_ZERO_ERROR;
    character.reset(icu::BreakIterator::createCharacterInstance(icu::Locale("en_US"), status));
    if (U_FAILURE(status)) character.reset();
  }
};

}  // namespace

icu::BreakIterator* iteratorOver(Unit unit, const QString& text) {
  thread_local ThreadIterators iterators;
  if (!iterators.built) iterators.build();
  icu::BreakIterator* iterator = unit == Unit::sentence ? iterators.sentence.get()
                                 : unit == Unit::word   ? iterators.word.get()
                                                        : iterators.character.get();
  if (!iterator) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
  if (U_FAILURE(status)) return nullptr;
  iterator->setText(utext, status);  // the iterator keeps its own shallow clone of the UText
  utext_close(utext);
  return U_FAILURE(status) ? nullptr : iterator;
}

}  // namespace IcuText
