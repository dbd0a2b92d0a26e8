// A timer that calls a virtual OnTimer on its object. Each object owns its
// QTimer, which Qt delivers to the thread that started it, so no registry of
// timers is needed. UI thread only: start, stop and destroy on the thread
// that runs the event loop. OnTimer must not delete the object it runs on.
#pragma once

#include <memory>

class QTimer;

class FCTimerNotify {
public:
    FCTimerNotify();
    virtual ~FCTimerNotify();

    FCTimerNotify(const FCTimerNotify&) = delete;
    FCTimerNotify& operator=(const FCTimerNotify&) = delete;

    // Stops a running timer first, then fires every elapse milliseconds.
    void StartTimer(int elapseMs);
    void StopTimer();
    bool IsTimerRunning() const;

    virtual void OnTimer() = 0;

private:
    std::unique_ptr<QTimer> m_timer;
};
