// Folder outputs (JPEG pages, CSV files) are opened once, when their job
// begins, and written relative to that folder: a folder swapped for a link
// while the job runs still gets the files, and the link's target none. A
// link at the path when it is opened is refused. Owns its descriptor; one
// writer thread uses it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class SpoolFile;

class OutputFolder {
public:
    OutputFolder() = default;
    explicit OutputFolder(const std::wstring& path);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    OutputFolder(OutputFolder&& other) noexcept;
    OutputFolder& operator=(OutputFolder&& other) noexcept;

    bool IsOpen() const { return fd_ >= 0; }

    // Writes `bytes` as the file `name` in the folder, replacing a file of
    // that name and never following a link of it. False, with no partial
    // file left, when the folder is not open or the write fails; errno then
    // tells why the file could not be made or written, and the failure is
    // noted (model/WriteFailure.h).
    bool WriteFile(const std::wstring& name, const std::string& bytes) const;
    // The same with the bytes of a spool file (see WriteSpooledFile).
    bool WriteFile(const std::wstring& name, SpoolFile& bytes) const;

private:
    bool WriteWith(const std::wstring& name, const std::function<bool(int fd)>& write) const;

    std::filesystem::path path_;  // as opened: names the place of a failure
    int fd_ = -1;
};
