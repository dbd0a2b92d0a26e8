/*
 * Writes files into one folder through a folder descriptor the object owns. The constructor opens
 * it, and both WriteFile overloads hand WriteWith a callback that fills the new file. WriteWith
 * removes the old name, creates the file, runs the callback and closes; a failed write or close
 * deletes the partial file and returns false.
 */
#include "writers/common/OutputFolder.h"

#include "model/FileHelpers.h"
#include "model/WriteFailure.h"
#include "writers/common/SpoolFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

// The initialiser of fd_ reads path_, so path_ must be declared before it in the class.
OutputFolder::OutputFolder(const std::wstring& path)
    : path_(WidePathToFilesystem(path)),
      fd_(path.empty() ? -1 : ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
{
    if (!path.empty() && fd_ < 0)
        NoteWriteFailure(path_, errno);
}

OutputFolder::~OutputFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The source is left with -1, so its destructor does not close the descriptor now owned here.
OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1))
{
}

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool OutputFolder::WriteFile(const std::wstring& name, const std::string& bytes) const
{
    return WriteWith(name, [&bytes](int out) { return WriteAllToDescriptor(out, bytes.data(), bytes.size()); });
}

bool OutputFolder::WriteFile(const std::wstring& name, SpoolFile& bytes) const
{
    return WriteWith(name, [&bytes](int out) { return WriteSpooledToDescriptor(out, {}, bytes, {}); });
}

bool OutputFolder::WriteWith(const std::wstring& name, const std::function<bool(int fd)>& write) const
{
    if (fd_ < 0 || name.empty())
        return false;
    const std::string file = WidePathToFilesystem(name).native();
    // A file of the name is replaced; a link of the name is removed, not
    // followed.
    ::unlinkat(fd_, file.c_str(), 0);
    // O_EXCL refuses a name that still exists, for example because the removal failed.
    const int out = ::openat(fd_, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        NoteWriteFailure(path_ / file, errno);
        return false;
    }
    // Cleared so that a callback failing without setting errno is reported as EIO, not with a
    // stale code.
    errno = 0;
    const bool written = write(out);
    int why = errno;
    // A full disk may only show when the file is closed.
    const bool closed = ::close(out) == 0;
    if (written && !closed)
        why = errno;
    if (!written || !closed) {
        ::unlinkat(fd_, file.c_str(), 0);
        errno = why != 0 ? why : EIO;
        // Bytes from a spool that failed were noted where it failed.
        NoteWriteFailure(path_ / file, errno);
        return false;
    }
    return true;
}
