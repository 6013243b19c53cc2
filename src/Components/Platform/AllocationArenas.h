#pragma once

// The C library's allocator keeps an arena per thread that allocates at the same time as
// another, up to eight per core, and keeps each arena's memory after its threads end. Each
// video start brings threads of its own (the decoder's, and the software renderer's where
// the picture is drawn without a GPU), so an unbounded count grows the process by tens of
// megabytes a start until every arena is made, and on with their fragments after that.
// The program bounds the count first thing in main, before any thread exists; threads
// beyond it share the arenas made, each still with its own small cache of free blocks.

namespace Platform {

// The arenas the program allows: the main one and one for every other thread.
inline constexpr int kAllocationArenas = 2;

// Bounds the allocator's arenas to Count (at least 1); false where the C library has no
// such bound. Arenas made before the call stay.
bool BoundAllocationArenas(int count = kAllocationArenas);

// The arenas the allocator has made so far; -1 where it cannot tell.
int AllocationArenaCount();

} // namespace Platform
