// Where the pages of a file convert: on the thread that converts the file,
// on the worker's page thread with the engine of the file in its turn, on
// page threads beside it (ParallelPages.h), on a page thread started while
// the file before it ends (the next files' pages), or with the whole file on
// a thread of its own ahead of its turn (the files ahead). The worker owns one
// scheduler; each file's conversion asks it how many page threads its pages
// get and takes what was started for it.
// Threads: every member belongs to the worker thread, except PlanPages,
// MakePageThreads, MakeLentPageThread with a page thread given and
// Converter, which a file converting ahead calls on its own thread (they
// read only what the constructor and Start set), and
// LetGoOfPageThreadRecogniser, which any thread may call while a file
// converts. A file ahead touches nothing else but its record, under the
// scheduler's lock.
// Failures to start a thread make the pages convert where they would
// otherwise wait; they never fail a file. Internal to the worker's sources.
#pragma once

#include "batch/ParallelPages.h"
#include "batch/WorkerFiles.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CConversionScheduler {
public:
    // What the scheduler borrows of the worker, for the worker's life.
    struct Host {
        // The worker's: the next files' page threads take its settings. A
        // page given up with it leaves it to that page's thread, and the
        // worker goes on with a fresh one.
        std::shared_ptr<CConversionEngine>& engine;
        PageSource* pages;          // null: this build has no page conversion
        WriterSet* writers;         // null: this build has no writers
        // Whether the batch is cancelled; any thread.
        std::function<bool()> cancelled;
        // The worker's status report, its cancel taken (true: cancelled, the
        // queue emptied) and its record of a file's outcome; worker thread.
        std::function<void(const ConversionStatus&)> report;
        std::function<bool()> takeCancel;
        std::function<void(const FileOutcome&, const ConversionJob&)> keepOutcome;
    };

    explicit CConversionScheduler(Host host);
    // Drops the files ahead and the next files' pages.
    ~CConversionScheduler();
    CConversionScheduler(const CConversionScheduler&) = delete;
    CConversionScheduler& operator=(const CConversionScheduler&) = delete;

    // What the worker's Start sets: the document list the pages take their
    // areas from (may be null), the worker's temporary folder (ends with
    // '/'), the recogniser's data and the writers' templates.
    void Start(const CDocumentList* documents, std::wstring tempFolder, std::string tessdataPath,
               std::wstring programFolder);
    const PageConverter& Converter() const { return converter_; }
    const std::wstring& ProgramFolder() const { return programFolder_; }

    // Which pages the page threads build the writer's output of: those from
    // entry `from` of the page list on that convert once `begun` is set (the
    // writer has begun the file). The others the writer builds as it adds
    // them: the output is the same.
    struct PagePreparation {
        DocumentWriter* writer = nullptr;
        size_t from = SIZE_MAX;
        const std::atomic<bool>* begun = nullptr;
    };
    // How a file's pages convert.
    struct PagePlan {
        int threads = 1;                // the page threads its pages count as converting on
        bool pageThreads = false;       // they convert on threads beside the file's own
        // Else they convert on one page thread with the file's own engine
        // (MakeLentPageThread).
        bool lentEngine = false;
        size_t prepareFrom = SIZE_MAX;  // PagePreparation::from
    };
    // `inTurn`: the worker's own run of the file in its turn (FileRun).
    PagePlan PlanPages(const ConversionJob& job, DocumentWriter* writer, bool inTurn) const;
    // Page threads over the job's pages, each with an engine of the job's
    // settings that says its failing pages in `failuresSaid`, the record of
    // the file's conversion; `owner` converts a page again when it must.
    // `held` threads convert once let go. `job` must outlive the threads.
    std::unique_ptr<CParallelPages> MakePageThreads(const ConversionJob& job, int threads, CConversionEngine& owner,
                                                    bool detectTables, PagePreparation preparation,
                                                    std::shared_ptr<PageFailuresSaid> failuresSaid,
                                                    std::function<bool()> cancelled, bool held = false);

    // The pages of a file from entry `first` on, on one page thread with
    // `engine`, the file's own, open, and the glyph-name rule the pages
    // before `first` decided: a page stuck inside the library is given up
    // there, as on page threads. The page thread is `thread`, made there when
    // it is null or left, for a file converting ahead (its own thread calls
    // this); null: the worker's, for the file in its turn. `job` must
    // outlive the pages. Null when no thread can be started.
    std::unique_ptr<CParallelPages> MakeLentPageThread(const ConversionJob& job, size_t first,
                                                       std::shared_ptr<CConversionEngine> engine,
                                                       GlyphNameRule rule, bool detectTables,
                                                       std::function<bool()> cancelled,
                                                       std::unique_ptr<CPageThread>* thread = nullptr);
    // The worker's page thread lets its recogniser go, with the language's
    // models it holds, unless it is converting: the worker gone idle.
    void LetGoOfPageThreadRecogniser();

    // The next files' pages: with one page thread, when `current` begins,
    // each of the next kNextFilesStarted files offered gets its page thread,
    // which opens its document and converts once the file before it has
    // converted its pages (GoNextPages lets the first go too, once the last
    // page of `current` is taken). Each job takes its pages when it comes;
    // DropNextPages stops them.
    struct NextPages {
        ConversionJob job;  // as the batch offered it: no output path
        // Set once the file's output has begun: from then on the last page of
        // the last file offered is built on the page thread, as in its turn.
        std::atomic<bool> begun = false;
        // What the file's failing pages said on the error output: the
        // file's conversion takes it with the pages.
        std::shared_ptr<PageFailuresSaid> failuresSaid;
        std::unique_ptr<CParallelPages> pages;  // borrows `job` and `begun`
    };
    void StartNextPages(const ConversionJob& current);
    void GoNextPages();
    std::unique_ptr<NextPages> TakeNextPages(const ConversionJob& job);
    void DropNextPages();
    // Lets the first next file's pages go once `pages` are all converted.
    void GoNextPagesAfter(CParallelPages& pages);
    static constexpr size_t kNextFilesStarted = 2;

    // The files ahead. UpdateAhead takes the files offered for the next job,
    // drops the files ahead that are not among them (nor `next`'s) and starts
    // more.
    void UpdateAhead(const ConversionJob& next, std::vector<ConversionJob> offered, std::wstring outputFolder);
    // The same, once a file ahead has ended since the last call: for the
    // pages of the file in its turn, so that cores freed meanwhile do not wait
    // for its end.
    void TopUpAheadIfEnded();
    // The result of `job` from its file converted ahead: a CONVERT_ code, or
    // -1 when there is none or it failed there, and the job must convert now.
    int TakeAhead(const ConversionJob& job, std::wstring& message);
    // Stops the files ahead and the next files' pages, waits for them and
    // removes what they made.
    void DropAhead();

    // Files whose result came from a conversion ahead of their turn, and
    // files whose pages started converting while the file before them ended.
    int FilesTakenAhead() const { return filesTakenAhead_; }
    int FilesStartedEarly() const { return filesStartedEarly_; }

