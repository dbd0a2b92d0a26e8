// Pages of one file converted ahead of the writer on several threads. Each
// thread has an engine of its own that opens the same document (the PDF
// library allows one thread per context), and the analysis state it touches
// is per thread. The owner takes the pages strictly in page-list order, so the
// writer, the progress and the statuses see them as a one-thread run would.
// At most a window of pages is converted ahead of the page last taken, which
// bounds the memory in flight.
//
// The one piece of analysis state that one page hands to the next is the
// document's glyph-name rule (the first font with unknown glyph names decides
// whether such names are hexadecimal codes). A page is converted with the
// rule as the pages already taken decided it; a page that decided the rule
// itself, differently from an earlier page that was still in flight, is
// converted again in order on the owner's thread with the right rule.
//
// A page of much text holds its share of the text budget (TextMemory) from
// its recording until it is written and freed: the pages converted ahead and
// waiting for the writer are counted too. The page the writer takes next
// never waits for its share, so it never waits behind the pages after it.
//
// A page thread found past its page's clock (DrawWork) by kGiveUpPastClock
// of its CPU time is inside one call of the library, which answers no count
// and no cancel: the owner gives its page up, says so, and goes on with the
// other threads, or on its own (the file's writer reads the page again for
// its text alone). The thread is told to stop where the library and the
// program's own hooks inside it look (its render's cookie), and runs on at
// the lowest priority (SCHED_IDLE), never at the expense of the pages after
// it. It keeps what it holds (its engine, its page, its shares of the
// budgets) and frees it when the call returns, touching nothing of this
// object's; a process must not end through its destructors while such a
// thread runs (GivenUpPageThreads).
//
// A file whose pages would convert on the owner's thread converts them on
// one page thread (CPageThread, kept from file to file) that borrows the
// owner's engine, already open (a second engine would open the document
// again for every file), in order and ahead of the owner within the window,
// while the owner writes the pages before. A page given up there takes the
// engine and the thread with it (EngineLeft): the owner goes on with a fresh
// engine and a new object from the next page.
//
// Threads: the constructor, Take and the destructor belong to the owning
// thread; the convert and cancelled functions run on the helper threads (and
// on the owner's, for a page converted again or left by helpers that could
// not open the document) and must be safe to call concurrently.
#pragma once

#include "batch/DocumentList.h"
#include "batch/DocumentWriter.h"
#include "engine/ConversionEngine.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/MemoryBudget.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The number of page threads for `requested` (0: every core this process may
// run on, at most kMaxDefaultPageThreads; otherwise as asked, at most
// kMaxPageThreads), never more than the pages to convert, at least one.
inline constexpr int kMaxDefaultPageThreads = 8;
inline constexpr int kMaxPageThreads = 64;
int PageThreadCount(int requested, size_t pageCount);

// What one page thread that recognises holds at most: its recogniser with a
// language's models, and a page image of 288 dpi with its copies.
inline constexpr size_t kOcrPageThreadBytes = 150u << 20;
// The page threads of a job that recognises its pages: as PageThreadCount,
// and no more than half of `availableBytes` (what the system can give) holds
// at kOcrPageThreadBytes each, at least one; no memory bound when
// `availableBytes` is 0 (unknown).
int OcrPageThreadCount(int requested, size_t pageCount, size_t availableBytes);

// The window: pages converted ahead of the page last taken, per thread. Pages
// differ much in cost (a figure, a table): with a short window every helper
// waits for the one slow page at its head.
inline constexpr size_t kPagesAheadPerThread = 8;

// The CPU seconds past its page's clock at which a page thread is given up.
inline constexpr double kGiveUpPastClock = 5.0;
// What a page given up says.
inline constexpr const char* kPageGivenUp = "it was given up after one step of the PDF library ran past its time";

// Page threads given up that are still inside the library.
int GivenUpPageThreads();
// Waits until none is, at most `bound`; whether none is (tests).
bool WaitForGivenUpPageThreads(std::chrono::milliseconds bound);

// The end of a program's main: with a page given up still inside the
// library, or recognition a cancel left there (OcrThreadsLeftRunning),
// removes what the process made and ends it at once with `status`, without
// the static destructors the library's static objects would be torn down
// by under them; otherwise returns and main returns as usual.
void EndProcessIfLibraryThreadsLeft(int status);

