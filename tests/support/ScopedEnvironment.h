#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// Sets or unsets environment variables for one test and puts every touched variable back as it
// was when the object goes away.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
      if (it.value()) {
        qputenv(it.key().constData(), *it.value());
      } else {
        qunsetenv(it.key().constData());
      }
    }
  }

  void set(const QString& name, const QString& value) {
    remember(name);
    qputenv(name.toUtf8().constData(), value.toUtf8());
  }
  void unset(const QString& name) {
    remember(name);
    qunsetenv(name.toUtf8().constData());
  }

 private:
  void remember(const QString& name) {
    const QByteArray key = name.toUtf8();
    if (saved_.contains(key)) return;
    saved_.insert(key,
                  qEnvironmentVariableIsSet(key.constData()) ? std::optional(qgetenv(key.constData())) : std::nullopt);
  }

  QMap<QByteArray, std::optional<QByteArray>> saved_;
};
