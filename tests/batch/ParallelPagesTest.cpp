#include "batch/ConversionBatch.h"
#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "batch/ParallelPages.h"
#include "batch/StandardWriters.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/TextMemory.h"
#include "platform/ProgramFolder.h"
#include "tests/batch/BatchFakes.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace batchtest;

namespace {

using std::chrono::milliseconds;

// How long a wait that only guards against a hang lasts.
constexpr auto kHangGuard = std::chrono::minutes(2);

// Whether the thread `tid` of this process is found asleep (blocked on a
// wait) before `deadline`.
bool ThreadSleepsBy(pid_t tid, std::chrono::steady_clock::time_point deadline)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat(path);
        std::string line;
        std::getline(stat, line);
        // The state follows the command name, which is in parentheses.
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S')
            return true;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return false;
}

// A page that says which entry it is and the glyph-name rule its thread had
// when it started: width = 10 * decided + hexadecimal.
void MakeMarkedPage(size_t index, ConvertedPage& out)
{
    const GlyphNameRule rule = CurrentGlyphNameRule();
    out.page = std::make_unique<nsPDFData::CTextPage>();
    out.page->pageNumber = static_cast<int>(index) + 1;
    out.page->width = static_cast<float>(10 * rule.decided + rule.hexadecimal);
}

int OpenCount(int pages)
{
    return pages;
}

// Fails the test, saying `what`, and ends the process when the test is not
// done within `bound`: a deadlock in the code under test would otherwise
// hang the run without a word. The bound is far above any run's time.
class HangWatch {
public:
    HangWatch(std::chrono::minutes bound, std::string what)
        : thread_([this, bound, what = std::move(what)] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (ended_.wait_for(lock, bound, [this] { return done_; }))
                  return;
              ADD_FAILURE() << what << " (not done after " << bound.count() << " minutes)";
              std::fflush(stdout);
              std::fflush(stderr);
              std::_Exit(EXIT_FAILURE);
          })
    {
    }
    ~HangWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;  // last: it uses the members above
};

