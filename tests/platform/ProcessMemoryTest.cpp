// How the library's blocks are resized: a block grown a little at a time
// (a run of text a few glyphs at a time, to millions) is copied only as often
// as its size grows by a quarter, whatever allocator lies below.
#include "platform/ProcessMemory.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>

TEST(ResizeBlock, AGrowthByALittleTakesAQuarterMoreAndWhatFitsStaysWhereItIs)
{
    constexpr std::size_t kBytes = 100000;
    void* block = ResizeBlock(nullptr, kBytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, kBytes);
    block = ResizeBlock(block, kBytes + 100);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(malloc_usable_size(block), kBytes + kBytes / 4);
    EXPECT_EQ(static_cast<unsigned char*>(block)[kBytes - 1], 7);
    // Within the room it has, a block stays where it is.
    EXPECT_EQ(ResizeBlock(block, kBytes + kBytes / 5), block);
    // A block shrunk by more than a quarter gives its room back.
    block = ResizeBlock(block, kBytes / 10);
    ASSERT_NE(block, nullptr);
    EXPECT_LT(malloc_usable_size(block), kBytes / 2);
    FreeBlock(block);
}

TEST(ResizeBlock, TheRoomTakenStaysWithinTheMostAsked)
{
    constexpr std::size_t kBytes = 100000;
    void* block = ResizeBlock(nullptr, kBytes);
    ASSERT_NE(block, nullptr);
    block = ResizeBlock(block, kBytes + 100, kBytes + 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(malloc_usable_size(block), kBytes + 100);
    EXPECT_LT(malloc_usable_size(block), kBytes + kBytes / 8);
    FreeBlock(block);
}

// A run of four million bytes grown a thousand bytes at a time moves some
// dozens of times, not four thousand: each move copies the whole block.
TEST(ResizeBlock, ABlockGrownALittleAtATimeMovesAsItsSizeGrowsByAQuarter)
{
    constexpr std::size_t kStep = 1008;
    void* block = ResizeBlock(nullptr, kStep);
    ASSERT_NE(block, nullptr);
    int moves = 0;
    for (std::size_t bytes = 2 * kStep; bytes <= (std::size_t{4} << 20); bytes += kStep) {
        void* grown = ResizeBlock(block, bytes);
        ASSERT_NE(grown, nullptr);
        moves += grown != block;
        block = grown;
    }
    EXPECT_LT(moves, 80);
    FreeBlock(block);
}
