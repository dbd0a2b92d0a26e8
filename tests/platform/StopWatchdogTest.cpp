#include "platform/StopWatchdog.h"

#include "model/WorkLocks.h"
#include "platform/TempFolder.h"
#include "../support/EndedProcess.h"
#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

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

// A stop that the work does not answer in time ends the process with the
// status asked for, after its last words, and leaves nothing it made: its
// hidden names beside the outputs (work in progress, a folder output being
// built, a file converted ahead, a folder being deleted) and its private
// temporary folder go. What is not its own stays: the user's files and
// another process's hidden work.
TEST(StopWatchdog, AStopNotEndedInTimeEndsTheProcessLeavingNothingOfItsOwn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's child runs this test again from its start, in a
    // process of its own: it works in the folder the parent made, which the
    // environment names.
    constexpr const char* kFolderVariable = "PW_STOP_WATCHDOG_TEST_FOLDER";
    std::optional<pwtest::TempDir> made;
    fs::path scratch;
    if (const char* given = std::getenv(kFolderVariable)) {
        scratch = given;
    } else {
        made.emplace();
        scratch = made->path();
    }
    const fs::path temporary = scratch / "tmp";
    const fs::path outputs = scratch / "out";
    std::string another;
    if (made) {
        fs::create_directories(temporary);
        fs::create_directories(outputs);
        another = ".pw-" + pwtest::EndedProcessId() + "-0.tmp";
        std::ofstream(outputs / another) << "another run's";
        std::ofstream(outputs / "report.txt") << "the user's";
        setenv(kFolderVariable, scratch.c_str(), 1);
    }

    EXPECT_EXIT(StopThatNeverEnds(temporary, outputs), ::testing::ExitedWithCode(7), "");
    unsetenv(kFolderVariable);

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(outputs))
        left.insert(entry.path().filename().native());
    EXPECT_EQ(left, (std::set<std::string>{another, "report.txt", "said"}));
    EXPECT_TRUE(fs::is_empty(temporary)) << "no private temporary folder is left";
}

}  // namespace
