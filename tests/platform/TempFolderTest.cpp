#include "platform/TempFolder.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "../support/EndedProcess.h"
#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// When this executable is started with PW_TEMPFOLDER_CHILD=<file>, it acts as
// a short-lived program: it makes its private folder, fills it, writes the
// folder's path to <file> and exits normally, before any test runs. The tests
// below start it that way to see what happens to the folder at exit.
const bool g_childRun = [] {
    const char* report = std::getenv("PW_TEMPFOLDER_CHILD");
    if (!report)
        return false;
    const fs::path folder = PrivateTempFolder();
    std::error_code ec;
    fs::create_directories(folder / "TempCreateDir" / "word", ec);
    std::ofstream(folder / "TempCreateDir" / "word" / "document.xml") << "x";
    std::ofstream(report) << folder.native();
    std::exit(0);
}();

// With PW_TEMPFOLDER_BYTES_CHILD=<file>, it writes "same" to <file> when the
// wide forms of its private folder and of a file made in it name the same
// bytes as the folder itself, whatever TMPDIR's name is.
const bool g_bytesChildRun = [] {
    const char* report = std::getenv("PW_TEMPFOLDER_BYTES_CHILD");
    if (!report)
        return false;
    const std::string folder = PrivateTempFolder().native();
    const std::wstring file = CreateUniqueTempFileW(L"pgw", L".tmp.jpg");
    const std::string fileBytes = WideToPathBytes(file);
    const bool same = !folder.empty() && WideToPathBytes(PrivateTempFolderW()) == folder + '/' && !file.empty() &&
                      fileBytes.rfind(folder + "/pgw", 0) == 0 && fs::exists(fileBytes);
    std::ofstream(report) << (same ? "same" : "different");
    std::exit(0);
}();

// With PW_TEMPFOLDER_EARLY_CHILD=<file>, it ends as a cancel that leaves a
// recognition thread behind ends: a package tree just discarded (still being
// deleted on the process's own thread), then the folder removed at once and
// the process ended without the usual exit.
const bool g_earlyChildRun = [] {
    const char* report = std::getenv("PW_TEMPFOLDER_EARLY_CHILD");
    if (!report)
        return false;
    const fs::path folder = PrivateTempFolder();
    std::ofstream(report) << folder.native();
    const fs::path package = folder / "TempCreateDir";
    for (int part = 0; part < 40; ++part) {
        const fs::path media = package / "word" / ("media" + std::to_string(part));
        std::error_code ec;
        fs::create_directories(media, ec);
        for (int file = 0; file < 50; ++file)
            std::ofstream(media / ("image" + std::to_string(file) + ".jpeg")) << "x";
    }
    DiscardFolderTree(PathBytesToWide(package.native()));
    RemovePrivateTempFolderNow();
    _exit(0);
}();

// With PW_TEMPFOLDER_BUSY_CHILD=<file>, it ends early while threads still
// write in the folder, as an end that does not wait for the work does: one
// builds a package tree, the others make page images and delete them. The
// folder is removed while they run; each then writes once more, and the
// process ends at once.
const bool g_busyChildRun = [] {
    const char* report = std::getenv("PW_TEMPFOLDER_BUSY_CHILD");
    if (!report)
        return false;
    const fs::path folder = PrivateTempFolder();
    std::ofstream(report) << folder.native();
    std::mutex mutex;
    std::condition_variable changed;
    bool removed = false;
    int rounds = 0;         // every writer's rounds, under mutex
    int afterRemoval = 0;   // writers that wrote once after the removal
    constexpr int kWriters = 4;
    const auto writer = [&](int which) {
        bool seenRemoved = false;
        for (int round = 0;; ++round) {
            if (which == 0) {
                // As the writer makes its package: a folder a level.
                std::error_code ec;
                const fs::path media = folder / "TempCreateDir" / "word" / ("media" + std::to_string(round % 4));
                fs::create_directory(folder / "TempCreateDir", ec);
                fs::create_directory(folder / "TempCreateDir" / "word", ec);
                fs::create_directory(media, ec);
                std::ofstream(media / ("image" + std::to_string(round) + ".jpeg")) << "x";
            } else {
                // A page image, recognised and deleted with its page.
                const fs::path image = CreateUniqueTempFile("pgw", ".tmp.jpg");
                if (!image.empty()) {
                    std::ofstream(image) << "x";
                    fs::remove(image);
                }
            }
            std::lock_guard<std::mutex> lock(mutex);
            ++rounds;
            if (seenRemoved) {
                ++afterRemoval;
                changed.notify_all();
                return;
            }
            seenRemoved = removed;
            changed.notify_all();
        }
    };
    std::vector<std::thread> writers;
    for (int which = 0; which < kWriters; ++which)
        writers.emplace_back(writer, which);
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return rounds >= 200; });
    }
    RemovePrivateTempFolderNow();
    {
        std::unique_lock<std::mutex> lock(mutex);
        removed = true;
        changed.wait(lock, [&] { return afterRemoval == kWriters; });
    }
    _exit(0);
}();

