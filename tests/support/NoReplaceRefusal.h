// In-process stand-ins for file systems that lack calls the program's
// rename without replacing tries first (model/FolderClaim.h): for as long as
// the object lives, renameat2's RENAME_NOREPLACE fails with EINVAL, as on
// NFS, some FUSE mounts and kernels before 3.15; where asked hard links fail
// with EPERM too, as on file systems that have none, and a folder renamed
// over an existing folder fails with EPERM as well, and, as on FAT through
// FUSE, a filled folder renamed arrives empty. Used by one thread; the calls
// in use before come back when it goes.
#pragma once

#include "model/FolderClaim.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace pwtest {

enum class NoReplaceSupport {
    AsTheSystemHasIt,
    FlagRefused,
    FlagAndLinksRefused,
    FlagLinksAndFolderOverFolderRefused,
    // The same, and a filled folder renamed loses what it held.
    AsFatThroughFuse,
};

inline const char* Describe(NoReplaceSupport support)
{
    switch (support) {
    case NoReplaceSupport::AsTheSystemHasIt: return "as the system has it";
    case NoReplaceSupport::FlagRefused: return "RENAME_NOREPLACE refused";
    case NoReplaceSupport::FlagAndLinksRefused: return "RENAME_NOREPLACE and hard links refused";
    case NoReplaceSupport::FlagLinksAndFolderOverFolderRefused:
        return "RENAME_NOREPLACE, hard links and a folder renamed over a folder refused";
    case NoReplaceSupport::AsFatThroughFuse:
        return "as FAT through FUSE: besides, a filled folder renamed loses what it held";
    }
    return "";
}

inline int RefuseRenameFlag(int, const char*, int, const char*)
{
    errno = EINVAL;
    return -1;
}

inline int RefuseHardLink(int, const char*, int, const char*)
{
    errno = EPERM;
    return -1;
}

// A plain rename that refuses to put a folder in the place of a folder, even
// an empty one.
inline int RenameNoFolderOverFolder(int fromFolder, const char* from, int toFolder, const char* to)
{
    struct stat source {};
    struct stat target {};
    if (::fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(source.st_mode) &&
        ::fstatat(toFolder, to, &target, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(target.st_mode)) {
        errno = EPERM;
        return -1;
    }
    return ::renameat(fromFolder, from, toFolder, to);
}

// The path of `name` in the folder open as `folder` (or AT_FDCWD).
inline std::filesystem::path PathAt(int folder, const char* name)
{
    if (folder == AT_FDCWD || name[0] == '/')
        return name;
    return std::filesystem::path("/proc/self/fd") / std::to_string(folder) / name;
}

// A plain rename as FAT through FUSE does it: no folder in the place of a
// folder, and a filled folder arrives under its new name empty.
inline int RenameLosingFolderContents(int fromFolder, const char* from, int toFolder, const char* to)
{
    struct stat source {};
    const bool folder = ::fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(source.st_mode);
    if (RenameNoFolderOverFolder(fromFolder, from, toFolder, to) != 0)
        return -1;
    if (folder) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(PathAt(toFolder, to), ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }
    return 0;
}

class NoReplaceRefusal {
public:
    explicit NoReplaceRefusal(NoReplaceSupport support) : saved_(NoReplaceCallsInUse())
    {
        if (support != NoReplaceSupport::AsTheSystemHasIt)
            NoReplaceCallsInUse().renameNoReplace = RefuseRenameFlag;
        if (support == NoReplaceSupport::FlagAndLinksRefused ||
            support == NoReplaceSupport::FlagLinksAndFolderOverFolderRefused ||
            support == NoReplaceSupport::AsFatThroughFuse)
            NoReplaceCallsInUse().hardLink = RefuseHardLink;
        if (support == NoReplaceSupport::FlagLinksAndFolderOverFolderRefused)
            NoReplaceCallsInUse().rename = RenameNoFolderOverFolder;
        if (support == NoReplaceSupport::AsFatThroughFuse)
            NoReplaceCallsInUse().rename = RenameLosingFolderContents;
    }
    // A rename of the caller's own in place of renameat2, on a system without hard links.
    explicit NoReplaceRefusal(int (*rename)(int, const char*, int, const char*)) : saved_(NoReplaceCallsInUse())
    {
        NoReplaceCallsInUse() = NoReplaceCalls{rename, RefuseHardLink, saved_.rename};
    }
    ~NoReplaceRefusal() { NoReplaceCallsInUse() = saved_; }
    NoReplaceRefusal(const NoReplaceRefusal&) = delete;
    NoReplaceRefusal& operator=(const NoReplaceRefusal&) = delete;

private:
    NoReplaceCalls saved_;
};

// True when the test runs with the file system's refusal preloaded
// (tests/support/shims/RefuseNoReplace.c, as tests/CMakeLists.txt runs some).
inline bool UnderPreloadedRefusal()
{
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "refuse-noreplace");
}

// True when the preloaded refusal takes in hard links and a folder renamed
// over a folder too.
inline bool UnderPreloadedRefusalOfFolderRenames()
{
    const char* more = std::getenv("PW_REFUSE_LINKS_AND_FOLDER_RENAMES");
    return UnderPreloadedRefusal() && more && *more;
}

// The errno of a rename with RENAME_NOREPLACE to a free name in `folder`, or
// 0 when it took: what the file system answers the flag with.
inline int RenameNoReplaceAnswer(const std::filesystem::path& folder)
{
    std::ofstream(folder / "probe-from") << "x";
    errno = 0;
    const int result = ::renameat2(AT_FDCWD, (folder / "probe-from").c_str(), AT_FDCWD,
                                   (folder / "probe-to").c_str(), RENAME_NOREPLACE);
    const int answer = result == 0 ? 0 : errno;
    std::error_code ignored;
    std::filesystem::remove(folder / "probe-from", ignored);
    std::filesystem::remove(folder / "probe-to", ignored);
    return answer;
}

constexpr NoReplaceSupport kEveryNoReplaceSupport[] = {
    NoReplaceSupport::AsTheSystemHasIt, NoReplaceSupport::FlagRefused, NoReplaceSupport::FlagAndLinksRefused,
    NoReplaceSupport::FlagLinksAndFolderOverFolderRefused, NoReplaceSupport::AsFatThroughFuse};

}  // namespace pwtest
