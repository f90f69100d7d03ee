#pragma once

#include <QSize>

class QBackingStore;

// Gives a window's backing store its size and has the system map its memory on a worker, before
// the first painting: a fresh buffer is otherwise mapped a page at a time as that painting first
// writes to it, a fault for every 4 KB of the window (about 5 ms of a 1180 by 800 window's first
// painting). Nothing is written to the buffer. Where the system cannot map ahead, or the buffer
// is not an image in this process (any platform but X and the test platform), the painting maps
// it as before. Main thread.
void prepareBackingStore(QBackingStore& store, QSize size);
