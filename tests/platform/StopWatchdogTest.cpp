#include "platform/StopWatchdog.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/FolderClaim.h"
#include "model/WorkLocks.h"
#include "platform/TempFolder.h"
#include "../support/EndedProcess.h"
#include "../support/NoReplaceRefusal.h"
#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The folder a death test works in. The death test's child runs the test
// again from its start, in a process of its own: it works in the folder the
// parent made, which the environment names to it.
class DeathTestScratch {
public:
    explicit DeathTestScratch(const char* variable) : variable_(variable)
    {
        if (const char* given = std::getenv(variable)) {
            path_ = given;
            return;
        }
        made_.emplace();
        path_ = made_->path();
    }
    ~DeathTestScratch() { unsetenv(variable_); }
    DeathTestScratch(const DeathTestScratch&) = delete;
    DeathTestScratch& operator=(const DeathTestScratch&) = delete;

    // In the test itself, not in the death test's child.
    bool InTest() const { return made_.has_value(); }
    // Names the folder to the death tests that follow.
    void Share() const { setenv(variable_, path_.c_str(), 1); }
    const fs::path& path() const { return path_; }

private:
    const char* variable_;
    std::optional<pwtest::TempDir> made_;
    fs::path path_;
};

// The work of a stopped process that never ends (a page thread inside one
// call of the library): what it made in its private folder and beside its
// outputs in `outputs` is half done when the watchdog's grace runs out. The
// alarm ends the process by a signal should the watchdog never act.
[[noreturn]] void StopThatNeverEnds(const fs::path& scratch, const fs::path& outputs)
{
    alarm(120);
    setenv("TMPDIR", scratch.c_str(), 1);
    std::ofstream(PrivateTempFolder() / "package-part.xml") << "half";
    HoldWorkLockIn(outputs.native());
    const std::string own = ".pw-" + std::to_string(getpid());
    std::ofstream(outputs / (own + "-0.tmp")) << "half a page";
    fs::create_directories(outputs / (own + "-1.tmp") / "images");
    std::ofstream(outputs / (own + "-1.tmp") / "images" / "page-1.jpeg") << "half an image";
    std::ofstream(outputs / (own + "-ahead-2.docx")) << "a file converted ahead";
    fs::create_directories(outputs / (".pw-gone-" + std::to_string(getpid()) + "-0") / "word");
    StopWatchdog watchdog(7, [&outputs] { std::ofstream(outputs / "said") << "the files finished"; }, 50ms);
    watchdog.Arm();
    for (;;)
        pause();
}

// A stop that the work does not answer in time ends the process with the
// status asked for, after its last words, and leaves nothing it made: its
// hidden names beside the outputs (work in progress, a folder output being
// built, a file converted ahead, a folder being deleted) and its private
// temporary folder go. What is not its own stays: the user's files and
// another process's hidden work.
TEST(StopWatchdog, AStopNotEndedInTimeEndsTheProcessLeavingNothingOfItsOwn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DeathTestScratch scratch("PW_STOP_WATCHDOG_TEST_FOLDER");
    const fs::path temporary = scratch.path() / "tmp";
    const fs::path outputs = scratch.path() / "out";
    std::string another;
    if (scratch.InTest()) {
        fs::create_directories(temporary);
        fs::create_directories(outputs);
        another = ".pw-" + pwtest::EndedProcessId() + "-0.tmp";
        std::ofstream(outputs / another) << "another run's";
        std::ofstream(outputs / "report.txt") << "the user's";
        scratch.Share();
    }

    EXPECT_EXIT(StopThatNeverEnds(temporary, outputs), ::testing::ExitedWithCode(7), "");

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(outputs))
        left.insert(entry.path().filename().native());
    EXPECT_EQ(left, (std::set<std::string>{another, "report.txt", "said"}));
    EXPECT_TRUE(fs::is_empty(temporary)) << "no private temporary folder is left";
}

