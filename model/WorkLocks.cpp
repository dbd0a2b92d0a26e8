#include "model/WorkLocks.h"

#include "model/FileHelpers.h"
#include "model/FolderClaim.h"
#include "model/FolderEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The folders of the table below as plain descriptors, for a removal of
// this process's hidden names that can neither lock nor allocate (a signal
// handler's, a watchdog's that ends a process whose threads are anywhere):
// each place holds a descriptor plus one, 0 when free, so that the places
// start free before any constructor runs. Folders past the places are left
// to the next run's sweep.
constexpr int kFoldersForEnd = 64;
std::atomic<int> g_foldersForEnd[kFoldersForEnd];

void NoteFolderForEnd(int fd)
{
    for (std::atomic<int>& place : g_foldersForEnd) {
        int free = 0;
        if (place.compare_exchange_strong(free, fd + 1))
            return;
    }
}

void ForgetFolderForEnd(int fd)
{
    for (std::atomic<int>& place : g_foldersForEnd) {
        int held = fd + 1;
        if (place.compare_exchange_strong(held, 0))
            return;
    }
}

// This process's shared locks on the folders where it has made hidden names,
// one open folder a folder, held until a sweep of that folder or the exit.
class WorkLockTable {
public:
    static WorkLockTable& Instance()
    {
        static WorkLockTable table;
        return table;
    }

