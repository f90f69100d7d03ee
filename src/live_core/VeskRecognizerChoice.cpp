/*
 * Picks a speech model from the translation switch, the language tags and whether the Arabic model
 * is installed, and converts the choice to and from its stored text. resolve returns at the first
 * case that fits, so the order of its tests decides. The language tests look only at a tag's base
 * code and ignore letter case.
 */
#include "live_core/VeskRecognizerChoice.h"

#include "live_core/VeskLanguageTag.h"
#include "live_core/VeskParakeetV3Coverage.h"

#include <algorithm>
#include <iterator>

std::optional<VeskRecognizerChoice> VeskRecognizerChoice::fromRawValue(const QString& text) {
  const std::optional<Case> value = fromStoredText<Case>(text);
  if (!value) return std::nullopt;
  return VeskRecognizerChoice(*value);
}

VeskRecognizerChoice VeskRecognizerChoice::resolve(bool translationEnabled, const QStringList& languages,
                                                   bool moonshineInstalled) {
  if (!translationEnabled) return englishStreaming;
  QStringList others;
  std::copy_if(languages.cbegin(), languages.cend(), std::back_inserter(others),
               [](const QString& tag) { return !isEnglish(tag); });
  // Also catches an empty language list, so the all_of tests below, which hold for an empty range,
  // never get one.
  if (others.isEmpty()) return englishStreaming;
  // The Arabic model hears Arabic only: one English tag beside it already rules it out.
  if (moonshineInstalled && std::all_of(languages.cbegin(), languages.cend(), isArabic)) return moonshineArabic;
  // English tags are left out here: for "en" and "de", the coverage of "de" alone decides.
  if (std::all_of(others.cbegin(), others.cend(), VeskParakeetV3Coverage::covers)) return multilingual;
  return whisperChunked;
}

QString VeskRecognizerChoice::baseCode(const QString& tag) { return VeskLanguageTag::base(tag).toLower(); }

bool VeskRecognizerChoice::isEnglish(const QString& tag) {
  return VeskLanguageTag::base(tag).compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
}

bool VeskRecognizerChoice::isArabic(const QString& tag) { return baseCode(tag) == QLatin1String("ar"); }

QString VeskRecognizerChoice::rawValue() const { return storedText(value_); }

QString VeskRecognizerChoice::modelName() const {
  switch (value_) {
    case Case::englishStreaming: return QStringLiteral("Parakeet");
    case Case::multilingual: return QStringLiteral("Multilingual Parakeet");
    case Case::moonshineArabic: return QStringLiteral("Moonshine Arabic");
    case Case::whisperChunked: return QStringLiteral("Whisper");
  }
  // Reached only when value_ holds a number outside the enum.
  return {};
}