TEST(ParallelPages, PagesComeInOrderWithinTheWindowFromSeveralThreads)
{
    constexpr size_t kPages = 80;
    constexpr size_t kThreads = 4;
    CConversionEngine own;
    std::atomic<size_t> taken = 0;
    std::atomic<size_t> furthestAhead = 0;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    {
        CParallelPages pages(
            kPages, static_cast<int>(kThreads), own, nullptr, [](CConversionEngine&) { return OpenCount(kPages); },
            [&](CConversionEngine&, size_t index, ConvertedPage& out) {
                const size_t ahead = index - taken.load();
                size_t seen = furthestAhead.load();
                while (ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead)) {
                }
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    threads.insert(std::this_thread::get_id());
                }
                std::this_thread::sleep_for(milliseconds(index * 7 % 5));
                if (index == 5)
                    return;  // a page that cannot be converted
                MakeMarkedPage(index, out);
            },
            nullptr);
        for (size_t i = 0; i < kPages; ++i) {
            ConvertedPage page = pages.Take(i);
            if (i == 5) {
                EXPECT_EQ(page.page, nullptr);
            } else {
                ASSERT_NE(page.page, nullptr) << i;
                EXPECT_EQ(page.page->pageNumber, static_cast<int>(i) + 1);
                EXPECT_GE(page.producer, 0);
            }
            ++taken;
            pages.Release(std::move(page));
        }
        EXPECT_EQ(pages.Redone(), 0);
    }
    // The test counts a page taken just after the owner does.
    EXPECT_LE(furthestAhead.load(), kPagesAheadPerThread * kThreads) << "no page converts beyond the window";
    EXPECT_GT(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// Entry 0 decides that unknown glyph names are hexadecimal only once entry 3,
// converted meanwhile on another thread, has decided that they are not.
// In order, entry 0 decides for the document, so entry 3 converts again with
// its rule; entries that did not decide keep what they made.
TEST(ParallelPages, APageThatDecidedTheGlyphRuleOtherwiseConvertsAgainInOrder)
{
    CConversionEngine own;
    std::atomic<int> conversionsOfThree = 0;
    std::mutex decidedLock;
    std::condition_variable threeDecided;
    bool threeHasDecided = false;
    CParallelPages pages(
        8, 4, own, nullptr, [](CConversionEngine&) { return 8; },
        [&](CConversionEngine&, size_t index, ConvertedPage& out) {
            MakeMarkedPage(index, out);
            if (index == 0) {
                {
                    std::unique_lock hold(decidedLock);
                    EXPECT_TRUE(threeDecided.wait_for(hold, kHangGuard, [&] { return threeHasDecided; }));
                }
                SetGlyphNameRule(GlyphNameRule{true, true});
            } else if (index == 3) {
                ++conversionsOfThree;
                if (!CurrentGlyphNameRule().decided)
                    SetGlyphNameRule(GlyphNameRule{true, false});
                std::lock_guard hold(decidedLock);
                threeHasDecided = true;
                threeDecided.notify_all();
            }
        },
        nullptr);
    ConvertedPage first = pages.Take(0);
    ASSERT_NE(first.page, nullptr);
    EXPECT_EQ(first.page->width, 0.0f) << "the first page starts undecided";
    for (size_t i = 1; i < 3; ++i)
        pages.Take(i);
    ConvertedPage third = pages.Take(3);
    ASSERT_NE(third.page, nullptr);
    EXPECT_EQ(third.page->width, 11.0f) << "converted again with the rule of page 1";
    EXPECT_EQ(conversionsOfThree.load(), 2);
    EXPECT_EQ(pages.Redone(), 1);
    for (size_t i = 4; i < 8; ++i) {
        ConvertedPage page = pages.Take(i);
        ASSERT_NE(page.page, nullptr);
        EXPECT_TRUE(page.page->width == 0.0f || page.page->width == 11.0f) << i;
    }
    EXPECT_EQ(pages.Redone(), 1);
}

TEST(ParallelPages, WhenNoHelperOpensTheDocumentTheOwnerConvertsInOrder)
{
    CConversionEngine own;
    std::vector<size_t> order;
    CParallelPages pages(
        5, 3, own, nullptr, [](CConversionEngine&) { return OPEN_FILE_FAILED; },
        [&](CConversionEngine& engine, size_t index, ConvertedPage& out) {
            EXPECT_EQ(&engine, &own);
            order.push_back(index);
            MakeMarkedPage(index, out);
        },
        nullptr);
    for (size_t i = 0; i < 5; ++i) {
        ConvertedPage page = pages.Take(i);
        ASSERT_NE(page.page, nullptr);
        EXPECT_EQ(page.producer, -1);
        pages.Release(std::move(page));
    }
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

TEST(ParallelPages, ACancelStopsTheHelpersWithinThePagesInFlight)
{
    constexpr int kThreads = 3;
    CConversionEngine own;
    std::atomic<bool> cancelled = false;
    std::atomic<int> converted = 0;
    {
        CParallelPages pages(
            1000, kThreads, own, nullptr, [](CConversionEngine&) { return 1000; },
            [&](CConversionEngine&, size_t index, ConvertedPage& out) {
                ++converted;
                std::this_thread::sleep_for(milliseconds(5));
                MakeMarkedPage(index, out);
            },
            [&] { return cancelled.load(); });
        pages.Take(0);
        pages.Take(1);
        cancelled = true;
        int written = 0;
        for (size_t i = 2; i < 1000; ++i)
            written += pages.Take(i).page ? 1 : 0;
        EXPECT_LE(written, static_cast<int>(kPagesAheadPerThread) * kThreads)
            << "only the pages in flight at the cancel come out";
    }
    // The cancel is seen before the work is done: of a thousand pages, only
    // those in flight were converted.
    EXPECT_LE(converted.load(), 2 + static_cast<int>(kPagesAheadPerThread) * kThreads);
}

// A page thread inside work that nothing counts (as one call of the library
// is) past its page's clock is given up: its page comes out empty with the
// reason, the pages after it come from the other threads, or from the owner
// when it had none; and the thread, once back, frees what it holds and ends
// by itself. The stand-in call spends its thread's time until it sees its
// page given up, as a call that returns at last would.
TEST(ParallelPages, APageThreadPastItsClockIsGivenUpAndThePagesGoOn)
{
    const DrawWork::ClockOfEveryPage clock(0.0);
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        CConversionEngine own;
        std::atomic<bool> returned = false;
        {
            CParallelPages pages(
                6, threads, own, nullptr, [](CConversionEngine&) { return 6; },
                [&](CConversionEngine& engine, size_t index, ConvertedPage& out) {
                    if (index == 2 && &engine != &own) {
                        {
                            const DrawWork work(fz_empty_rect);
                            for (volatile int turns = 0; !engine.Settings().ocrCancelled(); turns = turns + 1) {
                            }
                        }
                        returned = true;
                        if (!CParallelPages::ClaimPage())
                            return;
                    }
                    MakeMarkedPage(index, out);
                },
                nullptr);
            for (size_t i = 0; i < 6; ++i) {
                ConvertedPage page = pages.Take(i);
                if (i == 2) {
                    EXPECT_EQ(page.page, nullptr);
                    EXPECT_EQ(page.error, kPageGivenUp);
                    continue;
                }
                ASSERT_NE(page.page, nullptr) << i;
                EXPECT_EQ(page.page->pageNumber, static_cast<int>(i) + 1);
                if (threads == 1 && i > 2) {
                    EXPECT_EQ(page.producer, -1) << "the owner converts the pages after it";
                }
                pages.Release(std::move(page));
            }
        }
        EXPECT_TRUE(WaitForGivenUpPageThreads(kHangGuard));
        EXPECT_TRUE(returned.load());
        EXPECT_EQ(GivenUpPageThreads(), 0);
    }
}

// A page thread given up is told so where the library looks for a stop (the
// cookie of its render), so that the call it is inside ends at the first
// point that looks and the thread with it; until then it runs only where no
// other thread would. The stand-in call looks only at its render's stop, as
// the library does; should it never be told, the test lets it go itself.
TEST(ParallelPages, APageThreadGivenUpIsToldToStopAndRunsOnlyWhenNothingElseWould)
{
    const DrawWork::ClockOfEveryPage clock(0.0);
    for (const bool lent : {false, true}) {
        SCOPED_TRACE(lent ? "lent engine" : "page threads");
        std::atomic<bool> letGo = false;
        std::atomic<bool> told = false;
        std::atomic<int> policy = -1;
        const auto convert = [&](CConversionEngine& engine, size_t index, ConvertedPage& out) {
            if (index == 0) {
                fz_cookie cookie = {};
                const RenderStop::CookieWatch watch(cookie, &engine.Settings().ocrCancelled);
                {
                    const DrawWork work(fz_empty_rect);
                    while (!RenderStop::ThisThreadStopped() && !letGo.load()) {
                    }
                }
                told = RenderStop::ThisThreadStopped();
                policy = sched_getscheduler(0);
                if (!CParallelPages::ClaimPage())
                    return;
            }
            MakeMarkedPage(index, out);
        };
        CConversionEngine own;
        auto engine = std::make_shared<CConversionEngine>();
        CPageThread thread;
        {
            std::unique_ptr<CParallelPages> pages =
                lent ? std::make_unique<CParallelPages>(2, 0, engine, GlyphNameRule{}, thread, convert, nullptr)
                     : std::make_unique<CParallelPages>(
                           2, 1, own, nullptr, [](CConversionEngine&) { return 2; }, convert, nullptr);
            const ConvertedPage page = pages->Take(0);
            EXPECT_EQ(page.error, kPageGivenUp);
        }
        engine.reset();
        if (!WaitForGivenUpPageThreads(kHangGuard)) {
            letGo = true;
            EXPECT_TRUE(WaitForGivenUpPageThreads(kHangGuard));
        }
        EXPECT_TRUE(told.load()) << "the thread given up was told to stop";
        EXPECT_EQ(policy.load(), SCHED_IDLE) << "it runs only where nothing else would";
    }
}

// One page thread with the owner's engine lent converts every page with that
// engine, in order, each with the glyph-name rule the page before left. A
// page past its clock is given up and takes the engine with it:
// the object converts nothing more, the pages after it go on with a fresh
// engine lent to a new one from that page, and the thread given up lets the
// engine go once back. An engine that comes back answers its owner's own
// cancel alone again.
TEST(ParallelPages, APageGivenUpTakesTheLentEngineWithItAndThePagesGoOnWithAFreshOne)
{
    const DrawWork::ClockOfEveryPage clock(0.0);
    auto lent = std::make_shared<CConversionEngine>();
    const std::weak_ptr<CConversionEngine> left = lent;
    const CConversionEngine* const lentAddress = lent.get();
    std::atomic<bool> returned = false;
    std::vector<const CConversionEngine*> used(6, nullptr);
    GlyphNameRule rule;
    const auto convert = [&](CConversionEngine& engine, size_t index, ConvertedPage& out) {
        if (index == 2) {
            {
                const DrawWork work(fz_empty_rect);
                volatile int turns = 0;
                while (!engine.Settings().ocrCancelled())
                    turns = turns + 1;
            }
            returned = true;
            if (!CParallelPages::ClaimPage())
                return;
        }
        // The second page decides the glyph-name rule: the pages after it
        // convert with it, as on one thread alone.
        if (index == 1)
            SetGlyphNameRule(GlyphNameRule{true, true});
        used[index] = &engine;
        MakeMarkedPage(index, out);
    };
    CPageThread first;
    {
        CParallelPages pages(6, 0, lent, GlyphNameRule{}, first, convert, nullptr);
        for (size_t i = 0; i < 2; ++i) {
            ConvertedPage page = pages.Take(i);
            ASSERT_NE(page.page, nullptr) << i;
            EXPECT_EQ(page.page->pageNumber, static_cast<int>(i) + 1);
            EXPECT_EQ(page.producer, 0) << "converted on the page thread";
            EXPECT_EQ(used[i], lentAddress) << i;
            EXPECT_EQ(page.page->width, i == 0 ? 0.0f : 11.0f) << i;
            pages.Release(std::move(page));
        }
        EXPECT_FALSE(pages.EngineLeft());
        ConvertedPage page = pages.Take(2);
        EXPECT_EQ(page.page, nullptr);
        EXPECT_EQ(page.error, kPageGivenUp);
        EXPECT_TRUE(pages.EngineLeft());
        EXPECT_TRUE(first.Left()) << "its thread is left with it";
        EXPECT_EQ(pages.Take(3).page, nullptr) << "nothing more converts with the engine given up";
        rule = pages.KnownRule();
        EXPECT_EQ(pages.Redone(), 0);
    }
    lent.reset();
    auto fresh = std::make_shared<CConversionEngine>();
    CPageThread second;
    {
        CParallelPages pages(6, 3, fresh, rule, second, convert, nullptr);
        for (size_t i = 3; i < 6; ++i) {
            ConvertedPage page = pages.Take(i);
            ASSERT_NE(page.page, nullptr) << i;
            EXPECT_EQ(page.page->pageNumber, static_cast<int>(i) + 1);
            EXPECT_EQ(used[i], fresh.get()) << i;
            EXPECT_EQ(page.page->width, 11.0f) << "the rule the pages before decided, " << i;
            pages.Release(std::move(page));
        }
        EXPECT_FALSE(pages.EngineLeft());
    }
    EXPECT_FALSE(second.Left());
    EXPECT_FALSE(fresh->Settings().ocrCancelled) << "the engine back answers its owner's cancel alone";
    EXPECT_TRUE(WaitForGivenUpPageThreads(kHangGuard));
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(left.expired()) << "the thread given up let the engine go";
}

// The worker gone idle has the page thread let its recogniser go from its
// own thread while a file may be converting on that page thread: the chore
// runs on the page thread, between works and never inside one, is waited for
// only when the thread is idle, and never makes a work fail to start.
TEST(ParallelPages, APageThreadsChoreRunsBetweenItsWorksAndHoldsNoneBack)
{
    std::mutex mutex;
    std::condition_variable changed;
    const auto waitFor = [&](const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kHangGuard, done);
    };
    const auto tell = [&](const std::function<void()>& what) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            what();
        }
        changed.notify_all();
    };

    CPageThread thread;
    std::thread::id worksThread;
    ASSERT_TRUE(thread.Start([&] { worksThread = std::this_thread::get_id(); }));
    thread.Wait();

    // Idle: it has run, on the thread, when the call returns.
    std::thread::id choresThread;
    thread.RunBetweenWork([&] { choresThread = std::this_thread::get_id(); });
    EXPECT_EQ(choresThread, worksThread);

    // Busy: the call returns at once, and the chore runs after the work.
    bool letGo = false;
    bool inside = false;
    bool choreRan = false;
    bool choreInsideWork = false;
    ASSERT_TRUE(thread.Start([&] {
        tell([&] { inside = true; });
        waitFor([&] { return letGo; });
        tell([&] { inside = false; });
    }));
    ASSERT_TRUE(waitFor([&] { return inside; }));
    thread.RunBetweenWork([&] { tell([&] { choreRan = true, choreInsideWork = inside; }); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_FALSE(choreRan) << "it ran inside the work";
    }
    tell([&] { letGo = true; });
    thread.Wait();
    EXPECT_TRUE(waitFor([&] { return choreRan; })) << "the chore never ran after the work";
    EXPECT_FALSE(choreInsideWork);

    // From another thread while the owner starts work after work: each one
    // starts, and the chores run between them. The owner goes on until the
    // other thread, however late the system runs it, has seen its chores run.
    constexpr int kWorks = 500;
    constexpr int kChores = 20;
    std::atomic<bool> ownerDone = false;
    std::atomic<int> chores = 0;
    std::atomic<int> inWork = 0;
    std::atomic<bool> overlapped = false;
    std::thread other([&] {
        while (!ownerDone.load())
            thread.RunBetweenWork([&] {
                overlapped = overlapped || inWork.load() != 0;
                ++chores;
            });
    });
    int started = 0;
    int works = 0;
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while ((started < kWorks || chores.load() < kChores) && std::chrono::steady_clock::now() < deadline) {
        // The other thread is still running: a failure ends the loop, not the test.
        if (!thread.Start([&] {
                ++inWork;
                ++works;
                --inWork;
            })) {
            ADD_FAILURE() << "work " << started << " did not start";
            break;
        }
        ++started;
        thread.Wait();
    }
    ownerDone = true;
    other.join();
    EXPECT_EQ(works, started);
    EXPECT_GE(chores.load(), kChores) << "the chores did not run between the works";
    EXPECT_FALSE(overlapped.load());

    // Left: nothing more runs there, and the call does not wait.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool release = false;
        bool returned = false;
        bool choreRan = false;
    };
    auto gate = std::make_shared<Gate>();
    ASSERT_TRUE(thread.Start([gate] {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->changed.wait(lock, [&] { return gate->release; });
        gate->returned = true;
        gate->changed.notify_all();
    }));
    thread.Leave();
    thread.RunBetweenWork([gate] {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->choreRan = true;
    });
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->release = true;
    gate->changed.notify_all();
    ASSERT_TRUE(gate->changed.wait_for(lock, kHangGuard, [&] { return gate->returned; }));
    EXPECT_FALSE(gate->choreRan);
}

