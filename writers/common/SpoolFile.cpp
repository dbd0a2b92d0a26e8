#include "writers/common/SpoolFile.h"

#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/WriteFailure.h"
#include "platform/TempFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// Pages are appended in pieces of a few kilobytes; one system call per
// chunk keeps the spooling cheap.
constexpr std::size_t kChunk = 1 << 16;

}  // namespace

SpoolFile::~SpoolFile()
{
    Reset();
}

bool SpoolFile::Open()
{
    errno = 0;
    path_ = CreateUniqueTempFile(prefix_, ".spool");
    if (path_.empty()) {
        path_ = PrivateTempFolder();
        return false;
    }
    named_ = true;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    reading_ = false;
    return fd_ >= 0;
}

bool SpoolFile::OpenFor(bool reading)
{
    if (fd_ >= 0 && reading_ == reading)
        return true;
    // One descriptor at a time, the writer closed before the reader opens:
    // some file systems (FAT through FUSE) give back what a descriptor wrote
    // only to descriptors opened after it, and refuse writes once another
    // has read. A full disk may show when the writer closes.
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0)
        return false;
    fd_ = ::open(path_.c_str(), (reading ? O_RDONLY : O_WRONLY | O_APPEND) | O_NOFOLLOW | O_CLOEXEC);
    reading_ = reading;
    return fd_ >= 0;
}

void SpoolFile::Close()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    // Unlinked only once closed: some file systems (FAT through FUSE among
    // them) cannot read a file back once its name is gone.
    if (std::exchange(named_, false))
        ::unlink(path_.c_str());
}

bool SpoolFile::Fail()
{
    if (!failed_)
        NoteWriteFailure(path_.empty() ? PrivateTempFolder() : path_, errno);
    failed_ = true;
    // Nothing is read from a failed spool again: its file goes at once.
    const int why = errno;
    Close();
    errno = why;
    return false;
}

bool SpoolFile::Append(std::string_view bytes)
{
    if (failed_)
        return false;
    if (bytes.empty())
        return true;
    if (!named_ ? !Open() : !OpenFor(false))
        return Fail();
    size_ += bytes.size();
    if (buffer_.size() + bytes.size() < kChunk) {
        buffer_.append(bytes);
        return true;
    }
    if (!Flush() || !WriteAllToDescriptor(fd_, bytes.data(), bytes.size()))
        return Fail();
    return true;
}

bool SpoolFile::AppendWide(const std::wstring& text)
{
    if (cut_)
        return !failed_;
    const std::size_t end = text.find(L'\0');
    if (end != std::wstring::npos)
        cut_ = true;
    return Append(WStringToUtf8(end == std::wstring::npos ? text : text.substr(0, end)));
}

bool SpoolFile::Flush()
{
    if (buffer_.empty())
        return true;
    if (!named_ || !OpenFor(false) || !WriteAllToDescriptor(fd_, buffer_.data(), buffer_.size()))
        return false;
    buffer_.clear();
    return true;
}

bool SpoolFile::Read(std::uint64_t offset, std::size_t count, std::string& out)
{
    if (failed_ || offset > size_ || count > size_ - offset)
        return false;
    if (count == 0)
        return true;
    if (!Flush() || !OpenFor(true))
        return Fail();
    const std::size_t start = out.size();
    out.resize(start + count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, out.data() + start + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;  // the file is shorter than what was written
            out.resize(start);
            return Fail();
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool SpoolFile::CopyTo(const std::function<bool(const char* bytes, std::size_t count)>& sink)
{
    std::string chunk;
    for (std::uint64_t offset = 0; offset < size_; offset += chunk.size()) {
        chunk.clear();
        const std::uint64_t left = size_ - offset;
        if (!Read(offset, left < kChunk ? static_cast<std::size_t>(left) : kChunk, chunk))
            return false;
        if (!sink(chunk.data(), chunk.size()))
            return false;
    }
    return !failed_;
}

std::string SpoolFile::ReadAll()
{
    std::string all;
    Read(0, static_cast<std::size_t>(size_), all);
    return all;
}

void SpoolFile::Reset()
{
    Close();
    path_.clear();
    std::string().swap(buffer_);
    size_ = 0;
    failed_ = false;
    cut_ = false;
}

bool WriteSpooledToDescriptor(int fd, std::string_view head, SpoolFile& body, std::string_view tail)
{
    if (body.Failed() || !WriteAllToDescriptor(fd, head.data(), head.size()))
        return false;
    const bool copied =
        body.CopyTo([fd](const char* bytes, std::size_t count) { return WriteAllToDescriptor(fd, bytes, count); });
    return copied && (body.Cut() || WriteAllToDescriptor(fd, tail.data(), tail.size()));
}

bool WriteSpooledFile(const std::wstring& path, std::string_view head, SpoolFile& body, std::string_view tail)
{
    if (path.empty())
        return false;
    const std::filesystem::path file = WidePathToFilesystem(path);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        NoteWriteFailure(file, errno);
        return false;
    }
    errno = 0;
    const bool written = WriteSpooledToDescriptor(fd, head, body, tail);
    int why = errno;
    // A full disk may only show when the file is closed.
    const bool closed = ::close(fd) == 0;
    if (written && !closed)
        why = errno;
    // A spool that failed has said where already.
    if (!written || !closed)
        NoteWriteFailure(file, why);
    return written && closed;
}
