// The programs' allocator takes its heap in huge-page regions: this binary
// links the same allocator and hook as the programs do.
#include "platform/allocator/StaticStorage.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Zero-filled static storage that nothing touches before the test below.
alignas(4096) unsigned char g_untouched[1u << 20];

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::string flags;  // the kernel's VmFlags of the mapping
};

// The mapping of this process that holds `address`, from /proc/self/smaps.
Mapping MappingHolding(const void* address)
{
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Mapping current;
    bool found = false;
    while (std::getline(smaps, line)) {
        unsigned long long start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            if (found)
                break;
            current = Mapping{static_cast<std::uintptr_t>(start), static_cast<std::uintptr_t>(end), {}};
            found = wanted >= current.start && wanted < current.end;
        } else if (found && line.rfind("VmFlags:", 0) == 0) {
            current.flags = line.substr(8);
        }
    }
    return found ? current : Mapping{};
}

TEST(HugePageHeap, TheHeapGrowsInAlignedRegionsAdvisedForHugePages)
{
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "this kernel has no huge pages";
    constexpr std::uintptr_t kHugePage = 2u << 20;
    // Small blocks come from the heap's first region, a large one from a
    // region of its own.
    for (const std::size_t size : {std::size_t{64}, std::size_t{5} << 20}) {
        SCOPED_TRACE(size);
        std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(std::malloc(size)), &std::free);
        ASSERT_NE(block, nullptr);
        block.get()[size - 1] = 1;
        const Mapping mapping = MappingHolding(block.get());
        ASSERT_NE(mapping.end, 0u);
        EXPECT_EQ(mapping.start % kHugePage, 0u);
        EXPECT_EQ(mapping.end % kHugePage, 0u);
        EXPECT_NE(mapping.flags.find(" hg"), std::string::npos) << mapping.flags;
    }
}

// How many pages of [start, start + bytes) are resident.
std::size_t ResidentPages(const void* start, std::size_t bytes)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(start), bytes, resident.data()) != 0)
        return 0;
    std::size_t count = 0;
    for (const unsigned char flags : resident)
        count += flags & 1;
    return count;
}

TEST(StaticStorage, BecomesResidentInOneRequest)
{
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = sizeof g_untouched / page;
    if (ResidentPages(g_untouched, sizeof g_untouched) == pages)
        GTEST_SKIP() << "the kernel made the storage resident already";
    MakeStaticStorageResident(g_untouched + 12345);
    if (ResidentPages(g_untouched, sizeof g_untouched) != pages) {
        // Kernels before 5.14 cannot populate on request.
        const int populated = madvise(g_untouched, page, MADV_POPULATE_WRITE);
        if (populated != 0)
            GTEST_SKIP() << "this kernel cannot populate memory on request";
    }
    EXPECT_EQ(ResidentPages(g_untouched, sizeof g_untouched), pages);
    // Still zeros, and still writable.
    EXPECT_EQ(g_untouched[0], 0);
    EXPECT_EQ(g_untouched[sizeof g_untouched - 1], 0);
    g_untouched[page * 3] = 1;
    EXPECT_EQ(g_untouched[page * 3], 1);
}

}  // namespace
