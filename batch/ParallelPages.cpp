#include "batch/ParallelPages.h"

#include "engine/OcrRecognitionThread.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/TextMemory.h"

#include "model/TextPage.h"
#include "platform/ProcessMemory.h"
#include "platform/StopWatchdog.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace {

// The library's caches of decoded fonts and pictures, shared out among the
// helper engines: a long document with many copies of its fonts otherwise
// fills every helper's cache to the one-engine limit. Each helper keeps what
// its next pages reuse (a page's fonts), not what the document holds: a
// larger cache is filled by a long document's shadings, tens of kilobytes
// each, and grows the process with the document's length without making a
// page faster. Below the minimum a helper would decode a page's fonts again
// on every page.
constexpr size_t kHelperStoreBudget = 16u << 20;
constexpr size_t kMinHelperStore = 2u << 20;

int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    const unsigned reported = std::thread::hardware_concurrency();
    return reported > 0 ? static_cast<int>(reported) : 1;
}

// How often the owner, waiting for a page, looks whether its thread is
// past its clock (and, with a lent engine, whether the page is ready).
constexpr auto kGiveUpCheck = std::chrono::milliseconds(250);

// The count of page threads given up and not yet back from the library.
// Never destroyed: such a thread reaches it as it ends, whenever that is.
struct GivenUpCount {
    std::mutex mutex;
    std::condition_variable none;  // with mutex
    int running = 0;               // under mutex
};

GivenUpCount& GivenUp()
{
    static GivenUpCount* const count = new GivenUpCount;
    return *count;
}

// The cancel of a page thread's engine: a page given up stops at the first
// point that asks once the call it is inside returns, never asking the job's
// own question again.
std::function<bool()> StopsWhenGivenUp(const std::atomic<bool>& givenUp, std::function<bool()> job)
{
    return [&givenUp, job = std::move(job)] { return givenUp.load(std::memory_order_relaxed) || (job && job()); };
}

}  // namespace

int GivenUpPageThreads()
{
    GivenUpCount& count = GivenUp();
    std::lock_guard<std::mutex> lock(count.mutex);
    return count.running;
}

bool WaitForGivenUpPageThreads(std::chrono::milliseconds bound)
{
    GivenUpCount& count = GivenUp();
    std::unique_lock<std::mutex> lock(count.mutex);
    return count.none.wait_for(lock, bound, [&] { return count.running == 0; });
}

void EndProcessIfLibraryThreadsLeft(int status)
{
    if (GivenUpPageThreads() == 0 && OcrThreadsLeftRunning() == 0)
        return;
    // An end in its course: what the program printed goes out first.
    std::fflush(stdout);
    EndProcessLeavingNothing(status);
}

// What the owner and the helpers share that a helper given up still needs
// once the owner has gone.
struct CParallelPages::Shared {
    explicit Shared(ConvertFunction function) : convert(std::move(function)) {}
    const ConvertFunction convert;
    std::atomic<size_t> neededNext{0};  // the entry the owner takes next
    std::atomic<bool> dropping{false};  // the pages in flight are thrown away
};

// One helper thread: what it owns, and what the owner watches of it.
struct CParallelPages::Helper {
    std::shared_ptr<CConversionEngine> engine;  // its own, or the owner's lent
    // Where its thread shows its page's clock (DrawWork::ClockShownTo), and
    // the clock of its CPU time; set before it takes a page.
    std::atomic<double> clockEnds{0.0};
    clockid_t cpuClock{};
    bool hasCpuClock = false;
    pid_t thread = 0;  // its thread's id, to lower its priority once given up
    size_t index = SIZE_MAX;  // the entry it converts, under the owner's mutex_
    bool left = false;        // given up, under the owner's mutex_
    // Between the owner giving the page up and the helper claiming it.
    std::mutex mutex;
    bool converting = false;  // under mutex
    std::atomic<bool> givenUp{false};  // set under mutex; its engine's cancel reads it
};

thread_local CParallelPages::Helper* CParallelPages::helperOfThisThread_ = nullptr;

int PageThreadCount(int requested, size_t pageCount)
{
    int threads = requested > 0 ? std::min(requested, kMaxPageThreads)
                                : std::min(UsableCores(), kMaxDefaultPageThreads);
    if (pageCount < static_cast<size_t>(threads))
        threads = static_cast<int>(pageCount);
    return std::max(threads, 1);
}

