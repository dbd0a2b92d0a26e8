/*
 * Turns bytes on the stop-signal pipe into one call of the close callback, and stays inactive when
 * the pipe cannot be made.
 */
#include "app/StopSignals.h"

#include "platform/StopSignalPipe.h"

#include <QSocketNotifier>

#include <unistd.h>

CStopSignals::CStopSignals(std::function<void()> close, QObject* parent) : QObject(parent), m_close(std::move(close))
{
    m_pipe = InstallStopSignalPipe(true);
    if (m_pipe < 0)
        return;
    m_notifier = new QSocketNotifier(m_pipe, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CStopSignals::OnSignalled);
}

CStopSignals::~CStopSignals()
{
    if (!m_notifier)
        return;
    // The notifier goes first, so that it does not watch a descriptor already removed.
    delete m_notifier;
    m_notifier = nullptr;
    RemoveStopSignalPipe();
}

void CStopSignals::OnSignalled()
{
    char byte = 0;
    while (read(m_pipe, &byte, 1) > 0) {
    }
    if (m_close)
        m_close();
}
