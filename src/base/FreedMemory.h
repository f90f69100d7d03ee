#pragma once

#include <cstddef>

// Hands the memory freed in every allocator arena back to the system. Worker threads get arenas
// of their own, and the allocator keeps what they free there, resident, for those threads alone:
// after a burst of work on workers (extraction, indexing, loading a database), this returns it.
// Takes a few milliseconds; call it off the main thread.
void releaseFreedMemory();

// Lets the threads of the process share at most four allocator arenas, and gives every block of
// 256 KB or more a mapping of its own. Each arena keeps its own partly used pages and free room:
// the allocator's default of eight arenas per core left a large document's memory spread over a
// dozen of them, tens of megabytes above what it uses; and its moving threshold for mappings
// soon takes tiles and page lists from the arenas too, where they leave holes when freed. Call
// it at the start of main, before any thread starts.
void limitAllocatorArenas();

// Has the system map the pages under [begin, begin + length) for writing now, in one call, where
// writing to fresh memory would take a fault for every page (4 KB) it first touches. Nothing in
// the memory is read or changed, so another thread may be writing to it meanwhile; memory that
// is no longer mapped only makes the call fail. Does nothing where the system cannot.
void mapForWriting(const void* begin, std::size_t length);
