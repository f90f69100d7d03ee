#pragma once

// The developer switch TARNWICK_PERF=1. With it the program writes its start-up trace, the
// performance probe's lines and the model service's routine lines (launched, listening,
// synthesised, stopped); without it a normal start keeps the terminal quiet, and only failures
// are written.
namespace PerformanceSwitch {
// Whether the environment asks for it now: TARNWICK_PERF is exactly "1".
bool requested();
// requested(), read once per process. Callable from any thread.
bool on();
}  // namespace PerformanceSwitch
