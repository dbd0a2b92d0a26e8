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
// under either hierarchy, each read where the process's mounts show it (a
// version-1 memory controller mounted anywhere, alone or with others; the
// version-2 hierarchy beside version-1 ones); a namespace that shows the
// process's group at the top of its mount is read there.
TEST(AvailableMemory, TheLimitsOfTheProcesssGroupsBoundWhatTheSystemSaysItCanGive)
{
    constexpr std::size_t kMb = 1u << 20;
    const std::string meminfo = "MemTotal:       8000000 kB\nMemFree:        100000 kB\nMemAvailable:   4096000 kB\n";
    const std::size_t systemSays = std::size_t{4096000} * 1024;
    // The mounts of a system of the version-2 hierarchy alone, and of one of
    // version-1 hierarchies with the version-2 one beside them.
    const std::string v2 = "30 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw\n";
    const std::string hybrid =
        "31 22 0:28 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
        "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
        "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup rw,memory\n"
        "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
    struct Case {
        const char* what;
        const char* meminfo;
        const char* cgroups;
        std::string mounts;
        std::vector<std::pair<const char*, std::string>> files;  // under the root
        std::size_t expected;
    };
    const std::string v1Unlimited = "9223372036854771712";
    const Case cases[] = {
        {"no group limits", meminfo.c_str(), "0::/user.slice/session-1.scope\n", v2,
         {{"sys/fs/cgroup/user.slice/session-1.scope/memory.max", "max"},
          {"sys/fs/cgroup/user.slice/session-1.scope/memory.current", "1000"}},
         systemSays},
        {"v2: the group's limit less its usage", meminfo.c_str(), "0::/box\n", v2,
         {{"sys/fs/cgroup/box/memory.max", std::to_string(1024 * kMb)},
          {"sys/fs/cgroup/box/memory.current", std::to_string(200 * kMb)}},
         824 * kMb},
        {"v2: a limit above the group's", meminfo.c_str(), "0::/outer/inner\n", v2,
         {{"sys/fs/cgroup/outer/memory.max", std::to_string(512 * kMb)},
          {"sys/fs/cgroup/outer/memory.current", std::to_string(500 * kMb)},
          {"sys/fs/cgroup/outer/inner/memory.max", "max"},
          {"sys/fs/cgroup/outer/inner/memory.current", std::to_string(400 * kMb)}},
         12 * kMb},
        {"v2: a limit far above what the system has", meminfo.c_str(), "0::/box\n", v2,
         {{"sys/fs/cgroup/box/memory.max", std::to_string(64000 * kMb)}, {"sys/fs/cgroup/box/memory.current", "0"}},
         systemSays},
        {"v2: a namespace shows the group at the top", meminfo.c_str(), "0::/\n", v2,
         {{"sys/fs/cgroup/memory.max", std::to_string(300 * kMb)},
          {"sys/fs/cgroup/memory.current", std::to_string(100 * kMb)}},
         200 * kMb},
        {"v2: a group at its limit", meminfo.c_str(), "0::/box\n", v2,
         {{"sys/fs/cgroup/box/memory.max", std::to_string(100 * kMb)},
          {"sys/fs/cgroup/box/memory.current", std::to_string(120 * kMb)}},
         1},
        {"v2: beside version-1 hierarchies", meminfo.c_str(), "4:memory:/\n0::/box\n", hybrid,
         {{"sys/fs/cgroup/unified/box/memory.max", std::to_string(300 * kMb)},
          {"sys/fs/cgroup/unified/box/memory.current", std::to_string(100 * kMb)}},
         200 * kMb},
        {"v1: the memory controller's limit", meminfo.c_str(),
         "9:name=systemd:/\n5:cpuacct,cpu:/job\n4:memory:/job\n0::/\n", hybrid,
         {{"sys/fs/cgroup/memory/memory.limit_in_bytes", v1Unlimited},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", "0"},
          {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", std::to_string(2048 * kMb)},
          {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", std::to_string(48 * kMb)}},
         2000 * kMb},
        {"v1: unlimited", meminfo.c_str(), "4:memory:/job\n", hybrid,
         {{"sys/fs/cgroup/memory/job/memory.limit_in_bytes", v1Unlimited},
          {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", "5000"}},
         systemSays},
        {"v1: a group named above the mount's top", meminfo.c_str(), "4:memory:/../other\n", hybrid,
         {{"sys/fs/cgroup/memory/memory.limit_in_bytes", std::to_string(256 * kMb)},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", std::to_string(56 * kMb)}},
         200 * kMb},
        {"v1: the controller mounted with another elsewhere", meminfo.c_str(), "6:cpu,memory:/job\n",
         "50 1 0:40 / /run/my\\040groups rw - cgroup none rw,cpu,memory\n",
         {{"run/my groups/job/memory.limit_in_bytes", std::to_string(1024 * kMb)},
          {"run/my groups/job/memory.usage_in_bytes", std::to_string(24 * kMb)}},
         1000 * kMb},
        {"v1: a mount that shows the process's group at its top", meminfo.c_str(), "4:memory:/docker/abc\n",
         "60 1 0:41 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
         {{"sys/fs/cgroup/memory/memory.limit_in_bytes", std::to_string(1024 * kMb)},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", std::to_string(124 * kMb)},
          {"sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", std::to_string(100 * kMb)},
          {"sys/fs/cgroup/memory/docker/abc/memory.usage_in_bytes", "0"}},
         900 * kMb},
        {"v1: the memory controller not mounted", meminfo.c_str(), "4:memory:/job\n", v2,
         {{"sys/fs/cgroup/memory/job/memory.limit_in_bytes", std::to_string(1024 * kMb)},
          {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", "0"}},
         systemSays},
        {"nothing the system says, a group's limit", "", "0::/box\n", v2,
         {{"sys/fs/cgroup/box/memory.max", std::to_string(100 * kMb)}, {"sys/fs/cgroup/box/memory.current", "0"}},
         100 * kMb},
        {"nothing at all", "", "", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pwtest::TempDir root;
        std::filesystem::create_directories(root / "proc/self");
        for (const auto& [name, text] : c.files) {
            std::filesystem::create_directories((root / name).parent_path());
            std::ofstream(root / name) << text << "\n";
        }
        std::ofstream(root / "proc/meminfo") << c.meminfo;
        std::ofstream(root / "proc/self/cgroup") << c.cgroups;
        std::ofstream(root / "proc/self/mountinfo") << c.mounts;
        EXPECT_EQ(SystemMemoryBytesFrom(root.path()), c.expected);
    }
}

// A process run with a limit of its address space (`ulimit -v`) can be
// given no more than the limit leaves it, whatever the system has.
TEST(AvailableMemory, AProcesssOwnLimitBoundsWhatItCanBeGiven)
{
    const auto limitedTo = [](rlim_t spare) {
        // Read once before the limit, so that what the readings map for
        // themselves the first time (the files' buffers, a sanitizer's
        // records) is mapped already.
        (void)LimitedMemoryBytes();
        (void)AvailableMemoryBytes();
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
