#pragma once

#include <QHashFunctions>
#include <QString>

// One entry of a model or voice picker: what is saved and sent (`id`), what is shown
// (`displayName`) and an optional creation date as display text.
struct ProviderModelOption {
  QString id;
  QString displayName;
  QString createdAt;

  bool operator==(const ProviderModelOption&) const = default;
};

inline size_t qHash(const ProviderModelOption& option, size_t seed = 0) noexcept {
  return qHashMulti(seed, option.id, option.displayName, option.createdAt);
}
