// Files converted ahead of their turn. A batch of short files spends much of
// each file on steps that do not divide over page threads: opening the
// document, the writer's package folder, packing the output. So the short
// files the batch will submit next convert whole on threads of their own
// while earlier files convert, each with an engine, writers and package
// folders of its own, into a hidden file beside the outputs. In its turn, a
// file's progress is reported as it came and its output takes the job's path
// under the writers' own claim rule, so that names, statuses and bytes are
// those of a run that converts one file after the other.
#include "batch/ConversionScheduler.h"

#include "batch/FileConversion.h"
#include "batch/ParallelPages.h"
#include "engine/devices/RenderStop.h"
#include "model/FileHelpers.h"
#include "model/FolderClaim.h"
#include "model/WorkLocks.h"
#include "platform/TextMeasure.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Removes a file's output converted ahead: a file, or a folder of files.
// A folder claimed loses only the names it `brought` there (another may
// have written into it since); one never claimed is all its own.
void RemoveAheadOutput(const ConversionJob& job, const std::wstring& placed,
                       const std::vector<std::string>* brought = nullptr)
{
    if (!IsFolderOutput(job.format))
        RemovePlacedFile(placed);
    else if (brought)
        RemoveClaimedFolder(placed, *brought);
    else
        DeleteFolderTree(placed);
}

// Files of more pages keep the page threads busy on their own.
constexpr size_t kAheadMaxPages = 16;
// The PDF library's cache of a file converting ahead.
constexpr size_t kAheadStoreLimit = 32u << 20;

}  // namespace

bool CConversionScheduler::MayConvertAhead(const ConversionJob& job) const
{
    // The formats whose writers keep nothing of the process between their
    // begin and finish steps but per thread. Recognised pages already fill
    // every core on their own.
    if (!FormatTraitsOf(job.format).convertsAhead)
        return false;
    return !job.ocr && job.pageThreads != 1 && !job.pageList.empty() && job.pageList.size() <= kAheadMaxPages &&
           writers_ && pages_ && pages_->ConvertsConcurrently();
}

void CConversionScheduler::UpdateAhead(const ConversionJob& next, std::vector<ConversionJob> offered,
                                    std::wstring outputFolder)
{
    offered_ = std::move(offered);
    offeredFolder_ = std::move(outputFolder);
    ConversionJob nextAsGiven = next;
    nextAsGiven.outputPath.clear();
    for (auto it = ahead_.begin(); it != ahead_.end();) {
        const ConversionJob& job = (*it)->job;
        if (job == nextAsGiven || std::find(offered_.begin(), offered_.end(), job) != offered_.end()) {
            ++it;
        } else {
            DropAheadFile(**it);
            it = ahead_.erase(it);
        }
    }
    // A thread a core: the worker's own mostly waits for the files ahead.
    aheadThreads_ = PageThreadCount(next.pageThreads, SIZE_MAX);
    TopUpAhead();
}

void CConversionScheduler::TopUpAheadIfEnded()
{
    if (aheadEnded_.load(std::memory_order_relaxed))
        TopUpAhead();
}

void CConversionScheduler::TopUpAhead()
{
    aheadEnded_.store(false, std::memory_order_relaxed);
    if (offeredFolder_.empty())
        return;
    int converting = 0;
    {
        std::lock_guard<std::mutex> lock(aheadMutex_);
        for (const auto& file : ahead_)
            converting += file->done ? 0 : 1;
    }
    // Files that wait for their turn hold only their hidden output.
    for (const ConversionJob& job : offered_) {
        if (converting >= aheadThreads_)
            break;
        const bool started = std::any_of(ahead_.begin(), ahead_.end(),
                                         [&job](const std::unique_ptr<AheadFile>& file) { return file->job == job; });
        if (started || !job.outputPath.empty() || !MayConvertAhead(job))
            continue;
        StartAhead(job);
        ++converting;
    }
}

void CConversionScheduler::StartAhead(const ConversionJob& job)
{
    auto file = std::make_unique<AheadFile>();
    file->job = job;
    const std::wstring number = std::to_wstring(aheadCounter_++);
    HoldWorkLockIn(WidePathToFilesystem(offeredFolder_).native());
    // A folder output's hidden name has an extension too, so that the sweep
    // after a process that ended takes it as well.
    const std::wstring extension = IsFolderOutput(job.format) ? L".dir" : OutputFormatExtension(job.format);
    file->output = JoinPath(offeredFolder_, L".pw-" + std::to_wstring(::getpid()) + L"-ahead-" + number + extension);
    file->tempFolder = tempFolder_ + L"ahead-" + number + L"/";
    if (!MakeFoldersUnder(tempFolder_, L"ahead-" + number))
        return;
    try {
        file->thread = std::thread(&CConversionScheduler::AheadProc, this, std::ref(*file));
    } catch (const std::system_error&) {
        DeleteFolderTree(file->tempFolder);
        return;
    }
    ahead_.push_back(std::move(file));
}

