// Memory as the system sees it: what it can still give this process, and the
// process's heap. Any thread may call; nothing fails.
#pragma once

#include <cstddef>

// The memory the system can give without swapping (MemAvailable of
// /proc/meminfo), in bytes; 0 when it cannot be read.
std::size_t AvailableMemoryBytes();

// Hands the heap's free pages back to the system, in every thread's arena:
// after a batch, memory its page threads freed otherwise stays counted to
// the process until the same threads' arenas need it again.
void ReturnFreeHeapToSystem();

// Makes the heap give memory back as it is freed instead of keeping it for
// reuse: blocks of a megabyte and more (page images) come from the system
// and go back to it when freed, and each thread's heap keeps at most a few
// megabytes free at its end. ReturnFreeHeapToSystem cannot reach that end
// in the heaps of other threads than the main one: without this, what page
// threads freed there stayed counted to the process (tens of megabytes a
// thread after recognising pages). For the whole process; call before
// threads start converting.
void KeepLittleFreeHeap();
