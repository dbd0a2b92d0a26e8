/*
 * Puts a deadline on a stop. Arm starts one thread running Watch, which sleeps until Disarm sets
 * done_ or the grace period runs out; only in the second case does it run the last words and end
 * the process. Neither armed_ nor done_ is ever reset, so one object serves one stop, and an Arm
 * after Disarm starts no thread.
 */
#include "platform/StopWatchdog.h"

#include "model/FolderClaim.h"
#include "model/WorkLocks.h"
#include "platform/TempFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace {

std::atomic<bool> g_windowStopWatched{false};

}  // namespace

void StopWatchdog::SetWindowStopWatched(bool watched)
{
    g_windowStopWatched = watched;
}

bool StopWatchdog::WindowStopWatched()
{
    return g_windowStopWatched.load();
}

StopWatchdog::StopWatchdog(int status, std::function<void()> lastWords, std::chrono::milliseconds grace)
    : status_(status), lastWords_(std::move(lastWords)), grace_(grace)
{
}

StopWatchdog::~StopWatchdog()
{
    Disarm();
    if (thread_.joinable())
        thread_.join();
}

void StopWatchdog::Arm()
{
    // An output being claimed now would only be removed by the stop.
    StopClaimsInProgress();
    std::lock_guard<std::mutex> lock(mutex_);
    if (armed_ || done_)
        return;
    armed_ = true;
    try {
        thread_ = std::thread(&StopWatchdog::Watch, this);
    } catch (const std::system_error&) {
    }
}

void StopWatchdog::Disarm()
{
    {
        // Set under mutex_, so that Watch cannot test done_, miss the notification and sleep out
        // the grace period while the destructor waits in join.
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    disarmed_.notify_all();
}

void StopWatchdog::Watch()
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // True at once if done_ was set before the wait began. After a timeout the lock is
        // released, so a later Disarm returns without waiting but no longer prevents the end.
        if (disarmed_.wait_for(lock, grace_, [this] { return done_; }))
            return;
    }
    if (lastWords_)
        lastWords_();
    EndProcessLeavingNothing(status_);
}

void EndProcessLeavingNothing(int status)
{
    RemoveOwnHiddenWorkNow();
    RemovePrivateTempFolderFromSignal();
    _exit(status);
}

void WriteWithoutWaiting(int fd, const char* text, std::size_t size)
{
    const int saved = errno;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    struct stat st {};
    if (size == 0 || fstat(fd, &st) != 0) {
        errno = saved;
        return;
    }
    // A pipe or a terminal is opened anew, for a description of its own
    // that does not wait (the one shared with the other threads, and with
    // other processes, keeps its flags); a pipe nobody reads refuses the
    // opening.
    int out = fd;
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        char path[32] = "/proc/self/fd/";
        constexpr std::size_t kPrefix = sizeof "/proc/self/fd/" - 1;
        *std::to_chars(path + kPrefix, path + sizeof path - 1, fd).ptr = '\0';
        out = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (out < 0) {
            errno = saved;
            return;
        }
    }
    for (std::size_t written = 0; written < size;) {
        // A socket cannot be reopened through /proc, so it is told not to wait on each call
        // instead.
        const ssize_t now = S_ISSOCK(st.st_mode)
                                ? send(out, text + written, size - written, MSG_DONTWAIT | MSG_NOSIGNAL)
                                : write(out, text + written, size - written);
        // A short write goes on from where it ended: 4 of 10 bytes taken leaves 6 to offer. EINTR
        // tries again; another error, such as EAGAIN from a full pipe, drops the rest.
        if (now > 0)
            written += static_cast<std::size_t>(now);
        else if (now == 0 || errno != EINTR)
            break;
    }
    if (out != fd)
        close(out);
    errno = saved;
}
