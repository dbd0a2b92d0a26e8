#include "model/FileHelpers.h"

#include "model/Encoding.h"
#include "model/FolderClaim.h"
#include "model/FolderEntries.h"
#include "model/WorkLocks.h"
#include "model/WriteFailure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// One file opened with stdio for writing, closed on every path out; a call
// that fails notes the file and why (WriteFailure.h).
class OpenFile {
public:
    OpenFile(const std::wstring& path, const char* mode)
        : path_(WidePathToFilesystem(path)), file_(std::fopen(path_.c_str(), mode))
    {
        if (!file_)
            NoteWriteFailure(path_, errno);
    }
    ~OpenFile()
    {
        if (file_)
            std::fclose(file_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }

    bool Write(const void* bytes, std::size_t count)
    {
        if (count == 0 || std::fwrite(bytes, 1, count, file_) == count)
            return true;
        NoteWriteFailure(path_, errno);
        return false;
    }

    // Closing flushes: a full disk may only show here.
    bool Close()
    {
        const int result = std::fclose(file_);
        file_ = nullptr;
        if (result != 0)
            NoteWriteFailure(path_, errno);
        return result == 0;
    }

private:
    std::filesystem::path path_;
    std::FILE* file_;
};

bool WriteWhole(const std::wstring& path, const void* bytes, std::size_t count)
{
    if (path.empty())
        return false;
    OpenFile file(path, "wb");
    if (!file.IsOpen())
        return false;
    const bool written = file.Write(bytes, count);
    return file.Close() && written;
}

}  // namespace

std::filesystem::path WidePathToFilesystem(const std::wstring& path)
{
    // A backslash is an ordinary character of a Linux file name, and bytes of
    // a name that were not UTF-8 come back as they were.
    return std::filesystem::path(WideToPathBytes(path));
}

bool WriteUtf8File(const std::wstring& path, const std::wstring& text)
{
    if (text.empty())
        return false;
    const std::string bytes = WStringToUtf8(text);
    return WriteWhole(path, bytes.data(), bytes.size());
}

bool WriteStringToFile(const std::wstring& path, const std::string& bytes)
{
    if (bytes.empty())
        return false;
    return WriteWhole(path, bytes.data(), bytes.size());
}

bool WriteStringRangeToFile(const std::vector<std::string>& strings, const std::wstring& path, int start,
                            int end)
{
    if (strings.empty() || path.empty())
        return false;
    OpenFile file(path, "wb");
    if (!file.IsOpen())
        return false;
    bool written = true;
    const long long limit = std::min<long long>(static_cast<long long>(strings.size()), end);
    for (long long index = std::max(start, 0); written && index < limit; ++index) {
        const std::string& piece = strings[static_cast<std::size_t>(index)];
        written = file.Write(piece.data(), piece.size());
    }
    return file.Close() && written;
}

bool WriteStringRangeToFile(const std::wstring& path, const std::vector<std::string>& strings, int start,
                            int end)
{
    return WriteStringRangeToFile(strings, path, start, end);
}

bool WriteChsTextFile(const std::wstring& path, const std::wstring& text)
{
    const std::string bytes = WStringToChsNarrow(text);
    return WriteWhole(path, bytes.data(), bytes.size());
}

bool AppendUtf8FileWithBom(const std::wstring& path, const std::wstring& text)
{
    if (path.empty())
        return false;
    OpenFile file(path, "ab");
    if (!file.IsOpen())
        return false;
    static const unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
    const std::string bytes = WStringToUtf8(text);
    const bool written = file.Write(kBom, sizeof kBom) && file.Write(bytes.data(), bytes.size());
    return file.Close() && written;
}

bool WriteBytesToFile(const std::wstring& path, const void* bytes, std::size_t count)
{
    if (!bytes && count != 0)
        return false;
    return WriteWhole(path, bytes, count);
}

namespace {

// The last number of the hidden names ".pw-gone-PID-N" that folders
// discarded take on their way out.
std::atomic<unsigned> g_goneCounter{0};

// True when the folder `name` in `folder` holds an entry.
bool HoldsAnything(int folder, const char* name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    FolderEntries entries(fd);
    const bool any = entries.Next() != nullptr;
    ::close(fd);
    return any;
}

}  // namespace

int FolderRemovalError(int folder, const char* name, int error)
{
    if (error == EEXIST || (error == EPERM && HoldsAnything(folder, name)))
        return ENOTEMPTY;
    return error;
}