void CConversionScheduler::AheadProc(AheadFile& file)
{
    EngineSettings settings;
    settings.storeLimit = kAheadStoreLimit;
    settings.tessdataPath = tessdataPath_;
    auto engine = std::make_shared<CConversionEngine>(std::move(settings));
    std::unique_ptr<WriterSet> writers = writers_->MakeAnother();
    const auto stop = [this, &file] { return file.dropped.load() || IsCancelled(); };
    FileRun run{engine, writers.get(), file.tempFolder,
                [&file](const ConversionStatus& status) { file.progress.push_back(status); }, stop, stop, *this,
                programFolder_};
    run.inTurn = false;
    // Its pages convert on a page thread of its own, where a page stuck
    // inside the library is given up and the file goes on. It goes after
    // the file's conversion, which waits for it.
    std::unique_ptr<CPageThread> pageThread;
    run.pageThread = &pageThread;

    ConversionJob job = file.job;
    job.outputPath = file.output;
    // One thread for the file's pages and its writer: the other cores
    // convert the files before and after it.
    job.pageThreads = 1;
    int result = CONVERT_FAILED;
    if (writers)
        result = CFileConversion(run, job).Run(file.message);
    if (result == CONVERT_DONE && !run.outcome.placedOutput.empty())
        file.output = run.outcome.placedOutput;
    file.result = result;
    file.outcome = run.outcome;
    {
        std::lock_guard<std::mutex> lock(aheadMutex_);
        file.done = true;
    }
    aheadEnded_.store(true, std::memory_order_relaxed);
    aheadChanged_.notify_all();
}

int CConversionScheduler::TakeAhead(const ConversionJob& job, std::wstring& message)
{
    ConversionJob asGiven = job;
    asGiven.outputPath.clear();
    const auto mine =
        std::find_if(ahead_.begin(), ahead_.end(), [&asGiven](const auto& file) { return file->job == asGiven; });
    if (mine == ahead_.end())
        return -1;
    // More files start while it is waited for: the list moves.
    AheadFile* file = mine->get();
    const int result = TakeAheadFile(*file, job, message);
    DropAheadFile(*file);
    std::erase_if(ahead_, [file](const auto& held) { return held.get() == file; });
    return result;
}

int CConversionScheduler::TakeAheadFile(AheadFile& file, const ConversionJob& job, std::wstring& message)
{
    // A cancel reaches the file's own thread within a page. While the file
    // converts, each file ahead that ends makes room for the next offered.
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(aheadMutex_);
            if (file.done)
                break;
            aheadChanged_.wait(lock);
        }
        TopUpAhead();
    }
    file.thread.join();
    // A file that failed ahead converts again in its turn, so that its
    // message names its own output.
    if (file.result != CONVERT_DONE)
        return -1;
    for (const ConversionStatus& status : file.progress) {
        Report(status);
        if (TakeCancel())
            return CONVERT_CANCELLED;
    }
    const bool folder = IsFolderOutput(job.format);
    std::vector<std::string> brought;
    const std::wstring placed = folder ? ClaimOutputFolder(file.output, job.outputPath, &brought)
                                       : ClaimOutputName(file.output, job.outputPath);
    const int why = errno;
    // A folder that could not be claimed stays where it was built.
    if (!folder || !placed.empty())
        file.output.clear();
    if (placed.empty()) {
        // A stop ends a claim that goes entry by entry (StopClaimsInProgress).
        if (why == ECANCELED && TakeCancel())
            return CONVERT_CANCELLED;
        message = L"the output was not written";
        return CONVERT_FAILED;
    }
    if (TakeCancel()) {
        RemoveAheadOutput(job, placed, &brought);
        return CONVERT_CANCELLED;
    }
    ++filesTakenAhead_;
    file.outcome.placedOutput = placed == job.outputPath ? std::wstring() : placed;
    KeepOutcome(file.outcome, job);
    message = file.message;
    return CONVERT_DONE;
}

void CConversionScheduler::DropAheadFile(AheadFile& file)
{
    file.dropped = true;
    RenderStop::Notify();
    if (file.thread.joinable())
        file.thread.join();
    // A file that finished ahead and was never claimed.
    if (file.result == CONVERT_DONE && !file.output.empty())
        RemoveAheadOutput(file.job, file.output);
    DiscardFolderTree(file.tempFolder);
}

void CConversionScheduler::DropAhead()
{
    DropNextPages();
    // Every file stops at once; then each is waited for.
    for (const auto& file : ahead_)
        file->dropped = true;
    RenderStop::Notify();
    for (const auto& file : ahead_)
        DropAheadFile(*file);
    ahead_.clear();
}
