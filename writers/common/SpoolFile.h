// An append-only file in the process's private temporary folder that holds
// what a writer produces page by page and needs again only at the end (a
// document body, a table of shared strings, page texts), so that memory
// stays flat however many pages a document has. Created exclusively on the
// first append, read back by offset or copied out in chunks, and closed and
// removed by Reset, the destructor or the first failure. It keeps its name
// while it is open, as file systems that cannot read back a file unlinked
// while open (FAT through FUSE) need: what a process that ends unasked
// leaves goes with its private temporary folder (at its exit, or by the
// sweep of a later run). A failed write or read (a full disk) sticks:
// Failed() tells the end step, which then writes nothing. One owner, one
// thread; not copyable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

class SpoolFile {
public:
    // `prefix` starts the file's name in the private temporary folder.
    explicit SpoolFile(std::string prefix) : prefix_(std::move(prefix)) {}
    ~SpoolFile();
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    // Appends the bytes; false (and Failed() from then on) when the file
    // cannot be made or written.
    bool Append(std::string_view bytes);
    // Appends the text as UTF-8 the way the whole text would be encoded at
    // once: the encoding ends at a NUL character, so from the first NUL on
    // nothing more is appended and Cut() is true.
    bool AppendWide(const std::wstring& text);
    bool Cut() const { return cut_; }
    // Bytes appended so far.
    std::uint64_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    bool Failed() const { return failed_; }

    // `count` bytes from `offset`, appended to `out`; false when they are not
    // all there.
    bool Read(std::uint64_t offset, std::size_t count, std::string& out);
    // Hands every byte, in order, to `sink` in chunks; false when a read
    // fails or `sink` returns false.
    bool CopyTo(const std::function<bool(const char* bytes, std::size_t count)>& sink);
    // Every byte as one string: for tests and small documents.
    std::string ReadAll();

    // Deletes the file and forgets what it held; the next append starts anew.
    void Reset();

private:
    bool Open();
    // The file open for appending, or for reading, by a descriptor of its
    // own; false when it cannot be.
    bool OpenFor(bool reading);
    // Closes the file and removes its name; nothing when none was made.
    void Close();
    bool Flush();
    // Notes the first failure, with its errno, and makes it stick; the file
    // goes at once. False.
    bool Fail();

    std::string prefix_;
    std::filesystem::path path_;  // the file's name, kept while it is open: where a failure lies
    int fd_ = -1;
    bool reading_ = false;  // fd_ is open for reading, not for appending
    bool named_ = false;    // the file stands at path_
    std::string buffer_;
    std::uint64_t size_ = 0;
    bool failed_ = false;
    bool cut_ = false;
};

// Creates or truncates the file at `path` and writes `head`, the spool's
// bytes and `tail` into it; false when any of that fails. A cut spool (see
// AppendWide) gets no tail, as the text it stands for ended at the cut.
bool WriteSpooledFile(const std::wstring& path, std::string_view head, SpoolFile& body, std::string_view tail);
// The same into a descriptor open for writing, which stays open.
bool WriteSpooledToDescriptor(int fd, std::string_view head, SpoolFile& body, std::string_view tail);