// Runs this executable as a child with TMPDIR set (or unset when null) and
// returns the folder it reported.
fs::path RunChild(const char* tmpdir, const fs::path& report, const char* mode = "PW_TEMPFOLDER_CHILD")
{
    const std::string self = fs::read_symlink("/proc/self/exe").native();
    const std::string childVar = std::string(mode) + "=" + report.native();
    const std::string tmpVar = std::string("TMPDIR=") + (tmpdir ? tmpdir : "");
    std::vector<char*> env = {const_cast<char*>(childVar.c_str())};
    if (tmpdir)
        env.push_back(const_cast<char*>(tmpVar.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(self.c_str()), nullptr};

    const pid_t pid = fork();
    if (pid == 0) {
        execve(self.c_str(), argv, env.data());
        _exit(127);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(report);
    std::string folder;
    std::getline(in, folder);
    return folder;
}

}  // namespace

TEST(PrivateTempFolder, IsOwnDirectoryUnderTmpdir)
{
    const fs::path folder = PrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(fs::is_directory(folder));
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());

    EXPECT_EQ(folder.filename().native().rfind("pagewright-" + std::to_string(getpid()) + "-", 0), 0u)
        << "named for its process, so that a later run can tell it was killed";

    const char* base = std::getenv("TMPDIR");
    const fs::path expectedParent = base && *base && fs::is_directory(base) ? fs::path(base) : fs::path("/tmp");
    EXPECT_EQ(fs::canonical(folder.parent_path()), fs::canonical(expectedParent));
}

TEST(PrivateTempFolder, SameFolderFromEveryThreadAndForm)
{
    const fs::path first = PrivateTempFolder();
    std::vector<fs::path> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = PrivateTempFolder(); });
    for (auto& t : threads)
        t.join();
    for (const auto& path : seen)
        EXPECT_EQ(path, first);

    // Names join onto the wide form the way they join onto the system's temporary path.
    const std::wstring wide = PrivateTempFolderW();
    ASSERT_FALSE(wide.empty());
    EXPECT_EQ(wide.back(), L'/');
    EXPECT_EQ(WStringToUtf8(wide + L"TempCreateDir"), (first / "TempCreateDir").native());
}

TEST(PrivateTempFolder, RemovedWithContentsWhenProgramExits)
{
    pwtest::TempDir scratch;
    const fs::path base = scratch / "base";
    fs::create_directory(base);
    const fs::path missing = scratch / "no-such-folder";
    struct Case {
        const char* tmpdir;
        fs::path expectedParent;
    };
    const Case cases[] = {
        {base.c_str(), base},
        {missing.c_str(), "/tmp"},  // unusable TMPDIR: the system's default
        {"", "/tmp"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path report = scratch / ("report" + std::to_string(n++));
        const fs::path folder = RunChild(c.tmpdir, report);
        ASSERT_FALSE(folder.empty()) << c.tmpdir;
        EXPECT_EQ(folder.parent_path(), c.expectedParent) << c.tmpdir;
        EXPECT_FALSE(fs::exists(folder)) << folder;
    }
    EXPECT_TRUE(fs::is_empty(base));
    EXPECT_FALSE(fs::exists(missing));
}

// An end that skips the usual exit (a cancel that left a recognition thread
// inside the OCR library) removes the folder as the usual one does, even
// while a package discarded by the cancel is still being deleted inside: the
// two removals raced, and the folder stayed with part of the package.
TEST(PrivateTempFolder, RemovedWhenTheProcessEndsEarlyWhileAPackageIsDiscarded)
{
    pwtest::TempDir scratch;
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        const fs::path report = scratch / ("early" + std::to_string(run));
        const fs::path folder = RunChild(scratch.path().c_str(), report, "PW_TEMPFOLDER_EARLY_CHILD");
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.parent_path(), scratch.path());
        EXPECT_FALSE(fs::exists(folder)) << folder;
    }
}

