#include "platform/ProcessMemory.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

std::size_t AvailableMemoryBytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemAvailable:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(13));
        unsigned long long kilobytes = 0;
        if (fields >> kilobytes)
            return static_cast<std::size_t>(kilobytes) * 1024u;
        return 0;
    }
    return 0;
}

// The programs' thread-caching allocator (platform/allocator), when it is
// linked in: it gives its free pages back on this call alone.
extern "C" void MallocExtension_ReleaseFreeMemory(void) __attribute__((weak));
extern "C" void MallocExtension_ReleaseToSystem(std::size_t bytes) __attribute__((weak));
extern "C" std::size_t MallocExtension_GetAllocatedSize(const void* block) __attribute__((weak));
extern "C" int MallocExtension_GetNumericProperty(const char* property, std::size_t* value) __attribute__((weak));

namespace {

// The heap of a thread other than the main one gives the free memory at its
// end back only when a block of its own is freed, and then only what goes
// beyond the trim threshold, which the allocator raises up to 64 MB as large
// blocks come and go; malloc_trim frees the free blocks inside every heap but
// leaves those ends alone. A freed block of 64 KB or more makes the allocator
// look at its heap's end, whichever thread frees it.
constexpr std::size_t kHeapKeyBytes = 64u << 10;
// Far more than the arenas that page threads use (the allocator makes at
// most eight a core), so that every arena recently used keeps a key.
constexpr std::size_t kMaxHeapKeys = 128;
// The bounds while threads convert, where the allocator's own raising of them
// ends once large blocks have come and gone (as page images do): a block
// below 32 MB comes from the heap, and a heap's end is given back only once
// it is twice that, so that page threads do not give back and fault in the
// same memory page after page. Setting one bound ends that raising for the
// process, so both are set.
constexpr int kBusyMmapBytes = 32 << 20;
constexpr int kBusyTrimBytes = 2 * kBusyMmapBytes;

struct HeapKeys {
    std::mutex mutex;
    std::deque<void*> keys;
};

// Never destroyed: threads may leave keys while the process ends.
HeapKeys& TheHeapKeys()
{
    static HeapKeys* keys = new HeapKeys();
    return *keys;
}

}  // namespace

void LeaveHeapKey()
{
    void* key = std::malloc(kHeapKeyBytes);
    if (!key)
        return;
    void* oldest = nullptr;
    {
        HeapKeys& keys = TheHeapKeys();
        std::lock_guard<std::mutex> lock(keys.mutex);
        keys.keys.push_back(key);
        if (keys.keys.size() > kMaxHeapKeys) {
            oldest = keys.keys.front();
            keys.keys.pop_front();
        }
    }
    std::free(oldest);
}

void ReturnFreeHeapToSystem()
{
    std::deque<void*> keys;
    {
        HeapKeys& held = TheHeapKeys();
        std::lock_guard<std::mutex> lock(held.mutex);
        keys.swap(held.keys);
    }
    // For the time of these frees each heap gives back all of its free end;
    // the calling thread's own heap too. The bounds go back up at once, so
    // that threads converting meanwhile keep their pace (a fixed low bound
    // made recognition, and with it a cancel, slower).
    keys.push_back(std::malloc(kHeapKeyBytes));
    mallopt(M_TRIM_THRESHOLD, 0);
    for (void* key : keys)
        std::free(key);
    mallopt(M_MMAP_THRESHOLD, kBusyMmapBytes);
    mallopt(M_TRIM_THRESHOLD, kBusyTrimBytes);
    // The free blocks inside every heap.
    malloc_trim(0);
    if (MallocExtension_ReleaseFreeMemory)
        MallocExtension_ReleaseFreeMemory();
}

namespace {

std::size_t BlockBytes(void* block)
{
    if (!block)
        return 0;
    return MallocExtension_GetAllocatedSize ? MallocExtension_GetAllocatedSize(block) : malloc_usable_size(block);
}

// The programs' allocator keeps the pages of a freed block until asked for
// them; without it (the tests, the sanitizer builds) the block is only freed,
// and the system's allocator gives back those above its mapping threshold.
// Of what it keeps free, kKeptFreeBytes stay, so that blocks of the sizes
// just freed are made again without the system faulting their pages in anew.
void GiveBack(std::size_t bytes)
{
    if (bytes < kReturnedBlockBytes || !MallocExtension_ReleaseToSystem || !MallocExtension_GetNumericProperty)
        return;
    std::size_t free = 0;
    if (MallocExtension_GetNumericProperty("tcmalloc.pageheap_free_bytes", &free) && free > kKeptFreeBytes)
        MallocExtension_ReleaseToSystem(free - kKeptFreeBytes);
}

}  // namespace

void FreeBlock(void* block)
{
    const std::size_t bytes = BlockBytes(block);
    std::free(block);
    GiveBack(bytes);
}

void* ResizeBlock(void* block, std::size_t bytes, std::size_t most)
{
    const std::size_t old = BlockBytes(block);
    if (block && bytes <= old && bytes > old - old / 4)
        return block;
    std::size_t asked = bytes;
    if (block && bytes > old && bytes - old < old / 4)
        asked = std::max(bytes, std::min(old + old / 4, most));
    void* resized = std::realloc(block, asked);
    if (!resized && asked != bytes)
        resized = std::realloc(block, bytes);
    if (resized && resized != block)
        GiveBack(old);
    return resized;
}