namespace {

// 0 when `name` in `folder` is gone: a file, a link or an empty folder
// removed, or gone meanwhile. ENOTEMPTY for a folder that holds something;
// another error for what cannot be removed.
int RemoveEntry(int folder, const char* name)
{
    if (::unlinkat(folder, name, 0) == 0 || errno == ENOENT)
        return 0;
    if (errno != EISDIR)
        return errno;
    if (::unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT)
        return 0;
    return FolderRemovalError(folder, name, errno);
}

// Empties the folder `name` in `parent` by one level: its files, links and
// empty folders go, and the folders that hold something move up into
// `parent` under new names. True when anything changed.
bool RaiseContents(int parent, const char* name, unsigned long& raised, const std::function<bool()>& stop)
{
    const int child = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0)
        return false;
    FolderEntries entries(child);
    bool changed = false;
    while (const char* entry = entries.Next()) {
        if (stop && stop())
            break;
        const int error = RemoveEntry(child, entry);
        changed = changed || error == 0;
        if (error != ENOTEMPTY)
            continue;
        for (int attempt = 0; attempt < 16; ++attempt) {
            // Formatted by hand: a signal handler's end may empty a folder.
            char up[32] = ".pw-up-";
            constexpr std::size_t kPrefix = sizeof ".pw-up-" - 1;
            *std::to_chars(up + kPrefix, up + sizeof up - 1, raised++).ptr = '\0';
            if (RenameWithoutReplacing(child, entry, parent, up) == 0) {
                changed = true;
                break;
            }
            if (errno == ECANCELED)  // a stop ends a folder's move entry by entry
                break;
            if (errno != EEXIST) {
                // Where a filled folder moves only entry by entry (FAT
                // through FUSE), a tree too deep for that, or too few
                // descriptors left, still goes: renamed plainly to the free
                // name, whatever the file system loses of what was to go.
                struct stat st {};
                if (::fstatat(parent, up, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
                    NoReplaceCallsInUse().rename(child, entry, parent, up) == 0)
                    changed = true;
                break;
            }
        }
    }
    ::close(child);
    return changed;
}

}  // namespace

bool RemoveFolderContentsFlat(int fd, const char* keep, const std::function<bool()>& stop)
{
    FolderEntries entries(fd);
    unsigned long raised = 0;
    // Each pass removes what it can and moves folders up a level; one that
    // changes nothing ends it. Whether a listing shows what was removed or
    // added while it was read is the file system's choice: the next pass
    // reads it afresh.
    for (;;) {
        bool changed = false;
        bool left = false;
        entries.Rewind();
        while (const char* name = entries.Next()) {
            if (stop && stop())
                return false;
            if (keep && std::strcmp(name, keep) == 0)
                continue;
            const int error = RemoveEntry(fd, name);
            if (error == 0) {
                changed = true;
                continue;
            }
            if (error == ENOTEMPTY && RaiseContents(fd, name, raised, stop)) {
                changed = true;
                if (RemoveEntry(fd, name) == 0)
                    continue;
            }
            left = true;
        }
        if (!changed)
            return !left;
    }
}

void RemoveFolderContents(int fd)
{
    RemoveFolderContentsFlat(fd);
    ::close(fd);
}

void DeleteTree(const std::filesystem::path& target)
{
    // Not through a link: a link named as the folder is left alone.
    const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    RemoveFolderContents(fd);
    ::rmdir(target.c_str());
}


void DeleteFolderTree(const std::wstring& folder)
{
    if (!folder.empty())
        DeleteTree(WidePathToFilesystem(folder));
}

bool MakeFoldersUnder(const std::wstring& base, const std::wstring& relative)
{
    if (base.empty())
        return false;
    std::filesystem::path at = WidePathToFilesystem(base);
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    for (const std::filesystem::path& part : WidePathToFilesystem(relative)) {
        if (part.empty() || part == ".")
            continue;
        if (part == ".." || part == "/")
            return false;
        at /= part;
        if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) {
            NoteWriteFailure(at, errno);
            return false;
        }
    }
    return ::stat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The thread that deletes discarded folders, one after the other. It lives
// as long as the process (never destroyed, so that it may still run while
// other statics are destroyed at exit) and starts on first use. Nothing else
// moves or deletes a folder while it works inside: a FUSE file system that
// locks paths (the high-level library before 3.12) can leave its rename
// inside and a rename or removal of a folder around it waiting on each other
// for ever, with both threads past any signal's reach.
class FolderReaper {
public:
    static FolderReaper& Instance()
    {
        static FolderReaper* reaper = new FolderReaper();
        return *reaper;
    }

    // False when no thread could be started: the caller deletes.
    bool Hand(std::filesystem::path folder)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return HandLocked(std::move(folder));
    }

    // Takes the folder as it stands, to delete after what it holds inside,
    // where it holds anything inside; false, and nothing taken, otherwise.
    bool HandIfInside(const std::filesystem::path& folder)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return HoldsIn(folder) && HandLocked(folder);
    }

    // Returns once the thread holds nothing at or inside the folder.
    void WaitUntilOut(const std::filesystem::path& folder)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return !HoldsIn(folder); });
    }

    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return queue_.empty() && current_.empty(); });
    }