// Threads that still write and delete in the folder while it is removed (an
// end that does not wait for them: a terminate, a second stop signal)
// neither keep it there nor make it again afterwards.
TEST(PrivateTempFolder, RemovedWhileThreadsStillWriteInIt)
{
    pwtest::TempDir scratch;
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        const fs::path report = scratch / ("busy" + std::to_string(run));
        const fs::path folder = RunChild(scratch.path().c_str(), report, "PW_TEMPFOLDER_BUSY_CHILD");
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.parent_path(), scratch.path());
        EXPECT_FALSE(fs::exists(folder)) << folder;
    }
}

// The folders of runs that were killed go at the next start; one whose
// process holds its lock (wherever it runs: its id may mean another process
// here, or none), another user's, a link, names not exactly ours and
// folders without the program's mark (a folder output of that name: the
// mark missing, or a link or a folder in its place) stay.
TEST(PrivateTempFolder, FoldersOfEndedProcessesAreSwept)
{
    pwtest::TempDir scratch;
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string ended = std::to_string(child);
    const std::vector<std::string> swept = {"pagewright-" + ended + "-aB3xY9"};
    const std::vector<std::string> kept = {
        "pagewright-" + ended + "-Live99",   "pagewright-aB3xY9",           "pagewright-" + ended + "-aB3xY",
        "pagewright-" + ended + "-aB3xY9z",  "pagewright-" + ended + "aB3xY9", "pagewright--aB3xY9",
        "pagewright-" + ended + "-aB3.Y9",   "other-" + ended + "-aB3xY9",
    };
    const std::vector<std::string> unmarked = {"pagewright-" + ended + "-NoMark", "pagewright-" + ended + "-LinkMk",
                                               "pagewright-" + ended + "-DirMrk"};
    for (const auto* list : {&swept, &kept, &unmarked}) {
        for (const std::string& name : *list) {
            fs::create_directories(scratch / name / "TempCreateDir");
            std::ofstream(scratch / name / "TempCreateDir" / "part") << "x";
            if (list != &unmarked)
                std::ofstream(scratch / name / kPrivateTempFolderMark);
        }
    }
    fs::create_symlink(scratch / "target", scratch / unmarked[1] / kPrivateTempFolderMark);
    fs::create_directory(scratch / unmarked[2] / kPrivateTempFolderMark);
    fs::create_directory(scratch / "target");
    fs::create_directory_symlink(scratch / "target", scratch / ("pagewright-" + ended + "-LinkXY"));
    std::ofstream(scratch / ("pagewright-" + ended + "-FileXY")) << "x";
    // Only root can give a folder to another user.
    const fs::path others = scratch / ("pagewright-" + ended + "-OtherX");
    fs::create_directory(others);
    std::ofstream(others / kPrivateTempFolderMark);
    const bool othersMade = chown(others.c_str(), 65534, 65534) == 0;
    // A live run's lock, through another open file description.
    const int live = open((scratch / ("pagewright-" + ended + "-Live99")).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_SH), 0);

    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    setenv("TMPDIR", scratch.path().c_str(), 1);
    SweepEndedPrivateTempFolders();
    if (before)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");

    for (const std::string& name : swept)
        EXPECT_FALSE(fs::exists(scratch / name)) << name;
    for (const auto& list : {kept, unmarked}) {
        for (const std::string& name : list)
            EXPECT_TRUE(fs::exists(scratch / name / "TempCreateDir" / "part")) << name;
    }
    EXPECT_TRUE(fs::is_symlink(scratch / ("pagewright-" + ended + "-LinkXY")));
    EXPECT_TRUE(fs::is_directory(scratch / "target"));
    EXPECT_TRUE(fs::is_regular_file(scratch / ("pagewright-" + ended + "-FileXY")));
    EXPECT_EQ(fs::exists(others), othersMade);
    close(live);
}

