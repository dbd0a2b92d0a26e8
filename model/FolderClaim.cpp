#include "model/FolderClaim.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/FolderEntries.h"
#include "model/WorkLocks.h"
#include "model/WriteFailure.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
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

// The depth of folders a move of a folder's contents goes down to: the
// system's stack and descriptors, not the tree, bound it.
constexpr int kMaxMovedDepth = 32;

// Removes the placeholder `name` in `folder`, made there as `made`, in place
// and only while it is still the one made: a folder only while it is empty
// (rmdir never takes what another wrote into it), a file as it is. It is
// never renamed: on FAT through FUSE a filled folder renamed loses what it
// holds. The caller holds a folder's placeholder open, so no other folder
// can bear its inode number. True when it is gone.
bool RemovePlaceholder(int folder, const char* name, const struct stat& made)
{
    struct stat now {};
    if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(made, now))
        return false;
    return ::unlinkat(folder, name, S_ISDIR(made.st_mode) ? AT_REMOVEDIR : 0) == 0;
}

// The names a move put into a folder, so that a move that fails takes back
// those and nothing another put there meanwhile. Held in memory mapped by
// system calls alone: a signal handler may move a folder, and the end of
// the process reads them (UndoClaimsInProgressNow).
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

pid_t ThisThread()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// Parks a thread that would move on once the process has begun to end: the
// end takes back what it moved, and ends the process.
[[noreturn]] void WaitForTheEnd()
{
    for (;;)
        ::pause();
}

// What the end of the process must know of a move going over a placeholder
// or entry by entry, so that what it left under the new name goes: the
// folder the names went into, the names, and the step in flight. A move
// steps between kIdle and kMoving; the end takes an idle slot to kEnding,
// after which the move goes no further. Slots start free before any
// constructor runs.
enum SlotState : int { kFree, kIdle, kMoving, kEnding };
struct ClaimSlot {
    std::atomic<int> state{kFree};
    pid_t thread = 0;
    int into = -1;
    const MovedNames* moved = nullptr;
    std::size_t takenBack = 0;  // the first names, already moved back
    int toFolder = AT_FDCWD;    // the step in flight: its new name,
    const char* to = nullptr;
    dev_t device = 0;           // the entry it moves,
    ino_t source = 0;
    ino_t placeholder = 0;      // and the placeholder made for it, 0 while none
};
constexpr int kClaimSlots = 16;
constinit ClaimSlot g_claims[kClaimSlots]{};
constinit std::atomic<bool> g_ending{false};
constinit std::atomic<bool> g_stopping{false};
constinit std::atomic<pid_t> g_endingThread{0};

// A move's hold on a slot, for as long as it may leave names of its own
// under a new name. Where every slot is taken, or on the thread that ends
// the process, the move goes unrecorded; so does a move inside another
// (made without a slot), whose whole is one step of the outer one.
class ClaimHold {
public:
    ClaimHold() = default;
    ClaimHold(int into, const MovedNames* moved)
    {
        for (ClaimSlot& slot : g_claims) {
            int free = kFree;
            if (slot.state.compare_exchange_strong(free, kMoving)) {
                slot_ = &slot;
                break;
            }
        }
        if (!slot_)
            return;
        slot_->thread = ThisThread();
        slot_->into = into;
        slot_->moved = moved;
        slot_->takenBack = 0;
        slot_->to = nullptr;
        slot_->state.store(kIdle);
        if (g_ending.load()) {
            if (g_endingThread.load() != slot_->thread)
                WaitForTheEnd();
            Release();
        }
    }
    ~ClaimHold() { Release(); }
    ClaimHold(const ClaimHold&) = delete;
    ClaimHold& operator=(const ClaimHold&) = delete;

