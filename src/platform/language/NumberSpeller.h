#pragma once

#include <QString>

#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RuleBasedNumberFormat;
U_NAMESPACE_END

// Numbers as English words, by ICU's rule-based spell-out for "en_US": 42 is "forty-two", 1250
// "one thousand two hundred fifty", 3.5 "three point five", -2 "minus two". Not thread-safe: make
// one where it is used.
class NumberSpeller {
 public:
  NumberSpeller();
  ~NumberSpeller();
  NumberSpeller(const NumberSpeller&) = delete;
  NumberSpeller& operator=(const NumberSpeller&) = delete;

  // None when ICU has no English spell-out rules or cannot word the number.
  std::optional<QString> spell(qint64 value) const;
  std::optional<QString> spell(double value) const;

 private:
  std::unique_ptr<icu::RuleBasedNumberFormat> formatter_;
};
