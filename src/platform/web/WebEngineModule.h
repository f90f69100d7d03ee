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

// Without a graphics device (no render node in `deviceFolder`, or Mesa told to draw in software)
// GL is the processor drawing: composing pages through it maps its shader compiler and keeps its
// drawing state in the main process for good once a page has been shown (about 110 MB resident
// after the last tab here), though the engine's frames reach the window as images anyway. There
// the engine is kept off GL (`--disable-gpu` appended to QTWEBENGINE_CHROMIUM_FLAGS) and so is the
// window (QT_XCB_GL_INTEGRATION=none), unless the reader already chose how either draws. Call it
// before the application object.
void drawPagesInSoftwareWithoutGraphicsDevice(const QString& deviceFolder = QStringLiteral("/dev/dri"));

// Right after the application object is made: the window settles its GL, and programs started
// from here (the desktop's handlers) choose their own again.
void keepWindowGLChoiceFromChildren();

// Whether the engine's flags keep it off GL: its views are then drawn in software too.
bool pagesDrawnInSoftware();
}  // namespace WebEngineModule
