#pragma once

// Background work (every page's text of a long document) yields the processor to the interface
// and to the drawing of the page the reader looks at.
namespace ThreadPriority {
// Lowers the calling thread alone to a background share of the processor. A thread cannot take
// its share back without privileges, so this is for threads made for the background work, never
// for a pool's threads.
void makeCurrentThreadBackground();
// The calling thread's nice value (0 for a normal thread).
int currentThreadNiceness();
}  // namespace ThreadPriority
