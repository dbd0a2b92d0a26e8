#include "platform/TempFolder.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/FolderClaim.h"
#include "model/WorkLocks.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The folder's path and its maker, for a removal from a signal handler,
// which may neither allocate nor lock: set once, when the folder is made.
char g_pathForSignal[PATH_MAX] = {};
std::atomic<pid_t> g_ownerForSignal{0};

// Removes what the folder open as `fd` holds, by system calls alone (also
// from a signal handler); `depth` more levels of folders below. Entries
// that go meanwhile are no error.
void RemoveContents(int fd, int depth)
{
    alignas(dirent64) char buffer[4096];
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (unlinkat(fd, name, 0) == 0 || errno != EISDIR || depth == 0)
                continue;
            const int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                RemoveContents(child, depth - 1);
                close(child);
            }
            unlinkat(fd, name, AT_REMOVEDIR);
        }
    }
}

// Removes the folder with everything in it, by system calls alone, while
// threads that still write or delete inside may change it. It is first moved
// aside, to the name its last six letters give way to (still a private
// folder's name, which a later run sweeps should this one end half-way):
// files and folders are made only in folders that exist, so what is made by
// the old path from then on fails, and threads busier than the removal
// cannot keep it from emptying the folder. A round that finds the folder not
// yet empty (a file being written as it moved) is followed by another.
// Several ends may remove at once (a second stop signal, the watchdog, the
// usual exit): one that finds the folder moved aside already removes it
// there too, and returns only once it is gone, so that whichever ends the
// process first never cuts another's removal short.
void RemoveWholeFolder(const char* path)
{
    constexpr int kRounds = 64;
    constexpr int kDepth = 32;
    constexpr char kAsideName[] = "Ended0";  // as many letters as mkdtemp's
    constexpr std::size_t kAsideLength = sizeof kAsideName - 1;
    char aside[PATH_MAX];
    const std::size_t length = std::strlen(path);
    const char* removed = path;
    if (length > kAsideLength && length < sizeof aside) {
        std::memcpy(aside, path, length - kAsideLength);
        std::memcpy(aside + length - kAsideLength, kAsideName, kAsideLength + 1);
        // Never over anything standing there, were it even an empty folder
        // (the fallback where the flag is refused replaces only a folder it
        // has just made itself).
        if (std::strcmp(aside, path) != 0 &&
            (RenameWithoutReplacing(AT_FDCWD, path, AT_FDCWD, aside) == 0 || errno == ENOENT))
            removed = aside;
    }
    for (int round = 0; round < kRounds; ++round) {
        const int fd = open(removed, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        RemoveContents(fd, kDepth);
        close(fd);
        if (rmdir(removed) == 0 || errno == ENOENT || (errno != ENOTEMPTY && errno != EEXIST))
            return;
    }
}

// Makes the folder and removes it again at exit. A child made by fork shares
// the object but not the folder's ownership: only the creating process removes.
class PrivateFolder {
public:
    PrivateFolder()
    {
        const char* base = std::getenv("TMPDIR");
        if (base && *base)
            MakeLockedUnder(base);
        if (path_.empty())
            MakeLockedUnder("/tmp");
        if (!path_.empty()) {
            owner_ = getpid();
            if (path_.native().size() < sizeof g_pathForSignal) {
                std::memcpy(g_pathForSignal, path_.c_str(), path_.native().size() + 1);
                g_ownerForSignal = owner_;
            }
        }
    }
    ~PrivateFolder()
    {
        if (path_.empty() || owner_ != getpid())
            return;
        // Folders still being deleted lie inside.
        WaitForDiscardedFolders();
        RemoveWholeFolder(path_.c_str());
        if (lock_ >= 0)
            close(lock_);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    // The folder is locked (shared) for the process's life: a sweep by a run
    // that cannot see this process (another PID namespace sharing the
    // folder) takes only folders whose lock it can take. One that a sweep
    // took between its making and its locking is left to that sweep.
    void MakeLockedUnder(const std::string& base)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            std::filesystem::path made = MakeUnder(base);
            if (made.empty())
                return;
            const int fd = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            // Marked at once: a sweep takes nothing unmarked, whatever its
            // name, so a folder output named like this one is never taken.
            const int mark = openat(fd, kPrivateTempFolderMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                    0600);
            if (mark < 0) {
                close(fd);
                rmdir(made.c_str());
                continue;
            }
            close(mark);
            struct stat st {};
            const bool taken = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            if (taken || fstat(fd, &st) != 0 || st.st_nlink == 0) {
                close(fd);
                continue;
            }
            path_ = std::move(made);
            lock_ = fd;
            return;
        }
    }

    static std::filesystem::path MakeUnder(const std::string& base)
    {
        std::string pattern = base;
        if (pattern.back() != '/')
            pattern += '/';
        // The process id in the name lets a later run tell the folder of a
        // process that was killed from one still in use.
        pattern += "pagewright-" + std::to_string(getpid()) + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return {};
        return pattern;
    }

    std::filesystem::path path_;
    int lock_ = -1;
    pid_t owner_ = 0;
};

