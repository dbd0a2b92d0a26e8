// Bounded waits of the window tests: events are processed until a condition
// holds or the time is up, never a fixed sleep.
#pragma once

#include <QApplication>
#include <QElapsedTimer>

template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 20000)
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