TEST(PrivateTempFolder, ForkedChildLeavesParentsFolder)
{
    const fs::path folder = PrivateTempFolder();
    const pid_t pid = fork();
    if (pid == 0)
        std::exit(0);  // runs the exit-time clean-up in the child
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(CreateUniqueTempFile, MakesDistinctPrivateFilesFromManyThreads)
{
    const fs::path folder = PrivateTempFolder();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25;
    std::vector<std::vector<fs::path>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kPerThread; ++i)
                made[t].push_back(CreateUniqueTempFile("pgw", ".tmp"));
        });
    for (auto& t : threads)
        t.join();

    std::set<fs::path> distinct;
    for (const auto& list : made)
        for (const auto& path : list) {
            ASSERT_FALSE(path.empty());
            EXPECT_EQ(path.parent_path(), folder);
            const std::string name = path.filename().native();
            EXPECT_EQ(name.rfind("pgw", 0), 0u) << name;
            EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
            EXPECT_EQ(name.size(), 3u + 6u + 4u) << name;
            ASSERT_TRUE(fs::is_regular_file(path));
            EXPECT_EQ(fs::file_size(path), 0u);
            struct stat info {};
            stat(path.c_str(), &info);
            EXPECT_EQ(info.st_mode & 0777, 0600u);
            distinct.insert(path);
        }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kPerThread));
    for (const auto& path : distinct)
        fs::remove(path);
}

TEST(CreateUniqueTempFile, WideFormAndNamesThatWouldLeaveTheFolder)
{
    const std::wstring wide = CreateUniqueTempFileW(L"pgw", L".tmp");
    ASSERT_FALSE(wide.empty());
    EXPECT_EQ(wide.rfind(PrivateTempFolderW() + L"pgw", 0), 0u);
    EXPECT_TRUE(fs::exists(WStringToUtf8(wide)));
    fs::remove(WStringToUtf8(wide));

    EXPECT_TRUE(CreateUniqueTempFile("../pgw", ".tmp").empty());
    EXPECT_TRUE(CreateUniqueTempFile("pgw", "/../x").empty());
}

// On Linux a folder's name need not be UTF-8: a TMPDIR named by other bytes
// once gave wide paths that named no file, and every package failed.
TEST(PrivateTempFolder, WideFormsKeepTheBytesOfANameThatIsNotUtf8)
{
    pwtest::TempDir scratch;
    const fs::path base = scratch / "temp\xff\xfe";
    ASSERT_TRUE(fs::create_directory(base));
    const fs::path report = scratch / "report";
    const fs::path folder = RunChild(base.c_str(), report, "PW_TEMPFOLDER_BYTES_CHILD");
    EXPECT_EQ(folder.native(), "same");
    // Nothing stays behind under the odd name, nor under a name made from it.
    EXPECT_TRUE(fs::is_empty(base));
    for (const auto& entry : fs::directory_iterator(scratch.path()))
        EXPECT_TRUE(entry.path() == base || entry.path() == report) << entry.path();
}

// A sweep told to stop ends at once and leaves the folder it was removing
// with its mark, so that the next sweep knows it and finishes it.
TEST(PrivateTempFolder, AStoppedSweepLeavesItsFolderMarkedForTheNext)
{
    pwtest::TempDir scratch;
    const fs::path folder = scratch / ("pagewright-" + pwtest::EndedProcessId() + "-aB3xY9");
    fs::create_directories(folder / "TempCreateDir" / "word");
    for (int i = 0; i < 20; ++i)
        std::ofstream(folder / "TempCreateDir" / "word" / ("part" + std::to_string(i))) << "x";
    std::ofstream(folder / kPrivateTempFolderMark);

    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    setenv("TMPDIR", scratch.path().c_str(), 1);
    int asked = 0;
    SweepEndedPrivateTempFolders([&asked] { return ++asked > 3; });
    EXPECT_TRUE(fs::is_regular_file(folder / kPrivateTempFolderMark));
    SweepEndedPrivateTempFolders();
    if (before)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_FALSE(fs::exists(folder));
}