// Two ends at once: one removes the private temporary folder in `scratch`
// (the usual exit's removal, or the end of the watchdog or of a second stop
// signal) on a thread of its own, and the other, on this thread, comes once
// the first has moved the folder aside and ends the process right after its
// own removal. The folder holds enough that the first is still at work.
[[noreturn]] void TwoEndsAtOnce(const fs::path& scratch, bool endFirst)
{
    alarm(120);
    setenv("TMPDIR", scratch.c_str(), 1);
    const fs::path folder = PrivateTempFolder();
    for (int part = 0; part < 40; ++part) {
        fs::create_directory(folder / std::to_string(part));
        for (int page = 0; page < 100; ++page)
            std::ofstream(folder / std::to_string(part) / (std::to_string(page) + ".jpg")) << "a page image";
    }
    const int events = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(events, scratch.c_str(), IN_MOVED_FROM);
    std::thread first([endFirst] {
        if (endFirst)
            EndProcessLeavingNothing(7);
        RemovePrivateTempFolderNow();
    });
    first.detach();
    alignas(inotify_event) char buffer[4096];
    while (read(events, buffer, sizeof buffer) < 0) {
    }
    if (endFirst) {
        RemovePrivateTempFolderNow();
        _exit(7);
    }
    EndProcessLeavingNothing(7);
}

// Whichever of two ends ends the process, the private temporary folder is
// gone: an end that finds it moved aside by the other removes it there too,
// and ends the process only once it is gone.
TEST(StopWatchdog, TwoEndsAtOnceLeaveNoPrivateTemporaryFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DeathTestScratch scratch("PW_STOP_WATCHDOG_TEST_FOLDER");
    if (scratch.InTest())
        scratch.Share();
    for (const bool endFirst : {false, true}) {
        SCOPED_TRACE(endFirst ? "the end moves it aside" : "the usual exit moves it aside");
        const fs::path temporary = scratch.path() / (endFirst ? "end" : "exit");
        if (scratch.InTest())
            fs::create_directories(temporary);
        EXPECT_EXIT(TwoEndsAtOnce(temporary, endFirst), ::testing::ExitedWithCode(7), "");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(temporary))
            left.push_back(entry.path().filename().native());
        EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << left.front();
    }
}

// The standard output as a pipe or a socket that nobody reads, filled up:
// a write that waits for room waits for ever.
void StallStandardOutput(bool socket)
{
    int ends[2];
    if (socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0 : pipe(ends) != 0)
        _exit(90);
    const int flags = fcntl(ends[1], F_GETFL);
    fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
    static const char kChunk[4096] = {};
    while (write(ends[1], kChunk, sizeof kChunk) > 0) {
    }
    fcntl(ends[1], F_SETFL, flags);
    dup2(ends[1], STDOUT_FILENO);
    // The other end stays open, unread.
}

// A stop that the work does not answer in time, while another thread holds
// the standard output and waits on it for ever: the watchdog's last words
// and its end still end the process.
[[noreturn]] void StopWhileTheOutputIsStalled(const fs::path& said, bool socket)
{
    alarm(120);
    StallStandardOutput(socket);
    std::atomic<bool> holding{false};
    std::thread printing([&holding] {
        flockfile(stdout);
        holding = true;
        holding.notify_one();
        std::fputs("a status line\n", stdout);
        std::fflush(stdout);
    });
    printing.detach();
    holding.wait(false);
    StopWatchdog watchdog(7, [&said] {
        const std::string line(100000, 'x');
        WriteWithoutWaiting(STDOUT_FILENO, line.data(), line.size());
        std::ofstream(said) << "the files finished";
    }, 50ms);
    watchdog.Arm();
    for (;;)
        pause();
}

// The end never waits on the output: the last words write what the output
// takes at once, and the end touches no stream another thread may hold.
TEST(StopWatchdog, AStopEndsTheProcessWhileItsOutputIsStalled)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DeathTestScratch scratch("PW_STOP_WATCHDOG_TEST_FOLDER");
    if (scratch.InTest())
        scratch.Share();
    for (const bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "a socket" : "a pipe");
        const fs::path said = scratch.path() / (socket ? "said-socket" : "said-pipe");
        EXPECT_EXIT(StopWhileTheOutputIsStalled(said, socket), ::testing::ExitedWithCode(7), "");
        EXPECT_TRUE(fs::exists(said)) << "the last words were said";
    }
}

