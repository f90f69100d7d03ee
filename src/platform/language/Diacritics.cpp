/*
 * Removes non-spacing marks by running a per-thread ICU transliterator over a copy of the text.
 */
#include "platform/language/Diacritics.h"

#include <unicode/translit.h>

#include <memory>

namespace Diacritics {

std::optional<QString> stripped(const QString& text) {
  // Transliterators are not thread-safe and costly to build: one per thread, built once.
  thread_local const std::unique_ptr<icu::Transliterator> transform = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> built(icu::Transliterator::createInstance(
        icu::UnicodeString(u"NFD; [:Nonspacing Mark:] Remove; NFC"), UTRANS_FORWARD, status));
    // A failed build is kept as null, so later calls on this thread return nullopt without trying
    // again.
    return U_SUCCESS(status) ? std::move(built) : nullptr;
  }();
  if (!transform) return std::nullopt;
  icu::UnicodeString buffer(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
  // Edits the buffer in place and may change its length, so the result is sized from the buffer,
  // not from the input.
  transform->transliterate(buffer);
  return QString(reinterpret_cast<const QChar*>(buffer.getBuffer()), buffer.length());
}

}  // namespace Diacritics
