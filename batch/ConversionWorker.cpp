#include "batch/ConversionWorker.h"

#include "batch/ConversionScheduler.h"
#include "batch/DocumentList.h"
#include "batch/WorkerFiles.h"
#include "engine/FontMap.h"
#include "engine/Ocr.h"
#include "engine/PageLoad.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/RenderStop.h"
#include "model/Encoding.h"
#include "model/OutputFormat.h"
#include "platform/ProcessMemory.h"
#include "platform/TempFolder.h"
#include "platform/TextMeasure.h"
#include "writers/common/ParallelDeflate.h"

#include <system_error>

CConversionWorker::CConversionWorker(std::unique_ptr<PageSource> pages, std::unique_ptr<WriterSet> writers)
    : pages_(std::move(pages)), writers_(std::move(writers))
{
    scheduler_ = std::make_unique<CConversionScheduler>(CConversionScheduler::Host{
        engine_, pages_.get(), writers_.get(), [this] { return IsCancelled(); },
        [this](const ConversionStatus& status) { Report(status); }, [this] { return TakeCancel(); },
        [this](const FileOutcome& outcome, const ConversionJob& job) { KeepOutcome(outcome, job); }});
}

CConversionWorker::~CConversionWorker()
{
    Stop();
}

void CConversionWorker::Start(ConversionObserver* observer, const CDocumentList* documents,
                              const std::wstring& programFolder)
{
    if (thread_.joinable() || stopping_)
        return;
    observer_ = observer;
    documents_ = documents;
    programFolder_ = programFolder;
    tempFolder_ = PrivateTempFolderW();

    std::wstring dataRoot = programFolder;
    if (dataRoot.empty() || (dataRoot.back() != L'/' && dataRoot.back() != L'\\'))
        dataRoot += L'/';
    const std::string tessdataPath = WStringToChsNarrow(dataRoot);
    EngineSettings settings;
    settings.tessdataPath = tessdataPath;
    engine_->Configure(std::move(settings));

    scheduler_->Start(documents, tempFolder_, tessdataPath, programFolder_);

    thread_ = std::thread(&CConversionWorker::ThreadProc, this);
}

void CConversionWorker::StartWarmUps()
{
    // What the first page would wait for is made ready meanwhile, side by
    // side: the font configuration and the fonts most documents measure text
    // in, and the memory of the page's raster. The package compressors start
    // with the first file that is packed (ThreadProc): a batch of plain text
    // never needs them.
    try {
        warmUp_[0] = std::thread([] { PrepareTextMeasure(StandardFontFamilies()); });
        warmUp_[1] = std::thread([] { PrepareAnalysisRaster(); });
    } catch (const std::system_error&) {
    }
}

void CConversionWorker::BeginBatch()
{
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        cancel_ = false;
    }
    suspectedScanned_.clear();
}

void CConversionWorker::SubmitJobs(const std::vector<ConversionJob>& jobs)
{
    if (jobs.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_ = jobs;
    }
    wake_.notify_one();
}

void CConversionWorker::ConvertAhead(std::vector<ConversionJob> upcoming, std::wstring outputFolder)
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    wantedAhead_ = std::move(upcoming);
    aheadFolder_ = std::move(outputFolder);
}

void CConversionWorker::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        cancel_ = true;
    }
    // Pages that render or wait for their raster stop now, not when done:
    // they ask IsCancelled, so the flag is set and its lock let go first.
    RenderStop::Notify();
}

bool CConversionWorker::IsCancelled() const
{
    std::lock_guard<std::mutex> lock(cancelMutex_);
    return cancel_;
}

void CConversionWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stopping_ = true;
        queue_.clear();
    }
    Cancel();
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    // The worker's thread started them: joined after it.
    for (std::thread& warmUp : warmUp_) {
        if (warmUp.joinable() && warmUp.get_id() != std::this_thread::get_id())
            warmUp.join();
    }
}

