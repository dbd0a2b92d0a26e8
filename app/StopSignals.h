// SIGTERM and SIGINT (a logout, Ctrl+C in a terminal) close the main window
// as its close button does: the conversion stops, and the private temporary
// folder goes when the process exits. The handler only writes a byte to a
// pipe; a socket notifier reads it on the UI thread and calls `close` there.
// A second signal ends the process at once. One instance, made on the UI
// thread once the application exists; it restores the signals' default
// handling when destroyed.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class CStopSignals : public QObject {
public:
    explicit CStopSignals(std::function<void()> close, QObject* parent = nullptr);
    ~CStopSignals() override;
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    // False when the pipe or the handlers could not be set up.
    bool IsActive() const { return m_notifier != nullptr; }

private:
    void OnSignalled();

    std::function<void()> m_close;
    int m_pipe = -1;
    QSocketNotifier* m_notifier = nullptr;
};
