// The conversion worker: one thread that converts queued jobs one at a time
// through the engine, the page source and the writers, reporting each status
// to the observer and waiting until it has been handled. A file's pages may
// convert ahead on helper threads (ParallelPages.h); the writer, the
// progress and the statuses still see them in page order on this thread.
// Short files that the batch will submit next may convert whole on threads
// of their own while earlier files convert (ConvertAhead); their statuses
// and outputs still come in their turn, as if they had converted then.
// Threads: the constructor, Start, BeginBatch, SubmitJobs, Cancel, Stop, the
// suspected-scanned list and the destructor belong to the owning thread;
// SubmitJobs and Cancel may also be called from inside an observer call.
// Failures come back as CONVERT_FAILED with a message, never as exceptions.
#pragma once

#include "batch/ConversionJob.h"
#include "batch/ConversionObserver.h"
#include "batch/DocumentWriter.h"
#include "batch/PageSource.h"
#include "engine/ConversionEngine.h"
#include "engine/model/PdfData.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CDocumentList;
class CParallelPages;
struct FileOutcome;
struct PageSnapshot;

// True when the page's blocks hold no text: nothing at the third level of
// the tree but tables whose cells are all empty.
bool PageHasNoText(const std::list<nsPDFData::CTextBase*>& blocks);

// Gives the engine the folder into which exported pictures go.
void SetEngineImageFolder(CConversionEngine& engine, std::wstring folder);

class CConversionWorker {
public:
    // A null page source or writer set makes every job that needs it fail
    // with a message saying what this build lacks.
    CConversionWorker(std::unique_ptr<PageSource> pages, std::unique_ptr<WriterSet> writers);
    // Stops and joins the thread.
    ~CConversionWorker();
    CConversionWorker(const CConversionWorker&) = delete;
    CConversionWorker& operator=(const CConversionWorker&) = delete;

    // Starts the thread. `observer` (borrowed, may be null) receives every
    // status; `documents` (borrowed, may be null) answers the per-page
    // queries; both must outlive the worker or its Stop.
    void Start(ConversionObserver* observer, const CDocumentList* documents, const std::wstring& programFolder);

    // A new batch: clears the cancel flag and the suspected-scanned list. A
    // cancel pressed between two files of a batch therefore stays in force.
    void BeginBatch();
    // Replaces the waiting jobs by these and wakes the thread; an empty vector
    // changes nothing.
    void SubmitJobs(const std::vector<ConversionJob>& jobs);
    // The files the batch submits after the next job, in order, each built as
    // its job will be but for the output path (empty). When the next job
    // starts, the worker converts those it may (short files of the formats
    // written to one file, without OCR, with more than one page thread) on
    // threads of their own, into hidden files of `outputFolder`. With one
    // page thread, the first file's pages start converting on it once the
    // job before has its pages. When a
    // file's job comes and equals what was given here but for the output
    // path, its statuses are reported and its output takes the job's path
    // then; a file that failed ahead converts again in its turn. Replaces
    // the files given before; those given and not submitted are dropped once
    // the queue runs empty. Call before the SubmitJobs of the job before them.
    void ConvertAhead(std::vector<ConversionJob> upcoming, std::wstring outputFolder);
    // Cancels the file that converts (and a job that would start) until the next BeginBatch.
    void Cancel();
    bool IsCancelled() const;
    // Cancels the current file, wakes the thread and joins it; no status is
    // reported after Stop returns. Idempotent. Not from inside an observer call.
    void Stop();

    // Input paths of converted files of which no page showed text. Read only
    // while no file converts.
    const std::vector<std::wstring>& SuspectedScanned() const { return suspectedScanned_; }

    // Converts one file on the calling thread (the worker thread, or a test):
    // CONVERT_DONE, CONVERT_FAILED (with `message`) or CONVERT_CANCELLED.
    int ConvertFile(const ConversionJob& job, std::wstring& message);
    // What the last ConvertFile gave its writer and lost; worker thread only.
    // `pageThreadsUsed_` counts the threads its pages converted on.
    int pagesWritten_ = 0;
    int pageThreadsUsed_ = 0;
    int pagesFailed_ = 0;
    std::wstring placedOutput_;  // empty when the output took the job's path
    // Files of this worker whose result came from a conversion ahead of
    // their turn, and files whose pages started converting while the file
    // before them ended; worker thread only, for tests and reports.
    int filesTakenAhead_ = 0;
    int filesStartedEarly_ = 0;

    // How long the worker waits without a batch before it frees the memory
    // kept for pages.
    static constexpr std::chrono::milliseconds kIdleBeforeTrim{2000};

private:
    struct FileRun;
    struct AheadFile;
    struct NextPages;

