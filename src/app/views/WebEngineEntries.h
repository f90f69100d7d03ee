#pragma once

#include <QtGlobal>

// Registers the engine-backed views' entry points with the web engine loader, for a program that
// links them directly (the tests, the benchmarks) and so needs no library loaded.
void provideWebEngineEntries();

// The web engine library's start function, run once when the program loads it: it registers the
// address scheme and GL sharing, which the engine takes only before it first starts, and then the
// entry points.
extern "C" Q_DECL_EXPORT void tarnwick_web_engine_start();
