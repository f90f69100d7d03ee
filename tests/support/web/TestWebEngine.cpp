#include "app/views/WebEngineEntries.h"
#include "viewer/views/WebDocumentScheme.h"

// Linked into the test programs whose sources use the engine-backed views directly: the engine is
// set up before the application object, as it is when linked, and nothing is loaded later.
void provideTestWebEngine() {
  WebDocumentScheme::registerScheme();
  provideWebEngineEntries();
}
