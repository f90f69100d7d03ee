#pragma once

// Hands the memory freed in every allocator arena back to the system. Worker threads get arenas
// of their own, and the allocator keeps what they free there, resident, for those threads alone:
// after a burst of work on workers (extraction, indexing, loading a database), this returns it.
// Takes a few milliseconds; call it off the main thread.
void releaseFreedMemory();

// Lets the threads of the process share at most four allocator arenas. Each arena keeps its own
// partly used pages and free room; the allocator's default of eight per core left a large
// document's memory spread over a dozen arenas, tens of megabytes above what it uses. Call it
// at the start of main, before any thread starts.
void limitAllocatorArenas();
