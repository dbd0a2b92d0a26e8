// How many page threads a file's pages convert on, and the next files' pages
// that start converting while the file before them ends. The files converted
// ahead of their turn are in ConversionAhead.cpp.
#include "batch/ConversionScheduler.h"

#include "engine/Ocr.h"
#include "engine/PageLoad.h"
#include "model/OutputFormat.h"
#include "model/TextPage.h"
#include "platform/ProcessMemory.h"

#include <system_error>

CConversionScheduler::CConversionScheduler(Host host)
    : host_(std::move(host)), pages_(host_.pages), writers_(host_.writers), converter_(pages_, nullptr)
{
}

CConversionScheduler::~CConversionScheduler()
{
    DropAhead();
}

void CConversionScheduler::Start(const CDocumentList* documents, std::wstring tempFolder, std::string tessdataPath,
                                 std::wstring programFolder)
{
    converter_ = PageConverter(pages_, documents);
    tempFolder_ = std::move(tempFolder);
    tessdataPath_ = std::move(tessdataPath);
    programFolder_ = std::move(programFolder);
}

CConversionScheduler::PagePlan CConversionScheduler::PlanPages(const ConversionJob& job, DocumentWriter* writer,
                                                               bool inTurn) const
{
    const int format = job.format;
    const size_t n = job.pageList.size();
    PagePlan plan;
    // Pages convert on page threads of their own when the page source allows
    // it, while this thread writes the pages before them; a single page
    // thread does so when the writer's own work on a page is worth it.
    const bool concurrent =
        writer && pages_ && pages_->ConvertsConcurrently() && FormatTraitsOf(format).parallelPages && n > 0;
    // Each thread that recognises holds a recogniser and a page image of its
    // own: their number is bound by memory too.
    const int threads = !concurrent ? 1
                        : job.ocr   ? OcrPageThreadCount(job.pageThreads, n, AvailableMemoryBytes())
                                    : PageThreadCount(job.pageThreads, n);
    plan.pageThreads = concurrent && (threads > 1 || (inTurn && writer->HeavyPageWriting()));
    // The file's thread waits for its pages on a page thread, where a page
    // stuck inside the library is given up: the worker's for the file in its
    // turn, whose recogniser stays warm through the batch, the file's own
    // for a file converting ahead.
    plan.lentEngine = concurrent && !plan.pageThreads;
    plan.threads = threads;
    // With several page threads each builds the writer's output of its pages.
    // With one, the writer builds each page here, beside it; only the last
    // page of the last file offered, which no other page follows on the page
    // thread, is built there.
    if (threads > 1)
        plan.prepareFrom = 0;
    else if (inTurn && offered_.empty())
        plan.prepareFrom = n - 1;
    return plan;
}

std::unique_ptr<CParallelPages> CConversionScheduler::MakePageThreads(const ConversionJob& job, int threads,
                                                                     CConversionEngine& owner, bool detectTables,
                                                                     PagePreparation preparation,
                                                                     std::shared_ptr<PageFailuresSaid> failuresSaid,
                                                                     std::function<bool()> cancelled, bool held)
{
    // Recognising a page takes seconds: a cancel stops it between words.
    std::function<bool()> stopRecognising = cancelled;
    return std::make_unique<CParallelPages>(
        job.pageList.size(), threads, owner,
        [&owner, &job, stopRecognising, failuresSaid = std::move(failuresSaid)] {
            EngineSettings settings = HelperSettings(owner);
            settings.ocrCancelled = stopRecognising;
            settings.knownPageCount = FileKnownPageCount(owner, job);
            settings.failuresSaid = failuresSaid;
            return settings;
        },
        [&job](CConversionEngine& helper) {
            return helper.OpenDocument(job.inputPath, job.userPassword, job.ownerPassword);
        },
        PageConversion(job, detectTables, preparation), std::move(cancelled), held);
}

std::unique_ptr<CParallelPages> CConversionScheduler::MakeLentPageThread(const ConversionJob& job, size_t first,
                                                                        std::shared_ptr<CConversionEngine> engine,
                                                                        GlyphNameRule rule, bool detectTables,
                                                                        std::function<bool()> cancelled,
                                                                        std::unique_ptr<CPageThread>* thread)
{
    std::unique_ptr<CPageThread>& pageThread = thread ? *thread : lentThread_;
    try {
        std::unique_lock<std::mutex> lock(lentThreadMutex_, std::defer_lock);
        if (!thread)
            lock.lock();
        if (!pageThread || pageThread->Left())
            pageThread = std::make_unique<CPageThread>();
    } catch (const std::system_error&) {
        return nullptr;
    }
    // The writer builds each page as it adds it, as on the file's thread.
    return std::make_unique<CParallelPages>(job.pageList.size(), first, std::move(engine), rule, *pageThread,
                                            PageConversion(job, detectTables, PagePreparation{}),
                                            std::move(cancelled));
}

