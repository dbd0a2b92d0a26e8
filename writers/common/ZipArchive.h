// A ZIP archive being written: one object per archive, used by one thread.
// Entries are added one after another and the central directory is written by
// CloseZipHandle (or, with its result lost, by the destructor). Failures come
// back as non-zero codes; the caller decides what becomes of a failed file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

enum class ZipEntryKind { File, Folder };

// How a file entry's data is written: by its name (stored for names that are
// already compressed archives, deflated at level 8 otherwise) or stored.
enum class ZipCompression { ByName, Store };

class ZipArchiveWriter {
public:
    // Creates a new file at `path` (never an existing one: the call fails when
    // the name is taken) and opens an archive on it. Null when either fails;
    // errno then tells why.
    static std::unique_ptr<ZipArchiveWriter> CreateZipArchive(const std::filesystem::path& path);

    ~ZipArchiveWriter();
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

    // Adds an entry named `name` ('/' between its parts; a folder's name gets
    // its closing '/' here). A file entry's data is read from `source`; for a
    // folder, `source` (may be empty) only gives the entry its date.
    // 0 when the entry is complete, otherwise a negative code.
    int AddZipEntry(const std::string& name, const std::filesystem::path& source, ZipEntryKind kind,
                    ZipCompression compression = ZipCompression::ByName);

    // Adds a file entry whose data, read from `source`, is already raw
    // deflate (level 8) of `size` bytes with checksum `crc`; `text` is the
    // compressor's verdict that archive tools keep as the entry's text flag.
    // The entry comes out as AddZipEntry would have written it for the
    // uncompressed file. 0 when the entry is complete, otherwise a negative
    // code.
    int AddDeflatedEntry(const std::string& name, const std::filesystem::path& source, std::uint32_t crc,
                         std::uint64_t size, bool text);

    // As AddDeflatedEntry, with the raw deflate data in `bytes`; `source`
    // only gives the entry its date.
    int AddDeflatedBytes(const std::string& name, const std::filesystem::path& source, const std::string& bytes,
                         std::uint32_t crc, std::uint64_t size, bool text);

    // Writes the central directory and closes the file; 0 when all of it
    // reached the file. Later calls return a negative code.
    int CloseZipHandle();

    // The errno of the first write to the archive's file that failed, its
    // close included; 0 while none has.
    int FileError() const;

    // True when a file of this name is stored rather than deflated.
    static bool IsStoredByName(const std::string& name);

private:
    class ArchiveFile;

    ZipArchiveWriter(void* handle, std::unique_ptr<ArchiveFile> file);
    // A deflated entry whose data `writeData` writes as it stands.
    int AddRawEntry(const std::string& name, const std::filesystem::path& source, std::uint32_t crc,
                    std::uint64_t size, bool text, const std::function<int()>& writeData);

    void* handle_;  // the library's archive handle; null once closed
    std::unique_ptr<ArchiveFile> file_;  // what the handle writes to; closed with it
};
