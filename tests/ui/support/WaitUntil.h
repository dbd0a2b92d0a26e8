// Waiting in the window tests: the event loop runs while a condition is
// checked, so that queued calls, timers and paints go on meanwhile.
#pragma once

#include <QTest>

#include <chrono>
#include <functional>

// Runs the event loop until `done` or the limit; false when the limit came
// first. The limit only guards against a hang: a busy machine may take long
// to get there, and no test waits on it to pass.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::minutes(2))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QTest::qWait(10);
    }
    return true;
}