    // One entry, `source`, moves to `to` in `toFolder`: until End, the end
    // waits for it, or finds it whole or gone.
    void Begin(int toFolder, const char* to, const struct stat& source)
    {
        if (!slot_)
            return;
        int idle = kIdle;
        if (!slot_->state.compare_exchange_strong(idle, kMoving))
            WaitForTheEnd();
        slot_->toFolder = toFolder;
        slot_->to = to;
        slot_->device = source.st_dev;
        slot_->source = source.st_ino;
        slot_->placeholder = 0;
    }
    // Begin for a step forward, which a stop refuses (false) to the
    // outermost moves: their output is given up.
    bool Forward(int toFolder, const char* to, const struct stat& source)
    {
        if (Stopping())
            return false;
        Begin(toFolder, to, source);
        return true;
    }
    bool Stopping() const { return slot_ && g_stopping.load(); }
    void Placeholder(const struct stat& made)
    {
        if (slot_)
            slot_->placeholder = made.st_ino;
    }
    void TakenBack(std::size_t count)
    {
        if (slot_)
            slot_->takenBack = count;
    }
    void End()
    {
        if (!slot_)
            return;
        slot_->to = nullptr;
        slot_->state.store(kIdle);
    }

private:
    void Release()
    {
        if (!slot_)
            return;
        int idle = kIdle;
        if (!slot_->state.compare_exchange_strong(idle, kFree))
            WaitForTheEnd();  // the end reads the names
        slot_ = nullptr;
    }

    ClaimSlot* slot_ = nullptr;
};

// Removes `name` in `folder`, which a move of this process's own put there:
// a file or a link, or a folder with what it holds.
void RemoveMovedEntry(int folder, const char* name)
{
    if (::unlinkat(folder, name, 0) == 0 || errno != EISDIR)
        return;
    const int child = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0)
        return;
    RemoveFolderContentsFlat(child);
    ::close(child);
    ::unlinkat(folder, name, AT_REMOVEDIR);
}

int MoveEntry(int fromFolder, const char* from, int toFolder, const char* to, int depth, ClaimHold* step);

