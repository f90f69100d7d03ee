/*
 * Words numbers through one ICU formatter built with the object; both overloads write into an ICU
 * string and hand it to the same emptiness check.
 */
#include "platform/language/NumberSpeller.h"

#include <unicode/locid.h>
#include <unicode/rbnf.h>

#include <cmath>

namespace {
std::optional<QString> nonEmpty(const icu::UnicodeString& words) {
  if (words.isEmpty()) return std::nullopt;
  return QString(reinterpret_cast<const QChar*>(words.getBuffer()), words.length());
}
}  // namespace

NumberSpeller::NumberSpeller() {
  UErrorCode status = U_ZERO_ERROR;
  formatter_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale("en_US"), status);
  // Without a formatter both overloads give nullopt.
  if (U_FAILURE(status)) formatter_.reset();
}

// Defined here because the header only forward-declares the formatter class, and unique_ptr needs
// the full type to delete it.
NumberSpeller::~NumberSpeller() = default;

std::optional<QString> NumberSpeller::spell(qint64 value) const {
  if (!formatter_) return std::nullopt;
  icu::UnicodeString words;
  formatter_->format(static_cast<int64_t>(value), words);
  return nonEmpty(words);
}

std::optional<QString> NumberSpeller::spell(double value) const {
  if (!formatter_ || !std::isfinite(value)) return std::nullopt;
  icu::UnicodeString words;
  formatter_->format(value, words);
  return nonEmpty(words);
}
