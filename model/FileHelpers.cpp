#include "model/FileHelpers.h"

#include "model/Encoding.h"
#include "model/WorkLocks.h"
#include "model/WriteFailure.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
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

// The last number of the hidden names ".pw-gone-PID-N" that what this
// process removes takes on its way out.
std::atomic<unsigned> g_goneCounter{0};

// A folder's entries but "." and "..", read a buffer at a time by system
// calls alone: no memory beyond the buffer, whatever the folder holds.
class FolderEntries {
public:
    explicit FolderEntries(int fd) : fd_(fd) {}

    // The next entry's name, valid until the next call; null at the end.
    const char* Next()
    {
        for (;;) {
            if (at_ >= got_) {
                got_ = ::syscall(SYS_getdents64, fd_, buffer_, sizeof buffer_);
                at_ = 0;
                if (got_ <= 0)
                    return nullptr;
            }
            const auto* entry = reinterpret_cast<const dirent64*>(buffer_ + at_);
            at_ += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                return entry->d_name;
        }
    }

    void Rewind()
    {
        ::lseek(fd_, 0, SEEK_SET);
        at_ = got_ = 0;
    }

private:
    int fd_;
    alignas(dirent64) char buffer_[8192];
    long got_ = 0;
    long at_ = 0;
};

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

// The errno of a folder's removal that failed, with a filled folder's told
// as ENOTEMPTY: some file systems (FAT through FUSE) answer EPERM.
int FolderRemovalError(int folder, const char* name, int error)
{
    if (error == EEXIST || (error == EPERM && HoldsAnything(folder, name)))
        return ENOTEMPTY;
    return error;
}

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
            char up[32];
            std::snprintf(up, sizeof up, ".pw-up-%lu", raised++);
            if (RenameWithoutReplacing(child, entry, parent, up) == 0) {
                changed = true;
                break;
            }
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

namespace {

void DeleteTree(const std::filesystem::path& target)
{
    // Not through a link: a link named as the folder is left alone.
    const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    RemoveFolderContents(fd);
    ::rmdir(target.c_str());
}

}  // namespace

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
// other statics are destroyed at exit) and starts on first use.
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

    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

private:
    FolderReaper() = default;

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
            std::filesystem::path folder = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            DeleteTree(folder);
            lock.lock();
            busy_ = false;
            if (queue_.empty())
                done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::filesystem::path> queue_;
    bool busy_ = false;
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
    if (!MoveAsideForReaper(path))
        DeleteTree(path);
}

