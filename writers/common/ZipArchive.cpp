/*
 * Writes ZIP entries through the minizip library, whose output goes to a file buffered by its
 * tail. A file entry is either stored, with the library working out checksum and size, or
 * deflated, in which case compressed bytes arrive from ParallelDeflater or from the caller and the
 * size and checksum are supplied as the entry closes. The library handle writes through the
 * ArchiveFile, so the file must outlive the handle. Entries are written one at a time, and closing
 * the handle writes the central directory and then closes the file.
 */
#include "writers/common/ZipArchive.h"

#include "model/WriteFailure.h"
#include "writers/common/ParallelDeflate.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// The archive file, written through a buffer of its tail: after each entry
// the library goes back to the entry's header to fill in its checksum and
// sizes, which on a plain stream costs a flush and two seeks an entry.
// Headers already written out are filled in where they stand. The file was
// created exclusively, so no other file can slip in between creating the
// name and writing to it.
class ZipArchiveWriter::ArchiveFile {
public:
    explicit ArchiveFile(int fd) : fd_(fd) {}
    ~ArchiveFile() { Close(); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Returns the full count or 0, since the library takes anything short of the count as a
    // failure. Bytes that straddle the tail's start are split: with tailStart_ 1000, position_ 990
    // and 30 bytes, 10 go to the file at 990 and 20 to the start of the tail.
    std::size_t Write(const char* bytes, std::size_t count)
    {
        const std::size_t asked = count;
        // A header before the tail goes straight to its place in the file.
        if (position_ < tailStart_) {
            const std::size_t before =
                static_cast<std::size_t>(std::min<std::uint64_t>(count, tailStart_ - position_));
            if (!WriteAt(position_, bytes, before))
                return 0;
            position_ += before;
            bytes += before;
            count -= before;
        }
        if (count > 0) {
            const std::size_t at = static_cast<std::size_t>(position_ - tailStart_);
            if (at + count > tail_.size())
                tail_.resize(at + count);
            std::memcpy(tail_.data() + at, bytes, count);
            position_ += count;
            // Flushed only after a write that ends at the end of the file, not while an earlier
            // header is being rewritten.
            if (tail_.size() >= kTailLimit && position_ == tailStart_ + tail_.size() && !Flush())
                return 0;
        }
        return asked;
    }

    bool Seek(std::uint64_t offset, int origin)
    {
        std::uint64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR)
            base = position_;
        else if (origin == ZLIB_FILEFUNC_SEEK_END)
            base = tailStart_ + tail_.size();
        else if (origin != ZLIB_FILEFUNC_SEEK_SET)
            return false;
        position_ = base + offset;
        return true;
    }

    std::uint64_t Tell() const { return position_; }
    int Error() const { return error_; }

    // The library's file functions over this file.
    zlib_filefunc64_def Functions()
    {
        zlib_filefunc64_def functions{};
        // The descriptor is already open, so the stream handed back is the ArchiveFile itself,
        // which Of turns back into an object in the other functions.
        functions.zopen64_file = [](voidpf opaque, const void*, int) -> voidpf { return opaque; };
        functions.zread_file = [](voidpf, voidpf, void*, uLong) -> uLong { return 0; };  // only written
        functions.zwrite_file = [](voidpf, voidpf stream, const void* bytes, uLong count) -> uLong {
            return static_cast<uLong>(Of(stream).Write(static_cast<const char*>(bytes), count));
        };
        functions.ztell64_file = [](voidpf, voidpf stream) -> ZPOS64_T { return Of(stream).Tell(); };
        functions.zseek64_file = [](voidpf, voidpf stream, ZPOS64_T offset, int origin) -> long {
            return Of(stream).Seek(offset, origin) ? 0 : -1;
        };
        functions.zclose_file = [](voidpf, voidpf stream) -> int { return Of(stream).Close(); };
        functions.zerror_file = [](voidpf, voidpf stream) -> int { return Of(stream).Error(); };
        // The library keeps this pointer, so the object must stay at its address until the handle
        // is closed.
        functions.opaque = this;
        return functions;
    }

