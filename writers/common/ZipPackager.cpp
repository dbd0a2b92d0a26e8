#include "writers/common/ZipPackager.h"

#include "engine/model/Encoding.h"
#include "engine/model/FileHelpers.h"
#include "writers/common/ZipArchive.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kEpubMimetype[] = "mimetype";

struct FolderChild {
    std::string name;
    bool folder = false;
};

// Lists a folder's subfolders and regular files. Other kinds (sockets, FIFOs,
// dangling links) are not package content and are passed over; a FIFO would
// block the read. Returns 0, -1 when the listing cannot start, or the errno
// that ended it or kept an entry's type from being read.
int ListFolder(const fs::path& folder, std::vector<FolderChild>& children)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return -1;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        const fs::file_status status = it->status(typeError);
        if (typeError && typeError != std::errc::no_such_file_or_directory)
            return typeError.value();
        if (fs::is_directory(status))
            children.push_back({it->path().filename().string(), true});
        else if (fs::is_regular_file(status))
            children.push_back({it->path().filename().string(), false});
    }
    if (ec)
        return ec.value();
    std::sort(children.begin(), children.end(),
              [](const FolderChild& a, const FolderChild& b) { return a.name < b.name; });
    return 0;
}

int AddFileToZip(const fs::path& root, const std::string& name, const std::vector<DeflatedEntry>& deflated,
                 ZipArchiveWriter& archive)
{
    for (const DeflatedEntry& entry : deflated) {
        if (entry.name == name)
            return archive.AddDeflatedEntry(name, root / name, entry.crc, entry.size, entry.text);
    }
    return archive.AddZipEntry(name, root / name, ZipEntryKind::File);
}

// Adds the subtree below root/relative, depth first: each folder's own entry
// comes before its contents.
int AddFolderTreeToZip(const fs::path& root, const std::string& relative, const std::vector<DeflatedEntry>& deflated,
                       ZipArchiveWriter& archive)
{
    const fs::path folder = relative.empty() ? root : root / relative;
    if (!relative.empty()) {
        if (const int result = archive.AddZipEntry(relative, folder, ZipEntryKind::Folder))
            return result;
    }
    std::vector<FolderChild> children;
    if (const int result = ListFolder(folder, children))
        return result;
    for (const FolderChild& child : children) {
        if (relative.empty() && !child.folder && child.name == kEpubMimetype)
            continue;  // written first by the caller
        const std::string name = relative.empty() ? child.name : relative + "/" + child.name;
        const int result = child.folder ? AddFolderTreeToZip(root, name, deflated, archive)
                                        : AddFileToZip(root, name, deflated, archive);
        if (result)
            return result;
    }
    return 0;
}

// EPUB readers find the book's type in the first entry, which must be stored.
int AddMimetypeFirst(const fs::path& root, ZipArchiveWriter& archive)
{
    std::error_code ec;
    const fs::path mimetype = root / kEpubMimetype;
    if (!fs::is_regular_file(mimetype, ec))
        return 0;
    return archive.AddZipEntry(kEpubMimetype, mimetype, ZipEntryKind::File, ZipCompression::Store);
}

// A new, unused name beside the target (same file system, so the final rename
// cannot fail half-way), hidden and short so that it neither looks like a
// finished package nor outgrows the file-name limit a long target still meets.
std::unique_ptr<ZipArchiveWriter> CreateTemporaryArchive(const fs::path& target, fs::path& temporary)
{
    static std::atomic<unsigned> counter{0};
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".pw-zip-%ld-%u.tmp", static_cast<long>(::getpid()), counter++);
        temporary = folder / name;
        if (auto archive = ZipArchiveWriter::CreateZipArchive(temporary))
            return archive;
        if (errno != EEXIST)
            break;
    }
    return nullptr;
}

}  // namespace

int PackFolderToZip(const std::wstring& target, const std::wstring& folder)
{
    return PackFolderToZip(target, folder, nullptr);
}

int PackFolderToZip(const std::wstring& target, const std::wstring& folder, std::wstring* placedAt)
{
    return PackFolderToZip(target, folder, placedAt, {});
}

int PackFolderToZip(const std::wstring& target, const std::wstring& folder, std::wstring* placedAt,
                    const std::vector<DeflatedEntry>& deflated)
{
    const fs::path targetPath = WidePathToFilesystem(target);
    const fs::path root = WidePathToFilesystem(folder);
    if (targetPath.empty() || !targetPath.has_filename())
        return -1;

    fs::path temporary;
    auto archive = CreateTemporaryArchive(targetPath, temporary);
    if (!archive)
        return -1;
    // Removes the half-written archive on every way out but success.
    struct TemporaryGuard {
        const fs::path& path;
        bool keep = false;
        ~TemporaryGuard()
        {
            if (!keep)
                ::unlink(path.c_str());
        }
    } guard{temporary};

    int result = AddMimetypeFirst(root, *archive);
    if (result == 0)
        result = AddFolderTreeToZip(root, std::string(), deflated, *archive);
    const int closed = archive->CloseZipHandle();
    if (result == 0)
        result = closed;
    if (result != 0)
        return result;
    // Claimed, never renamed over: the name may have been taken meanwhile.
    guard.keep = true;
    const std::wstring placed = ClaimOutputName(PathBytesToWide(temporary.native()), target);
    if (placed.empty())
        return errno != 0 ? errno : -1;
    if (placedAt)
        *placedAt = placed;
    return 0;
}
