// The programs' allocator takes its heap in huge-page regions: this binary
// links the same allocator and hook as the programs do.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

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

}  // namespace