// Held helpers open their documents at once and convert only once let go, by
// Go or by the owner's first Take.
TEST(ParallelPages, HeldHelpersOpenAndWaitToConvert)
{
    CConversionEngine own;
    for (const bool byTake : {false, true}) {
        SCOPED_TRACE(byTake ? "let go by Take" : "let go by Go");
        std::atomic<int> opened = 0;
        std::atomic<pid_t> helper = 0;
        std::atomic<int> converted = 0;
        CParallelPages pages(
            3, 1, own, nullptr,
            [&](CConversionEngine&) {
                helper = gettid();
                ++opened;
                return 3;
            },
            [&](CConversionEngine&, size_t index, ConvertedPage& out) {
                ++converted;
                MakeMarkedPage(index, out);
            },
            nullptr, true);
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        while (opened.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
        EXPECT_EQ(opened.load(), 1);
        // Once opened, the helper has nothing to do but wait for the go.
        EXPECT_TRUE(ThreadSleepsBy(helper.load(), deadline));
        EXPECT_EQ(converted.load(), 0) << "nothing converts while held";
        if (!byTake)
            pages.Go();
        for (size_t i = 0; i < 3; ++i) {
            ConvertedPage page = pages.Take(i);
            ASSERT_NE(page.page, nullptr);
            EXPECT_EQ(page.producer, 0) << "converted by the helper";
            pages.Release(std::move(page));
        }
        EXPECT_EQ(converted.load(), 3);
    }
}

// The next file's held pages go as soon as this file's helpers have converted
// every page, before the owner has taken one: told before, or after, they are
// done. Where the owner converts the pages itself, nothing is called.
TEST(ParallelPages, WhatFollowsGoesOnceEveryPageIsConverted)
{
    CConversionEngine own;
    for (const bool toldLate : {false, true}) {
        SCOPED_TRACE(toldLate ? "told once converted" : "told before");
        std::atomic<int> converted = 0;
        std::atomic<int> calls = 0;
        CParallelPages pages(
            4, 2, own, nullptr, [](CConversionEngine&) { return 4; },
            [&](CConversionEngine&, size_t index, ConvertedPage& out) {
                MakeMarkedPage(index, out);
                ++converted;
            },
            nullptr);
        auto then = [&] {
            EXPECT_EQ(converted.load(), 4) << "called before the last page was done";
            ++calls;
        };
        if (!toldLate)
            pages.ThenWhenConverted(then);
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        while (converted.load() < 4 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
        if (toldLate) {
            // The last helper may still be storing its page: a first call,
            // told before, says when it has.
            std::atomic<bool> stored = false;
            pages.ThenWhenConverted([&] { stored = true; });
            while (!stored.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(milliseconds(1));
            ASSERT_TRUE(stored.load());
            pages.ThenWhenConverted(then);
        }
        while (calls.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
        EXPECT_EQ(calls.load(), 1) << "no page was taken yet";
        for (size_t i = 0; i < 4; ++i)
            pages.Release(pages.Take(i));
        EXPECT_EQ(calls.load(), 1);
    }

    std::atomic<int> calls = 0;
    {
        CParallelPages pages(
            3, 2, own, nullptr, [](CConversionEngine&) { return OPEN_FILE_FAILED; },
            [&](CConversionEngine&, size_t index, ConvertedPage& out) { MakeMarkedPage(index, out); }, nullptr);
        pages.ThenWhenConverted([&] { ++calls; });
        for (size_t i = 0; i < 3; ++i)
            pages.Release(pages.Take(i));
    }
    EXPECT_EQ(calls.load(), 0);
}

// What a writer built of a page, which notes whether the thread that made it
// is the one that frees it.
class ThreadNotingPage : public PreparedPage {
public:
    ThreadNotingPage(std::atomic<int>& freed, std::atomic<int>& freedElsewhere)
        : freed_(freed), freedElsewhere_(freedElsewhere)
    {
    }
    ~ThreadNotingPage() override
    {
        ++freed_;
        if (std::this_thread::get_id() != maker_)
            ++freedElsewhere_;
    }

private:
    std::thread::id maker_ = std::this_thread::get_id();
    std::atomic<int>& freed_;
    std::atomic<int>& freedElsewhere_;
};

TEST(ParallelPages, EveryPageIsFreedByTheHelperThatMadeItTakenOrNot)
{
    constexpr size_t kPages = 40;
    CConversionEngine own;
    for (const size_t written : {kPages, size_t{5}, size_t{0}}) {
        SCOPED_TRACE("pages written: " + std::to_string(written));
        std::atomic<int> made = 0;
        std::atomic<int> freed = 0;
        std::atomic<int> freedElsewhere = 0;
        {
            CParallelPages pages(
                kPages, 4, own, nullptr, [](CConversionEngine&) { return OpenCount(kPages); },
                [&](CConversionEngine&, size_t index, ConvertedPage& out) {
                    MakeMarkedPage(index, out);
                    out.prepared = std::make_unique<ThreadNotingPage>(freed, freedElsewhere);
                    ++made;
                },
                nullptr);
            for (size_t i = 0; i < written; ++i) {
                ConvertedPage page = pages.Take(i);
                ASSERT_NE(page.page, nullptr);
                pages.Release(std::move(page));
            }
        }
        EXPECT_EQ(freed.load(), made.load()) << "no page outlives the pages in flight";
        EXPECT_EQ(freedElsewhere.load(), 0);
    }
}

// A page of much text holds its share of the text budget until it is
// written and given back; the page the owner takes next is given its share
// at once, even while a later page holds the whole budget until it is.
TEST(ParallelPages, ThePageTakenNextIsGivenItsTextSharePastLaterPages)
{
    MemoryBudget& budget = TextMemory::TheBudget();
    ASSERT_EQ(budget.ReservedBytes(), 0u);
    CConversionEngine own;
    std::mutex mutex;
    std::condition_variable changed;
    bool laterHolds = false;
    bool firstGiven = false;
    bool laterSawFirst = false;
    {
        CParallelPages pages(
            2, 2, own, nullptr, [](CConversionEngine&) { return 2; },
            [&](CConversionEngine&, size_t index, ConvertedPage& out) {
                std::unique_lock<std::mutex> lock(mutex);
                if (index == 1) {
                    lock.unlock();
                    const MemoryBudget::Share whole(budget, budget.Bytes());
                    lock.lock();
                    laterHolds = true;
                    changed.notify_all();
                    laterSawFirst = changed.wait_for(lock, kHangGuard, [&] { return firstGiven; });
                } else {
                    changed.wait(lock, [&] { return laterHolds; });
                    lock.unlock();
                    EXPECT_FALSE(TextMemory::ReservePageText(budget, budget.Bytes()).Refused());
                    lock.lock();
                    firstGiven = true;
                    changed.notify_all();
                }
                MakeMarkedPage(index, out);
            },
            nullptr);
        ConvertedPage first = pages.Take(0);
        ASSERT_NE(first.page, nullptr);
        EXPECT_EQ(first.textShare.Bytes(), budget.Bytes()) << "the written page holds its share";
        ConvertedPage later = pages.Take(1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_TRUE(laterSawFirst) << "the page taken next waited behind a later page";
        }
        EXPECT_EQ(budget.ReservedBytes(), budget.Bytes());
        pages.Release(std::move(first));
        EXPECT_EQ(budget.ReservedBytes(), 0u) << "a page given back lets its share go at once";
        pages.Release(std::move(later));
    }
    EXPECT_EQ(budget.ReservedBytes(), 0u);
}

// Eight threads of pages whose text grows in steps to sizes of every kind,
// past the whole budget among them, all come through in order; so do they
// when each takes a share of the raster budget for its pictures first and
// grows it into its render's after its text's, as a page does, letting it go
// before a wait for its text. Nothing is held once they are given back.
// Pages thrown away unwritten give up their waits, so the helpers end.
TEST(ParallelPages, PagesOfMuchTextOfAnySizeOnEightThreadsAllComeThrough)
{
    const HangWatch watch(std::chrono::minutes(10), "the pages deadlocked: a page or a helper waits for good");
    MemoryBudget& budget = TextMemory::TheBudget();
    ASSERT_EQ(budget.ReservedBytes(), 0u);
    ASSERT_EQ(RasterMemory::ReservedBytes(), 0u);
    constexpr size_t kPages = 96;
    std::vector<size_t> sizes(kPages);
    std::vector<size_t> rasters(kPages);
    std::mt19937 random(7);
    for (size_t& size : sizes)
        size = std::uniform_int_distribution<size_t>(0, 2 * budget.Bytes())(random);
    for (size_t& raster : rasters)
        raster = std::uniform_int_distribution<size_t>(0, RasterMemory::kLargestShareBytes)(random);
    CConversionEngine own;
    for (const bool pictures : {false, true}) {
        for (const size_t written : {kPages, size_t{9}}) {
            SCOPED_TRACE(std::string(pictures ? "with pictures, " : "") + "pages written: " + std::to_string(written));
            {
                CParallelPages pages(
                    kPages, 8, own, nullptr, [](CConversionEngine&) { return OpenCount(kPages); },
                    [&](CConversionEngine&, size_t index, ConvertedPage& out) {
                        RasterMemory::Reservation raster(pictures ? rasters[index] / 2 : 0);
                        if (raster.Refused())
                            return;
                        for (size_t bytes = 0; !pictures && bytes < sizes[index];
                             bytes += TextMemory::kRecordingStepBytes / 3) {
                            if (!TextMemory::ReserveRecordedText(budget, bytes))
                                return;
                        }
                        if (sizes[index] >= TextMemory::kUnsharedBytes)
                            raster = RasterMemory::Reservation();
                        if (TextMemory::ReservePageText(budget, sizes[index]).Refused())
                            return;
                        if (pictures && !raster.Grow(rasters[index]))
                            return;
                        MakeMarkedPage(index, out);
                    },
                    nullptr);
                for (size_t i = 0; i < written; ++i) {
                    ConvertedPage page = pages.Take(i);
                    ASSERT_NE(page.page, nullptr);
                    EXPECT_EQ(page.page->pageNumber, static_cast<int>(i) + 1);
                    pages.Release(std::move(page));
                }
            }
            EXPECT_EQ(budget.ReservedBytes(), 0u);
            EXPECT_EQ(budget.WaitingShares(), 0u);
            EXPECT_EQ(RasterMemory::ReservedBytes(), 0u);
            EXPECT_EQ(RasterMemory::WaitingReservations(), 0u);
        }
    }
}

TEST(ParallelPages, ThreadCount)
{
    const int cores = PageThreadCount(0, 1000);
    EXPECT_GE(cores, 1);
    EXPECT_LE(cores, kMaxDefaultPageThreads);
    struct Case {
        int requested;
        size_t pages;
        int threads;
    };
    for (const Case& c : {Case{1, 100, 1}, Case{4, 100, 4}, Case{4, 2, 2}, Case{4, 0, 1}, Case{500, 1000, 64},
                          Case{0, 1, 1}}) {
        EXPECT_EQ(PageThreadCount(c.requested, c.pages), c.threads) << c.requested << " " << c.pages;
    }
}

// Every recognising thread holds a recogniser and a page image (about
// 150 MB): on all cores their number outgrew the memory.
TEST(ParallelPages, RecognisingThreadsAreBoundByMemoryToo)
{
    constexpr size_t kThread = kOcrPageThreadBytes;
    struct Case {
        int requested;
        size_t pages;
        size_t available;
        int threads;
    };
    for (const Case& c : {Case{8, 100, 0, 8},               // unknown memory: cores alone
                          Case{8, 100, 64 * kThread, 8},    // room for all
                          Case{8, 100, 8 * kThread, 4},     // half the memory holds four
                          Case{8, 100, 5 * kThread, 2},
                          Case{8, 100, kThread / 2, 1},     // never none
                          Case{8, 3, 64 * kThread, 3},      // never more than the pages
                          Case{1, 100, 64 * kThread, 1}}) {
        EXPECT_EQ(OcrPageThreadCount(c.requested, c.pages, c.available), c.threads)
            << c.requested << " " << c.pages << " " << c.available / kThread;
    }
}

// The worker's driver over the real page pipeline and writers.
struct RealRun : ConversionObserver {
    RealRun() : worker(MakeEnginePageSource(), MakeStandardWriters()) { worker.Start(this, nullptr, ProgramFolderW()); }
    void OnConversionStatus(const ConversionStatus& status) override
    {
        if (onStatus)
            onStatus(status);
    }
    int Convert(ConversionJob job, int threads, std::wstring& message)
    {
        job.pageThreads = threads;
        return worker.ConvertFile(job, message);
    }

    pwtest::TempDir dir;
    CDocumentList list;
    CConversionWorker worker;
    std::function<void(const ConversionStatus&)> onStatus;
};

void MakeBook(const fs::path& path, int pages)
{
    pwtest::PdfBuilder builder;
    for (int i = 1; i <= pages; ++i) {
        pwtest::PdfPage& page = builder.AddPage();
        page.Text(72, 100, "Chapter " + std::to_string(i) + " begins here");
        page.Text(72, 130, "and goes on for a line or two of text.");
        page.StrokeRect(72, 200, 200, 60);
        page.StrokeLine(72, 230, 272, 230);
        page.Text(80, 220, "cell " + std::to_string(i));
        if (i % 3 == 0)
            page.LinkPage(pwtest::Rect{72, 90, 120, 14}, 1);
    }
    builder.Save(path);
}

ConversionJob JobFor(const fs::path& input, const fs::path& output, int format, int pages)
{
    ConversionJob job;
    job.inputPath = Wide(input);
    job.outputPath = Wide(output);
    job.title = L"book";
    job.format = format;
    job.fileIndex = 1;
    for (int i = 1; i <= pages; ++i)
        job.pageList.push_back(i);
    return job;
}

TEST(ParallelPages, OneThreadAndFourWriteTheSameFile)
{
    RealRun run;
    constexpr int kPages = 14;
    MakeBook(run.dir / "book.pdf", kPages);
    // A one-thread DOCX converts its pages on a page thread beside the writer.
    for (const auto& [format, extension] :
         {std::pair{FORMAT_TXT, ".txt"}, std::pair{FORMAT_RTF, ".rtf"}, std::pair{FORMAT_DOCX, ".docx"}}) {
        SCOPED_TRACE(extension);
        std::string outputs[2];
        int index = 0;
        for (int threads : {1, 4}) {
            const fs::path out = run.dir / (std::to_string(threads) + extension);
            std::wstring message;
            ASSERT_EQ(run.Convert(JobFor(run.dir / "book.pdf", out, format, kPages), threads, message), CONVERT_DONE)
                << std::string(message.begin(), message.end());
            EXPECT_EQ(run.worker.PagesWritten(), kPages);
            EXPECT_EQ(run.worker.PageThreadsUsed(), threads);
            outputs[index++] = format == FORMAT_DOCX ? PackageListing(out) : ReadWholeFile(out);
        }
        if (format == FORMAT_TXT) {
            EXPECT_NE(outputs[0].find("cell 14"), std::string::npos);
        }
        EXPECT_GT(outputs[0].size(), 14u * 40);
        EXPECT_EQ(outputs[0], outputs[1]);
    }
}

// The book with the offset of its cross-reference table broken: the library
// rebuilds the table when the file opens.
void BreakCrossReference(const fs::path& path)
{
    std::string bytes = ReadWholeFile(path);
    const size_t at = bytes.rfind("startxref");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, std::string::npos, "startxref\n0\n%%EOF\n");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The page count found at import goes with the job, and the worker's engine
// and every page thread's take it: a sound file's page tree is walked once
// for the whole conversion, import included. A file the library repairs is
// walked by every engine that opens it, as ever, and loses no page.
TEST(ParallelPages, AFileWithSeveralPageThreadsIsWalkedOnceImportIncluded)
{
    constexpr int kPages = 15;
    constexpr int kThreads = 4;
    struct Case {
        const char* name;
        bool repaired;
        long long walks;  // import, the worker's engine, the page threads'
    };
    for (const Case& c : {Case{"sound", false, 1}, Case{"repaired", true, 1 + 1 + kThreads}}) {
        SCOPED_TRACE(c.name);
        RealRun run;
        const fs::path pdf = run.dir / "book.pdf";
        MakeBook(pdf, kPages);
        if (c.repaired)
            BreakCrossReference(pdf);
        const long long before = PageTreeWalkCount();
        CDocumentItem item;
        item.inputPath = Wide(pdf);
        item.fileName = L"book.pdf";
        item.pageRangeText = L"All Pages";
        item.format = FORMAT_TXT;
        item.index = 1;
        int sound = -2;
        const int count = GetPdfPageCount(item.inputPath, "", "", &sound);
        ASSERT_EQ(count, kPages);
        EXPECT_EQ(sound, c.repaired ? -1 : kPages);
        item.SetPageCount(count, sound);
        const ConversionJob job = BuildConversionJob(item, Wide(run.dir.path()));
        std::wstring message;
        ASSERT_EQ(run.Convert(job, kThreads, message), CONVERT_DONE) << std::string(message.begin(), message.end());
        EXPECT_EQ(run.worker.PagesWritten(), kPages);
        EXPECT_EQ(run.worker.PageThreadsUsed(), kThreads);
        EXPECT_EQ(PageTreeWalkCount() - before, c.walks);
        EXPECT_NE(ReadWholeFile(FsPath(job.outputPath)).find("cell 15"), std::string::npos);
    }
}

// Every entry of a book with its content, the book's random identifier left out.
std::string BookContents(const fs::path& book)
{
    std::string contents;
    std::istringstream names(CommandOutput("unzip -Z1 '" + book.string() + "'"));
    static const std::regex kBookId("urn:uuid:[0-9A-F-]{36}");
    for (std::string name; std::getline(names, name);)
        contents += name + "\n" +
                    std::regex_replace(CommandOutput("unzip -p '" + book.string() + "' '" + name + "'"), kBookId,
                                       "urn:uuid:") +
                    "\n";
    return contents;
}

// A book whose pages hold pictures of different sizes (pages cost different
// times, so page threads finish them out of order) and jumps forward and
// back, which the pages number among themselves.
void MakePicturedBook(const fs::path& path, int pages)
{
    pwtest::PdfBuilder builder;
    for (int i = 1; i <= pages; ++i) {
        pwtest::PdfPage& page = builder.AddPage();
        page.Text(72, 100, "Chapter " + std::to_string(i) + " begins here");
        page.Text(72, 130, "and goes on for a line or two of text.");
        if (i % 2 == 0) {
            const int side = 16 + 48 * (i % 5);
            page.Image(72, 200, 200, 150, pwtest::RgbImage::Quadrants(side, side));
        }
        if (i % 3 == 0)
            page.Image(300, 420, 120, 80, pwtest::RgbImage::Solid(8, 8, 200, 40, 40));
        page.Text(72, 560, "Further on, page " + std::to_string(i));
        if (i + 2 <= pages)
            page.LinkPage(pwtest::Rect{72, 90, 120, 14}, i + 1, 120);  // two pages on
        if (i > 4)
            page.LinkPage(pwtest::Rect{72, 548, 200, 14}, i - 4, 540);  // three pages back
    }
    builder.Save(path);
}

// Pages number their pictures and jump targets among themselves, and the
// writer gives them the book's numbers in page order: a book converted on
// several page threads is the book converted on one.
TEST(ParallelPages, OneThreadAndFourWriteTheSameBook)
{
    RealRun run;
    constexpr int kPages = 24;
    MakePicturedBook(run.dir / "book.pdf", kPages);
    std::string outputs[2];
    int index = 0;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const fs::path out = run.dir / (std::to_string(threads) + ".epub");
        ConversionJob job = JobFor(run.dir / "book.pdf", out, FORMAT_EPUB, kPages);
        job.epubOptions.keepImages = 1;
        std::wstring message;
        ASSERT_EQ(run.Convert(job, threads, message), CONVERT_DONE) << std::string(message.begin(), message.end());
        EXPECT_EQ(run.worker.PagesWritten(), kPages);
        EXPECT_EQ(run.worker.PageThreadsUsed(), threads);
        outputs[index++] = BookContents(out);
    }
    // Not an empty comparison: the pictures, the cover and the placed anchors are there.
    EXPECT_NE(outputs[0].find("OEBPS/Images/cover.jpg\n"), std::string::npos);
    EXPECT_NE(outputs[0].find("OEBPS/Images/20.jpg\n"), std::string::npos);
    EXPECT_EQ(outputs[0].find("OEBPS/Images/21.jpg\n"), std::string::npos);
    EXPECT_NE(outputs[0].find("<a id=\"C"), std::string::npos);
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

// A page whose output is built on its page thread comes to the writer's
// thread without its model; whether it held text is still known there.
TEST(ParallelPages, PagesBuiltOnPageThreadsStillTellTextFromScans)
{
    RealRun run;
    constexpr int kPages = 6;
    MakeBook(run.dir / "book.pdf", kPages);
    pwtest::PdfBuilder blank;
    for (int i = 0; i < kPages; ++i)
        blank.AddPage().StrokeRect(72, 200, 200, 60);
    blank.Save(run.dir / "blank.pdf");
    for (const auto& [name, scanned] : {std::pair{"book", false}, std::pair{"blank", true}}) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::string(name) + ", threads " + std::to_string(threads));
            run.worker.BeginBatch();
            const fs::path out = run.dir / (std::string(name) + std::to_string(threads) + ".docx");
            std::wstring message;
            ASSERT_EQ(run.Convert(JobFor(run.dir / (std::string(name) + ".pdf"), out, FORMAT_DOCX, kPages), threads,
                                  message),
                      CONVERT_DONE);
            EXPECT_EQ(run.worker.SuspectedScanned().size(), scanned ? 1u : 0u);
        }
    }
}

TEST(ParallelPages, ProgressComesInPageOrderAndACancelLeavesNothing)
{
    RealRun run;
    constexpr int kPages = 30;
    MakeBook(run.dir / "book.pdf", kPages);
    for (const auto& [format, threads] :
         {std::pair{FORMAT_DOCX, 4}, std::pair{FORMAT_DOCX, 1}, std::pair{FORMAT_XLSX, 4}, std::pair{FORMAT_IMAGE, 4}}) {
        SCOPED_TRACE(std::to_string(format) + " on " + std::to_string(threads) + " page threads");
        const fs::path out = run.dir / "out";
        fs::remove_all(out);
        ConversionJob job = JobFor(run.dir / "book.pdf", out / "book", format, kPages);
        fs::create_directories(out);
        std::vector<float> progress;
        run.onStatus = [&](const ConversionStatus& status) {
            progress.push_back(status.fraction);
            if (progress.size() == 5)
                run.worker.Cancel();
        };
        std::wstring message;
        EXPECT_EQ(run.Convert(job, threads, message), CONVERT_CANCELLED);
        run.worker.BeginBatch();
        EXPECT_EQ(progress.size(), 5u);
        for (size_t i = 0; i < progress.size(); ++i)
            EXPECT_FLOAT_EQ(progress[i], static_cast<float>(i + 1) / (2 * kPages));
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out)) << "a cancelled file leaves no output";
        EXPECT_EQ(run.worker.PageThreadsUsed(), threads);
    }
    run.onStatus = nullptr;
}

}  // namespace
