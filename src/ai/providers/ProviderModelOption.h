#pragma once

#include <QHashFunctions>
#include <QString>

// One entry of a model or voice picker: what is saved and sent (`id`), what is shown
// (`displayName`) and an optional creation date as display text.
struct ProviderModelOption {
  QString id;
  QString displayName;
  QString createdAt;

  // What the pickers show: the trimmed display name with the id in brackets, or the id alone.
  QString label() const {
    const QString name = displayName.trimmed();
    return name.isEmpty() ? id : name + QStringLiteral(" (") + id + QLatin1Char(')');
  }

  bool operator==(const ProviderModelOption&) const = default;
};

inline size_t qHash(const ProviderModelOption& option, size_t seed = 0) noexcept {
  return qHashMulti(seed, option.id, option.displayName, option.createdAt);
}
