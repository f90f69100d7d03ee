// App URLs handed to the program by the desktop or another instance.
#include "FuzzInput.h"
#include "documents/AppURL.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = FuzzInput::text(data, size);
  (void)urlScheme(text);
  const std::optional<AppURLTarget> target = parseAppURL(text);
  // Only an app URL names a target.
  if (target && !isAppURL(text)) {
    std::abort();
  }
  return 0;
}
