// The cost of a piece of work as thread CPU time, compared with another's:
// a check of how work grows that neither a busy machine nor timer grain
// fails, used by the tests of pages of very many items.
#pragma once

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace pwtest {

inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The least CPU time of three runs of `work` (each given a fresh set-up).
inline double LeastSeconds(const std::function<std::function<void()>()>& setUp)
{
    double least = std::numeric_limits<double>::max();
    for (int run = 0; run < 3; ++run) {
        const std::function<void()> work = setUp();
        const double start = ThreadSeconds();
        work();
        least = std::min(least, ThreadSeconds() - start);
    }
    return least;
}

// Expects `measured` to cost less than `factor` times `reference`. A floor
// keeps timer grain out of tiny runs. A busy machine can slow one
// measurement (a sibling core sharing the caches), so the pair is measured
// again a few times: work beyond the bound fails every round, work within it
// passes one.
inline void ExpectCostBelow(const std::function<std::function<void()>()>& reference,
                            const std::function<std::function<void()>()>& measured, double factor)
{
    double referenceSeconds = 0;
    double measuredSeconds = 0;
    for (int round = 0; round < 5; ++round) {
        referenceSeconds = std::max(LeastSeconds(reference), 1e-3);
        measuredSeconds = LeastSeconds(measured);
        if (measuredSeconds < factor * referenceSeconds)
            return;
    }
    ADD_FAILURE() << "reference: " << referenceSeconds << " s, measured: " << measuredSeconds << " s, bound: "
                  << factor << " times";
}

// Work over all pairs grows 16 times from n to 4n; near-linear work about 4
// times, so the bound between them is generous.
inline void ExpectNearLinear(const std::function<std::function<void()>()>& small,
                             const std::function<std::function<void()>()>& large)
{
    ExpectCostBelow(small, large, 9.0);
}

}  // namespace pwtest
