// convert: runs a batch through the document list, the jobs, the worker
// thread, the driver and the writers, as the program does, and prints one
// line per file: STATUS<TAB>PAGES<TAB>SECONDS<TAB>OUTPUT.
#include "batch/ConversionBatch.h"
#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "batch/OutputNaming.h"
#include "batch/PageRanges.h"
#include "batch/StandardWriters.h"
#include "engine/ConversionEngine.h"
#include "engine/model/Encoding.h"
#include "engine/model/FileHelpers.h"
#include "platform/ProgramFolder.h"

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::map<std::string, int> kFormats = {
    {"docx", FORMAT_DOCX}, {"doc", FORMAT_DOC},   {"rtf", FORMAT_RTF},   {"pptx", FORMAT_PPTX}, {"xlsx", FORMAT_XLSX},
    {"csv", FORMAT_CSV},   {"txt", FORMAT_TXT},   {"epub", FORMAT_EPUB}, {"jpeg", FORMAT_IMAGE},
};

int Usage()
{
    std::fprintf(stderr, "usage: convert --format FMT [--pages RANGE] [--password PW] [--ocr LANG] [--out DIR] "
                         "[--bench] FILE.pdf...\n  FMT: docx doc rtf pptx xlsx csv txt epub jpeg\n");
    return 2;
}

struct FileResult {
    std::string status = "cancelled";  // files the batch never reached
    int pages = 0;
    double seconds = 0.0;
};

// Times each file and signals the end of the batch; runs on the worker thread.
class Progress : public ConversionObserver {
public:
    void OnConversionStatus(const ConversionStatus& status) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        FileResult& file = files[status.fileIndex];
        if (status.kind == CONVERT_PROGRESS) {
            // Every second report of a page follows its writer call.
            if (++reports_ % 2 == 0)
                ++file.pages;
            return;
        }
        const auto now = Clock::now();
        file.seconds = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        reports_ = 0;
        file.status = status.kind == CONVERT_DONE ? "done" : status.kind == CONVERT_FAILED ? "failed" : "cancelled";
        if (!status.message.empty())
            std::fprintf(stderr, "file %d: %s\n", status.fileIndex, WStringToUtf8(status.message).c_str());
    }
    void Finished()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        done_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return finished_; });
    }
    void StartClock() { last_ = Clock::now(); }

    std::map<int, FileResult> files;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    int reports_ = 0;
    Clock::time_point last_;
};

}  // namespace

int main(int argc, char** argv)
{
    int format = 0;
    std::string pages, password, ocrLanguage, outDir = ".";
    bool bench = false;
    int tableMethod = 0;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--format") {
            if (!value(text) || !kFormats.count(text))
                return Usage();
            format = kFormats.at(text);
        } else if (arg == "--pages") {
            if (!value(pages))
                return Usage();
        } else if (arg == "--password") {
            if (!value(password))
                return Usage();
        } else if (arg == "--ocr") {
            if (!value(ocrLanguage) || OcrLanguageIndex(ocrLanguage) < 0)
                return Usage();
        } else if (arg == "--out") {
            if (!value(outDir))
                return Usage();
        } else if (arg == "--table-method") {
            if (!value(text) || text != "borders")
                return Usage();
            tableMethod = TABLE_DETECT_BORDERS;
        } else if (arg == "--bench") {
            bench = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            inputs.push_back(arg);
        }
    }
    if (format == 0 || inputs.empty())
        return Usage();
    std::error_code ec;
    // A batch tool makes its output folder; the window asks the user for an existing one.
    std::filesystem::create_directories(outDir, ec);
    if (!std::filesystem::is_directory(outDir, ec)) {
        std::fprintf(stderr, "Output folder does not exist, please select a valid output folder.\n");
        return 2;
    }

    // Import, as the file list does.
    CDocumentList documents;
    for (const std::string& input : inputs) {
        auto item = std::make_unique<CDocumentItem>();
        item->inputPath = Utf8ToWString(input);
        item->fileName = FileNameOfPath(item->inputPath);
        item->pageRangeText = pages.empty() ? L"All Pages" : Utf8ToWString(pages);
        item->index = documents.Count() + 1;
        item->format = format;
        item->xlsxOptions.tableDetectMethod = item->csvOptions.tableDetectMethod = tableMethod;
        if (!ocrLanguage.empty()) {
            item->ocr = 1;
            item->ocrLanguageIndex = OcrLanguageIndex(ocrLanguage);
        }
        const auto size = std::filesystem::file_size(input, ec);
        if (!ec)
            item->SetFileSizeText(static_cast<std::int64_t>(size));
        int count = GetPdfPageCount(item->inputPath, "", "");
        if (count == OPEN_BAD_PASSWORD) {
            item->locked = 1;
            count = password.empty() ? count : GetPdfPageCount(item->inputPath, password, "");
            if (count >= 0)
                item->userPassword = Utf8ToWString(password);
        }
        if (count >= 0) {
            item->SetPageCount(count);
            if (!IsPageRangeValid(item->pageRangeText, count)) {
                std::fprintf(stderr, "%s: the page range \"%s\" does not fit its %d pages\n", input.c_str(),
                             pages.c_str(), count);
                return 2;
            }
        }
        documents.Append(std::move(item));
    }

    Progress progress;
    CConversionWorker worker(MakeEnginePageSource(), MakeStandardWriters());
    CConversionBatch batch(documents, worker, Utf8ToWString(outDir), &progress, [&] { progress.Finished(); });
    worker.Start(&batch, &documents, ProgramFolderW());
    const auto start = Clock::now();
    progress.StartClock();
    batch.Start();
    progress.Wait();
    worker.Stop();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    bool allDone = true;
    int totalPages = 0;
    for (int index = 1; index <= documents.Count(); ++index) {
        const CDocumentItem* item = documents.FindByIndex(index);
        FileResult result = progress.files.count(index) ? progress.files[index] : FileResult{};
        if (item->status == DOC_STATUS_SKIPPED)
            result.status = "skipped";
        allDone = allDone && result.status == "done";
        totalPages += result.pages;
        const std::wstring output = result.status == "done" ? item->outputPath : L"";
        std::printf("%s\t%d\t%.3f\t%s\n", result.status.c_str(), result.pages, result.seconds,
                    WStringToUtf8(output).c_str());
    }
    if (bench) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("pages=%d seconds=%.3f pages_per_s=%.2f peak_rss_mb=%.1f\n", totalPages, seconds,
                    seconds > 0 ? totalPages / seconds : 0.0, usage.ru_maxrss / 1024.0);
    }
    return allDone ? 0 : 1;
}
