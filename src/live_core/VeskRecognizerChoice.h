#pragma once

#include "base/StoredEnum.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>

// Which speech recogniser a recording front end runs for the languages it expects to hear. The
// recognisers are outside models; this only names and chooses them. Its identity is its raw value.
class VeskRecognizerChoice {
 public:
  enum class Case { englishStreaming, multilingual, moonshineArabic, whisperChunked };
  static constexpr Case englishStreaming = Case::englishStreaming;
  static constexpr Case multilingual = Case::multilingual;
  static constexpr Case moonshineArabic = Case::moonshineArabic;
  static constexpr Case whisperChunked = Case::whisperChunked;

  constexpr VeskRecognizerChoice(Case value) : value_(value) {}

  // The case whose raw value is exactly the text.
  static std::optional<VeskRecognizerChoice> fromRawValue(const QString& text);

  // Without translation, or with only English (or no) languages, the English streaming model;
  // Arabic alone, when the Arabic model is installed, that model; non-English languages all
  // within the multilingual model's coverage, that model; anything else, the chunked one.
  static VeskRecognizerChoice resolve(bool translationEnabled, const QStringList& languages, bool moonshineInstalled);

  // The tag's base code in lower case ("EN_us" gives "en_us": only "-" separates).
  static QString baseCode(const QString& tag);
  static bool isEnglish(const QString& tag);
  static bool isArabic(const QString& tag);

  constexpr Case value() const { return value_; }
  QString rawValue() const;
  // The name users see: "Parakeet", "Multilingual Parakeet", "Moonshine Arabic" or "Whisper".
  QString modelName() const;

  bool operator==(const VeskRecognizerChoice&) const = default;

 private:
  Case value_;
};

template <>
struct StoredEnumCases<VeskRecognizerChoice::Case> {
  static constexpr std::array<std::pair<VeskRecognizerChoice::Case, std::string_view>, 4> cases{{
      {VeskRecognizerChoice::Case::englishStreaming, "englishStreaming"},
      {VeskRecognizerChoice::Case::multilingual, "multilingual"},
      {VeskRecognizerChoice::Case::moonshineArabic, "moonshineArabic"},
      {VeskRecognizerChoice::Case::whisperChunked, "whisperChunked"},
  }};
};

inline size_t qHash(VeskRecognizerChoice choice, size_t seed = 0) { return qHash(choice.rawValue(), seed); }
