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
#include "model/PdfData.h"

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
class CConversionScheduler;
struct FileOutcome;
struct PageSnapshot;

// True when the page's blocks hold no text: nothing at the third level of
// the tree but tables whose cells are all empty.
bool PageHasNoText(const std::list<nsPDFData::CTextBase*>& blocks);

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
    // What the last file gave its writer and lost, the threads its pages
    // converted on, and where its output went when not to the job's path
    // (empty otherwise); worker thread only, or while no file converts.
    int PagesWritten() const { return pagesWritten_; }
    int PagesFailed() const { return pagesFailed_; }
    int PageThreadsUsed() const { return pageThreadsUsed_; }
    const std::wstring& PlacedOutput() const { return placedOutput_; }
    // Files of this worker whose result came from a conversion ahead of
    // their turn, and files whose pages started converting while the file
    // before them ended; worker thread only, for tests and reports.
    int FilesTakenAhead() const;
    int FilesStartedEarly() const;

    // How long the worker waits without a batch before it frees the memory
    // kept for pages.
    static constexpr std::chrono::milliseconds kIdleBeforeTrim{2000};
    // How many times the worker has let that memory go. WaitForMemoryLetGo
    // waits until the count exceeds `seen`, at most `limit`; false when it
    // did not. Any thread.
    size_t MemoryLetGoCount() const;
    bool WaitForMemoryLetGo(size_t seen, std::chrono::milliseconds limit) const;

private:
    void ThreadProc();
    // Waits for the next job (letting the memory kept for pages go first
    // when `trimDue` and none comes for a while) and takes it with what the
    // batch offered ahead of it; false once the worker stops.
    bool WaitForJob(bool& trimDue, ConversionJob& job, std::vector<ConversionJob>& wanted,
                    std::wstring& aheadFolder);
    void Report(const ConversionStatus& status);
    void StartWarmUps();  // on the worker's thread, as it starts
    bool TakeCancel();  // reads the flag; when set, empties the queue
    // Keeps what the file of `job` gave for its result report and the
    // suspected-scanned list.
    void KeepOutcome(const FileOutcome& outcome, const ConversionJob& job);

    int pagesWritten_ = 0;
    int pageThreadsUsed_ = 0;
    int pagesFailed_ = 0;
    std::wstring placedOutput_;  // empty when the output took the job's path
    std::vector<std::wstring> suspectedScanned_;
    mutable std::mutex queueMutex_;
    mutable std::mutex cancelMutex_;
    std::condition_variable wake_;  // with queueMutex_
    size_t memoryLetGo_ = 0;        // under queueMutex_
    mutable std::condition_variable memoryLetGoChanged_;  // with queueMutex_
    std::vector<ConversionJob> queue_;
    std::vector<ConversionJob> wantedAhead_;  // under queueMutex_
    std::wstring aheadFolder_;                // under queueMutex_
    std::wstring programFolder_;
    std::wstring tempFolder_;  // ends with '/'
    bool cancel_ = false;      // under cancelMutex_
    std::atomic<bool> stopping_ = false;  // set once, under queueMutex_
    // Replaced when a page given up keeps it (FileRun).
    std::shared_ptr<CConversionEngine> engine_ = std::make_shared<CConversionEngine>();
    std::unique_ptr<PageSource> pages_;
    std::unique_ptr<WriterSet> writers_;
    // Where files and pages convert; borrows the engine, pages and writers.
    std::unique_ptr<CConversionScheduler> scheduler_;
    ConversionObserver* observer_ = nullptr;     // borrowed
    const CDocumentList* documents_ = nullptr;   // borrowed
    std::thread thread_;
    // Ready what the first page needs: fonts, raster memory. Started by the
    // worker's thread, joined after it.
    std::thread warmUp_[2];
};