int OcrPageThreadCount(int requested, size_t pageCount, size_t availableBytes)
{
    const int threads = PageThreadCount(requested, pageCount);
    if (availableBytes == 0)
        return threads;
    const size_t fit = availableBytes / 2 / kOcrPageThreadBytes;
    return static_cast<int>(std::clamp<size_t>(fit, 1, static_cast<size_t>(threads)));
}

CParallelPages::CParallelPages(size_t pageCount, int threads, CConversionEngine& ownEngine,
                               const SettingsFunction& settings, OpenFunction open, ConvertFunction convert,
                               std::function<bool()> cancelled, bool held)
    : pageCount_(pageCount), window_(kPagesAheadPerThread * static_cast<size_t>(std::max(threads, 1))), ownEngine_(ownEngine),
      open_(std::move(open)), cancelled_(std::move(cancelled)), shared_(std::make_shared<Shared>(std::move(convert))),
      slots_(std::max<size_t>(1, std::min(pageCount, window_)))
{
    const size_t store = std::max(kMinHelperStore, kHelperStoreBudget / static_cast<size_t>(std::max(threads, 1)));
    for (int i = 0; i < threads; ++i) {
        auto helper = std::make_shared<Helper>();
        EngineSettings given = settings ? settings() : EngineSettings{};
        given.storeLimit = store;
        given.ocrCancelled = StopsWhenGivenUp(helper->givenUp, std::move(given.ocrCancelled));
        helper->engine = std::make_shared<CConversionEngine>(std::move(given));
        helpers_.push_back(std::move(helper));
    }
    running_ = threads;
    held_ = held;
    released_.resize(helpers_.size());
    for (int i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back(&CParallelPages::HelperProc, this, i, helpers_[static_cast<size_t>(i)], shared_);
        } catch (const std::system_error&) {
            // The system gives no more threads: the ones running share the
            // pages, or the owner converts them all.
            std::lock_guard<std::mutex> lock(mutex_);
            running_ -= threads - i;
            break;
        }
    }
}

struct CPageThread::State {
    std::mutex mutex;
    std::condition_variable changed;  // with mutex
    std::function<void()> work;       // under mutex
    bool busy = false;                // under mutex
    bool ending = false;              // under mutex
    // RunBetweenWork's chore, and how many were asked for and have run; a
    // chore asked for while another waits takes its place. Under mutex.
    std::function<void()> chore;
    uint64_t choresAsked = 0;
    uint64_t choresRun = 0;
};

CPageThread::CPageThread() : state_(std::make_shared<State>()), thread_(&CPageThread::Proc, state_) {}

CPageThread::~CPageThread()
{
    if (left_)
        return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->ending = true;
    }
    state_->changed.notify_all();
    thread_.join();
}

void CPageThread::Proc(std::shared_ptr<State> state)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        state->changed.wait(lock, [&state] { return state->ending || state->busy || state->chore; });
        if (state->chore && !state->busy && !state->ending) {
            std::function<void()> chore = std::move(state->chore);
            state->chore = nullptr;
            const uint64_t asked = state->choresAsked;
            lock.unlock();
            chore();
            chore = nullptr;
            lock.lock();
            state->choresRun = asked;
            state->changed.notify_all();
            continue;
        }
        if (!state->busy)
            return;
        std::function<void()> work = std::move(state->work);
        lock.unlock();
        work();
        work = nullptr;
        lock.lock();
        state->busy = false;
        state->changed.notify_all();
    }
}

bool CPageThread::Start(std::function<void()> work)
{
    if (left_)
        return false;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->busy)
            return false;
        state_->work = std::move(work);
        state_->busy = true;
    }
    state_->changed.notify_all();
    return true;
}

void CPageThread::Wait()
{
    if (left_)
        return;
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait(lock, [this] { return !state_->busy; });
}

void CPageThread::RunBetweenWork(std::function<void()> chore)
{
    if (Left())
        return;
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->chore = std::move(chore);
    const uint64_t asked = ++state_->choresAsked;
    state_->changed.notify_all();
    state_->changed.wait(lock, [this, asked] {
        return state_->choresRun >= asked || state_->busy || state_->ending;
    });
}

