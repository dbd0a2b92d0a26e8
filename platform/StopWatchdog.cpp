#include "platform/StopWatchdog.h"

#include "model/FolderClaim.h"
#include "model/WorkLocks.h"
#include "platform/TempFolder.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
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
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    disarmed_.notify_all();
}

void StopWatchdog::Watch()
{
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (disarmed_.wait_for(lock, grace_, [this] { return done_; }))
            return;
    }
    if (lastWords_)
        lastWords_();
    EndProcessLeavingNothing(status_);
}

void EndProcessLeavingNothing(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    RemoveOwnHiddenWorkNow();
    RemovePrivateTempFolderFromSignal();
    _exit(status);
}