const PrivateFolder& Folder()
{
    // Constructed once, thread-safely; destroyed with the other statics at exit.
    static const PrivateFolder folder;
    return folder;
}

// The process id in "pagewright-PID-XXXXXX" (mkdtemp's six letters and
// digits); 0 for any other name.
long PrivateFolderProcessId(const std::string& name)
{
    const std::string prefix = "pagewright-";
    const size_t digits = name.size() - std::min(name.size(), prefix.size() + 7);
    if (name.compare(0, prefix.size(), prefix) != 0 || digits == 0 || digits > 12 ||
        name[prefix.size() + digits] != '-')
        return 0;
    long pid = 0;
    for (size_t i = prefix.size(); i < prefix.size() + digits; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    for (size_t i = prefix.size() + digits + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return 0;
    }
    return pid;
}

void SweepUnder(const std::filesystem::path& base, const std::function<bool()>& stop)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        if (stop && stop())
            return;
        const long pid = PrivateFolderProcessId(it->path().filename().native());
        if (pid <= 0 || pid == getpid() || ProcessMayBeRunning(pid))
            continue;
        // Only a real folder of this user's own: the temporary folder is
        // shared, and a link or another user's folder is not ours to touch.
        // Only one this program made, which carries its mark: a folder
        // output of the same name (converted into the temporary folder from
        // an input named so) is the user's. Its process, wherever it runs,
        // holds its lock while it lives; a live process of an older build
        // holds none, but is seen running.
        const int fd = open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        struct stat mark {};
        // The mark goes last: a sweep stopped half-way leaves a folder the
        // next one still knows for a private folder, and goes on with.
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() &&
            fstatat(fd, kPrivateTempFolderMark, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode) &&
            mark.st_uid == geteuid() && TakeLockOfEndedWork(fd) &&
            RemoveFolderContentsFlat(fd, kPrivateTempFolderMark, stop) &&
            unlinkat(fd, kPrivateTempFolderMark, 0) == 0)
            rmdir(it->path().c_str());
        close(fd);
    }
}

}  // namespace

void SweepEndedPrivateTempFolders(const std::function<bool()>& stop)
{
    const char* base = std::getenv("TMPDIR");
    if (base && *base)
        SweepUnder(base, stop);
    SweepUnder("/tmp", stop);
}

std::jthread StartSweepOfEndedPrivateTempFolders()
{
    try {
        return std::jthread([](std::stop_token token) {
            SweepEndedPrivateTempFolders([&token] { return token.stop_requested(); });
        });
    } catch (const std::system_error&) {
        return {};
    }
}

void RemovePrivateTempFolderNow()
{
    const std::filesystem::path& path = Folder().path();
    if (path.empty())
        return;
    // A package discarded by a cancel is still being deleted inside on the
    // process's own thread: removing beside it, each takes entries from
    // under the other and the removal here gives up on the first one gone,
    // and the end that follows stops that thread half-way.
    WaitForDiscardedFolders();
    RemoveWholeFolder(path.c_str());
}

void RemovePrivateTempFolderFromSignal()
{
    // Only system calls: the handler may have interrupted any code.
    const pid_t owner = g_ownerForSignal.load();
    if (owner == 0 || owner != getpid())
        return;
    const int saved = errno;
    RemoveWholeFolder(g_pathForSignal);
    errno = saved;
}

std::filesystem::path PrivateTempFolder()
{
    return Folder().path();
}

std::wstring PrivateTempFolderW()
{
    const std::filesystem::path& path = Folder().path();
    if (path.empty())
        return {};
    return PathBytesToWide(path.native()) + L'/';
}

std::filesystem::path CreateUniqueTempFile(const std::string& prefix, const std::string& suffix)
{
    const std::filesystem::path& folder = Folder().path();
    if (folder.empty() || prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos)
        return {};
    std::string pattern = folder.native() + '/' + prefix + "XXXXXX" + suffix;
    const int fd = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return {};
    close(fd);
    return pattern;
}

std::wstring CreateUniqueTempFileW(const std::wstring& prefix, const std::wstring& suffix)
{
    const std::filesystem::path path = CreateUniqueTempFile(WideToPathBytes(prefix), WideToPathBytes(suffix));
    if (path.empty())
        return {};
    return PathBytesToWide(path.native());
}