void CPageThread::Leave()
{
    if (Left())
        return;
    left_.store(true, std::memory_order_release);
    // It ends once its work returns: nobody gives it more.
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->ending = true;
    }
    thread_.detach();
}

CParallelPages::CParallelPages(size_t pageCount, size_t first, std::shared_ptr<CConversionEngine> lent,
                               GlyphNameRule rule, CPageThread& thread, ConvertFunction convert,
                               std::function<bool()> cancelled)
    : pageCount_(pageCount), window_(kPagesAheadPerThread), ownEngine_(*lent),
      lentSettings_(std::make_unique<EngineSettings>(lent->Settings())), lentThread_(&thread),
      cancelled_(std::move(cancelled)),
      shared_(std::make_shared<Shared>(std::move(convert))), slots_(std::max<size_t>(1, std::min(pageCount, window_)))
{
    auto helper = std::make_shared<Helper>();
    EngineSettings given = *lentSettings_;
    given.ocrCancelled = StopsWhenGivenUp(helper->givenUp, std::move(given.ocrCancelled));
    lent->Configure(std::move(given));
    helper->engine = std::move(lent);
    helpers_.push_back(std::move(helper));
    released_.resize(1);
    next_ = taken_ = converted_ = std::min(first, pageCount);
    shared_->neededNext = taken_;
    known_ = rule;
    running_ = 1;
    // Where it cannot start, the owner converts the pages with its engine,
    // as it would alone.
    if (!thread.Start([this, helper = helpers_[0], shared = shared_] { HelperProc(0, helper, shared); }))
        running_ = 0;
}

CParallelPages::~CParallelPages()
{
    {
        // Pages never taken go back to the helpers that made them, which free
        // them before their engines close the documents they came from.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        shared_->dropping = true;
        for (Slot& slot : slots_) {
            const int helper = slot.converted.producer;
            if (helper >= 0 && static_cast<size_t>(helper) < released_.size())
                released_[static_cast<size_t>(helper)].push_back(std::move(slot.converted));
        }
    }
    windowMoved_.notify_all();
    stopped_.notify_all();
    TextMemory::TheBudget().WakeWaiters();
    for (std::thread& thread : threads_) {
        if (thread.joinable())
            thread.join();
    }
    if (lentThread_)
        lentThread_->Wait();
    // Those of helpers given up go here.
    slots_.clear();
    released_.clear();
    // The lent engine, still the owner's, answers the owner's cancel alone.
    if (lentSettings_ && !engineLeft_)
        ownEngine_.Configure(std::move(*lentSettings_));
}

void CParallelPages::Go()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!held_)
            return;
        held_ = false;
    }
    windowMoved_.notify_all();
}

void CParallelPages::ConvertWithRule(const Shared& shared, CConversionEngine& engine, size_t index, GlyphRule rule,
                                     Slot& slot)
{
    SetGlyphNameRule(rule);
    slot.before = rule;
    slot.converted = ConvertedPage{};
    try {
        // A page of much text holds its share of the text budget until it is
        // written and freed. The page the owner takes next is given its share
        // at once: it never waits behind the shares of the pages after it,
        // which wait for the pages before them to be written. Pages thrown
        // away give their wait up.
        const Helper* helper = helperOfThisThread_;
        TextMemory::PageScope textShare([&shared, index] { return index == shared.neededNext.load(); },
                                        [&shared, helper] {
                                            return shared.dropping.load() ||
                                                   (helper && helper->givenUp.load(std::memory_order_relaxed));
                                        });
        shared.convert(engine, index, slot.converted);
        slot.converted.textShare = textShare.Keep();
    } catch (...) {
        // Out of memory half-way through a page: the page is lost, as a page
        // the library cannot run is, and the file goes on.
        slot.converted = ConvertedPage{};
    }
    slot.after = CurrentGlyphNameRule();
    slot.ready = true;
}

bool CParallelPages::ClaimPage()
{
    Helper* helper = helperOfThisThread_;
    if (!helper)
        return true;
    std::lock_guard<std::mutex> lock(helper->mutex);
    helper->converting = false;
    return !helper->givenUp.load(std::memory_order_relaxed);
}

