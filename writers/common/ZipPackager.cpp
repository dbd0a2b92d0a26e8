#include "writers/common/ZipPackager.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/FolderClaim.h"
#include "model/WorkLocks.h"
#include "model/WriteFailure.h"
#include "writers/common/ParallelDeflate.h"
#include "writers/common/ZipArchive.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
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

// One entry of the archive, in archive order.
struct TreeEntry {
    std::string name;  // relative to the package folder, '/' between the parts
    bool folder = false;
};

// Lists the subtree below root/relative, depth first: each folder's own entry
// comes before its contents.
int ListTree(const fs::path& root, const std::string& relative, std::vector<TreeEntry>& entries)
{
    const fs::path folder = relative.empty() ? root : root / relative;
    if (!relative.empty())
        entries.push_back({relative, true});
    std::vector<FolderChild> children;
    if (const int result = ListFolder(folder, children))
        return result;
    for (const FolderChild& child : children) {
        if (relative.empty() && !child.folder && child.name == kEpubMimetype)
            continue;  // written first by the caller
        const std::string name = relative.empty() ? child.name : relative + "/" + child.name;
        if (!child.folder)
            entries.push_back({name, false});
        else if (const int result = ListTree(root, name, entries))
            return result;
    }
    return 0;
}

DeflatedEntry* FindDeflated(std::vector<DeflatedEntry>& deflated, const std::string& name)
{
    for (DeflatedEntry& entry : deflated) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

// The whole file at `path` when it is no longer than `limit`; nothing
// otherwise, or when it cannot be read here (the entry is then written as any
// other, which reports the failure).
std::optional<std::string> ReadFileUpTo(const fs::path& path, std::uintmax_t limit)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > limit)
        return std::nullopt;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool whole = !std::ferror(file) && got <= size;
    std::fclose(file);
    if (!whole)
        return std::nullopt;  // it grew meanwhile
    bytes.resize(got);
    return bytes;
}

// A file longer than a block, compressed in memory in blocks on the helpers
// while the window's other files are compressed: the bytes the archive
// writer's own compression gives it.
class LongFile {
public:
    explicit LongFile(std::string input) : input_(std::move(input))
    {
        deflater_ = std::make_unique<ParallelDeflater>(
            [this](const char* bytes, std::size_t count) {
                output_.append(bytes, count);
                return true;
            },
            ParallelDeflater::HelpersFor(input_.size()));
        ok_ = deflater_->Write(input_.data(), input_.size()) && deflater_->EndInput();
    }

    // Waits for the last blocks; false when compressing failed.
    bool Finish()
    {
        if (!finished_)
            ok_ = ok_ && deflater_->Finish();
        finished_ = true;
        return ok_;
    }

    int AddTo(ZipArchiveWriter& archive, const std::string& name, const fs::path& source) const
    {
        return archive.AddDeflatedBytes(name, source, output_, deflater_->Crc32(), input_.size(),
                                        deflater_->FirstBlockIsText());
    }

private:
    std::string input_;
    std::string output_;
    std::unique_ptr<ParallelDeflater> deflater_;
    bool ok_ = false;
    bool finished_ = false;
};

// A window of entries whose files were handed to the helpers, to be written
// when its turn comes.
struct ReadWindow {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<std::size_t> inputOf;  // per entry: its short file, or SIZE_MAX
    std::unique_ptr<ParallelDeflater::Each> compressed;
    std::vector<std::size_t> longOf;  // per entry: its longer file, or SIZE_MAX
    std::vector<std::unique_ptr<LongFile>> longs;
    std::uintmax_t bytes = 0;  // of the files it holds
};

// Hands the files of entries [start, end) that are to be deflated to the
// helpers: the short ones whole, each read on the helper that compresses it;
// the longer ones read here and compressed in blocks, up to `longBudget`
// bytes of them; those over it are compressed as their entries are written.
ReadWindow ReadAndCompress(const fs::path& root, const std::vector<TreeEntry>& entries, std::size_t start,
                           std::size_t end, std::vector<DeflatedEntry>& deflated, std::uintmax_t longBudget)
{
    ReadWindow window;
    window.start = start;
    window.end = end;
    window.inputOf.assign(end - start, SIZE_MAX);
    window.longOf.assign(end - start, SIZE_MAX);
    std::vector<ParallelDeflater::Loader> loaders;
    for (std::size_t i = start; i < end; ++i) {
        const TreeEntry& entry = entries[i];
        if (entry.folder || FindDeflated(deflated, entry.name) || ZipArchiveWriter::IsStoredByName(entry.name))
            continue;
        const fs::path path = root / entry.name;
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        if (ec)
            continue;
        if (size <= ParallelDeflater::kBlockSize) {
            window.bytes += size;
            window.inputOf[i - start] = loaders.size();
            loaders.push_back([path] { return ReadFileUpTo(path, ParallelDeflater::kBlockSize); });
            continue;
        }
        std::optional<std::string> bytes = ReadFileUpTo(path, longBudget);
        if (!bytes)
            continue;
        window.bytes += bytes->size();
        longBudget -= bytes->size();
        window.longOf[i - start] = window.longs.size();
        window.longs.push_back(std::make_unique<LongFile>(std::move(*bytes)));
    }
    window.compressed = std::make_unique<ParallelDeflater::Each>(std::move(loaders));
    return window;
}