// A thread that runs one piece of work after another for its owner: the
// files of a batch convert their pages with a lent engine on the same
// thread, whose caches (its heap's, its fonts') stay warm from file to file.
// Work that does not return in time (a page given up) leaves the thread to
// end by itself after it; its owner makes another. The owner's thread only,
// but for RunBetweenWork.
class CPageThread {
public:
    // Throws std::system_error when the system gives no thread.
    CPageThread();
    // Ends the thread and joins it; one left is not waited for.
    ~CPageThread();
    CPageThread(const CPageThread&) = delete;
    CPageThread& operator=(const CPageThread&) = delete;

    // Runs `work` on the thread; false when it is busy or left.
    bool Start(std::function<void()> work);
    // Waits until the work started has returned.
    void Wait();
    // Leaves the thread to its work, which may never return.
    void Leave();
    bool Left() const { return left_.load(std::memory_order_acquire); }

    // Runs `chore` on the thread when no work is running, and waits for it
    // unless work starts meanwhile. A thread busy with work runs it once the
    // work has returned, and this does not wait; a thread left, never. Any
    // thread, while the owner starts work: the work waits for the chore,
    // never the other way round.
    void RunBetweenWork(std::function<void()> chore);

private:
    struct State;
    static void Proc(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
    std::thread thread_;
    std::atomic<bool> left_ = false;
};

// One converted page and what it may point at until it is written.
struct ConvertedPage {
    std::unique_ptr<nsPDFData::CTextPage> page;        // null: the page could not be converted
    PageSnapshot areas;                                // the user's areas the page borrows
    std::unique_ptr<PreparedPage> prepared;            // what the writer built of it ahead
    bool hasText = false;                              // the page holds text (not a scan)
    std::string error;                                 // why the page is null or came out empty
    int producer = -1;                                 // the helper that converted it, -1 none
    MemoryBudget::Share textShare;                     // of the text budget, until the page is freed
};

class CParallelPages {
public:
    // The job's settings for a new engine, on the owner's thread (the
    // library cache's limit is this object's).
    using SettingsFunction = std::function<EngineSettings()>;
    // Opens the document in a new engine, on its helper thread: the page
    // count, or an OPEN_ code.
    using OpenFunction = std::function<int(CConversionEngine& engine)>;
    // Converts entry `index` of the page list with `engine` into `out`.
    using ConvertFunction = std::function<void(CConversionEngine& engine, size_t index, ConvertedPage& out)>;

    // Starts `threads` helpers over `pageCount` pages. `ownEngine` (borrowed,
    // open by the first Take) converts on the owner's thread when a page must
    // be redone. `held` helpers open their documents and wait for Go before
    // they convert.
    CParallelPages(size_t pageCount, int threads, CConversionEngine& ownEngine, const SettingsFunction& settings,
                   OpenFunction open, ConvertFunction convert, std::function<bool()> cancelled,
                   bool held = false);
    // One page thread, `thread` (borrowed), that converts entries `first`
    // on of `pageCount` in order with `lent`, the owner's engine with its
    // document open, from now on; `rule` is the glyph-name rule the pages
    // before `first` decided. The owner touches the engine again only once
    // this object is gone, and never when EngineLeft (the thread is then
    // left too).
    CParallelPages(size_t pageCount, size_t first, std::shared_ptr<CConversionEngine> lent, GlyphNameRule rule,
                   CPageThread& thread, ConvertFunction convert, std::function<bool()> cancelled);
    // Stops the helpers after their current page; each frees the pages it
    // made and closes its engine, and is joined. The pages taken must be
    // released before.
    ~CParallelPages();
    CParallelPages(const CParallelPages&) = delete;
    CParallelPages& operator=(const CParallelPages&) = delete;

    // Entry `index` of the page list, once converted; call with 0, 1, 2...
    ConvertedPage Take(size_t index);
    // Gives a written page back: the helper that made it frees it, so that
    // threads do not contend for each other's memory arenas; a page that
    // holds a share of the text budget is freed at once, here.
    void Release(ConvertedPage page);

    // Lets held helpers convert.
    void Go();

    // Calls `then` once every page has been converted by the helpers: at once
    // when they have been, else on the helper that converts the last page.
    // Not called when the pages stop early or the owner converts any page.
    // What it reaches must outlive this object.
    void ThenWhenConverted(std::function<void()> then);

    // Pages converted again on the owner's thread (for tests and reports).
    int Redone() const { return redone_; }