    // Writes out the tail and closes the file: 0 when all of it got there.
    int Close()
    {
        // The library's close and the destructor both come here; the second call touches no
        // descriptor and repeats whether an error was recorded.
        if (fd_ < 0)
            return error_ != 0 ? -1 : 0;
        const bool flushed = Flush();
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
        if (!closed && error_ == 0)
            error_ = errno;
        return flushed && closed ? 0 : -1;
    }

private:
    static constexpr std::size_t kTailLimit = 1u << 20;

    static ArchiveFile& Of(voidpf stream) { return *static_cast<ArchiveFile*>(stream); }

    bool Flush()
    {
        if (tail_.empty())
            return true;
        if (!WriteAt(tailStart_, tail_.data(), tail_.size()))
            return false;
        tailStart_ += tail_.size();
        tail_.clear();
        return true;
    }

    // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. Once
    // error_ is set nothing more is written, which keeps the first cause for Error().
    bool WriteAt(std::uint64_t offset, const char* bytes, std::size_t count)
    {
        while (count > 0 && error_ == 0) {
            const ssize_t written = ::pwrite(fd_, bytes, count, static_cast<off_t>(offset));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                // A write of 0 bytes sets no errno; EIO stands in for it and ends a loop that
                // would otherwise make no progress.
                error_ = written < 0 ? errno : EIO;
                break;
            }
            bytes += written;
            count -= static_cast<std::size_t>(written);
            offset += static_cast<std::uint64_t>(written);
        }
        return error_ == 0;
    }

    int fd_;
    std::string tail_;  // the file from tailStart_ to its end
    // Moves on only with a successful Flush, after which the tail is empty.
    std::uint64_t tailStart_ = 0;
    std::uint64_t position_ = 0;
    int error_ = 0;
};

