// The settings file's KEY=value lines.
#include "FuzzInput.h"
#include "persistence/SettingsStore.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QMap<QString, QString> values = SettingsStore::parseSettingsText(FuzzInput::text(data, size));
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    // Keys and values come back trimmed and a key is never empty.
    if (it.key().isEmpty() || it.key() != it.key().trimmed() || it.value() != it.value().trimmed()) {
      std::abort();
    }
  }
  return 0;
}
