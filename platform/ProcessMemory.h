// Memory as the system sees it: what it can still give this process, and the
// process's heap. Any thread may call; nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// The memory the system can give without swapping (MemAvailable of
// /proc/meminfo), in bytes, within what the memory limits of the process's
// control groups leave it (a container's, at any level above the process,
// under cgroup v2 or v1) and those of the process itself
// (LimitedMemoryBytes): at least 1 when a limit is reached, 0 when nothing
// can be read.
std::size_t AvailableMemoryBytes();

// What the system can give without swapping, within what the memory
// limits of the process's control groups leave it: AvailableMemoryBytes
// without the process's own limits; 0 when nothing can be read.
std::size_t SystemMemoryBytes();

// What the process's own limits of its address space and of its data
// (`ulimit -v`, `ulimit -d`) leave it now; SIZE_MAX when it has none.
std::size_t LimitedMemoryBytes();

// SystemMemoryBytes as read under `root` (as /): its proc/meminfo, the
// process's groups in proc/self/cgroup, and each group's limits where
// proc/self/mountinfo says its hierarchy is mounted (version 2's, and
// version 1's memory controller's, wherever either is).
std::size_t SystemMemoryBytesFrom(const std::filesystem::path& root);

// For a thread that ends after it has allocated much (a page thread): keeps a
// small block of the thread's heap arena, through which the next
// ReturnFreeHeapToSystem reaches that arena. The arena outlives the thread
// and holds what the thread freed at its end until another thread reuses it.
// At most a bounded number of blocks are kept; the oldest go first.
void LeaveHeapKey();

// Hands the heap's free pages back to the system, in every thread's arena:
// after a batch, memory its page threads freed otherwise stays counted to
// the process until the same threads' arenas need it again. Costs a walk
// over every arena: for a thread that has gone idle.
void ReturnFreeHeapToSystem();

// Freeing a block of this size or more gives what the allocator keeps free
// beyond kKeptFreeBytes back to the system at once.
constexpr std::size_t kReturnedBlockBytes = 4u << 20;
constexpr std::size_t kKeptFreeBytes = 64u << 20;

// Frees `block` (from malloc; null is allowed). The programs' allocator keeps
// freed memory resident for its next blocks, and large blocks of ever other
// sizes, such as the buffers a render opens for each transparency group,
// each take new memory beside the free: a page that holds a few hundred
// megabytes at once would leave gigabytes resident. Freeing a block of
// kReturnedBlockBytes or more therefore gives the free memory back, all but
// kKeptFreeBytes, so that what a render holds is what it needs at its peak
// and a little more.
void FreeBlock(void* block);

// realloc, with the old block given back as FreeBlock gives it. A block that
// grows a little at a time (the PDF library grows a run of text by a few
// glyphs at a time, to millions) grows by a quarter at least, never past
// `most`, and a block resized within the room it has is left where it is:
// growing a block to n bytes copies O(n) bytes whatever allocator lies below.
// The programs' allocator does as much by itself; the system's and the
// sanitizers' copy the whole block at every call.
void* ResizeBlock(void* block, std::size_t bytes, std::size_t most = SIZE_MAX);
