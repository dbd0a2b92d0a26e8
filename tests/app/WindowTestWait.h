// Bounded waits of the window tests: events are processed until a condition
// holds or the time is up, never a fixed sleep. The bound only guards against
// a hang, generous for a busy machine.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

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

// Runs the application's loop as the program does, until Qt ends it when the
// last window has gone; false when the bound came first (the loop is then
// ended here).
inline bool RunProgramLoop(int milliseconds = 300000)
{
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        QApplication::quit();
    });
    guard.start(milliseconds);
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::exec();
    return !timedOut;
}
