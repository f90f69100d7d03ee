#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

// Enumerations whose identity is a text: the text is what the settings hold, and a stored text
// that names no case reads as no value. Each such enumeration specialises StoredEnumCases with
// its cases in declaration order.
template <typename E>
struct StoredEnumCases;

template <typename E>
QString storedText(E value) {
  for (const auto& [item, text] : StoredEnumCases<E>::cases) {
    if (item == value) return QString::fromLatin1(text.data(), qsizetype(text.size()));
  }
  return {};
}

template <typename E>
std::optional<E> fromStoredText(const QString& text) {
  for (const auto& [item, name] : StoredEnumCases<E>::cases) {
    if (text == QLatin1String(name.data(), qsizetype(name.size()))) return item;
  }
  return std::nullopt;
}

// Every case, in declaration order.
template <typename E>
constexpr auto allCases() {
  std::array<E, StoredEnumCases<E>::cases.size()> result{};
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = StoredEnumCases<E>::cases[i].first;
  return result;
}
