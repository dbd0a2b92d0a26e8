/*
 * Runs a virtual Run on one owned thread, steered by a stop flag, a pause flag and a state that
 * share m_lock. Callers change these under the lock and then notify m_wake; the thread sleeps on
 * predicates over them, so a change made before it starts waiting is still seen.
 */
#include "ui/detect/ThreadBase.h"

CThreadBase_Win32::CThreadBase_Win32()
{
    m_thread = std::thread([this] { ThreadBase_Win32EntryProc(); });
}

CThreadBase_Win32::~CThreadBase_Win32()
{
    StopThread();
}

void CThreadBase_Win32::ThreadBase_Win32EntryProc()
{
    {
        // "Created suspended": Run is not called before Resume, so a derived
        // object is complete by then.
        std::unique_lock lock(m_lock);
        m_wake.wait(lock, [this] { return m_stop || m_state != THREAD_STATE_CREATED; });
        // A stop that comes before the first Resume ends the thread without Run being called.
        if (m_stop)
            return;
    }
    Run();
}

void CThreadBase_Win32::Resume()
{
    {
        std::lock_guard lock(m_lock);
        m_pause = false;
        m_state = THREAD_STATE_RUNNING;
    }
    m_wake.notify_all();
}

void CThreadBase_Win32::RequestPause()
{
    {
        std::lock_guard lock(m_lock);
        // Only the flag changes; the state stays RUNNING until the thread itself reaches
        // SuspendSelf.
        m_pause = true;
    }
    m_wake.notify_all();
}

int CThreadBase_Win32::GetState() const
{
    std::lock_guard lock(m_lock);
    return m_state;
}

bool CThreadBase_Win32::IsStopRequested() const
{
    std::lock_guard lock(m_lock);
    return m_stop;
}

bool CThreadBase_Win32::IsPauseRequested() const
{
    std::lock_guard lock(m_lock);
    return m_pause;
}

bool CThreadBase_Win32::SuspendSelf()
{
    std::unique_lock lock(m_lock);
    m_state = THREAD_STATE_SELF_SUSPENDED;
    m_wake.wait(lock, [this] { return m_stop || m_state == THREAD_STATE_RUNNING; });
    return !m_stop;
}

void CThreadBase_Win32::Run()
{
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop || m_pause; });
            if (m_stop)
                return;
        }
        // Resume clears m_pause as it wakes this wait, so the next round blocks again.
        if (!SuspendSelf())
            return;
    }
}

void CThreadBase_Win32::StopThread()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // After the first join the thread is no longer joinable, which makes a repeated call harmless.
    // The id check keeps the thread from joining itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}