// Writes the entries of a window in order, each once its bytes are compressed.
int WriteWindow(const fs::path& root, const std::vector<TreeEntry>& entries, ReadWindow& window,
                std::vector<DeflatedEntry>& deflated, ZipArchiveWriter& archive)
{
    for (std::size_t i = window.start; i < window.end; ++i) {
        const TreeEntry& entry = entries[i];
        const fs::path path = root / entry.name;
        const std::size_t input = window.inputOf[i - window.start];
        const std::size_t longFile = window.longOf[i - window.start];
        int result = 0;
        if (entry.folder) {
            result = archive.AddZipEntry(entry.name, path, ZipEntryKind::Folder);
        } else if (DeflatedEntry* part = FindDeflated(deflated, entry.name)) {
            if (part->complete && !std::exchange(part->complete, nullptr)(*part))
                return -1;
            result = archive.AddDeflatedEntry(entry.name, path, part->crc, part->size, part->text);
        } else if (input != SIZE_MAX) {
            // A file that could not be read whole there is written as any
            // other, which reports the failure.
            const ParallelDeflater::Whole whole = window.compressed->Take(input);
            result = whole.bytes.empty()
                         ? archive.AddZipEntry(entry.name, path, ZipEntryKind::File)
                         : archive.AddDeflatedBytes(entry.name, path, whole.bytes, whole.crc, whole.size, whole.text);
        } else if (longFile != SIZE_MAX && window.longs[longFile]->Finish()) {
            result = window.longs[longFile]->AddTo(archive, entry.name, path);
            window.longs[longFile].reset();
        } else {
            result = archive.AddZipEntry(entry.name, path, ZipEntryKind::File);
        }
        if (result)
            return result;
    }
    return 0;
}

// Writes the entries in order. The files to be deflated are handed to the
// helpers a window at a time (the short ones to be read there, the longer
// ones read here and compressed in blocks), which gives each the same bytes
// however the windows fall. Windows are handed out ahead of the one being
// written while the files they hold stay within a budget, so that the
// helpers compress the next windows while this thread writes.
int AddTreeToZip(const fs::path& root, const std::vector<TreeEntry>& entries,
                 std::vector<DeflatedEntry>& deflated, ZipArchiveWriter& archive)
{
    constexpr std::size_t kWindow = 64;
    // The longer files of a window compressed in memory, at most.
    constexpr std::uintmax_t kLongBudget = 8u << 20;
    // The files of the windows read ahead, at most.
    constexpr std::uintmax_t kAheadBudget = 4u << 20;
    std::deque<ReadWindow> windows;
    std::uintmax_t held = 0;
    auto writeFirst = [&] {
        ReadWindow& first = windows.front();
        const int result = WriteWindow(root, entries, first, deflated, archive);
        held -= first.bytes;
        windows.pop_front();
        return result;
    };
    for (std::size_t start = 0; start < entries.size(); start += kWindow) {
        const std::size_t end = std::min(entries.size(), start + kWindow);
        windows.push_back(ReadAndCompress(root, entries, start, end, deflated, kLongBudget));
        held += windows.back().bytes;
        while (held > kAheadBudget && !windows.empty()) {
            if (const int result = writeFirst())
                return result;
        }
    }
    while (!windows.empty()) {
        if (const int result = writeFirst())
            return result;
    }
    return 0;
}

// Adds the subtree below root/relative (the whole tree for an empty
// `relative`, the EPUB "mimetype" aside), each folder's entry before its
// contents; 0, or the code of the failure that stopped it.
int AddFolderTreeToZip(const fs::path& root, const std::string& relative, std::vector<DeflatedEntry>& deflated,
                       ZipArchiveWriter& archive)
{
    std::vector<TreeEntry> entries;
    if (const int result = ListTree(root, relative, entries)) {
        NoteWriteFailure(root, result > 0 ? result : errno);
        return result;
    }
    return AddTreeToZip(root, entries, deflated, archive);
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
    HoldWorkLockIn(folder.native());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".pw-zip-%ld-%u.tmp", static_cast<long>(::getpid()), counter++);
        temporary = folder / name;
        if (auto archive = ZipArchiveWriter::CreateZipArchive(temporary))
            return archive;
        if (errno != EEXIST)
            break;
    }
    NoteWriteFailure(temporary, errno);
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
                    std::vector<DeflatedEntry> deflated)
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
    if (result != 0) {
        // A part that could not be read has been noted where it failed.
        if (archive->FileError() != 0)
            NoteWriteFailure(temporary, archive->FileError());
        return result;
    }
    // Claimed, never renamed over: the name may have been taken meanwhile.
    guard.keep = true;
    const std::wstring placed = ClaimOutputName(PathBytesToWide(temporary.native()), target);
    if (placed.empty()) {
        const int why = errno;
        NoteWriteFailure(targetPath, why);
        return why != 0 ? why : -1;
    }
    if (placedAt)
        *placedAt = placed;
    return 0;
}