private:
    FolderReaper() = default;

    bool HandLocked(std::filesystem::path folder)
    {
        if (!started_) {
            try {
                std::thread(&FolderReaper::Run, this).detach();
            } catch (const std::system_error&) {
                return false;
            }
            started_ = true;
        }
        queue_.push_back(std::move(folder));
        wake_.notify_all();
        return true;
    }

    // True when `inner` is `folder` or lies below it, by their names.
    static bool LiesIn(const std::filesystem::path& inner, const std::filesystem::path& folder)
    {
        return std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end()).first == folder.end();
    }

    bool HoldsIn(const std::filesystem::path& folder) const
    {
        if (!current_.empty() && LiesIn(current_, folder))
            return true;
        return std::any_of(queue_.begin(), queue_.end(),
                           [&folder](const std::filesystem::path& queued) { return LiesIn(queued, folder); });
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
            current_ = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            DeleteTree(current_);
            lock.lock();
            current_.clear();
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::filesystem::path> queue_;
    std::filesystem::path current_;  // being deleted; empty while none is
    bool started_ = false;
};

}  // namespace

namespace {

// Moves the folder to a hidden name beside itself, which frees its name at
// once, and hands it to the reaper; false, with errno, when it cannot move.
bool MoveAsideForReaper(const std::filesystem::path& path)
{
    HoldWorkLockIn(path.parent_path().native());
    const std::filesystem::path hidden =
        path.parent_path() /
        (".pw-gone-" + std::to_string(::getpid()) + "-" + std::to_string(g_goneCounter++));
    if (RenameWithoutReplacing(AT_FDCWD, path.c_str(), AT_FDCWD, hidden.c_str()) != 0)
        return false;
    if (!FolderReaper::Instance().Hand(hidden))
        DeleteTree(hidden);
    return true;
}

// The folder's path without the separators that may end it.
std::filesystem::path FolderPath(const std::wstring& folder)
{
    std::filesystem::path path = WidePathToFilesystem(folder);
    while (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

}  // namespace

void DiscardFolderTree(const std::wstring& folder)
{
    if (folder.empty())
        return;
    const std::filesystem::path path = FolderPath(folder);
    // Only a real folder moves; a link of that name is left, as DeleteFolderTree leaves it.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // A folder that a discarded one was moved into goes after it, where it
    // stands: its name stays taken until then.
    if (FolderReaper::Instance().HandIfInside(path))
        return;
    if (!MoveAsideForReaper(path))
        DeleteTree(path);
}

namespace {

// An empty folder made at `path` whatever stood there; false with errno when
// none could be made.
bool MakeEmptyFolderAt(const std::filesystem::path& path)
{
    FolderReaper::Instance().WaitUntilOut(path);
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        DeleteTree(path);
    else
        ::unlink(path.c_str());  // a file or a link is nobody's package: never followed
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // What could not be deleted (a file a process still holds open on NFS,
    // an entry the system will not let go) leaves with its folder, for the
    // reaper to try again: the name is free for a folder made afresh.
    if (!MoveAsideForReaper(path))
        return false;
    return ::mkdir(path.c_str(), 0777) == 0;
}

}  // namespace

bool MakeFreshFolder(const std::wstring& folder)
{
    if (folder.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::filesystem::path path = FolderPath(folder);
    if (MakeEmptyFolderAt(path))
        return true;
    const int why = errno;
    NoteWriteFailure(path, why);
    errno = why;
    return false;
}

void WaitForDiscardedFolders()
{
    FolderReaper::Instance().Wait();
}

bool FileExists(const std::wstring& path)
{
    if (path.empty())
        return false;
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(WidePathToFilesystem(path), error));
}

bool WriteAllToDescriptor(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool CopyFileBytes(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        NoteWriteFailure(from, errno);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        NoteWriteFailure(to, errno);
        ::close(in);
        return false;
    }
    char buffer[1 << 16];
    bool copied = true;
    int why = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            copied = got == 0;
            why = errno;
            break;
        }
        if (!WriteAllToDescriptor(out, buffer, static_cast<std::size_t>(got))) {
            copied = false;
            why = errno;
            break;
        }
    }
    ::close(in);
    // A full disk may only show when the file is closed.
    if (::close(out) != 0 && copied) {
        copied = false;
        why = errno;
    }
    if (!copied) {
        NoteWriteFailure(to, why != 0 ? why : EIO);
        ::unlink(to.c_str());
    }
    return copied;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    if (!folder.empty() && folder.back() == L'/')
        return folder + name;
    return folder + L"/" + name;
}

std::wstring WriteNewOutputFile(const std::wstring& wanted, const std::string& bytes)
{
    return WriteNewOutputFile(wanted,
                              [&bytes](int fd) { return WriteAllToDescriptor(fd, bytes.data(), bytes.size()); });
}

std::wstring WriteNewOutputFile(const std::wstring& wanted, const std::function<bool(int fd)>& write)
{
    std::filesystem::path created;
    const int fd = OpenNewFileBeside(WidePathToFilesystem(wanted), created);
    if (fd < 0)
        return {};
    const bool written = write(fd);
    int why = errno;
    // A full disk may only show when the file is closed.
    const bool closed = ::close(fd) == 0;
    if (written && !closed)
        why = errno;
    if (!written || !closed) {
        NoteWriteFailure(created, why);
        ::unlink(created.c_str());
        return {};
    }
    std::wstring placed = ClaimOutputName(PathBytesToWide(created.native()), wanted);
    if (placed.empty())
        NoteWriteFailure(WidePathToFilesystem(wanted), errno);
    return placed;
}
