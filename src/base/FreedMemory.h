#pragma once

// Hands the memory freed in every allocator arena back to the system. Worker threads get arenas
// of their own, and the allocator keeps what they free there, resident, for those threads alone:
// after a burst of work on workers (extraction, indexing, loading a database), this returns it.
// Takes a few milliseconds; call it off the main thread.
void releaseFreedMemory();
