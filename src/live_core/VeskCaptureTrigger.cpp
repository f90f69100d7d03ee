/*
 * Turns stored text into a capture trigger and back; both directions go by one table of cases, so
 * text written by rawValue reads back as the same case.
 */
#include "live_core/VeskCaptureTrigger.h"

std::optional<VeskCaptureTrigger> VeskCaptureTrigger::fromRawValue(const QString& text) {
  const std::optional<Case> value = fromStoredText<Case>(text);
  if (!value) return std::nullopt;
  return VeskCaptureTrigger(*value);
}

std::optional<VeskCaptureTrigger> VeskCaptureTrigger::fromStoredValue(const QString& text) {
  // Checked first because "talk" is not in the case table.
  if (text == QLatin1String("talk")) return VeskCaptureTrigger(phrase);
  return fromRawValue(text);
}

QString VeskCaptureTrigger::rawValue() const { return storedText(value_); }

QString VeskCaptureTrigger::title() const {
  switch (value_) {
    case Case::live: return QStringLiteral("Live");
    case Case::phrase: return QStringLiteral("Phrase");
  }
  return {};
}
