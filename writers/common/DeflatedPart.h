// A package part deflated while it is still being written, for a part that
// grows page by page: its bytes go through a ParallelDeflater into a file of
// raw deflate data, which the packager then stores as the entry's data as it
// stands (see PackFolderToZip). The compression runs alongside the pages
// instead of after the last one, and the archive comes out byte for byte as
// if the finished part had been deflated by the packager.
//
// One object per part, used by one thread.
#pragma once

#include "writers/common/ParallelDeflate.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// A file of the package folder that already holds raw deflate data.
struct DeflatedEntry {
    std::string name;        // relative to the package folder, '/' between the parts
    std::uint32_t crc = 0;   // of the part's bytes before compression
    std::uint64_t size = 0;  // the part's size before compression
    bool text = false;       // the compressor took the start of the part for text
    // When set, the file is still being completed: called once the packager
    // reaches the entry, it completes the file and fills in the fields above
    // (false: the part failed).
    std::function<bool(DeflatedEntry& entry)> complete;
};

class DeflatedPartWriter {
public:
    DeflatedPartWriter() = default;
    // Abandons a part not finished: its file is removed.
    ~DeflatedPartWriter();
    DeflatedPartWriter(const DeflatedPartWriter&) = delete;
    DeflatedPartWriter& operator=(const DeflatedPartWriter&) = delete;

    // Starts a part that becomes the file `target`; the compressed bytes go to
    // a new file beside it until Finish. False when that file cannot be made.
    bool Open(const std::filesystem::path& target);
    bool IsOpen() const { return file_ != nullptr; }

    // False once compressing or writing failed; later calls then do nothing.
    bool Write(const char* bytes, std::size_t count);
    bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }

    // Compresses the rest, closes the file and puts it at the target,
    // complete. No more input follows.
    bool EndInput();
    // Ends the input when EndInput has not and describes the file at the
    // target as `entryName` in `entry`.
    // False, with nothing left at either name it made, when any of it failed.
    bool Finish(const std::string& entryName, DeflatedEntry& entry);

    // Stops the part and removes its file.
    void Abandon();

private:
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;    // the compressed bytes: beside the target until EndInput, then the target
    std::filesystem::path target_;
    bool ended_ = false;            // EndInput has put the file at the target
    std::unique_ptr<ParallelDeflater> deflater_;
    bool ok_ = false;
};
