#include "batch/ParallelPages.h"

#include "engine/devices/TextMemory.h"

#include "model/TextPage.h"
#include "platform/ProcessMemory.h"

#include <sched.h>

#include <algorithm>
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

}  // namespace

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
      open_(std::move(open)), convert_(std::move(convert)), cancelled_(std::move(cancelled)),
      slots_(std::max<size_t>(1, std::min(pageCount, window_)))
{
    const size_t store = std::max(kMinHelperStore, kHelperStoreBudget / static_cast<size_t>(std::max(threads, 1)));
    for (int i = 0; i < threads; ++i) {
        EngineSettings helper = settings ? settings() : EngineSettings{};
        helper.storeLimit = store;
        engines_.push_back(std::make_unique<CConversionEngine>(std::move(helper)));
    }
    running_ = threads;
    held_ = held;
    released_.resize(engines_.size());
    for (int i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back(&CParallelPages::HelperProc, this, i);
        } catch (const std::system_error&) {
            // The system gives no more threads: the ones running share the
            // pages, or the owner converts them all.
            std::lock_guard<std::mutex> lock(mutex_);
            running_ -= threads - i;
            break;
        }
    }
}

CParallelPages::~CParallelPages()
{
    {
        // Pages never taken go back to the helpers that made them, which free
        // them before their engines close the documents they came from.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        dropping_ = true;
        for (Slot& slot : slots_) {
            const int helper = slot.converted.producer;
            if (helper >= 0 && static_cast<size_t>(helper) < released_.size())
                released_[static_cast<size_t>(helper)].push_back(std::move(slot.converted));
        }
    }
    windowMoved_.notify_all();
    stopped_.notify_all();
    TextMemory::TheBudget().WakeWaiters();
    for (std::thread& thread : threads_)
        thread.join();
    slots_.clear();
    released_.clear();
    engines_.clear();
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

void CParallelPages::ConvertWithRule(CConversionEngine& engine, size_t index, GlyphRule rule, Slot& slot)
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
        TextMemory::PageScope textShare([this, index] { return index == neededNext_.load(); },
                                        [this] { return dropping_.load(); });
        convert_(engine, index, slot.converted);
        slot.converted.textShare = textShare.Keep();
    } catch (...) {
        // Out of memory half-way through a page: the page is lost, as a page
        // the library cannot run is, and the file goes on.
        slot.converted = ConvertedPage{};
    }
    slot.after = CurrentGlyphNameRule();
    slot.ready = true;
}

void CParallelPages::HelperProc(int helper)
{
    CConversionEngine* engine = engines_[static_cast<size_t>(helper)].get();
    std::vector<ConvertedPage>& released = released_[static_cast<size_t>(helper)];
    int opened = -1;
    try {
        opened = open_(*engine);
    } catch (...) {
        opened = -1;
    }
    while (opened > 0) {
        size_t index = 0;
        GlyphRule rule;
        std::function<void()> then;
        std::vector<ConvertedPage> written;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            written.swap(released);
        }
        written.clear();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            windowMoved_.wait(lock, [this] {
                return stopping_ || (!held_ && (next_ >= pageCount_ || next_ < taken_ + window_));
            });
            if (stopping_ || next_ >= pageCount_)
                break;
            index = next_++;
            rule = known_;
        }
        Slot slot;
        if (cancelled_ && cancelled_()) {
            // The owner sees the cancel when it takes this page; it writes nothing more.
            slot.before = slot.after = rule;
            slot.ready = true;
        } else {
            ConvertWithRule(*engine, index, rule, slot);
            slot.converted.producer = helper;
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stopping_) {
                // Nobody takes it any more.
                lock.unlock();
                slot = Slot{};
                break;
            }
            slot.index = index;
            SlotOf(index) = std::move(slot);
            if (++converted_ == pageCount_)
                then = std::move(then_);
        }
        pageReady_.notify_all();
        if (then) {
            then();
            then = nullptr;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
    }
    pageReady_.notify_all();

    // Once the owner is done, this helper frees the pages it made and closes
    // its engine: the helpers let go of their documents side by side rather
    // than one after the other on the owner's thread.
    std::vector<ConvertedPage> written;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stopped_.wait(lock, [this] { return stopping_; });
        written.swap(released);
    }
    written.clear();
    engines_[static_cast<size_t>(helper)].reset();
    // What this thread freed, its recogniser's models among them when it
    // ends, stays in its heap arena until the worker, gone idle, gives it
    // back through this.
    LeaveHeapKey();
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
    if (index >= pageCount_)
        return {};
    Go();
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& held = SlotOf(index);
    pageReady_.wait(lock, [&] { return (held.ready && held.index == index) || running_ == 0; });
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
        ConvertWithRule(ownEngine_, index, rule, slot);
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
            ConvertWithRule(ownEngine_, index, rule, slot);
            ++redone_;
            lock.lock();
        }
    }
    taken_ = index + 1;
    neededNext_ = taken_;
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
    released_[static_cast<size_t>(helper)].push_back(std::move(page));
}
