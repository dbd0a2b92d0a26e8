#include "platform/StopSignalPipe.h"

#include "platform/StopWatchdog.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<int> g_signalCount{0};
int g_signalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int signal)
{
    if (g_signalCount.fetch_add(1) > 0) {
        // The work still runs on other threads: what it leaves in the
        // private folder goes with the folder, its hidden names beside the
        // outputs with them.
        EndProcessLeavingNothing(128 + signal);
    }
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

int InstallStopSignalPipe(bool nonBlockingRead)
{
    if (g_signalPipe[0] >= 0 || pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return -1;
    // The handler never waits on a full pipe.
    fcntl(g_signalPipe[1], F_SETFL, fcntl(g_signalPipe[1], F_GETFL) | O_NONBLOCK);
    if (nonBlockingRead)
        fcntl(g_signalPipe[0], F_SETFL, fcntl(g_signalPipe[0], F_GETFL) | O_NONBLOCK);
    g_signalCount = 0;
    SetHandler(OnStopSignal);
    return g_signalPipe[0];
}

void RemoveStopSignalPipe()
{
    if (g_signalPipe[0] < 0)
        return;
    SetHandler(SIG_DFL);
    close(g_signalPipe[0]);
    close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void WakeStopSignalPipe(char byte)
{
    if (g_signalPipe[1] < 0)
        return;
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

int StopSignalCount()
{
    return g_signalCount.load();
}
