// What the programs' allocator keeps of large blocks once they are freed: the
// library's buffers for a page's groups, masks and pictures are freed through
// FreeBlock.
#include "platform/ProcessMemory.h"

#include <gperftools/malloc_extension_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Freed memory the allocator keeps resident.
std::size_t ResidentFreeBytes()
{
    std::size_t bytes = 0;
    MallocExtension_GetNumericProperty("tcmalloc.pageheap_free_bytes", &bytes);
    return bytes;
}

}  // namespace

// As a page's transparency groups come and go: blocks each a little larger
// than the one before, written whole and freed before the next is made. Kept,
// each would take new memory beside the free; given back as they are freed
// (grown through ResizeBlock too), no more than kKeptFreeBytes stays.
TEST(FreeBlock, LargeBlocksOfNewSizesStayNoLongerResident)
{
    struct Case {
        const char* what;
        std::function<void*(std::size_t)> make;
    };
    const Case cases[] = {
        {"made and freed", [](std::size_t bytes) { return std::malloc(bytes); }},
        {"grown from a smaller block",
         [](std::size_t bytes) { return ResizeBlock(ResizeBlock(nullptr, bytes / 2), bytes); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MallocExtension_ReleaseFreeMemory();
        const std::size_t before = ResidentFreeBytes();
        for (std::size_t step = 0; step < 24; ++step) {
            const std::size_t bytes = (16 + 4 * step) << 20;
            void* block = c.make(bytes);
            ASSERT_NE(block, nullptr);
            std::memset(block, 1, bytes);
            FreeBlock(block);
        }
        EXPECT_LE(ResidentFreeBytes(), std::max(before, kKeptFreeBytes));
    }
}

// Small blocks stay with the allocator, which serves the next ones from them.
TEST(FreeBlock, SmallBlocksStayForTheNext)
{
    MallocExtension_ReleaseFreeMemory();
    void* block = std::malloc(kReturnedBlockBytes / 2);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kReturnedBlockBytes / 2);
    const std::size_t before = ResidentFreeBytes();
    FreeBlock(block);
    EXPECT_GE(ResidentFreeBytes(), before + kReturnedBlockBytes / 2);
}
