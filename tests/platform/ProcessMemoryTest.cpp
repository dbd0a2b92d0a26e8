// How the library's blocks are resized: a block grown a little at a time
// (a run of text a few glyphs at a time, to millions) is copied only as often
// as its size grows by a quarter, whatever allocator lies below.
#include "platform/ProcessMemory.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

// What the system can give is what it says it has, within what the memory
// limits of the process's control groups leave, at any level above it,
// under either hierarchy; a namespace that shows the process's group at the
// top of its mount is read there.
TEST(AvailableMemory, TheLimitsOfTheProcesssGroupsBoundWhatTheSystemSaysItCanGive)
{
    constexpr std::size_t kMb = 1u << 20;
    const std::string meminfo = "MemTotal:       8000000 kB\nMemFree:        100000 kB\nMemAvailable:   4096000 kB\n";
    const std::size_t systemSays = std::size_t{4096000} * 1024;
    struct Case {
        const char* what;
        const char* meminfo;
        const char* cgroups;
        std::vector<std::pair<const char*, std::string>> files;  // under the mount
        std::size_t expected;
    };
    const std::string v1Unlimited = "9223372036854771712";
    const Case cases[] = {
        {"no group limits", meminfo.c_str(), "0::/user.slice/session-1.scope\n",
         {{"user.slice/session-1.scope/memory.max", "max"}, {"user.slice/session-1.scope/memory.current", "1000"}},
         systemSays},
        {"v2: the group's limit less its usage", meminfo.c_str(), "0::/box\n",
         {{"box/memory.max", std::to_string(1024 * kMb)}, {"box/memory.current", std::to_string(200 * kMb)}},
         824 * kMb},
        {"v2: a limit above the group's", meminfo.c_str(), "0::/outer/inner\n",
         {{"outer/memory.max", std::to_string(512 * kMb)},
          {"outer/memory.current", std::to_string(500 * kMb)},
          {"outer/inner/memory.max", "max"},
          {"outer/inner/memory.current", std::to_string(400 * kMb)}},
         12 * kMb},
        {"v2: a limit far above what the system has", meminfo.c_str(), "0::/box\n",
         {{"box/memory.max", std::to_string(64000 * kMb)}, {"box/memory.current", "0"}}, systemSays},
        {"v2: a namespace shows the group at the top", meminfo.c_str(), "0::/\n",
         {{"memory.max", std::to_string(300 * kMb)}, {"memory.current", std::to_string(100 * kMb)}}, 200 * kMb},
        {"v2: a group at its limit", meminfo.c_str(), "0::/box\n",
         {{"box/memory.max", std::to_string(100 * kMb)}, {"box/memory.current", std::to_string(120 * kMb)}}, 1},
        {"v1: the memory controller's limit", meminfo.c_str(),
         "9:name=systemd:/\n5:cpuacct,cpu:/job\n4:memory:/job\n0::/\n",
         {{"memory/memory.limit_in_bytes", v1Unlimited},
          {"memory/memory.usage_in_bytes", "0"},
          {"memory/job/memory.limit_in_bytes", std::to_string(2048 * kMb)},
          {"memory/job/memory.usage_in_bytes", std::to_string(48 * kMb)}},
         2000 * kMb},
        {"v1: unlimited", meminfo.c_str(), "4:memory:/job\n",
         {{"memory/job/memory.limit_in_bytes", v1Unlimited}, {"memory/job/memory.usage_in_bytes", "5000"}},
         systemSays},
        {"v1: a group named above the mount's top", meminfo.c_str(), "4:memory:/../other\n",
         {{"memory/memory.limit_in_bytes", std::to_string(256 * kMb)},
          {"memory/memory.usage_in_bytes", std::to_string(56 * kMb)}},
         200 * kMb},
        {"nothing the system says, a group's limit", "", "0::/box\n",
         {{"box/memory.max", std::to_string(100 * kMb)}, {"box/memory.current", "0"}}, 100 * kMb},
        {"nothing at all", "", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pwtest::TempDir dir;
        const std::filesystem::path root = dir / "cgroup";
        std::filesystem::create_directories(root);
        for (const auto& [name, text] : c.files) {
            std::filesystem::create_directories((root / name).parent_path());
            std::ofstream(root / name) << text << "\n";
        }
        std::ofstream(dir / "meminfo") << c.meminfo;
        std::ofstream(dir / "cgroup-of-self") << c.cgroups;
        EXPECT_EQ(SystemMemoryBytesFrom(dir / "meminfo", dir / "cgroup-of-self", root), c.expected);
    }
}

// A process run with a limit of its address space (`ulimit -v`) can be
// given no more than the limit leaves it, whatever the system has.
TEST(AvailableMemory, AProcesssOwnLimitBoundsWhatItCanBeGiven)
{
    const auto limitedTo = [](rlim_t spare) {
        rlimit limit{};
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        if (pages <= 0 || getrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(2);
        limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + spare;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(2);
        const std::size_t room = LimitedMemoryBytes();
        const std::size_t available = AvailableMemoryBytes();
        // Within a few pages of the spare: the process may map a little
        // between the two readings. One at its limit is still given a byte
        // (nothing would mean nothing could be read).
        const bool within = room <= spare && room + (8u << 20) >= spare && available >= 1 && available <= std::max<std::size_t>(spare, 1);
        std::_Exit(within ? 0 : 1);
    };
    EXPECT_EXIT(limitedTo(rlim_t{300} << 20), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(limitedTo(0), testing::ExitedWithCode(0), "");
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
    if (limit.rlim_cur == RLIM_INFINITY) {
        rlimit data{};
        ASSERT_EQ(getrlimit(RLIMIT_DATA, &data), 0);
        if (data.rlim_cur == RLIM_INFINITY)
            EXPECT_EQ(LimitedMemoryBytes(), SIZE_MAX) << "a process with no limit of its own";
    }
}
