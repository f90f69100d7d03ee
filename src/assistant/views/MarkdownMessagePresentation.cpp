/*
 * Makes the view through a factory looked up by name in the web engine module, or returns the
 * lookup's error.
 */
#include "assistant/views/MarkdownMessagePresentation.h"

#include "platform/web/WebEngineModule.h"

Result<MarkdownMessagePresentation*> MarkdownMessagePresentation::create(UIStore* ui, int initialHeight,
                                                                         QWidget* parent) {
  const Result<void*> entry = WebEngineModule::entry(QString::fromLatin1(entryName));
  if (!entry) return std::unexpected(entry.error());
  // The cast is unchecked, so the entry's signature must match Create exactly.
  return reinterpret_cast<Create>(*entry)(ui, initialHeight, parent);
}
