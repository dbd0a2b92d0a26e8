#include "engine/devices/RasterMemory.h"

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

struct Budget {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t used = 0;
    std::size_t waiting = 0;
    std::uint64_t nextTicket = 0;  // first come, first served
    std::uint64_t serving = 0;
    std::set<std::uint64_t> abandoned;  // tickets given up before their turn
};

Budget& TheBudget()
{
    static Budget* budget = new Budget();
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

// The next ticket's turn, past those whose holders gave up waiting.
void ServeNext(Budget& budget)
{
    ++budget.serving;
    while (budget.abandoned.erase(budget.serving) > 0)
        ++budget.serving;
}

}  // namespace

Reservation::Reservation(std::size_t bytes, const std::function<bool()>* stopped)
{
    if (bytes == 0)
        return;
    const auto asked = [stopped] { return stopped && *stopped && (*stopped)(); };
    Budget& budget = TheBudget();
    std::unique_lock<std::mutex> lock(budget.mutex);
    const std::uint64_t ticket = budget.nextTicket++;
    ++budget.waiting;
    bool given = false;
    budget.changed.wait(lock, [&] {
        given = budget.serving == ticket && (budget.used == 0 || budget.used + bytes <= kBudgetBytes);
        return given || asked();
    });
    --budget.waiting;
    if (!given) {
        // Those behind must not wait for a turn nobody takes.
        refused_ = true;
        if (budget.serving == ticket)
            ServeNext(budget);
        else
            budget.abandoned.insert(ticket);
    } else {
        ServeNext(budget);
        budget.used += bytes;
        bytes_ = bytes;
    }
    budget.changed.notify_all();
}

void WakeWaiters()
{
    Budget& budget = TheBudget();
    {
        // Taken so that a waiter between its question and its wait is not missed.
        std::lock_guard<std::mutex> lock(budget.mutex);
    }
    budget.changed.notify_all();
}

Reservation::~Reservation()
{
    Release();
}

Reservation::Reservation(Reservation&& other) noexcept
    : bytes_(std::exchange(other.bytes_, 0)), refused_(std::exchange(other.refused_, false))
{
}

Reservation& Reservation::operator=(Reservation&& other) noexcept
{
    if (this != &other) {
        Release();
        bytes_ = std::exchange(other.bytes_, 0);
        refused_ = std::exchange(other.refused_, false);
    }
    return *this;
}

void Reservation::Release()
{
    if (bytes_ == 0)
        return;
    Budget& budget = TheBudget();
    {
        std::lock_guard<std::mutex> lock(budget.mutex);
        budget.used -= bytes_;
    }
    bytes_ = 0;
    budget.changed.notify_all();
}

std::size_t ReservedBytes()
{
    Budget& budget = TheBudget();
    std::lock_guard<std::mutex> lock(budget.mutex);
    return budget.used;
}

std::size_t WaitingReservations()
{
    Budget& budget = TheBudget();
    std::lock_guard<std::mutex> lock(budget.mutex);
    return budget.waiting;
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
