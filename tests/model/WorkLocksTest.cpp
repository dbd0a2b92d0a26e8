#include "model/Encoding.h"
#include "model/WorkLocks.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using pwtest::EndedProcessId;

// Every kind of hidden name a run leaves, made in `folder` for process `pid`.
std::vector<std::string> MakeLeftovers(const fs::path& folder, const std::string& pid)
{
    const std::vector<std::string> names = {".pw-" + pid + "-3.tmp", ".pw-" + pid + "-4.tmp",
                                            ".pw-" + pid + "-ahead-1.docx", ".pw-zip-" + pid + "-0.tmp",
                                            ".pw-gone-" + pid + "-2"};
    fs::create_directory(folder / names[0]);
    std::ofstream(folder / names[0] / "page1.jpg") << "x";
    for (size_t i = 1; i < names.size(); ++i)
        std::ofstream(folder / names[i]) << "x";
    return names;
}

std::wstring Wide(const fs::path& path)
{
    return Utf8ToWString(path.string());
}

}  // namespace

TEST(WorkLocks, NamesOfEveryKindAreKnownByTheirProcessId)
{
    const struct {
        const char* name;
        long pid;
    } cases[] = {
        {".pw-12-3.tmp", 12},       {".pw-12-ahead-0.docx", 12}, {".pw-zip-12-7.tmp", 12},
        {".pw-gone-12-1", 12},      {".pw-12.lock", 0},          {".pw-12-3.tmpx", 0},
        {".pw-12-ahead-1.DOCX", 0}, {"pw-12-3.tmp", 0},          {".pw--3.tmp", 0},
        {".pw-gone-12-", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeftoverProcessId(c.name), c.pid) << c.name;
}

// What an ended run left goes when nobody else works in the folder; names not
// exactly ours and a link stay.
TEST(WorkLocks, AStaleUnlockedFolderIsSwept)
{
    pwtest::TempDir dir;
    const std::vector<std::string> names = MakeLeftovers(dir.path(), EndedProcessId());
    std::ofstream(dir / "report.docx") << "x";
    std::ofstream(dir / ".pw-7-x.tmp") << "x";
    fs::create_directory(dir / "target");
    std::ofstream(dir / "target" / "kept") << "x";
    fs::create_directory_symlink(dir / "target", dir / ".pw-999999-1.tmp");
    SweepLeftoversOfEndedProcesses(Wide(dir.path()));
    for (const std::string& name : names)
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
    EXPECT_TRUE(fs::exists(dir / "report.docx"));
    EXPECT_TRUE(fs::exists(dir / ".pw-7-x.tmp"));
    EXPECT_TRUE(fs::exists(dir / "target" / "kept"));
}

// A live process here that holds no lock (a run of an older build) keeps its
// work all the same.
TEST(WorkLocks, WorkOfARunningProcessWithoutALockStays)
{
    pwtest::TempDir dir;
    const std::vector<std::string> names = MakeLeftovers(dir.path(), std::to_string(getppid()));
    SweepLeftoversOfEndedProcesses(Wide(dir.path()));
    for (const std::string& name : names)
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name))) << name;
}

// A run that cannot be seen from here (another PID namespace, another
// machine on a shared folder) holds its lock on the folder: its work stays,
// whatever its process id looks like from here. Once its lock is gone, what
// it left is swept.
TEST(WorkLocks, WorkOfARunHoldingItsLockStays)
{
    pwtest::TempDir dir;
    const std::vector<std::string> names = MakeLeftovers(dir.path(), EndedProcessId());
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // Another process holds the lock as a live run does.
        HoldWorkLockIn(dir.path().string());
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    SweepLeftoversOfEndedProcesses(Wide(dir.path()));
    for (const std::string& name : names)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::exists(dir / names[0] / "page1.jpg"));

    // Another open file description in this process counts alike.
    const int other = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_SH), 0);
    (void)!write(release[1], &c, 1);
    int status = 0;
    waitpid(holder, &status, 0);
    SweepLeftoversOfEndedProcesses(Wide(dir.path()));
    for (const std::string& name : names)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    close(other);

    SweepLeftoversOfEndedProcesses(Wide(dir.path()));
    for (const std::string& name : names)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

// This process's own lock does not keep its sweep from what others left, and
// is taken again for its next names.
TEST(WorkLocks, ThisProcesssOwnLockIsLetGoForItsSweep)
{
    pwtest::TempDir dir;
    HoldWorkLockIn(dir.path().string());
    const std::vector<std::string> names = MakeLeftovers(dir.path(), EndedProcessId());
    SweepLeftoversOfEndedProcesses(Wide(dir.path()));
    for (const std::string& name : names)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    HoldWorkLockIn(dir.path().string());
    const int probe = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_FALSE(TakeLockOfEndedWork(probe)) << "the next names are locked again";
    close(probe);
}

// Run as root, a sweep could remove anyone's names: only its own user's go.
TEST(WorkLocks, AnotherUsersNamesStay)
{
    pwtest::TempDir dir;
    const std::vector<std::string> names = MakeLeftovers(dir.path(), EndedProcessId());
    for (const std::string& name : names) {
        if (lchown((dir / name).c_str(), 65534, 65534) != 0)
            GTEST_SKIP() << "only root can give a file to another user";
    }
    SweepLeftoversOfEndedProcesses(Wide(dir.path()));
    for (const std::string& name : names)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::exists(dir / names[0] / "page1.jpg"));
}
