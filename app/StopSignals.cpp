#include "app/StopSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<int> g_signalCount{0};
int g_signalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int signal)
{
    if (g_signalCount.fetch_add(1) > 0)
        _exit(128 + signal);
    const char byte = 's';
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

void SetHandler(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace

CStopSignals::CStopSignals(std::function<void()> close, QObject* parent) : QObject(parent), m_close(std::move(close))
{
    if (g_signalPipe[0] >= 0 || pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_signalCount = 0;
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CStopSignals::OnSignalled);
    SetHandler(OnStopSignal);
}

CStopSignals::~CStopSignals()
{
    if (!m_notifier)
        return;
    SetHandler(SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void CStopSignals::OnSignalled()
{
    char byte = 0;
    while (read(g_signalPipe[0], &byte, 1) > 0) {
    }
    if (m_close)
        m_close();
}
