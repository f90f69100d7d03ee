#pragma once

#include <QString>

#include <optional>

// Which way a live translation between two languages runs, given the language the recogniser
// detected. Pure functions; any thread.
namespace VeskLanguageDirection {

struct Direction {
  QString from;
  QString to;

  bool operator==(const Direction&) const = default;
};

// Whether two tags name the same language: their base codes are equal ignoring case, so "EN-gb"
// matches "en" and "pt-BR" matches "pt-PT".
bool matches(const QString& a, const QString& b);

// first → second, unless the detected language is the second one: then second → first. The
// detection is never compared with first, so a language matching neither still gives first →
// second, and so do a missing or empty detection and a pair of the same tag twice.
Direction resolve(const std::optional<QString>& detected, const QString& first, const QString& second);

}  // namespace VeskLanguageDirection
