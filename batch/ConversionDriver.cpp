// The per-file driver of the conversion worker: engine settings from the job,
// open, writer, page loop with progress and cancel, finish, close.
#include "batch/ConversionWorker.h"

#include "batch/DocumentList.h"
#include "batch/ParallelPages.h"
#include "batch/WorkerFiles.h"
#include "engine/model/Encoding.h"
#include "engine/model/FileHelpers.h"
#include "engine/model/TextPage.h"
#include "platform/ProcessMemory.h"
#include "platform/TextMeasure.h"

#include <filesystem>
#include <system_error>
#include <thread>

namespace {

bool TableHasNoText(const nsPDFData::CTextBase* item)
{
    const auto* table = dynamic_cast<const nsPDFData::CLogicTable*>(item);
    if (!table)
        return false;
    for (const LogicTableCell* cell : table->cells) {
        if (cell && cell->content)
            return false;
    }
    return true;
}

bool ItemHasNoText(const nsPDFData::CTextBase* item)
{
    if (item->kind == nsPDFData::TEXT_KIND_TABLE)
        return TableHasNoText(item);
    if (item->kind != nsPDFData::TEXT_KIND_CONTAINER)
        return false;
    const auto* container = static_cast<const nsPDFData::CTextLine*>(item);
    for (const auto* list : {&container->children, &container->childLines}) {
        for (const nsPDFData::CTextBase* child : *list) {
            if (!child || child->kind != nsPDFData::TEXT_KIND_TABLE || !TableHasNoText(child))
                return false;
        }
    }
    return true;
}

const std::list<nsPDFData::CTextBase*>* ChildLines(const nsPDFData::CTextBase* item)
{
    const auto* line = dynamic_cast<const nsPDFData::CTextLine*>(item);
    return line ? &line->childLines : nullptr;
}

std::wstring OpenFailureText(int code)
{
    switch (code) {
    case OPEN_NO_CONTEXT: return L"the PDF library could not be started";
    case OPEN_FILE_FAILED: return L"the file cannot be opened";
    case OPEN_BAD_PASSWORD: return L"the password was rejected";
    case OPEN_LIBRARY_ERROR: return L"the file is damaged or is not a PDF document";
    case OPEN_NOT_A_FILE: return L"not a file: the path names a folder, device or pipe";
    case OPEN_PATH_TOO_LONG: return L"the path is too long";
    default: return L"the document cannot be opened (error " + std::to_wstring(code) + L")";
    }
}

bool OutputExists(const ConversionJob& job, const std::wstring& placed)
{
    std::error_code ec;
    const std::filesystem::path path = WidePathToFilesystem(placed);
    return IsFolderOutput(job.format) ? std::filesystem::is_directory(path, ec)
                                      : std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

// Removes what this job put at its output path. A folder output is built in
// a hidden folder of its own (`building`) and claimed (`placed`) once
// complete; a file output exists only once its writer finished and claimed it
// (`placed`). Before that, whatever stands at the output path is another's,
// and stays.
void RemoveOutput(const ConversionJob& job, const std::wstring& building, const std::wstring& placed = {})
{
    if (IsFolderOutput(job.format)) {
        DeleteFolderTree(placed.empty() ? building : placed);
        return;
    }
    if (!placed.empty())
        RemovePlacedFile(placed);
}

// "3", "3,5,9": the pages a message names.
std::wstring PageListText(const std::vector<int>& pages)
{
    std::wstring text;
    for (int page : pages) {
        if (!text.empty())
            text += L',';
        text += std::to_wstring(page);
    }
    return text;
}

// What a helper engine needs of the worker's own engine to convert pages
// exactly as it would: the recognition data and the EPUB picture folder.
void CopyConversionSettings(const CConversionEngine& from, CConversionEngine& to)
{
    to.tessdataPath = from.tessdataPath;
    to.imageFolder = from.imageFolder;
}

// The settings every page of a job converts with; the user's areas of each
// page are added per page.
PageOptions JobPageOptions(const ConversionJob& job, bool detectTables)
{
    PageOptions options;
    options.format = job.format;
    options.wordLayoutMode = job.wordLayoutMode;
    options.ocr = job.ocr != 0;
    options.ocrLanguage = job.ocrLanguage;
    options.measure = options.ocr ? MeasureTextExtentOcr : MeasureTextExtent;
    options.userFont = job.fontName;
    options.imageDpi = job.imageResolution;
    if (job.format == FORMAT_EPUB) {
        options.epubKeepImages = job.epubOptions.keepImages != 0;
        options.epubTablesAsImages = job.epubOptions.tablesAsImages != 0;
    }
    options.detectTables = detectTables;
    options.tablesByStructure = job.tableByStructure != 0;
    options.tablesByData = job.tableByData != 0;
    return options;
}

// Whether a job's pages look for tables: spreadsheets only by ruling lines,
// EPUB only when tables become pictures.
bool DetectsTables(const ConversionJob& job)
{
    if ((job.format == FORMAT_XLSX || job.format == FORMAT_CSV) &&
        job.excelOptions.tableDetectMethod != TABLE_DETECT_BORDERS)
        return false;
    return job.format != FORMAT_EPUB || job.epubOptions.tablesAsImages;
}

bool HasText(const nsPDFData::CTextPage* page)
{
    return page && !page->blocks.empty() && !PageHasNoText(page->blocks);
}

// What the writer's thread still reads of a page whose output was built on its
// page thread: its number, box, thumbnail and resolution. The page model is
// let go on that thread at once, rather than waiting in the window.
std::unique_ptr<nsPDFData::CTextPage> PreparedPageSummary(const nsPDFData::CTextPage& page)
{
    auto summary = std::make_unique<nsPDFData::CTextPage>();
    summary->pageNumber = page.pageNumber;
    summary->SetBox(page.Box());
    summary->imagePath = page.imagePath;
    summary->simplified = page.simplified;
    return summary;
}

float Fraction(size_t step, size_t steps)
{
    return static_cast<float>(static_cast<double>(step) / static_cast<double>(steps));
}

}  // namespace

void RemovePlacedFile(const std::wstring& placed)
{
    std::error_code ec;
    const std::filesystem::path path = WidePathToFilesystem(placed);
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
        std::filesystem::remove(path, ec);
}

bool PageHasNoText(const std::list<nsPDFData::CTextBase*>& blocks)
{
    for (const nsPDFData::CTextBase* block : blocks) {
        const auto* second = ChildLines(block);
        if (!second)
            continue;
        for (const nsPDFData::CTextBase* child : *second) {
            const auto* third = ChildLines(child);
            if (!third)
                continue;
            for (const nsPDFData::CTextBase* item : *third) {
                if (!item || !ItemHasNoText(item))
                    return false;
            }
        }
    }
    return true;
}

void SetEngineImageFolder(CConversionEngine& engine, std::wstring folder)
{
    engine.imageFolder = std::move(folder);
}

nsPDFData::CTextPage* CConversionWorker::ConvertOnePage(CConversionEngine& engine, const ConversionJob& job, int page,
                                                        bool detectTables, PageSnapshot& state)
{
    PageOptions options = JobPageOptions(job, detectTables);
    // Every writer is done with a page once it is added (what a document
    // needs at its end waits in the writer's spool files): keeping the pages
    // would make memory grow with the page count.
    options.deletePreviousPage = true;

    state = documents_ ? documents_->CopyPageState(job.fileIndex, page) : PageSnapshot{};
    if (job.ocr) {
        for (const auto& area : state.areas) {
            if (area->areaKind == AREA_TABLE)
                options.tableAreas.push_back(area.get());
            else if (area->areaKind == AREA_IMAGE)
                options.imageAreas.push_back(area.get());
        }
        options.ocrRotation = state.rotation > 0 ? 360 - state.rotation : state.rotation;
    } else {
        const bool pending = job.autoDetect && state.undetected;
        options.useAreaTables = !pending;
        for (const auto& area : state.areas) {
            if (area->page != page)
                continue;
            if (area->areaKind == AREA_IMAGE)
                options.imageAreas.push_back(area.get());
            else if (area->areaKind == AREA_TABLE && !pending)
                options.tableAreas.push_back(area.get());
        }
    }
    return pages_->ConvertPage(engine, page, options);
}

std::unique_ptr<CParallelPages> CConversionWorker::MakePageThreads(const ConversionJob& job, int threads,
                                                                  CConversionEngine& owner, bool detectTables,
                                                                  PagePreparation preparation,
                                                                  std::function<bool()> cancelled, bool held)
{
    // Recognising a page takes seconds: a cancel stops it between words.
    std::function<bool()> stopRecognising = cancelled;
    return std::make_unique<CParallelPages>(
        job.pageList.size(), threads, owner,
        [&owner, &job, stopRecognising](CConversionEngine& helper) {
            CopyConversionSettings(owner, helper);
            helper.ocrCancelled = stopRecognising;
        },
        [&job](CConversionEngine& helper) {
            return helper.OpenDocument(job.inputPath, job.userPassword, job.ownerPassword);
        },
        [this, &job, detectTables, preparation](CConversionEngine& helper, size_t index, ConvertedPage& out) {
            out.page = ConvertOnePage(helper, job, job.pageList[index], detectTables, out.areas);
            if (out.page && out.page == helper.currentPage) {
                out.owned.reset(out.page);
                helper.currentPage = nullptr;
            }
            out.hasText = HasText(out.page);
            // What of the page's output does not depend on the pages before
            // it is built here, while the writer's thread writes earlier pages.
            if (out.page && preparation.writer && index >= preparation.from &&
                preparation.begun->load(std::memory_order_acquire))
                out.prepared = preparation.writer->PreparePage(*out.page, static_cast<int>(index) + 1);
            if (out.prepared && out.owned) {
                out.owned = PreparedPageSummary(*out.owned);
                out.page = out.owned.get();
            }
        },
        std::move(cancelled), held);
}

void CConversionWorker::StartNextPages(const ConversionJob& current)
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
        if (next.pageThreads != 1 || next.format == FORMAT_EPUB || next.pageList.empty() ||
            !next.outputPath.empty() || !writer || !writer->HeavyPageWriting())
            return;
        auto pages = std::make_unique<NextPages>();
        pages->job = next;
        // The last file offered has its last page built beside the writer,
        // once the file has begun, as its own turn would.
        const PagePreparation preparation{
            writer, place + 1 == offered_.size() ? next.pageList.size() - 1 : SIZE_MAX, &pages->begun};
        try {
            pages->pages = MakePageThreads(pages->job, 1, engine_, DetectsTables(pages->job), preparation,
                                           [this] { return IsCancelled(); }, true);
        } catch (const std::system_error&) {
            return;
        }
        // Its pages convert as soon as the file before it has converted its own.
        if (place > 0)
            nextPages_[place - 1]->pages->ThenWhenConverted([go = pages->pages.get()] { go->Go(); });
        nextPages_.push_back(std::move(pages));
    }
}

