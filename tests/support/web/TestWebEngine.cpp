#include "app/views/WebEngineEntries.h"
#include "platform/web/WebEngineModule.h"
#include "viewer/views/WebDocumentScheme.h"

// Linked into the test programs whose sources use the engine-backed views directly: the engine is
// set up before the application object, as it is when linked, and nothing is loaded later.
void provideTestWebEngine() {
  // The engine's processes as the program sets them up.
  WebEngineModule::shareRenderersBetweenDocuments();
  WebDocumentScheme::registerScheme();
  provideWebEngineEntries();
}