void CParallelPages::HelperProc(int number, std::shared_ptr<Helper> helper, std::shared_ptr<Shared> shared)
{
    helperOfThisThread_ = helper.get();
    helper->hasCpuClock = pthread_getcpuclockid(pthread_self(), &helper->cpuClock) == 0;
    helper->thread = gettid();
    const DrawWork::ClockShownTo clockShown(helper->clockEnds);
    // One thread converts every page in order: each starts with the rule
    // the page before it left, as on one thread alone, and none converts
    // again. Its engine, lent, has its document open.
    const bool inOrder = lentSettings_ != nullptr;
    GlyphRule carried;
    {
        // The owner may have taken pages already, deciding the rule.
        std::lock_guard<std::mutex> lock(mutex_);
        carried = known_;
    }
    // Asked between pages with no lock held: a helper given up inside a page
    // asked it last before its owner went, so it asks its own copy.
    const std::function<bool()> cancelled = cancelled_;
    const bool opened = OpenDocument(*helper->engine);
    size_t index = 0;
    GlyphRule rule;
    while (opened && ClaimNextPage(number, *helper, inOrder ? &carried : nullptr, index, rule)) {
        Slot slot;
        if (cancelled && cancelled()) {
            // The owner sees the cancel when it takes this page; it writes nothing more.
            slot.before = slot.after = rule;
            slot.ready = true;
        } else {
            ConvertWithRule(*shared, *helper->engine, index, rule, slot);
            slot.converted.producer = number;
        }
        carried = slot.after;
        if (!ClaimPage()) {
            LeaveGivenUpPage(*helper, slot);
            return;
        }
        if (!HandOver(*helper, index, std::move(slot), inOrder))
            break;
    }
    EndHelper(number, *helper, inOrder);
}

bool CParallelPages::OpenDocument(CConversionEngine& engine) const
{
    try {
        return !open_ || open_(engine) > 0;
    } catch (...) {
        return false;
    }
}

void CParallelPages::FreeReleased(int number)
{
    std::vector<ConvertedPage> written;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        written.swap(released_[static_cast<size_t>(number)]);
    }
}

bool CParallelPages::ClaimNextPage(int number, Helper& helper, const GlyphRule* carried, size_t& index,
                                   GlyphRule& rule)
{
    // The pages this helper made and the owner wrote go first.
    FreeReleased(number);
    std::unique_lock<std::mutex> lock(mutex_);
    windowMoved_.wait(lock, [this] {
        return stopping_ || (!held_ && (next_ >= pageCount_ || next_ < taken_ + window_));
    });
    if (stopping_ || next_ >= pageCount_)
        return false;
    index = next_++;
    rule = carried ? *carried : known_;
    helper.index = index;
    std::lock_guard<std::mutex> mine(helper.mutex);
    helper.converting = true;
    return true;
}

void CParallelPages::LeaveGivenUpPage(Helper& helper, Slot& slot)
{
    // The owner gave this page up and went on: what this thread holds is
    // its own to free, and nothing of the owner's is touched any more.
    slot = Slot{};
    helper.engine.reset();
    GivenUpCount& count = GivenUp();
    std::lock_guard<std::mutex> lock(count.mutex);
    if (--count.running == 0)
        count.none.notify_all();
}

bool CParallelPages::HandOver(Helper& helper, size_t index, Slot slot, bool inOrder)
{
    std::function<void()> then;
    bool wake = true;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        helper.index = SIZE_MAX;
        if (stopping_) {
            // Nobody takes it any more.
            lock.unlock();
            return false;
        }
        slot.index = index;
        SlotOf(index) = std::move(slot);
        if (++converted_ == pageCount_)
            then = std::move(then_);
        // The owner of a lent engine is woken once the window is full, or
        // the pages are all converted, and writes the pages in a row: a
        // thread woken for every short page costs more than the page.
        // Otherwise it takes them as it looks for their clock.
        wake = !inOrder || converted_ >= std::min(pageCount_, taken_ + window_);
    }
    if (wake)
        pageReady_.notify_all();
    if (then)
        then();
    return true;
}

void CParallelPages::EndHelper(int number, Helper& helper, bool inOrder)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
    }
    pageReady_.notify_all();
    // Once the owner is done, this helper frees the pages it made and closes
    // its engine: the helpers let go of their documents side by side rather
    // than one after the other on the owner's thread. A lent engine's thread
    // is free as soon as the pages are converted: the owner frees those it
    // writes from then on, and finds the thread done when the file ends.
    if (!inOrder) {
        std::unique_lock<std::mutex> lock(mutex_);
        stopped_.wait(lock, [this] { return stopping_; });
    }
    FreeReleased(number);
    helper.engine.reset();
    // A lent engine's page thread goes on with the next file's pages.
    helperOfThisThread_ = nullptr;
    // What this thread freed, its recogniser's models among them when it
    // ends, stays in its heap arena until the worker, gone idle, gives it
    // back through this.
    LeaveHeapKey();
}