void CConversionWorker::GoNextPages()
{
    if (!nextPages_.empty())
        nextPages_.front()->pages->Go();
}

std::unique_ptr<CConversionWorker::NextPages> CConversionWorker::TakeNextPages(const ConversionJob& job)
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

void CConversionWorker::DropNextPages()
{
    // In order: each file's pages may still let the next file's go.
    while (!nextPages_.empty())
        nextPages_.pop_front();
}

int CConversionWorker::ConvertFile(const ConversionJob& job, std::wstring& message)
{
    FileRun run{engine_, writers_.get(), tempFolder_, [this](const ConversionStatus& status) { Report(status); },
                [this] { return TakeCancel(); }, [this] { return IsCancelled(); }};
    const int result = ConvertFileWith(run, job, message);
    KeepOutcome(run.outcome, job);
    return result;
}

void CConversionWorker::KeepOutcome(const FileOutcome& outcome, const ConversionJob& job)
{
    pagesWritten_ = outcome.pagesWritten;
    pagesFailed_ = outcome.pagesFailed;
    pageThreadsUsed_ = outcome.pageThreadsUsed;
    placedOutput_ = outcome.placedOutput;
    if (outcome.suspectedScanned)
        suspectedScanned_.push_back(job.inputPath);
}

int CConversionWorker::ConvertFileWith(FileRun& run, const ConversionJob& job, std::wstring& message)
{
    CConversionEngine& engine = run.engine;
    message.clear();
    const int format = job.format;
    bool suspectedScanned = job.ocr == 0 && format != FORMAT_IMAGE;
    // This file's pages may have started converting while the file before it
    // ended; they go before the engine they borrow.
    std::unique_ptr<NextPages> started = run.inTurn ? TakeNextPages(job) : nullptr;

    engine.ocrCancelled = run.cancelled;
    const size_t n = job.pageList.size();
    const bool detectTables = DetectsTables(job);
    DocumentWriter* writer = run.writers ? run.writers->WriterFor(job) : nullptr;

    // Pages convert on page threads of their own when the page source allows
    // it, while this thread writes the pages before them; a single page
    // thread does so when the writer's own work on a page is worth it. EPUB
    // numbers its pictures and jump targets across pages as they convert, so
    // its pages are converted here, one after the other.
    const bool concurrent = writer && pages_ && pages_->ConvertsConcurrently() && format != FORMAT_EPUB && n > 0;
    // Each thread that recognises holds a recogniser and a page image of its
    // own: their number is bound by memory too.
    const int threads = !concurrent ? 1
                        : job.ocr   ? OcrPageThreadCount(job.pageThreads, n, AvailableMemoryBytes())
                                    : PageThreadCount(job.pageThreads, n);
    const bool pageThreads = concurrent && (threads > 1 || (run.inTurn && writer->HeavyPageWriting()));
    run.outcome.pageThreadsUsed = threads;
    // With several page threads each builds the writer's output of its pages.
    // With one, the writer builds each page here, beside it; only the last
    // page of the last file offered, which no other page follows on the page
    // thread, is built there.
    std::atomic<bool> begun = false;
    PagePreparation preparation{writer, SIZE_MAX, &begun};
    if (threads > 1)
        preparation.from = 0;
    else if (run.inTurn && offered_.empty())
        preparation.from = n - 1;
    // The page threads open the document and convert while this thread opens
    // it and begins the output.
    std::unique_ptr<CParallelPages> parallel;
    if (started)
        parallel = std::move(started->pages);
    else if (pageThreads)
        parallel = MakePageThreads(job, threads, engine, detectTables, preparation, run.cancelled);
    auto stopPages = [&] { parallel.reset(); };

    const int opened = engine.OpenDocument(job.inputPath, job.userPassword, job.ownerPassword);
    // A folder output is written into a folder of this job's own, made
    // exclusively beside its output path; its name is claimed at the end.
    std::wstring building;
    auto fail = [&](std::wstring why) {
        stopPages();
        engine.CloseDocument();
        RemoveOutput(job, building);
        message = std::move(why);
        return CONVERT_FAILED;
    };
    if (opened < 0)
        return fail(OpenFailureText(opened));
    if (opened == 0)
        return fail(L"the document has no page that can be read: the file is damaged or empty");

    if (!writer) {
        const std::wstring name = OutputFormatName(format);
        return fail(L"this build has no writer for " + (name.empty() ? L"format " + std::to_wstring(format) : name) +
                    L" output");
    }
    if (n > 0 && !pages_)
        return fail(L"this build has no page conversion");
    ConversionJob writerJob = job;
    if (IsFolderOutput(format)) {
        std::filesystem::path made;
        if (!MakeNewFolderBeside(WidePathToFilesystem(job.outputPath), made))
            return fail(L"the output folder cannot be made beside " + job.outputPath);
        building = PathBytesToWide(made.native());
        writerJob.outputPath = building;
    }
    if (!writer->Begin(writerJob, static_cast<int>(n), run.tempFolder, programFolder_)) {
        stopPages();
        writer->Abandon();
        return fail(L"the output cannot be started: " + writer->ErrorText());
    }
    if (format == FORMAT_EPUB)
        SetEngineImageFolder(engine, writer->ImageFolder());
    begun.store(true, std::memory_order_release);
    if (started)
        started->begun.store(true, std::memory_order_release);
    // The next file's page thread opens its document now, while this file's
    // pages convert, and converts as soon as the last of them is done.
    if (run.inTurn)
        StartNextPages(job);
    if (parallel && !nextPages_.empty())
        parallel->ThenWhenConverted([next = nextPages_.front()->pages.get()] { next->Go(); });

    // A file that stops half-way leaves nothing behind: no package in the
    // temporary folder, no open document, no partial output.
    auto abandon = [&](int result, std::wstring why) {
        stopPages();
        writer->Abandon();
        engine.CloseDocument();
        RemoveOutput(job, building);
        message = std::move(why);
        return result;
    };

    // One thread: the engine's pages may point at these areas until the document closes.
    std::vector<PageSnapshot> kept;
    int lostPages = 0;
    std::vector<int> failedPages;
    std::vector<int> simplifiedPages;
    for (size_t i = 0; i < n; ++i) {
        const int page = job.pageList[i];
        // The next file's pages, started when this file began, convert at the
        // latest once this file's last page is taken: while its last pages
        // are written and its output finished.
        const bool lastInTurn = i + 1 == n && run.inTurn;
        ConvertedPage taken;
        if (parallel) {
            taken = parallel->Take(i);
        } else {
            kept.emplace_back();
            taken.page = ConvertOnePage(engine, job, page, detectTables, kept.back());
            taken.hasText = HasText(taken.page);
        }
        if (lastInTurn)
            GoNextPages();
        if (run.inTurn)
            TopUpAheadIfEnded();
        nsPDFData::CTextPage* converted = taken.page;
        if (taken.hasText)
            suspectedScanned = false;

        run.report(ConversionStatus{job.fileIndex, CONVERT_PROGRESS, Fraction(2 * i + 1, 2 * n), {}});
        if (run.stop())
            return abandon(CONVERT_CANCELLED, {});

        if (!converted) {
            ++lostPages;
            failedPages.push_back(page);
        } else if (!writer->AddPage(*converted, static_cast<int>(i) + 1, std::move(taken.prepared))) {
            return abandon(CONVERT_FAILED, L"page " + std::to_wstring(page) + L" cannot be written: " +
                                               writer->ErrorText());
        } else {
            ++run.outcome.pagesWritten;
            if (converted->simplified)
                simplifiedPages.push_back(page);
        }
        if (parallel)
            parallel->Release(std::move(taken));

        run.report(ConversionStatus{job.fileIndex, CONVERT_PROGRESS, Fraction(2 * i + 2, 2 * n), {}});
        if (run.stop())
            return abandon(CONVERT_CANCELLED, {});
    }

    run.outcome.pagesFailed = lostPages;
    // A document none of whose pages converts gave nothing: that is a
    // failure, whatever an empty package would look like.
    if (n > 0 && run.outcome.pagesWritten == 0)
        return abandon(CONVERT_FAILED, L"no page could be converted: the file is damaged");
    // Every page is written: the page threads' engines and pages are let go
    // on a thread of their own while the writer finishes the output.
    std::thread closing;
    if (parallel) {
        try {
            closing = std::thread([pages = std::move(parallel)]() mutable { pages.reset(); });
        } catch (const std::system_error&) {
            stopPages();
        }
    }
    const bool finished = writer->Finish();
    if (closing.joinable())
        closing.join();
    if (!finished)
        return abandon(CONVERT_FAILED, L"the output cannot be written: " + writer->ErrorText());
    // The output takes its name now; another batch may have taken it meanwhile.
    std::wstring placedElsewhere =
        IsFolderOutput(job.format) ? ClaimOutputFolder(building, job.outputPath) : writer->PlacedOutputPath();
    if (IsFolderOutput(job.format) && placedElsewhere.empty()) {
        stopPages();
        engine.CloseDocument();
        RemoveOutput(job, building);
        message = L"the output folder cannot be named " + job.outputPath;
        return CONVERT_FAILED;
    }
    if (placedElsewhere == job.outputPath)
        placedElsewhere.clear();
    const std::wstring placed = placedElsewhere.empty() ? job.outputPath : placedElsewhere;
    engine.CloseDocument();
    kept.clear();

    if (run.stop()) {
        RemoveOutput(job, building, placed);
        return CONVERT_CANCELLED;
    }
    if (!OutputExists(job, placed)) {
        RemoveOutput(job, building, IsFolderOutput(job.format) ? placed : std::wstring());
        message = L"the output was not written";
        return CONVERT_FAILED;
    }
    run.outcome.placedOutput = placedElsewhere;
    run.outcome.suspectedScanned = suspectedScanned;
    if (lostPages > 0)
        message = (lostPages == 1 ? L"page " : L"pages ") + PageListText(failedPages) + L" could not be converted";
    if (!simplifiedPages.empty()) {
        if (!message.empty())
            message += L"; ";
        message += (simplifiedPages.size() == 1 ? L"page " : L"pages ") + PageListText(simplifiedPages) +
                   L" too large: converted at a lower resolution";
    }
    return CONVERT_DONE;
}