    void Hold(const std::string& folderPath)
    {
        const int folder = ::open(folderPath.empty() ? "." : folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (folder < 0 || ::fstat(folder, &st) != 0) {
            if (folder >= 0)
                ::close(folder);
            return;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        if (held_.count({st.st_dev, st.st_ino}) != 0) {
            ::close(folder);
            return;
        }
        // A sweep holds the folder only while it removes what it found, so
        // a lock refused for a while is tried again; a folder that no lock
        // can be had on is kept all the same, so that its next name does not
        // try again.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (::flock(folder, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        held_[{st.st_dev, st.st_ino}] = folder;
        NoteFolderForEnd(folder);
    }

    // Lets go of this process's lock on the folder: its sweep comes before
    // its batch makes new names there.
    void Release(dev_t device, ino_t inode)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto it = held_.find({device, inode});
        if (it == held_.end())
            return;
        ForgetFolderForEnd(it->second);
        ::close(it->second);
        held_.erase(it);
    }

private:
    WorkLockTable() = default;

    std::mutex mutex_;
    std::map<std::pair<dev_t, ino_t>, int> held_;
};

// The digits at `at` as a number, moving `at` past them; -1 when there are
// none or too many.
long TakeNumber(std::string_view& at)
{
    size_t digits = 0;
    while (digits < at.size() && at[digits] >= '0' && at[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 18)
        return -1;
    long value = 0;
    for (size_t i = 0; i < digits; ++i)
        value = value * 10 + (at[i] - '0');
    at.remove_prefix(digits);
    return value;
}

bool TakePrefix(std::string_view& at, std::string_view prefix)
{
    if (at.substr(0, prefix.size()) != prefix)
        return false;
    at.remove_prefix(prefix.size());
    return true;
}

// ".docx", ".txt": a dot and a few lower-case letters, the whole rest.
bool IsPlainExtension(std::string_view rest)
{
    if (rest.size() < 2 || rest.size() > 6 || rest[0] != '.')
        return false;
    return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Removes the names that are this user's (the effective one), never through
// a link, for at most about a second: a batch waits for its sweep, and what
// is left goes with the next.
void RemoveOwnEntries(int folder, const std::vector<std::string>& names)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    const std::function<bool()> late = [deadline] { return std::chrono::steady_clock::now() > deadline; };
    for (const std::string& name : names) {
        if (late())
            return;
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid())
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int child = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const bool emptied = child >= 0 && RemoveFolderContentsFlat(child, nullptr, late);
            if (child >= 0)
                ::close(child);
            if (emptied)
                ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
}

}  // namespace

void HoldWorkLockIn(const std::string& folder)
{
    WorkLockTable::Instance().Hold(folder);
}

bool TakeLockOfEndedWork(int fd)
{
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool ProcessMayBeRunning(long pid)
{
    if (pid <= 0 || static_cast<pid_t>(pid) != pid)
        return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

namespace {

// LeftoverProcessId on a name as it stands: no allocation.
long ProcessIdOfHiddenName(std::string_view at)
{
    if (!TakePrefix(at, ".pw-"))
        return 0;
    if (TakePrefix(at, "zip-")) {
        // ".pw-zip-PID-N.tmp"
        const long pid = TakeNumber(at);
        return pid > 0 && TakePrefix(at, "-") && TakeNumber(at) >= 0 && at == ".tmp" ? pid : 0;
    }
    if (TakePrefix(at, "gone-")) {
        // ".pw-gone-PID-N"
        const long pid = TakeNumber(at);
        return pid > 0 && TakePrefix(at, "-") && TakeNumber(at) >= 0 && at.empty() ? pid : 0;
    }
    const long pid = TakeNumber(at);
    if (pid <= 0 || !TakePrefix(at, "-"))
        return 0;
    // ".pw-PID-ahead-N.ext"
    if (TakePrefix(at, "ahead-"))
        return TakeNumber(at) >= 0 && IsPlainExtension(at) ? pid : 0;
    // ".pw-PID-N.tmp"
    return TakeNumber(at) >= 0 && at == ".tmp" ? pid : 0;
}

}  // namespace

long LeftoverProcessId(const std::string& name)
{
    return ProcessIdOfHiddenName(name);
}

void SweepLeftoversOfEndedProcesses(const std::wstring& folder)
{
    if (folder.empty())
        return;
    const int fd = ::open(WidePathToFilesystem(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    WorkLockTable::Instance().Release(st.st_dev, st.st_ino);
    // Any other process with work here, wherever it runs, holds the folder.
    DIR* dir = TakeLockOfEndedWork(fd) ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> ended;
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = LeftoverProcessId(entry->d_name);
        if (pid > 0 && pid != ::getpid() && !ProcessMayBeRunning(pid))
            ended.emplace_back(entry->d_name);
    }
    RemoveOwnEntries(::dirfd(dir), ended);
    ::closedir(dir);
}

namespace {

// The end's removal of hidden names takes this long at most: the end of a
// stopped process must come within a few seconds of the stop, and a folder
// of hundreds of page images on FAT through FUSE takes seconds to empty.
// What is left goes with the next run's sweep.
constexpr long kHiddenRemovalMilliseconds = 1000;

// True once `milliseconds` have passed since `start`; by system calls alone.
bool Past(const timespec& start, long milliseconds)
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= milliseconds;
}

}  // namespace

void RemoveOwnHiddenWorkNow()
{
    const int saved = errno;
    // First what claims in progress put under their outputs' names.
    UndoClaimsInProgressNow();
    timespec start {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const std::function<bool()> late = [&start] { return Past(start, kHiddenRemovalMilliseconds); };
    const long own = ::getpid();
    for (std::atomic<int>& place : g_foldersForEnd) {
        const int folder = place.load() - 1;
        if (folder < 0)
            continue;
        // The listing is read from a descriptor of its own: the folder's is
        // shared with whatever else reads it.
        const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listed < 0)
            continue;
        // A pass may miss names made or moved while it reads; a few more
        // take what the first left.
        FolderEntries entries(listed);
        for (int pass = 0; pass < 4 && !late(); ++pass) {
            bool removed = false;
            entries.Rewind();
            while (const char* name = entries.Next()) {
                if (late())
                    break;
                if (ProcessIdOfHiddenName(name) != own)
                    continue;
                if (::unlinkat(listed, name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (errno != EISDIR)
                    continue;
                const int child = ::openat(listed, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child < 0)
                    continue;
                RemoveFolderContentsFlat(child, nullptr, late);
                ::close(child);
                removed = ::unlinkat(listed, name, AT_REMOVEDIR) == 0 || removed;
            }
            if (!removed)
                break;
        }
        ::close(listed);
    }
    errno = saved;
}
