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

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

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

// The folder a death test's parent and child share: the child runs the test
// again from its start, in a process of its own, and works in the folder
// the parent made (held in `made`), which the environment names.
fs::path FolderOfTheParent(const char* variable, std::optional<pwtest::TempDir>& made)
{
    if (const char* given = std::getenv(variable))
        return given;
    made.emplace();
    setenv(variable, made->path().c_str(), 1);
    return made->path();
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
    constexpr const char* kFolderVariable = "PW_STOP_WATCHDOG_TEST_FOLDER";
    std::optional<pwtest::TempDir> made;
    const fs::path scratch = FolderOfTheParent(kFolderVariable, made);
    const fs::path temporary = scratch / "tmp";
    const fs::path outputs = scratch / "out";
    std::string another;
    if (made) {
        fs::create_directories(temporary);
        fs::create_directories(outputs);
        another = ".pw-" + pwtest::EndedProcessId() + "-0.tmp";
        std::ofstream(outputs / another) << "another run's";
        std::ofstream(outputs / "report.txt") << "the user's";
    }

    EXPECT_EXIT(StopThatNeverEnds(temporary, outputs), ::testing::ExitedWithCode(7), "");
    unsetenv(kFolderVariable);

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(outputs))
        left.insert(entry.path().filename().native());
    EXPECT_EQ(left, (std::set<std::string>{another, "report.txt", "said"}));
    EXPECT_TRUE(fs::is_empty(temporary)) << "no private temporary folder is left";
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
    constexpr const char* kFolderVariable = "PW_STOP_DURING_CLAIM_TEST_FOLDER";
    std::optional<pwtest::TempDir> made;
    const fs::path scratch = FolderOfTheParent(kFolderVariable, made);
    for (const ClaimCase& c : kClaimCases) {
        SCOPED_TRACE(c.name);
        const fs::path outputs = scratch / c.name;
        if (made)
            fs::create_directories(outputs);
        EXPECT_EXIT(StopDuringAClaim(outputs, c), ::testing::ExitedWithCode(7), "");
        if (!made)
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
    unsetenv(kFolderVariable);
}

}  // namespace
