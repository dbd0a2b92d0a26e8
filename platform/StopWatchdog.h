// Ends the process when a stop that was asked has not ended its work within
// a grace period. A page thread inside one call of the PDF library cannot be
// stopped from outside (it answers a cancel only between calls, and one call
// can take minutes), nor killed safely: so once a stop (a signal, the
// window's close) is asked, the watchdog waits, and when the work is not done
// in time it removes what the process made that a finished stop would have
// removed (its hidden work beside the outputs and its private temporary
// folder) and ends the process with the status a stop ends it with, through
// _exit: nothing else runs, no destructor waits on the thread still inside
// the library. Arm and Disarm from any thread; the owner destroys it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

class StopWatchdog {
public:
    // Long enough for a cancel to end the work where the library answers
    // it (a page between two calls gives up in milliseconds, a package being
    // deleted in well under a second), short enough that the process ends
    // within three seconds of the stop.
    static constexpr std::chrono::milliseconds kGrace{2000};

    // `status`: the exit status when the watchdog ends the process.
    // `lastWords`: run on the watchdog's thread just before it ends the
    // process (what the program reports of the files it finished); it must
    // not wait for the work, nor for a lock or an output another thread may
    // hold for ever (WriteWithoutWaiting writes).
    explicit StopWatchdog(int status, std::function<void()> lastWords = {}, std::chrono::milliseconds grace = kGrace);
    // Disarms it and joins its thread.
    ~StopWatchdog();
    StopWatchdog(const StopWatchdog&) = delete;
    StopWatchdog& operator=(const StopWatchdog&) = delete;

    // Whether the window's stop is watched: on in the program, which turns
    // it on as it starts; off in a process that drives windows and
    // conversions for a test that goes on after their stop. Set before any
    // window; read from any thread.
    static void SetWindowStopWatched(bool watched);
    static bool WindowStopWatched();

    // A stop was asked: the grace period starts, on the first call only,
    // and folder outputs being claimed entry by entry stop where they are
    // (StopClaimsInProgress). Where no thread can be started the process is
    // left to end as it can.
    void Arm();
    // The stop ended the work: the watchdog does nothing more.
    void Disarm();

private:
    void Watch();

    const int status_;
    const std::function<void()> lastWords_;
    const std::chrono::milliseconds grace_;
    std::mutex mutex_;
    std::condition_variable disarmed_;  // with mutex_
    bool armed_ = false;                // under mutex_
    bool done_ = false;                 // under mutex_
    std::thread thread_;
};

// Removes this process's hidden work beside its outputs and its private
// temporary folder and ends the process with `status` at once, whatever its
// other threads are doing, by system calls alone (also from a signal
// handler). The standard streams are left as they are: a thread may hold
// them, waiting for ever on a pipe nobody reads. Whoever ends the process
// so flushes what it wrote first.
[[noreturn]] void EndProcessLeavingNothing(int status);

// Writes `size` bytes from `text` to the descriptor `fd` as far as it takes
// them at once: what a pipe, terminal or socket nobody reads does not take
// is dropped. By system calls alone, for a process's end: SIGPIPE is
// ignored from then on, so that a reader gone does not end the process
// with its signal instead.
void WriteWithoutWaiting(int fd, const char* text, std::size_t size);
