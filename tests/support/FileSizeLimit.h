// Makes every write beyond a size in any file of the process fail, as a full
// disk does, for as long as the object lives. Each test runs in its own
// process, so no other test sees the limit.
#pragma once

#include <sys/resource.h>

#include <csignal>

// The line the JPEG library prints to the standard error when a write of
// its file fails, as past the limit.
inline constexpr char kJpegLibraryWriteError[] = "Output file write error --- out of disk space?";

namespace pwtest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Past the limit a write fails with EFBIG instead of killing the process.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

}  // namespace pwtest
