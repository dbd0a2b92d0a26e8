#include "model/FolderClaim.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/FolderEntries.h"
#include "model/WorkLocks.h"
#include "model/WriteFailure.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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