namespace {

// An empty folder made at `path` whatever stood there; false with errno when
// none could be made.
bool MakeEmptyFolderAt(const std::filesystem::path& path)
{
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

namespace {

// "dir/name.ext" as "dir/name(n).ext"; a name without an extension gets the
// number at its end.
std::filesystem::path NumberedName(const std::filesystem::path& wanted, int n)
{
    const std::string stem = wanted.stem().native();
    const std::string extension = wanted.extension().native();
    return wanted.parent_path() / (stem + "(" + std::to_string(n) + ")" + extension);
}

int RenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to)
{
    return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
}

int Rename(int fromFolder, const char* from, int toFolder, const char* to)
{
    return ::renameat(fromFolder, from, toFolder, to);
}

// Without following a link named `from`: the link itself gets the new name.
int HardLink(int fromFolder, const char* from, int toFolder, const char* to)
{
    return ::linkat(fromFolder, from, toFolder, to, 0);
}

// Some FUSE, SMB and NFS mounts, and kernels before 3.15, answer a flag or a
// call they lack with these.
bool IsUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ".pw-gone-PID-N" beside `beside` (in the folder its path names), a name
// of this process's own that nothing else makes, by system calls alone: a
// signal handler may ask. Empty when the path is too long to have one.
struct GoneName {
    char text[PATH_MAX];

    explicit GoneName(const char* beside)
    {
        const char* slash = std::strrchr(beside, '/');
        const std::size_t folder = slash ? static_cast<std::size_t>(slash - beside) + 1 : 0;
        constexpr std::string_view kPrefix = ".pw-gone-";
        // The prefix and two numbers of at most 20 digits with a '-' between.
        if (folder + kPrefix.size() + 42 >= sizeof text) {
            text[0] = '\0';
            return;
        }
        std::memcpy(text, beside, folder);
        char* at = text + folder;
        for (const char c : kPrefix)
            *at++ = c;
        at = PutNumber(at, static_cast<unsigned long>(::getpid()));
        *at++ = '-';
        *PutNumber(at, g_goneCounter++) = '\0';
    }

    static char* PutNumber(char* at, unsigned long value)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            *at++ = digits[--count];
        return at;
    }
};

int RenameWithoutReplacingBelow(int fromFolder, const char* from, int toFolder, const char* to, int depth);

// The depth of folders a move of a folder's contents goes down to, and of
// moves back a move may make: the system's stack and descriptors, not the
// tree, bound it.
constexpr int kMaxMovedDepth = 32;

// Removes the placeholder `name` in `folder`, made there as `made`, and
// never another's entry in its place. The check and the removal are never
// two calls on one name another may change between them: the entry first
// leaves the name for a hidden name of this process's own, where nothing
// else is made, and is checked and removed there. What turns out to be
// another's (put at the name in the instant between the first look and the
// move) goes back to the name, never over what came there since; the
// placeholder, a folder that another filled meanwhile, goes back too. The
// caller holds a folder's placeholder open, so no other folder can bear its
// inode number (a file's placeholder is closed before the move over it, as
// the move needs no open file of the name it replaces). A placeholder the
// system would not describe (`made` null) is taken for the one made an
// instant before: it is removed if it is still an empty folder, or a file.
// The move back is one level deeper than the move that made the placeholder,
// so that moves back that fail in turn end. True when the placeholder is gone.
bool RemovePlaceholder(int folder, const char* name, const struct stat* made, bool isFolder, int depth)
{
    struct stat now {};
    if (made && (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(*made, now)))
        return false;
    const GoneName aside(name);
    if (aside.text[0] == '\0' || NoReplaceCallsInUse().rename(folder, name, folder, aside.text) != 0)
        return false;
    const bool ours = ::fstatat(folder, aside.text, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                      (made ? SameFile(*made, now) : S_ISDIR(now.st_mode) == isFolder);
    if (ours && ::unlinkat(folder, aside.text, isFolder ? AT_REMOVEDIR : 0) == 0)
        return true;
    const int saved = errno;
    RenameWithoutReplacingBelow(folder, aside.text, folder, name, depth + 1);
    errno = saved;
    return false;
}

// The names a move put into a folder, so that a move that fails takes back
// those and nothing another put there meanwhile. Held in memory mapped by
// system calls alone: a signal handler may move a folder.
class MovedNames {
public:
    MovedNames() = default;
    ~MovedNames()
    {
        if (names_)
            ::munmap(names_, capacity_);
    }
    MovedNames(const MovedNames&) = delete;
    MovedNames& operator=(const MovedNames&) = delete;

    // False when no memory could be had for it.
    bool Add(const char* name)
    {
        const std::size_t length = std::strlen(name) + 1;
        if (used_ + length > capacity_) {
            constexpr std::size_t kStep = 64 * 1024;
            const std::size_t capacity = std::max(capacity_ * 2, (used_ + length + kStep - 1) / kStep * kStep);
            void* grown = names_ ? ::mremap(names_, capacity_, capacity, MREMAP_MAYMOVE)
                                 : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (grown == MAP_FAILED)
                return false;
            names_ = static_cast<char*>(grown);
            capacity_ = capacity;
        }
        std::memcpy(names_ + used_, name, length);
        used_ += length;
        return true;
    }

    // The names in the order they were added, each until the next call.
    const char* Next(std::size_t& at) const
    {
        if (at >= used_)
            return nullptr;
        const char* name = names_ + at;
        at += std::strlen(name) + 1;
        return name;
    }

private:
    char* names_ = nullptr;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
};

// Moves everything in the folder `from` into the folder open as `into`,
// entry by entry, each by RenameWithoutReplacing (a folder inside moves the
// same way, when the system must), and removes `from` once it is empty. A
// folder's entries may come and go while they are read: passes go on until
// one finds nothing to move. Where an entry cannot move, what moved goes
// back, and only that (another may have put entries of its own in `into`
// meanwhile), and the call fails: 0, or the errno.
int MoveFolderContents(int fromFolder, const char* from, int into, int depth)
{
    if (depth >= kMaxMovedDepth)
        return ELOOP;
    const int source = ::openat(fromFolder, from, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0)
        return errno;
    // Entries still coming after every pass: the folder is never emptied.
    int error = ENOTEMPTY;
    MovedNames movedNames;
    {
        FolderEntries entries(source);
        for (int round = 0; round < 64 && error == ENOTEMPTY; ++round) {
            bool moved = false;
            entries.Rewind();
            while (const char* name = entries.Next()) {
                if (RenameWithoutReplacingBelow(source, name, into, name, depth + 1) == 0) {
                    moved = true;
                    if (!movedNames.Add(name)) {
                        // Unnoted, it could never go back: it goes back now.
                        RenameWithoutReplacingBelow(into, name, source, name, depth + 1);
                        error = ENOMEM;
                        break;
                    }
                } else if (errno != ENOENT) {  // gone meanwhile is no failure
                    error = errno == ENOTEMPTY ? EEXIST : errno;
                    break;
                }
            }
            if (error != ENOTEMPTY || moved)
                continue;
            if (::unlinkat(fromFolder, from, AT_REMOVEDIR) == 0)
                error = 0;
            else if (const int why = FolderRemovalError(fromFolder, from, errno); why != ENOTEMPTY)
                error = why;
        }
    }
    if (error != 0) {
        std::size_t at = 0;
        while (const char* name = movedNames.Next(at))
            RenameWithoutReplacingBelow(into, name, source, name, depth + 1);
    }
    ::close(source);
    return error;
}

// A folder moves over an empty folder only: the empty one is made here,
// exclusively, just before, and held open while the move is tried. One that
// another fills meanwhile stops the move (ENOTEMPTY), one put in its place
// that is no folder stops it too (ENOTDIR): nothing but an empty folder is
// ever replaced, and only the one made here is ever removed again (see
// RemovePlaceholder). Some FUSE file systems (FAT among them) never let a
// folder take the place of another, even an empty one (EPERM), and lose the
// contents of a filled folder renamed: there the placeholder, still the one
// made here, stays and becomes the folder, the contents move into it entry
// by entry (a file's rename keeps it whole), and the emptied folder goes.
int MoveFolderOverPlaceholder(int fromFolder, const char* from, int toFolder, const char* to, int depth)
{
    if (::mkdirat(toFolder, to, 0700) != 0)
        return -1;
    const int placeholder = ::openat(toFolder, to, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat made {};
    if (placeholder < 0 || ::fstat(placeholder, &made) != 0) {
        const int why = errno;
        if (placeholder >= 0)
            ::close(placeholder);
        RemovePlaceholder(toFolder, to, nullptr, true, depth);
        errno = why;
        return -1;
    }
    if (NoReplaceCallsInUse().rename(fromFolder, from, toFolder, to) == 0) {
        ::close(placeholder);
        return 0;
    }
    int error = errno;
    struct stat now {};
    const bool ours = ::fstatat(toFolder, to, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(made, now);
    const bool moveContents = ours && (error == EPERM || error == EOPNOTSUPP);
    if (moveContents) {
        error = MoveFolderContents(fromFolder, from, placeholder, depth);
        if (error == 0) {
            ::close(placeholder);
            return 0;
        }
    }
    const bool gone = ours && RemovePlaceholder(toFolder, to, &made, true, depth);
    ::close(placeholder);
    // Another's folder at the name, or one filled meanwhile: the name is
    // taken. A move of the contents that failed says why.
    errno = (!gone && !moveContents) || error == ENOTEMPTY || error == ENOTDIR ? EEXIST : error;
    return -1;
}

// Where the system has no hard links either: the name is claimed by creating
// it exclusively, and the file renamed over that placeholder, which is ours
// because it was just made here. A placeholder that another has replaced
// meanwhile is not ours: it stays, and the name counts as taken. The
// placeholder is closed before the move, so that no file system has to keep
// a file replaced while open; where the move fails, it is removed as
// RemovePlaceholder removes one.
int MoveFileOverPlaceholder(int fromFolder, const char* from, int toFolder, const char* to, int depth)
{
    const int fd = ::openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat made {};
    const bool stated = ::fstat(fd, &made) == 0;
    const int why = errno;
    ::close(fd);
    if (!stated) {
        RemovePlaceholder(toFolder, to, nullptr, false, depth);
        errno = why;
        return -1;
    }
    struct stat now {};
    if (::fstatat(toFolder, to, &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(made, now)) {
        errno = EEXIST;
        return -1;
    }
    if (NoReplaceCallsInUse().rename(fromFolder, from, toFolder, to) == 0)
        return 0;
    const int error = errno;
    // Another's file in the placeholder's place: the name is taken.
    errno = RemovePlaceholder(toFolder, to, &made, false, depth) ? error : EEXIST;
    return -1;
}

// A file, or a link: a hard link never replaces either, and the old name,
// ours, goes once the new one stands. Where the old name cannot go, the new
// one goes again: the file has not moved, and the caller hears why.
int MoveFileWithoutRenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to, int depth)
{
    if (NoReplaceCallsInUse().hardLink(fromFolder, from, toFolder, to) == 0) {
        if (::unlinkat(fromFolder, from, 0) == 0 || errno == ENOENT)
            return 0;
        const int error = errno;
        struct stat left {};
        struct stat linked {};
        if (::fstatat(fromFolder, from, &left, AT_SYMLINK_NOFOLLOW) == 0 &&
            ::fstatat(toFolder, to, &linked, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(left, linked))
            ::unlinkat(toFolder, to, 0);
        errno = error;
        return -1;
    }
    if (!IsUnsupported(errno))
        return -1;
    return MoveFileOverPlaceholder(fromFolder, from, toFolder, to, depth);
}

// Constant-initialised: read from a signal handler, never made at run time.
constinit NoReplaceCalls g_noReplaceCalls{RenameNoReplace, HardLink, Rename};

}  // namespace

NoReplaceCalls& NoReplaceCallsInUse()
{
    return g_noReplaceCalls;
}

namespace {

int RenameWithoutReplacingBelow(int fromFolder, const char* from, int toFolder, const char* to, int depth)
{
    if (NoReplaceCallsInUse().renameNoReplace(fromFolder, from, toFolder, to) == 0)
        return 0;
    if (!IsUnsupported(errno))
        return -1;
    // A fallback that fails may move back, whose fallback may fail in turn:
    // each goes a level deeper, and the levels end.
    if (depth > kMaxMovedDepth) {
        errno = ELOOP;
        return -1;
    }
    struct stat st {};
    if (::fstatat(fromFolder, from, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (S_ISDIR(st.st_mode))
        return MoveFolderOverPlaceholder(fromFolder, from, toFolder, to, depth);
    return MoveFileWithoutRenameNoReplace(fromFolder, from, toFolder, to, depth);
}

}  // namespace

int RenameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to)
{
    return RenameWithoutReplacingBelow(fromFolder, from, toFolder, to, 0);
}

std::wstring ClaimOutputName(const std::wstring& temporary, const std::wstring& wanted)
{
    const std::filesystem::path from = WidePathToFilesystem(temporary);
    const std::filesystem::path target = WidePathToFilesystem(wanted);
    for (int n = 0; n < 10000; ++n) {
        const std::filesystem::path candidate = n == 0 ? target : NumberedName(target, n);
        if (RenameWithoutReplacing(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str()) == 0)
            return PathBytesToWide(candidate.native());
        if (errno != EEXIST)
            break;
    }
    ::unlink(from.c_str());
    return {};
}

namespace {

// ".pw-PID-N.tmp" beside `target`: hidden, and named for this process so that
// what a killed run left can be told from another run's work in progress.
std::filesystem::path HiddenNameBeside(const std::filesystem::path& target)
{
    static std::atomic<unsigned> counter{0};
    HoldWorkLockIn(target.parent_path().native());
    return target.parent_path() / (".pw-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp");
}

// "dir/name" as "dir/name(n)".
std::filesystem::path NumberedFolderName(const std::filesystem::path& wanted, int n)
{
    return wanted.parent_path() / (wanted.filename().native() + "(" + std::to_string(n) + ")");
}

}  // namespace

int OpenNewFileBeside(const std::filesystem::path& target, std::filesystem::path& created)
{
    if (!target.has_filename())
        return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = HiddenNameBeside(target);
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    NoteWriteFailure(created, errno);
    return -1;
}

bool MakeNewFolderBeside(const std::filesystem::path& target, std::filesystem::path& created)
{
    if (!target.has_filename())
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = HiddenNameBeside(target);
        if (::mkdir(created.c_str(), 0777) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

namespace {

// The names in the folder; empty when it cannot be read.
std::vector<std::string> NamesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return names;
    FolderEntries entries(fd);
    while (const char* name = entries.Next())
        names.emplace_back(name);
    ::close(fd);
    return names;
}

// True when the folder (never through a link) holds every one of the names.
bool HoldsEvery(const std::filesystem::path& folder, const std::vector<std::string>& names)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool all = std::all_of(names.begin(), names.end(), [&](const std::string& name) {
        return ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    });
    ::close(fd);
    return all;
}

}  // namespace

std::wstring ClaimOutputFolder(const std::wstring& temporary, const std::wstring& wanted)
{
    const std::filesystem::path from = WidePathToFilesystem(temporary);
    std::filesystem::path target = WidePathToFilesystem(wanted);
    while (!target.has_filename() && target.has_relative_path())
        target = target.parent_path();
    // What the folder holds must be there under its new name: a file system
    // may take a rename and lose a folder's contents.
    const std::vector<std::string> names = NamesIn(from);
    for (int n = 0; n < 10000; ++n) {
        const std::filesystem::path candidate = n == 0 ? target : NumberedFolderName(target, n);
        if (RenameWithoutReplacing(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str()) == 0) {
            if (HoldsEvery(candidate, names))
                return PathBytesToWide(candidate.native());
            DeleteTree(candidate);
            errno = EIO;
            return {};
        }
        if (errno != EEXIST && errno != ENOTEMPTY)
            break;
    }
    return {};
}

std::FILE* OpenNewStreamBeside(const std::filesystem::path& target, std::filesystem::path& created)
{
    const int fd = OpenNewFileBeside(target, created);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        ::close(fd);
        ::unlink(created.c_str());
    }
    return stream;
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
