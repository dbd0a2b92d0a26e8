// Time limits on work that must not blow up (entity expansion, hostile
// files): counted in the processor time of the calling thread, which a busy
// machine does not stretch as it stretches the clock.
#pragma once

#include <ctime>

namespace pwtest {

// The processor time the calling thread has used so far, in seconds.
inline double ThreadProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace pwtest
