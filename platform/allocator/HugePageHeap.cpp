// Linked into the programs with the thread-caching allocator (see
// ThreadCacheBound.cpp): the allocator takes its heap from the system through
// this hook, in regions of whole 2 MB pages that the kernel is asked to back
// with huge pages.
//
// Page threads touch tens of megabytes a page: rasters, recordings, parsed
// objects, the text being written. In small pages every first touch is a
// fault, and on the virtual machines the converter runs on a fault costs
// microseconds and a missed translation a walk through two page tables. Huge
// pages take both down by a factor of 512: on every core a page converts in
// about a quarter less time, and the table the allocator clears as it takes
// its first region (2 MB) costs one fault instead of five hundred. Its static
// page heap is made resident below, in one request.
//
// The allocator asks for at least a megabyte at a time and keeps what it is
// given; what a region holds past the request is reported back as its own.
#include "platform/allocator/StaticStorage.h"

#include <gperftools/malloc_extension.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>

// The allocator's hook for a system allocator of the program's own: called
// once, before its first request to the system, with the one it would use.
SysAllocator* tc_get_sysalloc_override(SysAllocator* fallback);

namespace {

constexpr std::size_t kHugePage = 2u << 20;

std::uintptr_t RoundUp(std::uintptr_t value)
{
    return (value + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
}

class HugePageHeap final : public SysAllocator {
public:
    explicit HugePageHeap(SysAllocator* fallback) : fallback_(fallback) {}

    void* Alloc(std::size_t size, std::size_t* actualSize, std::size_t alignment) override
    {
        if (alignment > kHugePage)
            return fallback_->Alloc(size, actualSize, alignment);
        const std::size_t length = RoundUp(size);
        // One huge page more than asked, so that an aligned start lies
        // inside; what lies before and after it goes back.
        void* reserved = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (reserved == MAP_FAILED)
            return fallback_->Alloc(size, actualSize, alignment);
        const auto first = reinterpret_cast<std::uintptr_t>(reserved);
        const std::uintptr_t start = RoundUp(first);
        const std::uintptr_t end = start + length;
        if (start > first)
            ::munmap(reserved, start - first);
        if (first + length + kHugePage > end)
            ::munmap(reinterpret_cast<void*>(end), first + length + kHugePage - end);
        // Without huge pages (switched off, or none free) the region still
        // serves, in small pages.
        ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
        if (actualSize)
            *actualSize = length;
        return reinterpret_cast<void*>(start);
    }

private:
    SysAllocator* fallback_;
};

// The hook runs inside the allocator's first request, before static
// constructors and with its lock held: nothing here may allocate.
alignas(HugePageHeap) unsigned char g_heapStorage[sizeof(HugePageHeap)];

}  // namespace

SysAllocator* tc_get_sysalloc_override(SysAllocator* fallback)
{
    // The allocator keeps its page heap (the map of every page to its span,
    // over a megabyte) in its zero-filled static storage and clears it again
    // as it starts, right after this hook: four hundred faults, each taken
    // alone, where one request makes it all resident. `fallback` lies in
    // that same storage. On a virtual machine a fault costs microseconds:
    // this is milliseconds of every run's start.
    MakeStaticStorageResident(fallback);
    return new (g_heapStorage) HugePageHeap(fallback);
}
