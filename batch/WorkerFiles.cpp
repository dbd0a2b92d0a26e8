// What the worker's files and pages convert with: the engine settings of a
// job, one page with the user's areas, and a file through its conversion
// object (FileConversion.h), whose outcome the worker keeps for its report.
#include "batch/ConversionWorker.h"

#include "batch/ConversionScheduler.h"
#include "batch/DocumentList.h"
#include "batch/FileConversion.h"
#include "batch/WorkerFiles.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/TextPage.h"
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

}  // namespace

// What a helper engine needs of the worker's own engine to convert pages
// exactly as it would: the recognition data.
EngineSettings HelperSettings(const CConversionEngine& from)
{
    EngineSettings settings;
    settings.tessdataPath = from.Settings().tessdataPath;
    return settings;
}

int FileKnownPageCount(const CConversionEngine& owner, const ConversionJob& job)
{
    if (job.knownPageCount >= 0)
        return job.knownPageCount;
    return owner.IsOpen() && owner.SourcePath() == job.inputPath ? owner.SoundPageCount() : -1;
}

bool JobDetectsTables(const ConversionJob& job)
{
    // A scanned page has no text structure to rebuild its ruled tables from
    // apart from the rulings on its image, which recognition paints out: its
    // tables are found from them whatever the spreadsheet method, and the
    // structure writer takes each as a table of its own.
    return DetectsTables(job.format, job.epubOptions.tablesAsImages != 0,
                         job.excelOptions.tableDetectMethod == TABLE_DETECT_BORDERS || job.ocr != 0);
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
    if (FormatTraitsOf(job.format).options == FormatOptions::Epub) {
        options.epubKeepImages = job.epubOptions.keepImages != 0;
        options.epubTablesAsImages = job.epubOptions.tablesAsImages != 0;
    }
    options.detectTables = detectTables;
    options.tablesByStructure = job.tableByStructure != 0;
    options.tablesByData = job.tableByData != 0;
    return options;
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
    static_cast<PageLeftOut&>(*summary) = page;
    return summary;
}

void RemovePlacedFile(const std::wstring& placed)
{
    std::error_code ec;
    const std::filesystem::path path = WidePathToFilesystem(placed);
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
        std::filesystem::remove(path, ec);
}

void KeepUnfinishedOutputFolder(const ConversionJob& job)
{
    if (!IsFolderOutput(job.format) || job.outputPath.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directory(WidePathToFilesystem(job.outputPath), ec);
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

std::unique_ptr<nsPDFData::CTextPage> PageConverter::Convert(CConversionEngine& engine, const ConversionJob& job,
                                                             int page, bool detectTables, PageSnapshot& state,
                                                             std::string& error, bool textAlone) const
{
    PageOptions options = JobPageOptions(job, detectTables);
    options.textAlone = textAlone;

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
    return pages_->ConvertPage(engine, page, options, error);
}

int CConversionWorker::ConvertFile(const ConversionJob& job, std::wstring& message)
{
    FileRun run{engine_,
                writers_.get(),
                tempFolder_,
                [this](const ConversionStatus& status) { Report(status); },
                [this] { return TakeCancel(); },
                [this] { return IsCancelled(); },
                *scheduler_,
                programFolder_};
    const int result = CFileConversion(run, job).Run(message);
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