namespace {

bool EndsWith(const std::string& text, const char* suffix)
{
    const std::string tail(suffix);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The entry's date: the source's modification time in local time, as other
// ZIP tools write it; the DOS format starts in 1980.
zip_fileinfo MakeFileInfo(const fs::path& source, ZipEntryKind kind)
{
    zip_fileinfo info{};
    struct stat st {};
    std::time_t when = 0;
    if (!source.empty() && ::stat(source.c_str(), &st) == 0)
        when = st.st_mtime;
    std::tm local{};
    // tm_year counts from 1900, so 80 is 1980. A failed stat leaves when at 0 and, like an earlier
    // date, takes 1 January 1980 below, tm_mon staying 0.
    if (when != 0 && localtime_r(&when, &local) && local.tm_year >= 80) {
        info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    } else {
        info.tmz_date.tm_mday = 1;
        info.tmz_date.tm_year = 1980;
    }
    // The MS-DOS directory attribute marks folder entries for every reader.
    info.external_fa = kind == ZipEntryKind::Folder ? 0x10 : 0;
    return info;
}

// Level 0 selects method 0 and lets the library compute checksum and size; any other level marks
// the entry raw, so it must be closed with zipCloseFileInZipRaw64.
int OpenEntry(zipFile handle, const std::string& name, const zip_fileinfo& info, int level, unsigned long flags)
{
    // zip64 off: a small archive needs no extra fields, and EPUB readers
    // require that the stored first entry has none. Deflated data comes
    // ready-made (raw) with its checksum and size given at the close.
    return zipOpenNewFileInZip4_64(handle, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   level ? Z_DEFLATED : 0, level, level ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                   Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags, 0);
}

// Bit 11 tells readers that a name with non-ASCII bytes is UTF-8.
uLong NameFlags(const std::string& name)
{
    for (unsigned char c : name) {
        if (c >= 0x80)
            return 0x800;
    }
    return 0;
}

// Copies the rest of `input` into the open entry as it stands.
int CopyBytes(zipFile handle, std::FILE* input)
{
    std::array<char, 64 * 1024> buffer;
    int result = ZIP_OK;
    std::size_t count = 0;
    while (result == ZIP_OK && (count = std::fread(buffer.data(), 1, buffer.size(), input)) > 0)
        result = zipWriteInFileInZip(handle, buffer.data(), static_cast<unsigned>(count));
    // fread returns 0 both at the end and on an error; without this check a half-read source would
    // pass as a whole one.
    if (result == ZIP_OK && std::ferror(input))
        result = ZIP_ERRNO;
    return result;
}

int CopyStored(zipFile handle, std::FILE* input)
{
    const int result = CopyBytes(handle, input);
    return result == ZIP_OK ? zipCloseFileInZip(handle) : result;
}

// Reads the source in blocks and feeds them to the deflater, which hands compressed bytes to the
// sink below; the sink opens the entry and writes to it.
int CopyDeflated(zipFile handle, std::FILE* input, const std::string& name, zip_fileinfo& info,
                 unsigned long flags)
{
    struct stat st {};
    // The size only helps to choose the number of helpers; reading goes on to the end of the file
    // whatever it says.
    const std::uint64_t size = ::fstat(::fileno(input), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    int written = ZIP_OK;
    bool opened = false;
    // The sink is made before the deflater it asks for the text flag, so it reaches it through
    // this pointer, set before any input is written.
    ParallelDeflater* self = nullptr;
    ParallelDeflater deflater(
        [&](const char* bytes, std::size_t count) {
            // The entry opens with the first compressed bytes, once the text
            // flag (bit 0 of the internal attributes) is known.
            if (!opened) {
                info.internal_fa = self->FirstBlockIsText() ? 1 : 0;
                written = OpenEntry(handle, name, info, 8, flags);
                opened = written == ZIP_OK;
            }
            if (written == ZIP_OK)
                written = zipWriteInFileInZip(handle, bytes, static_cast<unsigned>(count));
            return written == ZIP_OK;
        },
        ParallelDeflater::HelpersFor(size));
    self = &deflater;
    std::vector<char> buffer(ParallelDeflater::kBlockSize);
    std::size_t count = 0;
    bool ok = true;
    while (ok && (count = std::fread(buffer.data(), 1, buffer.size(), input)) > 0)
        ok = deflater.Write(buffer.data(), count);
    if (ok && std::ferror(input))
        return ZIP_ERRNO;
    if (ok)
        ok = deflater.Finish();
    // written tells a library failure from one in the deflater, which has no ZIP code of its own.
    if (!ok)
        return written != ZIP_OK ? written : ZIP_INTERNALERROR;
    // The library saw only compressed bytes, so it is given the uncompressed size and checksum.
    return zipCloseFileInZipRaw64(handle, deflater.InputSize(), deflater.Crc32());
}

}  // namespace

std::unique_ptr<ZipArchiveWriter> ZipArchiveWriter::CreateZipArchive(const fs::path& path)
{
    // O_EXCL makes a taken name fail with EEXIST, on which CreateTemporaryArchive tries another
    // name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<ArchiveFile>(fd);
    zlib_filefunc64_def functions = file->Functions();
    zipFile handle = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (!handle) {
        errno = ENOMEM;
        return nullptr;
    }
    return std::unique_ptr<ZipArchiveWriter>(new ZipArchiveWriter(handle, std::move(file)));
}

ZipArchiveWriter::ZipArchiveWriter(void* handle, std::unique_ptr<ArchiveFile> file)
    : handle_(handle), file_(std::move(file))
{
}

ZipArchiveWriter::~ZipArchiveWriter()
{
    // Runs before file_ is destroyed, so the directory can still be written through it.
    if (handle_)
        zipClose(handle_, nullptr);
}

// Matching is case-sensitive: a.zip is stored, a.ZIP is deflated. ReadAndCompress asks the same
// question to pass over files that will be stored.
bool ZipArchiveWriter::IsStoredByName(const std::string& name)
{
    static const char* const kCompressedSuffixes[] = {".Z", ".zip", ".zoo", ".arc", ".lzh", ".arj", ".gz", ".tgz"};
    for (const char* suffix : kCompressedSuffixes) {
        if (EndsWith(name, suffix))
            return true;
    }
    return false;
}

int ZipArchiveWriter::AddZipEntry(const std::string& name, const fs::path& source, ZipEntryKind kind,
                                  ZipCompression compression)
{
    if (!handle_)
        return ZIP_PARAMERROR;
    const bool folder = kind == ZipEntryKind::Folder;
    const std::string entryName = folder ? name + "/" : name;
    // The ZIP header has 16 bits for the name's length; a folder's closing slash counts, so a
    // folder name of 65535 bytes is refused.
    if (entryName.empty() || entryName.size() > 0xFFFF)
        return ZIP_PARAMERROR;

    FILE* input = nullptr;
    if (!folder) {
        // Opened before the entry, so a missing source leaves no half-made entry in the archive.
        input = std::fopen(source.c_str(), "rb");
        if (!input) {
            NoteWriteFailure(source, errno);
            return ZIP_ERRNO;
        }
    }
    const bool stored = folder || compression == ZipCompression::Store || IsStoredByName(entryName);
    const uLong flags = NameFlags(entryName);
    zip_fileinfo info = MakeFileInfo(source, kind);
    if (stored) {
        int result = OpenEntry(handle_, entryName, info, 0, flags);
        if (result == ZIP_OK && input)
            result = CopyStored(handle_, input);
        else if (result == ZIP_OK)
            result = zipCloseFileInZip(handle_);
        if (input)
            std::fclose(input);
        return result;
    }
    const int result = CopyDeflated(handle_, input, entryName, info, flags);
    std::fclose(input);
    return result;
}

int ZipArchiveWriter::AddDeflatedEntry(const std::string& name, const fs::path& source, std::uint32_t crc,
                                       std::uint64_t size, bool text)
{
    FILE* input = std::fopen(source.c_str(), "rb");
    if (!input) {
        NoteWriteFailure(source, errno);
        return handle_ ? ZIP_ERRNO : ZIP_PARAMERROR;
    }
    const int result = AddRawEntry(name, source, crc, size, text, [&] { return CopyBytes(handle_, input); });
    std::fclose(input);
    return result;
}

int ZipArchiveWriter::AddDeflatedBytes(const std::string& name, const fs::path& source, const std::string& bytes,
                                       std::uint32_t crc, std::uint64_t size, bool text)
{
    // All bytes go in one library call whose count is an unsigned int.
    if (bytes.size() > 0xFFFFFFFFu)
        return ZIP_PARAMERROR;
    return AddRawEntry(name, source, crc, size, text, [&] {
        return zipWriteInFileInZip(handle_, bytes.data(), static_cast<unsigned>(bytes.size()));
    });
}

int ZipArchiveWriter::AddRawEntry(const std::string& name, const fs::path& source, std::uint32_t crc,
                                  std::uint64_t size, bool text, const std::function<int()>& writeData)
{
    if (!handle_)
        return ZIP_PARAMERROR;
    // A closing slash would make readers take the entry for a folder.
    if (name.empty() || name.size() > 0xFFFF || name.back() == '/')
        return ZIP_PARAMERROR;
    zip_fileinfo info = MakeFileInfo(source, ZipEntryKind::File);
    info.internal_fa = text ? 1 : 0;
    int result = OpenEntry(handle_, name, info, 8, NameFlags(name));
    if (result == ZIP_OK)
        result = writeData();
    if (result == ZIP_OK)
        result = zipCloseFileInZipRaw64(handle_, size, crc);
    return result;
}

int ZipArchiveWriter::FileError() const
{
    // Still answers after CloseZipHandle, since file_ lives until the writer is destroyed;
    // PackFolderToZip asks it then.
    return file_->Error();
}

int ZipArchiveWriter::CloseZipHandle()
{
    if (!handle_)
        return ZIP_PARAMERROR;
    // Up to a tail of data may reach the file only here, so earlier successes do not prove the
    // archive is whole. The library frees the handle even on failure, hence the reset.
    const int result = zipClose(handle_, nullptr);
    handle_ = nullptr;
    return result;
}
