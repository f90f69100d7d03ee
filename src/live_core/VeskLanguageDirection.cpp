/*
 * Orders a language pair by comparing base codes, so region and letter case don't count.
 */
#include "live_core/VeskLanguageDirection.h"

#include "live_core/VeskLanguageTag.h"

namespace VeskLanguageDirection {

bool matches(const QString& a, const QString& b) {
  return VeskLanguageTag::base(a).compare(VeskLanguageTag::base(b), Qt::CaseInsensitive) == 0;
}

Direction resolve(const std::optional<QString>& detected, const QString& first, const QString& second) {
  if (first == second || !detected || detected->isEmpty()) return {first, second};
  // For en and pt-BR, a detected "pt-PT" gives pt-BR → en.
  if (matches(*detected, second)) return {second, first};
  return {first, second};
}

}  // namespace VeskLanguageDirection
