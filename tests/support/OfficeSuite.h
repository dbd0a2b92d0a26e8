// The office suite's headless converter run by a test, for reading our
// outputs as a user's office program reads them. One test at a time starts
// it: CTest holds the tests that do in turn (their names are listed in
// tests/CMakeLists.txt, and only those are given the turn), so that the
// suite's own start-up never competes with another's. Each run has a profile
// of its own and is waited for to its end; only a suite that hangs is
// stopped, after bounds no busy machine reaches, and its log says so. Runs on
// the calling thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pwtest {

// A suite still running after this long has hung: it is stopped.
inline constexpr int kOfficeSuiteWallMinutes = 30;
// Nor may it use more processor time than this (a conversion takes seconds).
inline constexpr int kOfficeSuiteCpuSeconds = 600;

struct OfficeSuiteRun {
    bool ok = false;  // the suite ended by itself with status 0
    std::string log;  // what it printed, and why it failed when it did
};

// Converts `files` with the export filter `filter` ("txt:Text", "pdf",
// "csv"...) into `outFolder` (made when missing), with its profile under
// `work`. A test that starts the suite without its turn fails, saying how to
// give it one.
OfficeSuiteRun RunOfficeSuite(const std::vector<std::filesystem::path>& files, const std::string& filter,
                              const std::filesystem::path& outFolder, const std::filesystem::path& work);

}  // namespace pwtest
