#pragma once

#include "viewer/views/ReadingKeyFilter.h"

class AppState;
class DocumentViewportController;

// The reading keys' reach into the application state, held weakly: page and zoom labels, tabs,
// Escape's surfaces and auto-scroll.
ReadingKeyFilter::Actions readingKeyActions(AppState& state, DocumentViewportController& viewport);