    // The lent engine went with a page given up: it is no longer the
    // owner's, and this object converts no more pages.
    bool EngineLeft() const { return engineLeft_; }
    // The glyph-name rule as the pages taken decided it.
    GlyphNameRule KnownRule() const { return known_; }

    // Called by the convert function on a helper thread once the page's
    // conversion is done and before it touches anything but its engine and
    // the page: from then on the page is not given up. False when it was:
    // the function then returns at once. True on any other thread.
    static bool ClaimPage();

private:
    struct Helper;
    struct Shared;
    using GlyphRule = GlyphNameRule;
    struct Slot {
        ConvertedPage converted;
        bool ready = false;
        GlyphRule before;  // the rule the page started with
        GlyphRule after;   // the rule when it ended
        size_t index = SIZE_MAX;  // the entry of the page list it holds
    };

    // The pages in flight lie within the window after the page last taken,
    // so one slot per page of the window serves them all: what the batch
    // holds does not grow with the document's length.
    Slot& SlotOf(size_t index) { return slots_[index % slots_.size()]; }

    // A helper's thread: opens its document, then claims, converts and
    // hands over one page after another (in order with the lent engine,
    // the rule carried from page to page; otherwise as the window allows),
    // until the pages run out, it is stopped, or its page is given up.
    void HelperProc(int number, std::shared_ptr<Helper> helper, std::shared_ptr<Shared> shared);
    // Whether `engine` has the document open, opened here when asked for.
    bool OpenDocument(CConversionEngine& engine) const;
    // Frees the pages helper `number` made that the owner has written.
    void FreeReleased(int number);
    // Waits for room in the window and claims the next entry into `index`,
    // with the rule it converts with: `carried` in order, else the known
    // one. False when there is none or the helpers stop.
    bool ClaimNextPage(int number, Helper& helper, const GlyphRule* carried, size_t& index, GlyphRule& rule);
    // The owner gave the page up and went on: the helper frees what it
    // holds, touching nothing of the owner's.
    static void LeaveGivenUpPage(Helper& helper, Slot& slot);
    // Puts the page converted into its slot for the owner; false when the
    // helpers stop and nobody takes it.
    bool HandOver(Helper& helper, size_t index, Slot slot, bool inOrder);
    // The helper is done converting: once the owner stops (at once in
    // order), it frees its pages and its engine.
    void EndHelper(int number, Helper& helper, bool inOrder);
    static void ConvertWithRule(const Shared& shared, CConversionEngine& engine, size_t index, GlyphRule rule,
                                Slot& slot);
    // Gives the page `index` up when its helper is past its clock by
    // kGiveUpPastClock; under mutex_.
    void GiveUpPastItsClock(size_t index);

    const size_t pageCount_;
    const size_t window_;
    CConversionEngine& ownEngine_;
    // The lent engine's settings before its page thread added its own give
    // up to their cancel; null when no engine is lent.
    std::unique_ptr<EngineSettings> lentSettings_;
    CPageThread* lentThread_ = nullptr;  // the lent engine's page thread
    bool engineLeft_ = false;  // the owner's
    OpenFunction open_;
    std::function<bool()> cancelled_;
    const std::shared_ptr<Shared> shared_;
    static thread_local Helper* helperOfThisThread_;

    std::mutex mutex_;
    std::condition_variable pageReady_;    // with mutex_: the owner waits on it
    std::condition_variable windowMoved_;  // with mutex_: the helpers wait on it
    std::condition_variable stopped_;      // with mutex_: helpers done converting wait on it
    std::vector<Slot> slots_;          // a ring over the window; under mutex_ until ready, then the owner's
    size_t next_ = 0;                  // the next entry a helper takes, under mutex_
    size_t taken_ = 0;                 // entries the owner has taken, under mutex_
    size_t converted_ = 0;             // entries the helpers have converted, under mutex_
    std::function<void()> then_;       // under mutex_
    int running_ = 0;                  // helpers still converting, under mutex_
    bool stopping_ = false;            // under mutex_
    bool held_ = false;                // under mutex_
    GlyphRule known_;                  // the rule of the pages taken, under mutex_
    int redone_ = 0;

    std::vector<std::vector<ConvertedPage>> released_;  // per helper, under mutex_
    std::vector<std::shared_ptr<Helper>> helpers_;
    std::vector<std::thread> threads_;  // a helper given up is detached
};
