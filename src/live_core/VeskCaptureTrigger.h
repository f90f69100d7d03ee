#pragma once

#include "base/StoredEnum.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// How a recording front end starts capturing: continuously ("live") or one spoken phrase at a
// time ("phrase"). Its identity is its raw value.
class VeskCaptureTrigger {
 public:
  enum class Case { live, phrase };
  static constexpr Case live = Case::live;
  static constexpr Case phrase = Case::phrase;

  constexpr VeskCaptureTrigger(Case value) : value_(value) {}

  // The case whose raw value is exactly the text.
  static std::optional<VeskCaptureTrigger> fromRawValue(const QString& text);
  // As fromRawValue, except that "talk", which older settings hold, reads as phrase.
  static std::optional<VeskCaptureTrigger> fromStoredValue(const QString& text);
  static constexpr std::array<VeskCaptureTrigger, 2> allCases() { return {live, phrase}; }

  constexpr Case value() const { return value_; }
  QString rawValue() const;
  QString id() const { return rawValue(); }
  // "Live" or "Phrase".
  QString title() const;

  bool operator==(const VeskCaptureTrigger&) const = default;

 private:
  Case value_;
};

template <>
struct StoredEnumCases<VeskCaptureTrigger::Case> {
  static constexpr std::array<std::pair<VeskCaptureTrigger::Case, std::string_view>, 2> cases{{
      {VeskCaptureTrigger::Case::live, "live"},
      {VeskCaptureTrigger::Case::phrase, "phrase"},
  }};
};

inline size_t qHash(VeskCaptureTrigger trigger, size_t seed = 0) { return qHash(trigger.rawValue(), seed); }
