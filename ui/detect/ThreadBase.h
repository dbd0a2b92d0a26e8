// Gives an object one thread of its own, created suspended: the thread waits
// until Resume before it calls the virtual Run, and Run suspends itself on a
// pause request by waiting, never by polling. Every wait can be woken by a
// stop, so the destructor's join ends after at most the work in progress.
// No thread is ever suspended or ended from outside.
//
// A derived class whose Run uses its own members calls StopThread first in
// its destructor, so that the thread has ended before those members go.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class CThreadBase_Win32 {
public:
    enum ThreadState { THREAD_STATE_CREATED = 0, THREAD_STATE_RUNNING = 1, THREAD_STATE_SELF_SUSPENDED = 2 };

    CThreadBase_Win32();
    virtual ~CThreadBase_Win32();

    CThreadBase_Win32(const CThreadBase_Win32&) = delete;
    CThreadBase_Win32& operator=(const CThreadBase_Win32&) = delete;

    // Clears the pause; a thread that waits to start or suspended itself goes on.
    virtual void Resume();
    // The thread suspends itself at its next check.
    virtual void RequestPause();

    int GetState() const;

protected:
    // The thread's body; the default waits for a pause and suspends itself,
    // until a stop.
    virtual void Run();

    bool IsStopRequested() const;
    bool IsPauseRequested() const;
    // Suspends the calling (own) thread until Resume or a stop; false on a stop.
    bool SuspendSelf();
    // Requests the stop, wakes the thread and joins it. Idempotent.
    void StopThread();

private:
    void ThreadBase_Win32EntryProc();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_pause = false;
    int m_state = THREAD_STATE_CREATED;
    std::thread m_thread;
};
