#include "engine/devices/RasterMemory.h"

#include "engine/devices/TextMemory.h"
#include "platform/ProcessMemory.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include <sys/mman.h>

namespace RasterMemory {
namespace {

struct Kept {
    std::mutex mutex;
    std::condition_variable prepared;  // with mutex: the block being prepared is kept
    std::multimap<std::size_t, unsigned char*> blocks;  // by capacity
    std::size_t bytes = 0;
    std::size_t preparing = 0;  // the size of the block Prepare is making; 0: none
    bool awaited = false;       // a Take waits for that block
};

// Never destroyed: threads may give blocks back while the process ends.
Kept& TheKept()
{
    static Kept* kept = new Kept();
    return *kept;
}

MemoryBudget& TheBudget()
{
    static MemoryBudget* budget = new MemoryBudget(kBudgetBytes);
    return *budget;
}

// A raster is megabytes, each page of which the system faults in on first
// touch. Held in huge pages, a raster faults in a few times instead of
// about a thousand; the block is whole huge pages for that. Its usable
// size in `capacity`.
unsigned char* NewBlock(std::size_t bytes, std::size_t& capacity)
{
    constexpr std::size_t kHugePage = 2u << 20;
    capacity = (std::max<std::size_t>(bytes, 1) + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, capacity);
    if (block)
        madvise(block, capacity, MADV_HUGEPAGE);
    return static_cast<unsigned char*>(block);
}

}  // namespace

Reservation::Reservation(std::size_t bytes, const std::function<bool()>* stopped)
    : MemoryBudget::Share(TheBudget(), bytes, stopped)
{
}

bool Reservation::Grow(std::size_t bytes, const std::function<bool()>* stopped)
{
    return MemoryBudget::Share::Grow(TheBudget(), bytes, stopped);
}

void WakeWaiters()
{
    TheBudget().WakeWaiters();
    TextMemory::TheBudget().WakeWaiters();
}

std::size_t ReservedBytes()
{
    return TheBudget().ReservedBytes();
}

std::size_t WaitingReservations()
{
    return TheBudget().WaitingShares();
}

unsigned char* Take(std::size_t bytes, std::size_t& capacity)
{
    Kept& kept = TheKept();
    {
        std::unique_lock<std::mutex> lock(kept.mutex);
        // A block that fits and is being prepared is waited for: the page
        // would otherwise make a second one, and the system hand out twice
        // the memory, for the first page of a short file twice the work. One
        // page waits for it; pages that start beside it make their own.
        auto found = kept.blocks.lower_bound(bytes);
        if (found == kept.blocks.end() && kept.preparing >= bytes && bytes > 0 && !kept.awaited) {
            kept.awaited = true;
            kept.prepared.wait(lock, [&kept] { return kept.preparing == 0; });
            kept.awaited = false;
            found = kept.blocks.lower_bound(bytes);
        }
        if (found != kept.blocks.end()) {
            capacity = found->first;
            unsigned char* block = found->second;
            kept.bytes -= capacity;
            kept.blocks.erase(found);
            return block;
        }
    }
    return NewBlock(bytes, capacity);
}

void Give(unsigned char* block, std::size_t capacity)
{
    if (!block)
        return;
    Kept& kept = TheKept();
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.bytes + capacity <= kKeptBytes) {
            kept.blocks.emplace(capacity, block);
            kept.bytes += capacity;
            return;
        }
    }
    FreeBlock(block);
}

void Prepare(std::size_t bytes)
{
    Kept& kept = TheKept();
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.preparing > 0 || kept.blocks.lower_bound(bytes) != kept.blocks.end())
            return;
        kept.preparing = std::max<std::size_t>(bytes, 1);
    }
    std::size_t capacity = 0;
    unsigned char* block = NewBlock(bytes, capacity);
    // Written once, so that the system hands the memory out now.
    if (block)
        std::memset(block, 0xff, bytes);
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        kept.preparing = 0;
        if (block && kept.bytes + capacity <= kKeptBytes) {
            kept.blocks.emplace(capacity, block);
            kept.bytes += capacity;
            block = nullptr;
        }
    }
    kept.prepared.notify_all();
    FreeBlock(block);
}

void Trim()
{
    std::multimap<std::size_t, unsigned char*> blocks;
    {
        Kept& kept = TheKept();
        std::lock_guard<std::mutex> lock(kept.mutex);
        blocks.swap(kept.blocks);
        kept.bytes = 0;
    }
    for (const auto& [capacity, block] : blocks)
        FreeBlock(block);
}

std::size_t KeptBytes()
{
    Kept& kept = TheKept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    return kept.bytes;
}

}  // namespace RasterMemory