// Takes back what a move that failed put into `into`: each name goes back
// to `source`, or, where it cannot, is removed, as it is ours; after a stop
// it is removed at once, which is quicker, as the output is given up. Only
// those names: another may have put entries of its own in `into` meanwhile.
void TakeBack(int source, int into, const MovedNames& moved, ClaimHold& hold, int depth)
{
    std::size_t at = 0;
    std::size_t count = 0;
    while (const char* name = moved.Next(at)) {
        struct stat st {};
        const bool there = ::fstatat(into, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        hold.Begin(source, name, st);
        if (there && (hold.Stopping() || MoveEntry(into, name, source, name, depth + 1, &hold) != 0))
            RemoveMovedEntry(into, name);
        hold.TakenBack(++count);
        hold.End();
    }
}

// Moves everything in the folder `from` into the folder open as `into`,
// entry by entry, each without replacing (a folder inside moves the same
// way, when the system must), and removes `from` once it is empty. A
// folder's entries may come and go while they are read: passes go on, a
// bounded number, until one finds nothing to move. Where an entry cannot
// move, what moved is taken back, and the call fails: 0, or the errno. The
// outermost move records what it moved for the end of the process, and a
// stop ends it (ECANCELED).
int MoveEntries(int fromFolder, const char* from, int into, int depth)
{
    if (depth >= kMaxMovedDepth)
        return ELOOP;
    const int source = ::openat(fromFolder, from, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0)
        return errno;
    MovedNames moved;
    ClaimHold hold = depth == 0 ? ClaimHold(into, &moved) : ClaimHold();
    // Entries still coming after every pass: the folder is never emptied.
    int error = ENOTEMPTY;
    {
        FolderEntries entries(source);
        for (int round = 0; round < 64 && error == ENOTEMPTY; ++round) {
            bool any = false;
            entries.Rewind();
            while (const char* name = entries.Next()) {
                struct stat st {};
                if (::fstatat(source, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;  // gone meanwhile is no failure
                if (!hold.Forward(into, name, st)) {
                    error = ECANCELED;
                    break;
                }
                const int result = MoveEntry(source, name, into, name, depth + 1, &hold);
                const int why = errno;
                if (result == 0 && !moved.Add(name)) {
                    // Unnoted, it could never go back: it goes back now.
                    MoveEntry(into, name, source, name, depth + 1, &hold);
                    error = ENOMEM;
                } else if (result != 0 && why != ENOENT) {
                    error = why == ENOTEMPTY ? EEXIST : why;
                }
                hold.End();
                if (error != ENOTEMPTY)
                    break;
                any = any || result == 0;
            }
            if (error != ENOTEMPTY || any)
                continue;
            if (::unlinkat(fromFolder, from, AT_REMOVEDIR) == 0)
                error = 0;
            else if (const int why = FolderRemovalError(fromFolder, from, errno); why != ENOTEMPTY)
                error = why;
        }
    }
    if (error != 0)
        TakeBack(source, into, moved, hold, depth);
    ::close(source);
    return error;
}

// A folder moves over an empty folder only: the empty one is made here,
// exclusively, just before, and held open while the move is tried. One that
// another fills meanwhile stops the move (ENOTEMPTY), one put in its place
// that is no folder stops it too (ENOTDIR): nothing but an empty folder is
// ever replaced. Some FUSE file systems (FAT among them) never let a folder
// take the place of another, even an empty one (EPERM), and lose the
// contents of a filled folder renamed: there the placeholder, still the one
// made here, stays and becomes the folder, and the contents move into it
// entry by entry (a file's rename keeps it whole). Where the move fails,
// the placeholder goes only while empty: what another wrote into it stays.
int MoveFolder(int fromFolder, const char* from, int toFolder, const char* to, int depth)
{
    if (::mkdirat(toFolder, to, 0700) != 0)
        return -1;
    const int placeholder = ::openat(toFolder, to, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat made {};
    if (placeholder < 0 || ::fstat(placeholder, &made) != 0) {
        const int why = errno;
        if (placeholder >= 0)
            ::close(placeholder);
        ::unlinkat(toFolder, to, AT_REMOVEDIR);  // made an instant before, and only while empty
        errno = why;
        return -1;
    }
    int error = 0;
    if (NoReplaceCallsInUse().rename(fromFolder, from, toFolder, to) != 0) {
        error = errno;
        struct stat now {};
        const bool ours = ::fstatat(toFolder, to, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(made, now);
        const bool entryByEntry = ours && (error == EPERM || error == EOPNOTSUPP);
        if (entryByEntry)
            error = MoveEntries(fromFolder, from, placeholder, depth);
        const bool gone = error != 0 && ours && RemovePlaceholder(toFolder, to, made);
        // Another's folder at the name, or one filled meanwhile: the name is
        // taken. A move of the contents that failed says why.
        if ((error != 0 && !gone && !entryByEntry) || error == ENOTEMPTY || error == ENOTDIR)
            error = EEXIST;
    }
    ::close(placeholder);
    errno = error;
    return error == 0 ? 0 : -1;
}

// A file, or a link, where the system has no RENAME_NOREPLACE: a hard link
// never replaces, and the old name, ours, goes once the new one stands;
// where the old name cannot go, the new one goes again. Without hard links
// the name is claimed by creating it exclusively, and the file renamed over
// that placeholder, which is ours because it was just made here; one that
// another has replaced meanwhile is not ours: it stays, and the name counts
// as taken. The placeholder is closed before the move, so that no file
// system has to keep a file replaced while open.
int MoveFile(int fromFolder, const char* from, int toFolder, const char* to, ClaimHold* step)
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
    const int fd = ::openat(toFolder, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat made {};
    const bool stated = ::fstat(fd, &made) == 0;
    const int why = errno;
    ::close(fd);
    if (!stated) {
        ::unlinkat(toFolder, to, 0);  // made an instant before
        errno = why;
        return -1;
    }
    if (step)
        step->Placeholder(made);
    struct stat now {};
    if (::fstatat(toFolder, to, &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(made, now)) {
        errno = EEXIST;
        return -1;
    }
    if (NoReplaceCallsInUse().rename(fromFolder, from, toFolder, to) == 0)
        return 0;
    const int error = errno;
    // Another's file in the placeholder's place: the name is taken.
    errno = RemovePlaceholder(toFolder, to, made) ? error : EEXIST;
    return -1;
}

// Constant-initialised: read from a signal handler, never made at run time.
constinit NoReplaceCalls g_noReplaceCalls{RenameNoReplace, HardLink, Rename};

}  // namespace

NoReplaceCalls& NoReplaceCallsInUse()
{
    return g_noReplaceCalls;
}

namespace {

// The one move that never replaces. `step`: the step of an outer move this
// one is, whose record its placeholder joins; a move of a file that is no
// such step records itself.
int MoveEntry(int fromFolder, const char* from, int toFolder, const char* to, int depth, ClaimHold* step)
{
    if (NoReplaceCallsInUse().renameNoReplace(fromFolder, from, toFolder, to) == 0)
        return 0;
    if (!IsUnsupported(errno))
        return -1;
    if (depth > kMaxMovedDepth) {
        errno = ELOOP;
        return -1;
    }
    struct stat st {};
    if (::fstatat(fromFolder, from, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (S_ISDIR(st.st_mode))
        return MoveFolder(fromFolder, from, toFolder, to, depth);
    if (step || depth > 0)
        return MoveFile(fromFolder, from, toFolder, to, step);
    ClaimHold hold(-1, nullptr);
    hold.Begin(toFolder, to, st);
    const int result = MoveFile(fromFolder, from, toFolder, to, &hold);
    const int why = errno;
    hold.End();
    errno = why;
    return result;
}

// Removes what the step in flight of `slot` left at its new name: the
// placeholder made for it, or the entry itself, moved but not yet noted.
void UndoStepInFlight(const ClaimSlot& slot)
{
    const char* to = slot.to;
    struct stat now {};
    if (!to || ::fstatat(slot.toFolder, to, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != slot.device)
        return;
    if (now.st_ino == slot.source || (slot.placeholder != 0 && now.st_ino == slot.placeholder))
        RemoveMovedEntry(slot.toFolder, to);
}

// The end waits this long, in all, for the steps in flight (each one
// entry's move) to end.
constexpr long kStepWaitMilliseconds = 500;

}  // namespace

int RenameWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to)
{
    return MoveEntry(fromFolder, from, toFolder, to, 0, nullptr);
}

void StopClaimsInProgress()
{
    g_stopping.store(true);
}

void UndoClaimsInProgressNow()
{
    const int saved = errno;
    const pid_t self = ThisThread();
    g_endingThread.store(self);
    g_ending.store(true);
    long waited = 0;
    for (ClaimSlot& slot : g_claims) {
        bool inFlight = false;
        for (;; ++waited) {
            int state = slot.state.load();
            if (state == kFree || state == kEnding)
                break;
            if (state == kIdle && slot.state.compare_exchange_strong(state, kEnding))
                break;
            if (state == kMoving && (slot.thread == self || waited >= kStepWaitMilliseconds)) {
                inFlight = true;
                break;
            }
            const timespec millisecond{0, 1000000};
            ::nanosleep(&millisecond, nullptr);
        }
        if (slot.state.load() == kFree)
            continue;
        if (slot.moved && slot.into >= 0) {
            std::size_t at = 0;
            std::size_t index = 0;
            while (const char* name = slot.moved->Next(at))
                if (index++ >= slot.takenBack)
                    RemoveMovedEntry(slot.into, name);
        }
        if (inFlight)
            UndoStepInFlight(slot);
    }
    errno = saved;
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

std::wstring ClaimOutputFolder(const std::wstring& temporary, const std::wstring& wanted,
                               std::vector<std::string>* brought)
{
    const std::filesystem::path from = WidePathToFilesystem(temporary);
    std::filesystem::path target = WidePathToFilesystem(wanted);
    while (!target.has_filename() && target.has_relative_path())
        target = target.parent_path();
    // What the folder holds must be there under its new name: a file system
    // may take a rename and lose a folder's contents.
    std::vector<std::string> names = NamesIn(from);
    for (int n = 0; n < 10000; ++n) {
        const std::filesystem::path candidate = n == 0 ? target : NumberedFolderName(target, n);
        if (RenameWithoutReplacing(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str()) == 0) {
            const std::wstring placed = PathBytesToWide(candidate.native());
            if (HoldsEvery(candidate, names)) {
                if (brought)
                    *brought = std::move(names);
                return placed;
            }
            RemoveClaimedFolder(placed, names);
            errno = EIO;
            return {};
        }
        if (errno != EEXIST && errno != ENOTEMPTY)
            break;
    }
    return {};
}

void RemoveClaimedFolder(const std::wstring& placed, const std::vector<std::string>& brought)
{
    const std::filesystem::path path = WidePathToFilesystem(placed);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    for (const std::string& name : brought)
        RemoveMovedEntry(fd, name.c_str());
    ::close(fd);
    ::rmdir(path.c_str());  // only while empty: what another wrote there stays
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