void CConversionWorker::ThreadProc()
{
    // Started here, not by the caller of Start: starting a thread takes
    // milliseconds on a busy machine, and the caller has the files to read
    // and the batch to submit before the first page can convert.
    StartWarmUps();
    // Set at the start and when a batch ends: the memory kept for pages is
    // let go once no batch has come for a while (not at once, which would
    // hold up the batch's end).
    bool trimDue = true;
    for (;;) {
        ConversionJob job;
        std::vector<ConversionJob> wanted;
        std::wstring aheadFolder;
        if (!WaitForJob(trimDue, job, wanted, aheadFolder))
            break;
        // Started now, they are ready by the time the first part is deflated.
        if (FormatTraitsOf(job.format).zipPackage)
            ParallelDeflater::StartHelpers();
        std::wstring message;
        pagesWritten_ = 0;
        pagesFailed_ = 0;
        placedOutput_.clear();
        int result = CONVERT_CANCELLED;
        // A cancel that came while the previous file's result was being
        // handled stops the batch before this file starts.
        if (!TakeCancel()) {
            scheduler_->UpdateAhead(job, std::move(wanted), std::move(aheadFolder));
            result = scheduler_->TakeAhead(job, message);
            if (result < 0)
                result = ConvertFile(job, message);
        }
        // What a cancelled batch converted ahead is gone before its end is told.
        if (result == CONVERT_CANCELLED)
            scheduler_->DropAhead();
        if (result != CONVERT_DONE)
            KeepUnfinishedOutputFolder(job);
        Report(ConversionStatus{job.fileIndex, result, 0.0f, message, pagesWritten_, pagesFailed_,
                                result == CONVERT_DONE ? placedOutput_ : std::wstring()});
        // The observer submits the next job from inside the report: with
        // none, the batch is over and nothing it gave ahead is wanted.
        bool idle = false;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            idle = queue_.empty();
            if (idle)
                wantedAhead_.clear();
        }
        if (idle) {
            scheduler_->DropAhead();
            trimDue = true;
        }
    }
    scheduler_->DropAhead();
}

bool CConversionWorker::WaitForJob(bool& trimDue, ConversionJob& job, std::vector<ConversionJob>& wanted,
                                   std::wstring& aheadFolder)
{
    std::unique_lock<std::mutex> lock(queueMutex_);
    const auto jobOrStop = [this] { return stopping_ || !queue_.empty(); };
    if (trimDue && !wake_.wait_for(lock, kIdleBeforeTrim, jobOrStop)) {
        lock.unlock();
        // The recognisers of this thread's pages and of its page thread's
        // hold their language's models; the next batch that recognises loads
        // them again. The heap goes back last, with what these and the page
        // threads freed.
        ReleaseThreadOcrApi();
        scheduler_->LetGoOfPageThreadRecogniser();
        RasterMemory::Trim();
        ReturnFreeHeapToSystem();
        lock.lock();
        ++memoryLetGo_;
        memoryLetGoChanged_.notify_all();
    }
    trimDue = false;
    wake_.wait(lock, jobOrStop);
    if (stopping_)
        return false;
    job = queue_.front();
    queue_.erase(queue_.begin());
    wanted = wantedAhead_;
    aheadFolder = aheadFolder_;
    return true;
}

size_t CConversionWorker::MemoryLetGoCount() const
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    return memoryLetGo_;
}

bool CConversionWorker::WaitForMemoryLetGo(size_t seen, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(queueMutex_);
    return memoryLetGoChanged_.wait_for(lock, limit, [&] { return memoryLetGo_ > seen; });
}

int CConversionWorker::FilesTakenAhead() const
{
    return scheduler_->FilesTakenAhead();
}

int CConversionWorker::FilesStartedEarly() const
{
    return scheduler_->FilesStartedEarly();
}

void CConversionWorker::Report(const ConversionStatus& status)
{
    if (observer_ && !stopping_)
        observer_->OnConversionStatus(status);
}

bool CConversionWorker::TakeCancel()
{
    {
        std::lock_guard<std::mutex> lock(cancelMutex_);
        if (!cancel_)
            return false;
    }
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.clear();
    return true;
}
