// What the model's file code (FileHelpers, FolderClaim, WorkLocks) shares
// of folders: reading a folder's entries and removing a tree by system calls
// alone, so that a signal handler may. Internal to the model.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

// A folder's entries but "." and "..", read a buffer at a time by system
// calls alone: no memory beyond the buffer, whatever the folder holds.
class FolderEntries {
public:
    explicit FolderEntries(int fd) : fd_(fd) {}

    // The next entry's name, valid until the next call; null at the end.
    const char* Next()
    {
        for (;;) {
            if (at_ >= got_) {
                got_ = ::syscall(SYS_getdents64, fd_, buffer_, sizeof buffer_);
                at_ = 0;
                if (got_ <= 0)
                    return nullptr;
            }
            const auto* entry = reinterpret_cast<const dirent64*>(buffer_ + at_);
            at_ += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                return entry->d_name;
        }
    }

    void Rewind()
    {
        ::lseek(fd_, 0, SEEK_SET);
        at_ = got_ = 0;
    }

private:
    int fd_;
    alignas(dirent64) char buffer_[8192];
    long got_ = 0;
    long at_ = 0;
};

// The errno of a folder's removal that failed, with a filled folder's told
// as ENOTEMPTY: some file systems (FAT through FUSE) answer EPERM.
int FolderRemovalError(int folder, const char* name, int error);

// Deletes the folder at `target` with everything in it; a link of that name
// is left alone.
void DeleteTree(const std::filesystem::path& target);
