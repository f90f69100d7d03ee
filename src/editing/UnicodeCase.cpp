/*
 * Runs ICU's case mappings over a QString in two passes, one to measure and one to write, since a
 * mapping can change the length.
 */
#include "editing/UnicodeCase.h"

#include <unicode/ustring.h>

namespace {
using IcuCaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

QString caseMapped(const QString& text, IcuCaseMapping mapping) {
  if (text.isEmpty()) return text;
  const auto* source = reinterpret_cast<const UChar*>(text.utf16());
  UErrorCode status = U_ZERO_ERROR;
  // With no buffer ICU only reports the length needed, and the overflow status is expected: "ß"
  // gives 2 for upper case.
  const int32_t length = mapping(nullptr, 0, source, int32_t(text.size()), "", &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return text;
  QString mapped(length, Qt::Uninitialized);
  // ICU functions do nothing when handed a failed status, so the overflow must be reset.
  status = U_ZERO_ERROR;
  mapping(reinterpret_cast<UChar*>(mapped.data()), length, source, int32_t(text.size()), "", &status);
  return U_FAILURE(status) ? text : mapped;
}
}  // namespace

namespace UnicodeCase {
QString upper(const QString& text) { return caseMapped(text, u_strToUpper); }
QString lower(const QString& text) { return caseMapped(text, u_strToLower); }
}  // namespace UnicodeCase