void CParallelPages::GiveUpPastItsClock(size_t index)
{
    for (size_t number = 0; number < helpers_.size(); ++number) {
        Helper& helper = *helpers_[number];
        if (helper.index != index || helper.left || !helper.hasCpuClock)
            continue;
        const double clockEnds = helper.clockEnds.load(std::memory_order_relaxed);
        timespec spent{};
        if (clockEnds <= 0.0 || clock_gettime(helper.cpuClock, &spent) != 0 ||
            static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) * 1.0e-9 <
                clockEnds + kGiveUpPastClock)
            return;
        {
            std::lock_guard<std::mutex> lock(helper.mutex);
            if (!helper.converting)
                return;  // it has just come back with the page
            // It runs on only where no other thread would: the pages after
            // it, and every other program, go first.
            const sched_param idle{};
            sched_setscheduler(helper.thread, SCHED_IDLE, &idle);
            GivenUpCount& count = GivenUp();
            std::lock_guard<std::mutex> counted(count.mutex);
            ++count.running;
            helper.givenUp = true;
        }
        // Its engine's cancel now says so: the call it is inside stops at
        // the first point that looks, and the thread ends with it.
        RenderStop::Notify();
        helper.left = true;
        engineLeft_ = lentSettings_ != nullptr;
        if (lentThread_)
            lentThread_->Leave();
        else
            threads_[number].detach();
        --running_;
        Slot& slot = SlotOf(index);
        slot = Slot{};
        slot.converted.error = kPageGivenUp;
        slot.before = slot.after = known_;
        slot.index = index;
        slot.ready = true;
        return;
    }
}

void CParallelPages::ThenWhenConverted(std::function<void()> then)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (converted_ < pageCount_) {
            then_ = std::move(then);
            return;
        }
    }
    if (then)
        then();
}

ConvertedPage CParallelPages::Take(size_t index)
{
    if (index >= pageCount_ || engineLeft_)
        return {};
    Go();
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& held = SlotOf(index);
    while (!((held.ready && held.index == index) || running_ == 0)) {
        if (pageReady_.wait_for(lock, kGiveUpCheck) == std::cv_status::timeout)
            GiveUpPastItsClock(index);
    }
    Slot slot;
    if (held.index == index) {
        slot = std::move(held);
        held = Slot{};
    }
    if (!slot.ready) {
        // No helper could open the document, or all have stopped: the page
        // converts here, in order.
        const GlyphRule rule = known_;
        lock.unlock();
        ConvertWithRule(*shared_, ownEngine_, index, rule, slot);
        lock.lock();
    }
    if (!slot.before.decided && slot.after.decided) {
        if (!known_.decided) {
            known_ = slot.after;
        } else if (!(known_ == slot.after)) {
            // An earlier page, still in flight when this one started, decided
            // the rule otherwise: this page converts again as it would in order.
            const GlyphRule rule = known_;
            lock.unlock();
            ConvertWithRule(*shared_, ownEngine_, index, rule, slot);
            ++redone_;
            lock.lock();
        }
    }
    taken_ = index + 1;
    shared_->neededNext = taken_;
    lock.unlock();
    // The window moved by one page: one helper can take it. The page needed
    // next may wait for its share of the text budget: it is given it now.
    windowMoved_.notify_one();
    TextMemory::TheBudget().WakeWaiters();
    return std::move(slot.converted);
}

void CParallelPages::Release(ConvertedPage page)
{
    const int helper = page.producer;
    if (helper < 0 || static_cast<size_t>(helper) >= released_.size())
        return;  // made on this thread: it goes here
    // A page of much text goes here and now, with its share of the text
    // budget: the helper that made it may be waiting for that room, in the
    // middle of a page, before it would free it.
    if (page.textShare.Bytes() > 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (lentSettings_ && running_ == 0)
        return;  // its thread is done: it goes here
    released_[static_cast<size_t>(helper)].push_back(std::move(page));
}
