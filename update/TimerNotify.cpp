/*
 * Calls OnTimer from a QTimer made and connected only on the first start; later starts reuse it,
 * so a restart never adds a second call per tick.
 */
#include "update/TimerNotify.h"

#include <QTimer>

FCTimerNotify::FCTimerNotify() = default;

FCTimerNotify::~FCTimerNotify() = default;

void FCTimerNotify::StartTimer(int elapseMs)
{
    StopTimer();
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { OnTimer(); });
    }
    m_timer->start(elapseMs);
}

void FCTimerNotify::StopTimer()
{
    if (m_timer)
        m_timer->stop();
}

bool FCTimerNotify::IsTimerRunning() const
{
    return m_timer && m_timer->isActive();
}
