/*
 * Loads a shared library at run time and fills function pointers from it by name, reporting
 * failures as text.
 */
#include "base/RuntimeLibrary.h"

#include <QStringList>

#include <dlfcn.h>

namespace RuntimeLibrary {

Result<void*> open(const char* fileName) {
  if (void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL)) return handle;
  // dlerror clears its message when called, so it is read once and kept.
  const char* reason = dlerror();
  return fail(QStringLiteral("%1 could not be opened (%2)")
                  .arg(QLatin1String(fileName), QString::fromLocal8Bit(reason ? reason : "not found")));
}

Result<void> resolve(void* library, const char* fileName, const std::vector<Entry>& entries) {
  QStringList missing;
  // Goes on past a missing name so that the error can list them all.
  for (const Entry& entry : entries) {
    *entry.address = dlsym(library, entry.name);
    if (!*entry.address) missing << QLatin1String(entry.name);
  }
  if (missing.isEmpty()) return {};
  return fail(QStringLiteral("%1 lacks %2").arg(QLatin1String(fileName), missing.join(QStringLiteral(", "))));
}

}  // namespace RuntimeLibrary
