/*
 * Runs soffice once over a whole list of files through a single shell command, and turns the wait
 * status of that command into a pass flag and a log. The turn variable is looked at before a
 * folder is made or a process started, so a test marked "0" fails with advice and launches
 * nothing. When the variable is unset the run goes ahead.
 */
#include "tests/support/OfficeSuite.h"

#include "tests/support/ShellCommand.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace pwtest {

namespace fs = std::filesystem;

namespace {

// Set by CTest on every test of an executable that lists its office-suite
// tests: "1" on those, which CTest runs in turn, "0" on the others.
constexpr const char* kTurnVariable = "PW_OFFICE_SUITE_TURN";

// Why a run with exit `code` (of `timeout`, which ends as the suite did)
// failed.
std::string FailureText(int code)
{
    constexpr int kTimedOut = 124;
    constexpr int kKilledBySignal = 128;
    if (code == kTimedOut)
        return "the office suite was still running after " + std::to_string(kOfficeSuiteWallMinutes) +
               " minutes and was stopped: it hung";
    // A process over its ulimit -t limit receives SIGXCPU. On Linux that is usually signal 24, so
    // the code compared here is 128 + 24 = 152.
    if (code == kKilledBySignal + SIGXCPU)
        return "the office suite used more than " + std::to_string(kOfficeSuiteCpuSeconds) +
               " seconds of processor time and was stopped";
    return "the office suite ended with status " + std::to_string(code);
}

}  // namespace

OfficeSuiteRun RunOfficeSuite(const std::vector<fs::path>& files, const std::string& filter,
                              const fs::path& outFolder, const fs::path& work)
{
    OfficeSuiteRun run;
    const char* turn = std::getenv(kTurnVariable);
    if (turn && std::string(turn) == "0") {
        run.log = "this test starts the office suite without its turn: add its name to the office-suite tests "
                  "of its executable in tests/CMakeLists.txt, so that CTest runs it in turn with the others";
        ADD_FAILURE() << run.log;
        return run;
    }
    std::error_code ec;
    fs::create_directories(outFolder, ec);
    fs::create_directories(work, ec);
    // The processor limit is set in the shell and inherited by timeout and soffice. After the wall
    // limit timeout asks the suite to end, and kills it 30 seconds later if it is still there.
    std::string command = "cd " + Quote(work) + " && ulimit -t " + std::to_string(kOfficeSuiteCpuSeconds) +
                          " && timeout -k 30 " + std::to_string(kOfficeSuiteWallMinutes * 60) +
                          " soffice --headless --norestore " +
                          Quote("-env:UserInstallation=file://" + (work / "profile").string()) + " --convert-to " + filter + " --outdir " + Quote(outFolder);
    for (const fs::path& file : files)
        command += " " + Quote(file);
    int status = 0;
    run.log = RunCommand(command + " 2>&1", status);
    run.ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok) {
        // A shell that was itself killed gets the 128 + signal form a shell reports for its child,
        // so FailureText has one form to decode.
        const int code = status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.log += (run.log.empty() ? "" : "\n") + FailureText(code);
    }
    return run;
}

}  // namespace pwtest