    void ThreadProc();
    void Report(const ConversionStatus& status);
    bool TakeCancel();  // reads the flag; when set, empties the queue
    // Converts `page` with `engine`; `state` receives the user's areas the
    // page may point at until it is written.
    nsPDFData::CTextPage* ConvertOnePage(CConversionEngine& engine, const ConversionJob& job, int page,
                                         bool detectTables, PageSnapshot& state);
    // ConvertFile with the engine, writers and reporting of `run`.
    int ConvertFileWith(FileRun& run, const ConversionJob& job, std::wstring& message);
    // Keeps what the file of `job` gave for its result report and the
    // suspected-scanned list.
    void KeepOutcome(const FileOutcome& outcome, const ConversionJob& job);
    // Which pages the page threads build the writer's output of: those from
    // entry `from` of the page list on that convert once `begun` is set (the
    // writer has begun the file). The others the writer builds as it adds
    // them: the output is the same.
    struct PagePreparation {
        DocumentWriter* writer = nullptr;
        size_t from = SIZE_MAX;
        const std::atomic<bool>* begun = nullptr;
    };
    // Page threads over the job's pages, each with an engine of the job's
    // settings; `owner` converts a page again when it must. `held` threads
    // convert once let go.
    std::unique_ptr<CParallelPages> MakePageThreads(const ConversionJob& job, int threads, CConversionEngine& owner,
                                                    bool detectTables, PagePreparation preparation,
                                                    std::function<bool()> cancelled, bool held = false);
    // With one page thread: when `current` begins, each of the next
    // kNextFilesStarted files offered gets its page thread, which opens its
    // document and converts once the file before it has converted its pages
    // (GoNextPages lets the first go too, once the last page of `current` is
    // taken). Each job takes its pages when it comes; DropNextPages stops them.
    void StartNextPages(const ConversionJob& current);
    void GoNextPages();
    std::unique_ptr<NextPages> TakeNextPages(const ConversionJob& job);
    void DropNextPages();
    static constexpr size_t kNextFilesStarted = 2;

    // Worker thread: takes the files offered for the next job, drops the
    // files ahead that are not among them (nor `next`'s) and starts more.
    void UpdateAhead(const ConversionJob& next, std::vector<ConversionJob> offered, std::wstring outputFolder);
    // Starts offered files in order while fewer than a thread a core convert.
    void TopUpAhead();
    // The same, once a file ahead has ended since the last call: for the
    // pages of the file in its turn, so that cores freed meanwhile do not wait
    // for its end.
    void TopUpAheadIfEnded();
    bool MayConvertAhead(const ConversionJob& job) const;
    void StartAhead(const ConversionJob& job);
    void AheadProc(AheadFile& file);
    // The result of `job` from its file converted ahead: a CONVERT_ code, or
    // -1 when there is none or it failed there, and the job must convert now.
    int TakeAhead(const ConversionJob& job, std::wstring& message);
    int TakeAheadFile(AheadFile& file, const ConversionJob& job, std::wstring& message);
    // Stops the files ahead, waits for them and removes what they made.
    void DropAhead();
    void DropAheadFile(AheadFile& file);

    std::vector<std::wstring> suspectedScanned_;
    std::mutex queueMutex_;
    mutable std::mutex cancelMutex_;
    std::condition_variable wake_;  // with queueMutex_
    std::vector<ConversionJob> queue_;
    std::vector<ConversionJob> wantedAhead_;  // under queueMutex_
    std::wstring aheadFolder_;                // under queueMutex_
    // The files converting or converted ahead, and what the batch offered
    // for the job that converts now: the worker thread's.
    std::vector<std::unique_ptr<AheadFile>> ahead_;
    std::vector<ConversionJob> offered_;
    std::deque<std::unique_ptr<NextPages>> nextPages_;  // in the order offered
    std::wstring offeredFolder_;
    int aheadThreads_ = 0;     // the files ahead that may convert at once
    unsigned aheadCounter_ = 0;
    std::mutex aheadMutex_;
    std::condition_variable aheadChanged_;  // with aheadMutex_: a file ahead is done
    std::atomic<bool> aheadEnded_ = false;  // a file ahead is done since the last top-up
    std::wstring programFolder_;
    std::wstring tempFolder_;  // ends with '/'
    std::string tessdataPath_;  // set by Start
    bool cancel_ = false;      // under cancelMutex_
    std::atomic<bool> stopping_ = false;  // set once, under queueMutex_
    CConversionEngine engine_;
    std::unique_ptr<PageSource> pages_;
    std::unique_ptr<WriterSet> writers_;
    ConversionObserver* observer_ = nullptr;     // borrowed
    const CDocumentList* documents_ = nullptr;   // borrowed
    std::thread thread_;
    std::thread warmUp_[2];  // ready what the first page needs: fonts, raster memory
};
