// Bounded waits of the window tests: events are processed until a condition
// holds or the time is up, never a fixed sleep. The bound only guards against
// a hang, generous for a busy machine.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
