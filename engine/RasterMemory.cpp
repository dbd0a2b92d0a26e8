/*
 * Keeps returned raster blocks in one process-wide store, so that a later Take can reuse memory
 * instead of allocating again. Take removes a block from the store and hands it to the caller, who
 * returns it through Give with the capacity Take reported, not the size asked for. One mutex
 * guards the store, and its byte total stays the sum of the capacities held in it.
 */
#include "engine/RasterMemory.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace RasterMemory {
namespace {

struct Kept {
    std::mutex mutex;
    std::multimap<std::size_t, unsigned char*> blocks;  // by capacity
    std::size_t bytes = 0;
};

// Never destroyed: threads may give blocks back while the process ends.
Kept& TheKept()
{
    static Kept* kept = new Kept();
    return *kept;
}

}  // namespace

unsigned char* Take(std::size_t bytes, std::size_t& capacity)
{
    Kept& kept = TheKept();
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        // The smallest kept block that is large enough: with blocks of 100 and 400 kept, a request
        // for 150 gets the second and a capacity of 400.
        const auto found = kept.blocks.lower_bound(bytes);
        if (found != kept.blocks.end()) {
            capacity = found->first;
            unsigned char* block = found->second;
            kept.bytes -= capacity;
            kept.blocks.erase(found);
            return block;
        }
    }
    capacity = bytes;
    return static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1));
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
    std::free(block);
}

void Prepare(std::size_t bytes)
{
    {
        Kept& kept = TheKept();
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (kept.blocks.lower_bound(bytes) != kept.blocks.end())
            return;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1));
    if (!block)
        return;
    // Written once, so that the system hands the memory out now.
    std::memset(block, 0xff, bytes);
    Give(block, bytes);
}

void Trim()
{
    std::multimap<std::size_t, unsigned char*> blocks;
    {
        Kept& kept = TheKept();
        std::lock_guard<std::mutex> lock(kept.mutex);
        // Swapped out under the lock and freed after it, so that other threads do not wait for the
        // frees.
        blocks.swap(kept.blocks);
        kept.bytes = 0;
    }
    for (const auto& [capacity, block] : blocks)
        std::free(block);
}

std::size_t KeptBytes()
{
    Kept& kept = TheKept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    return kept.bytes;
}

}  // namespace RasterMemory
