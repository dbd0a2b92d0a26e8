/*
 * Writes text and byte buffers to files named by wide paths, and deletes folders or tests whether
 * a path exists. A write goes through OpenFile, which owns the stdio handle, and counts as done
 * once both the writing and the closing have succeeded. Mode "wb" empties an existing file on
 * opening, so a write that fails later does not bring the old content back.
 */
#include "engine/model/FileHelpers.h"

#include "engine/model/Encoding.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace {

// One file opened with stdio, closed on every path out.
class OpenFile {
public:
    OpenFile(const std::wstring& path, const char* mode)
        : file_(std::fopen(WidePathToFilesystem(path).c_str(), mode))
    {
    }
    ~OpenFile()
    {
        if (file_)
            std::fclose(file_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }

    // A count of 0 succeeds without touching `bytes`, which may then be null, as WriteBytesToFile
    // allows.
    bool Write(const void* bytes, std::size_t count)
    {
        return count == 0 || std::fwrite(bytes, 1, count, file_) == count;
    }

    // Closing flushes: a full disk may only show here.
    bool Close()
    {
        const int result = std::fclose(file_);
        // fclose gives up the handle even when it fails, so the pointer is cleared at once to keep
        // the destructor from closing it again.
        file_ = nullptr;
        return result == 0;
    }

private:
    std::FILE* file_;
};

bool WriteWhole(const std::wstring& path, const void* bytes, std::size_t count)
{
    if (path.empty())
        return false;
    OpenFile file(path, "wb");
    if (!file.IsOpen())
        return false;
    const bool written = file.Write(bytes, count);
    return file.Close() && written;
}

}  // namespace

std::filesystem::path WidePathToFilesystem(const std::wstring& path)
{
    // A backslash is an ordinary character of a Linux file name, and bytes of
    // a name that were not UTF-8 come back as they were.
    return std::filesystem::path(WideToPathBytes(path));
}

bool WriteUtf8File(const std::wstring& path, const std::wstring& text)
{
    if (text.empty())
        return false;
    const std::string bytes = WStringToUtf8(text);
    return WriteWhole(path, bytes.data(), bytes.size());
}

bool WriteStringToFile(const std::wstring& path, const std::string& bytes)
{
    if (bytes.empty())
        return false;
    return WriteWhole(path, bytes.data(), bytes.size());
}

bool WriteStringRangeToFile(const std::vector<std::string>& strings, const std::wstring& path, int start,
                            int end)
{
    if (strings.empty() || path.empty())
        return false;
    OpenFile file(path, "wb");
    if (!file.IsOpen())
        return false;
    bool written = true;
    // The range is half open and clamped to the list: with 5 strings, start -2 and end 9 write
    // indexes 0 to 4. A range from 3 to 2 writes nothing, yet leaves an empty file and returns
    // true.
    const long long limit = std::min<long long>(static_cast<long long>(strings.size()), end);
    for (long long index = std::max(start, 0); written && index < limit; ++index) {
        const std::string& piece = strings[static_cast<std::size_t>(index)];
        written = file.Write(piece.data(), piece.size());
    }
    return file.Close() && written;
}

bool WriteStringRangeToFile(const std::wstring& path, const std::vector<std::string>& strings, int start,
                            int end)
{
    return WriteStringRangeToFile(strings, path, start, end);
}

bool WriteChsTextFile(const std::wstring& path, const std::wstring& text)
{
    // An empty text is not refused here, unlike in WriteUtf8File.
    const std::string bytes = WStringToChsNarrow(text);
    return WriteWhole(path, bytes.data(), bytes.size());
}

bool AppendUtf8FileWithBom(const std::wstring& path, const std::wstring& text)
{
    if (path.empty())
        return false;
    OpenFile file(path, "ab");
    if (!file.IsOpen())
        return false;
    static const unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
    const std::string bytes = WStringToUtf8(text);
    // The text is skipped when the mark could not be written.
    const bool written = file.Write(kBom, sizeof kBom) && file.Write(bytes.data(), bytes.size());
    return file.Close() && written;
}

bool WriteBytesToFile(const std::wstring& path, const void* bytes, std::size_t count)
{
    // Null with a count of 0 is accepted and makes an empty file.
    if (!bytes && count != 0)
        return false;
    return WriteWhole(path, bytes, count);
}

void DeleteFolderTree(const std::wstring& folder)
{
    if (folder.empty())
        return;
    const std::filesystem::path target = WidePathToFilesystem(folder);
    std::error_code error;
    // symlink_status does not follow a link, so a link to a folder is left alone, as are plain
    // files and missing names.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(target, error)))
        return;
    std::filesystem::remove_all(target, error);
}

bool FileExists(const std::wstring& path)
{
    if (path.empty())
        return false;
    std::error_code error;
    // A dangling link counts as existing, since the link itself is looked at. A status that cannot
    // be read gives false instead of an exception.
    return std::filesystem::exists(std::filesystem::symlink_status(WidePathToFilesystem(path), error));
}
