#pragma once

#include "base/Error.h"

#include <QString>

// The web engine, and the views built on it, live in a library of their own that is loaded the
// first time a web page is about to be shown. A reader who opens only PDFs never maps the engine:
// it costs tens of megabytes and a share of every start-up before the first paint.
//
// The library's start function registers its entry points here by name; a program that links the
// engine-backed views directly (the tests, the benchmarks) registers them itself and nothing is
// loaded. Main thread only.
namespace WebEngineModule {
// The function the library exports, run once right after it is loaded.
inline constexpr char startFunction[] = "tarnwick_web_engine_start";

// Makes an entry point available under its name.
void provide(const QString& name, void* entry);

// The entry point with this name, loading the library first when it was not provided. Fails with
// a sentence for the reader when the library cannot be loaded or lacks the entry.
Result<void*> entry(const QString& name);

// Where the library is loaded from: beside the program unless a test chose another file.
QString libraryPath();
void setLibraryPathForTesting(const QString& path);

// Whether the library was loaded into this process.
bool isLoaded();

// The engine's sandbox refuses to start for root and takes the whole process with it. For root,
// and unless QTWEBENGINE_DISABLE_SANDBOX already says otherwise, turns the sandbox off; call it
// before the engine can start. The notice that pages are shown without it is written once, when
// the engine is first loaded: a start that shows no web page says nothing.
void allowRootWithoutSandbox();

// Every document page is served from the application's own scheme, which the engine takes for
// one site: with a process per site they share one renderer instead of each tab starting its
// own. Appended to QTWEBENGINE_CHROMIUM_FLAGS, keeping the flags already there, unless those
// already choose how pages are given processes; call it before the engine can start.
void shareRenderersBetweenDocuments();
}  // namespace WebEngineModule