private:
    struct AheadFile;

    // Starts offered files in order while fewer than a thread a core convert.
    void TopUpAhead();
    bool MayConvertAhead(const ConversionJob& job) const;
    void StartAhead(const ConversionJob& job);
    void AheadProc(AheadFile& file);
    int TakeAheadFile(AheadFile& file, const ConversionJob& job, std::wstring& message);
    void DropAheadFile(AheadFile& file);
    bool IsCancelled() const { return host_.cancelled(); }
    // What a page thread does with a page: converts it, and builds the
    // writer's output of it where `preparation` says.
    CParallelPages::ConvertFunction PageConversion(const ConversionJob& job, bool detectTables,
                                                   PagePreparation preparation) const;
    void Report(const ConversionStatus& status) { host_.report(status); }
    bool TakeCancel() { return host_.takeCancel(); }
    void KeepOutcome(const FileOutcome& outcome, const ConversionJob& job) { host_.keepOutcome(outcome, job); }

    Host host_;
    PageSource* pages_;   // host_.pages
    WriterSet* writers_;  // host_.writers
    PageConverter converter_;  // set again by Start
    std::wstring tempFolder_;  // ends with '/'
    std::string tessdataPath_;
    std::wstring programFolder_;

    // The files converting or converted ahead, and what the batch offered
    // for the job that converts now: the worker thread's.
    std::vector<std::unique_ptr<AheadFile>> ahead_;
    std::vector<ConversionJob> offered_;
    std::deque<std::unique_ptr<NextPages>> nextPages_;  // in the order offered
    // Where the pages of the files in their turn convert with their engine
    // lent; made again once a page given up leaves it. Set under
    // lentThreadMutex_, which LetGoOfPageThreadRecogniser holds.
    std::unique_ptr<CPageThread> lentThread_;
    std::mutex lentThreadMutex_;
    std::wstring offeredFolder_;
    int aheadThreads_ = 0;  // the files ahead that may convert at once
    // The number of the next file ahead, counted for the whole process: its
    // folders ("ahead-N" in the private temporary folder, which every worker
    // shares, and its hidden output) never take a name used before, which
    // may still wait to be deleted.
    static inline std::atomic<unsigned> aheadCounter_{0};
    std::mutex aheadMutex_;
    std::condition_variable aheadChanged_;  // with aheadMutex_: a file ahead is done
    std::atomic<bool> aheadEnded_ = false;  // a file ahead is done since the last top-up
    int filesTakenAhead_ = 0;
    int filesStartedEarly_ = 0;
};

struct CConversionScheduler::AheadFile {
    ConversionJob job;       // as the batch gave it: no output path
    std::wstring output;     // the hidden file the output goes to
    std::wstring tempFolder;  // the writers' own, under the worker's; ends with '/'
    std::atomic<bool> dropped = false;

    // The converting thread's until `done`, then the worker thread's.
    std::vector<ConversionStatus> progress;
    int result = CONVERT_FAILED;
    std::wstring message;
    FileOutcome outcome;

    bool done = false;  // under the scheduler's aheadMutex_
    std::thread thread;
};