// An output being claimed entry by entry (as on FAT through FUSE: no
// RENAME_NOREPLACE, no hard links, no folder over a folder), when the stop's
// grace runs out: a folder of 40 page images, or a file over the placeholder
// made at its name. The move in flight when the stop is asked either ends
// once the end has begun, or never does.
struct ClaimCase {
    const char* name;
    bool folder;
    int stopAtMove;      // the file's move, counted from 1, in flight when the stop is asked
    bool moveEndsLater;  // that move ends once the end has begun; else never
    bool whole;          // the output's name holds all of it after the end; else none of it
};
const ClaimCase kClaimCases[] = {
    {"folder, a move ending as the end begins", true, 6, true, false},
    {"folder, a move that never ends", true, 6, false, false},
    {"file, a move ending as the end begins", false, 1, true, true},
    {"file, a move that never ends", false, 1, false, false},
};
constexpr int kClaimedPages = 40;
constexpr std::size_t kClaimedFileBytes = 100000;

const ClaimCase* g_claimCase = nullptr;
StopWatchdog* g_claimWatchdog = nullptr;
std::atomic<bool> g_lastWordsSaid{false};
int g_filesMoved = 0;
bool g_stopAsked = false;

// FAT through FUSE's rename, which asks the stop at the chosen move.
int RenameThatAsksTheStop(int fromFolder, const char* from, int toFolder, const char* to)
{
    struct stat source {};
    if (::fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(source.st_mode) &&
        ++g_filesMoved == g_claimCase->stopAtMove) {
        g_stopAsked = true;
        g_claimWatchdog->Arm();
        if (!g_claimCase->moveEndsLater)
            for (;;)
                pause();
        while (!g_lastWordsSaid.load())
            std::this_thread::yield();
    }
    return pwtest::RenameLosingFolderContents(fromFolder, from, toFolder, to);
}

[[noreturn]] void StopDuringAClaim(const fs::path& outputs, const ClaimCase& c)
{
    alarm(120);
    const pwtest::NoReplaceRefusal refusal(pwtest::NoReplaceSupport::AsFatThroughFuse);
    NoReplaceCallsInUse().rename = RenameThatAsksTheStop;
    g_claimCase = &c;
    StopWatchdog watchdog(7, [] { g_lastWordsSaid = true; }, 50ms);
    g_claimWatchdog = &watchdog;
    if (c.folder) {
        fs::path made;
        if (!MakeNewFolderBeside(outputs / "pages", made))
            _exit(3);
        for (int page = 1; page <= kClaimedPages; ++page)
            std::ofstream(made / ("page-" + std::to_string(page) + ".jpg")) << "page " << page;
        ClaimOutputFolder(Utf8ToWString(made.string()), Utf8ToWString((outputs / "pages").string()));
    } else {
        WriteNewOutputFile(Utf8ToWString((outputs / "x.docx").string()), std::string(kClaimedFileBytes, 'x'));
    }
    // A claim that ended while the end waited for it: the end ends the
    // process; one that ended before the stop was asked is no case here.
    if (!g_stopAsked)
        _exit(0);
    for (;;)
        pause();
}

// After a stop that ends the process in the middle of a claim, the output's
// name holds all of the output or none of it: a folder's name holds none of
// its files (it may stay, empty), and a file is there whole or not at all,
// never a placeholder of it; nothing hidden is left.
TEST(StopWatchdog, AStopDuringAClaimLeavesTheWholeOutputOrNoneOfIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DeathTestScratch scratch("PW_STOP_DURING_CLAIM_TEST_FOLDER");
    if (scratch.InTest())
        scratch.Share();
    for (const ClaimCase& c : kClaimCases) {
        SCOPED_TRACE(c.name);
        const fs::path outputs = scratch.path() / c.name;
        if (scratch.InTest())
            fs::create_directories(outputs);
        EXPECT_EXIT(StopDuringAClaim(outputs, c), ::testing::ExitedWithCode(7), "");
        if (!scratch.InTest())
            continue;
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(outputs))
            left.insert(entry.path().filename().native());
        const std::string wanted = c.folder ? "pages" : "x.docx";
        if (c.whole) {
            EXPECT_EQ(left, std::set<std::string>{wanted});
            EXPECT_EQ(fs::file_size(outputs / wanted), kClaimedFileBytes);
        } else if (c.folder && !left.empty()) {
            // None of it: the folder's name may stay, empty.
            EXPECT_EQ(left, std::set<std::string>{wanted});
            EXPECT_TRUE(fs::is_empty(outputs / wanted))
                << std::distance(fs::directory_iterator(outputs / wanted), fs::directory_iterator())
                << " entries under the output's name";
        } else {
            EXPECT_EQ(left, std::set<std::string>{});
        }
    }
}

}  // namespace
