// Marks a file or folder immutable (the file system's own flag, which even
// the superuser's removals and renames meet) for as long as the object
// lives: what the program cannot delete from its temporary folder, as a
// file held open on NFS or an entry the system will not let go. Needs
// CAP_LINUX_IMMUTABLE and a file system with the flag; IsSet() says whether
// it took.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace pwtest {

class ImmutableEntry {
public:
    explicit ImmutableEntry(const std::filesystem::path& path) : path_(path) { set_ = Change(true); }
    ~ImmutableEntry()
    {
        if (set_)
            Change(false);
    }
    ImmutableEntry(const ImmutableEntry&) = delete;
    ImmutableEntry& operator=(const ImmutableEntry&) = delete;

    bool IsSet() const { return set_; }
    // The path may change while the flag is set (its folder moved).
    void Moved(const std::filesystem::path& path) { path_ = path; }

private:
    bool Change(bool on) const
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool changed = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (changed) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            changed = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return changed;
    }

    std::filesystem::path path_;
    bool set_ = false;
};

}  // namespace pwtest
