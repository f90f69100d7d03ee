#include "base/StoredPreference.h"

#include <QSettings>

void StoredPreference::write(const QString& key, const QVariant& value) {
  QSettings settings;
  const QVariant stored = settings.value(key);
  if (stored.isValid() && stored.toString() == value.toString()) return;
  settings.setValue(key, value);
}
