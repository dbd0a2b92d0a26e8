/*
 * Takes a document list through the worker one file at a time, driven by the worker's status
 * reports. Start resets the statuses and submits the first usable document; each done or failed
 * report then moves on to the next, until the list ends or a cancel arrives and FinishBatch calls
 * onFinished_. current_ holds the index being converted, or 0 between batches, and reports for any
 * other index are dropped. Later files are offered for converting ahead without an output path.
 */
#include "batch/ConversionBatch.h"

#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "batch/OutputNaming.h"
#include "batch/PageRanges.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/WorkLocks.h"

namespace {

// The files after the one that starts that the worker may convert ahead of
// their turn: enough to keep every core busy past a slow file.
constexpr int kFilesOffered = 64;

// The job of `item` but for its output path.
ConversionJob BuildJobWithoutOutput(const CDocumentItem& item)
{
    // A file converted ahead is found again by comparing jobs with the output path cleared. The
    // job built for the offer and the one built in its turn must therefore come out equal, so
    // nothing that differs between two calls belongs here.
    ConversionJob job;
    job.inputPath = item.inputPath;
    job.format = item.format;
    job.title = TitleOfFileName(item.fileName);

    const OutputFormatTraits& traits = FormatTraitsOf(item.format);
    switch (traits.options) {
    case FormatOptions::Xlsx: job.excelOptions = item.xlsxOptions; break;
    // The job has one excelOptions for both table formats, while the item keeps a set for each.
    case FormatOptions::Csv: job.excelOptions = item.csvOptions; break;
    case FormatOptions::Text: job.txtPageNumbers = item.txtPageNumbers != 0; break;
    case FormatOptions::Epub: job.epubOptions = item.epubOptions; break;
    case FormatOptions::Image: job.imageResolution = item.imageResolution; break;
    case FormatOptions::None: break;
    }
    ParsePageRange(item.pageCount, item.pageRangeText, job.pageList);
    job.knownPageCount = item.SoundPageCount();
    if (item.locked) {
        job.userPassword = WStringToChsNarrow(item.userPassword);
        job.ownerPassword = WStringToChsNarrow(item.ownerPassword);
    }
    job.wordLayoutMode = item.wordLayoutMode;
    job.autoDetect = item.autoDetect;
    job.fileIndex = item.index;
    // An item's OCR choice has no effect in a format that does not offer OCR.
    job.ocr = traits.ocr && item.ocr != 0;
    job.ocrLanguage = OcrLanguageCode(item.ocrLanguageIndex);
    job.fontName = item.fontName;
    return job;
}

}  // namespace

ConversionJob BuildConversionJob(CDocumentItem& item, const std::wstring& outputFolder)
{
    ConversionJob job = BuildJobWithoutOutput(item);
    job.outputPath = MakeUniqueOutputPath(outputFolder, item.fileName, item.format);
    // The item knows its path before the conversion ends; OnConversionStatus replaces it if the
    // output took another name.
    item.SetOutputPath(job.outputPath);
    return job;
}

CConversionBatch::CConversionBatch(CDocumentList& documents, CConversionWorker& worker, std::wstring outputFolder,
                                   ConversionObserver* client, std::function<void()> onFinished)
    : documents_(documents),
      worker_(worker),
      outputFolder_(std::move(outputFolder)),
      client_(client),
      onFinished_(std::move(onFinished))
{
}

void CConversionBatch::Start()
{
    for (int index = 1; index <= documents_.Count(); ++index) {
        if (CDocumentItem* item = documents_.FindByIndex(index)) {
            // Unusable documents are set to waiting too, and become skipped when their turn comes.
            item->status = DOC_STATUS_WAITING;
            item->SetStatusText(DOC_STATUS_WAITING);
        }
    }
    // What runs that were killed left in this folder: their hidden outputs
    // would stay there for good.
    SweepLeftoversOfEndedProcesses(outputFolder_);
    worker_.BeginBatch();
    StartNextConversion(1);
}

void CConversionBatch::StartNextConversion(int index)
{
    CDocumentItem* item = documents_.FindByIndex(index);
    // If documents 2 and 3 are unusable, a call with 2 marks both as skipped and goes on with
    // index 4.
    while (item && !item->IsUsable()) {
        item->status = DOC_STATUS_SKIPPED;
        item->SetStatusText(DOC_STATUS_SKIPPED);
        if (onFileSkipped_)
            onFileSkipped_(index);
        item = documents_.FindByIndex(++index);
    }
    if (!item) {
        FinishBatch();
        return;
    }
    // Set before the job is submitted, or OnConversionStatus would drop its reports.
    current_ = index;
    if (onFileStarted_)
        onFileStarted_(index);
    // The files after this one may start converting while it converts; their
    // names are still taken in their turn.
    std::vector<ConversionJob> upcoming;
    // Only usable files count towards the limit: after file 1, with 3 unusable, the offer is 2, 4,
    // 5 and so on.
    for (int next = index + 1; static_cast<int>(upcoming.size()) < kFilesOffered; ++next) {
        const CDocumentItem* later = documents_.FindByIndex(next);
        if (!later)
            break;
        if (!later->IsUsable())
            continue;
        upcoming.push_back(BuildJobWithoutOutput(*later));
        // The scheduler reads the thread count when it decides whether a job may convert ahead.
        upcoming.back().pageThreads = pageThreads_;
    }
    worker_.ConvertAhead(std::move(upcoming), outputFolder_);
    ConversionJob job = BuildConversionJob(*item, outputFolder_);
    job.pageThreads = pageThreads_;
    worker_.SubmitJobs({job});
}

void CConversionBatch::OnConversionStatus(const ConversionStatus& status)
{
    if (status.fileIndex != current_)
        return;
    if (status.kind == CONVERT_DONE || status.kind == CONVERT_FAILED) {
        if (CDocumentItem* item = documents_.FindByIndex(status.fileIndex)) {
            const DocumentStatus result = status.kind == CONVERT_DONE ? DOC_STATUS_DONE : DOC_STATUS_FAILED;
            // The output took another name: its own was taken meanwhile.
            if (result == DOC_STATUS_DONE && !status.outputPath.empty())
                item->SetOutputPath(status.outputPath);
            item->status = result;
            item->SetStatusText(result);
        }
    }
    // The client hears the result before the next file starts, as that step changes current_ or
    // ends the batch.
    if (client_)
        client_->OnConversionStatus(status);
    // A failed file does not stop the batch. A cancel does, and the documents after it stay
    // waiting.
    if (status.kind == CONVERT_DONE || status.kind == CONVERT_FAILED)
        StartNextConversion(status.fileIndex + 1);
    else if (status.kind == CONVERT_CANCELLED)
        FinishBatch();
}

void CConversionBatch::FinishBatch()
{
    // Cleared before the callback, so that a report arriving from then on matches no file.
    current_ = 0;
    if (onFinished_)
        onFinished_();
}
