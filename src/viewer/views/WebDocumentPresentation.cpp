#include "viewer/views/WebDocumentPresentation.h"

#include "platform/web/WebEngineModule.h"

Result<WebDocumentPresentation*> WebDocumentPresentation::create(WebViewportLink& viewport, Callbacks callbacks,
                                                                 QWidget* parent) {
  const Result<void*> entry = WebEngineModule::entry(QString::fromLatin1(entryName));
  if (!entry) return std::unexpected(entry.error());
  return reinterpret_cast<Create>(*entry)(viewport, std::move(callbacks), parent);
}