void CConversionScheduler::LetGoOfPageThreadRecogniser()
{
    // Recognition on a thread keeps its recogniser for the thread's next
    // pages; it is let go on that thread.
    std::lock_guard<std::mutex> lock(lentThreadMutex_);
    if (lentThread_)
        lentThread_->RunBetweenWork([] {
            ReleaseThreadOcrApi();
            LeaveHeapKey();
        });
}

CParallelPages::ConvertFunction CConversionScheduler::PageConversion(const ConversionJob& job, bool detectTables,
                                                                     PagePreparation preparation) const
{
    const PageConverter converter = converter_;
    // A page given up inside the library comes back to this after the
    // file is done: what it reaches until it claims the page is its own
    // or the worker's.
    return [converter, job = std::make_shared<const ConversionJob>(job), detectTables,
            preparation](CConversionEngine& helper, size_t index, ConvertedPage& out) {
        out.page = converter.Convert(helper, *job, job->pageList[index], detectTables, out.areas, out.error);
        if (!CParallelPages::ClaimPage()) {
            out.page.reset();
            return;
        }
        out.hasText = HasText(out.page.get());
        // What of the page's output does not depend on the pages before
        // it is built here, while the writer's thread writes earlier pages.
        // A cancel stops the preparation of a page of much text part-way;
        // the page then goes as a page cancelled in its analysis does.
        const std::function<bool()>& stopped = helper.Settings().ocrCancelled;
        if (out.page && preparation.writer && index >= preparation.from &&
            preparation.begun->load(std::memory_order_acquire)) {
            out.prepared = preparation.writer->PreparePage(*out.page, static_cast<int>(index) + 1, &stopped);
            if (!out.prepared && stopped && stopped()) {
                out.page.reset();
                return;
            }
        }
        if (out.prepared && !out.prepared->ReadsPage())
            out.page = PreparedPageSummary(*out.page);
    };
}

void CConversionScheduler::StartNextPages(const ConversionJob& current)
{
    // One page thread, beside the worker's thread, for each of the files the
    // batch submits next, when they would convert so (a DOCX's pages).
    if (current.pageThreads != 1 || !pages_ || !pages_->ConvertsConcurrently() || !writers_)
        return;
    for (size_t i = 0; i < nextPages_.size(); ++i) {
        if (i >= offered_.size() || nextPages_[i]->job != offered_[i]) {
            DropNextPages();
            break;
        }
    }
    while (nextPages_.size() < std::min(kNextFilesStarted, offered_.size())) {
        const size_t place = nextPages_.size();
        const ConversionJob& next = offered_[place];
        DocumentWriter* writer = writers_->WriterFor(next);
        if (next.pageThreads != 1 || !FormatTraitsOf(next.format).parallelPages || next.pageList.empty() ||
            !next.outputPath.empty() || !writer || !writer->HeavyPageWriting())
            return;
        auto pages = std::make_unique<NextPages>();
        pages->job = next;
        pages->failuresSaid = std::make_shared<PageFailuresSaid>();
        // The last file offered has its last page built beside the writer,
        // once the file has begun, as its own turn would.
        const PagePreparation preparation{
            writer, place + 1 == offered_.size() ? next.pageList.size() - 1 : SIZE_MAX, &pages->begun};
        try {
            pages->pages = MakePageThreads(pages->job, 1, *host_.engine, JobDetectsTables(next), preparation,
                                           pages->failuresSaid, [this] { return IsCancelled(); }, true);
        } catch (const std::system_error&) {
            return;
        }
        // Its pages convert as soon as the file before it has converted its own.
        if (place > 0)
            nextPages_[place - 1]->pages->ThenWhenConverted([go = pages->pages.get()] { go->Go(); });
        nextPages_.push_back(std::move(pages));
    }
}

void CConversionScheduler::GoNextPages()
{
    if (!nextPages_.empty())
        nextPages_.front()->pages->Go();
}

void CConversionScheduler::GoNextPagesAfter(CParallelPages& pages)
{
    if (!nextPages_.empty())
        pages.ThenWhenConverted([next = nextPages_.front()->pages.get()] { next->Go(); });
}

std::unique_ptr<CConversionScheduler::NextPages> CConversionScheduler::TakeNextPages(const ConversionJob& job)
{
    if (nextPages_.empty())
        return nullptr;
    ConversionJob asGiven = job;
    asGiven.outputPath.clear();
    // Other files' pages stop after the page each converts.
    if (nextPages_.front()->job != asGiven) {
        DropNextPages();
        return nullptr;
    }
    std::unique_ptr<NextPages> pages = std::move(nextPages_.front());
    nextPages_.pop_front();
    ++filesStartedEarly_;
    return pages;
}

void CConversionScheduler::DropNextPages()
{
    // In order: each file's pages may still let the next file's go.
    while (!nextPages_.empty())
        nextPages_.pop_front();
}
