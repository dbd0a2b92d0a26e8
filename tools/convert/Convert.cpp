// convert: runs a batch through the document list, the jobs, the worker
// thread, the driver and the writers, as the program does, and prints one
// line per file: STATUS<TAB>PAGES<TAB>SECONDS<TAB>OUTPUT, and a fifth field
// FAILED_PAGES ("3,7", "3-5,9": the runs its message names) when a file is
// done but some of its pages could not be converted. PAGES counts the pages written. Tabs, line ends and
// backslashes in a name are written as \t, \n, \r and \\.
#include "batch/ConversionBatch.h"
#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "batch/OutputNaming.h"
#include "batch/PageRanges.h"
#include "batch/ParallelPages.h"
#include "batch/StandardWriters.h"
#include "engine/ConversionEngine.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/OutputFormat.h"
#include "platform/ProgramFolder.h"
#include "platform/StopSignalPipe.h"
#include "platform/StopWatchdog.h"
#include "platform/TempFolder.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <csignal>
#include <exception>
#include <thread>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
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
                         "[--bench] [--threads N] [--table-method structure|borders] [--one-sheet] [--keep-formatting] [--tables-only] "
                         "[--epub-no-blank-lines] [--epub-no-images] [--epub-no-table-images] FILE.pdf...\n"
                         "  FMT: docx doc rtf pptx xlsx csv txt epub jpeg\n"
                         "  N: threads converting each file's pages (default 0: every core)\n");
    return 2;
}

struct FileResult {
    std::string status = "cancelled";  // files the batch never reached
    int pages = 0;
    int failedPages = 0;
    std::wstring message;
    double seconds = 0.0;
};

// A path as the status line shows it: its own bytes, with the characters
// that would break the tab-separated line escaped.
std::string StatusLineField(const std::wstring& path)
{
    std::string field;
    for (char c : WideToPathBytes(path)) {
        switch (c) {
        case '\t': field += "\\t"; break;
        case '\n': field += "\\n"; break;
        case '\r': field += "\\r"; break;
        case '\\': field += "\\\\"; break;
        default: field += c;
        }
    }
    return field;
}

// The failed pages named in a done file's message ("pages 3-5,7 could not").
std::string FailedPagesField(const std::wstring& message)
{
    const size_t start = message.rfind(L"page", 0) == 0 ? message.find(L' ') : std::wstring::npos;
    if (start == std::wstring::npos)
        return {};
    const size_t end = message.find(L' ', start + 1);
    return WStringToUtf8(message.substr(start + 1, end == std::wstring::npos ? end : end - start - 1));
}

// The status line of a file (without its line end).
std::string StatusLine(const CDocumentItem& item, const FileResult& result)
{
    const std::wstring output = result.status == "done" ? item.outputPath : L"";
    std::string line = result.status + "\t" + std::to_string(result.pages) + "\t";
    char secondsText[32];
    std::snprintf(secondsText, sizeof secondsText, "%.3f", result.seconds);
    line += std::string(secondsText) + "\t" + StatusLineField(output);
    if (result.status == "done" && result.failedPages > 0)
        line += "\t" + FailedPagesField(result.message);
    return line;
}

// Times each file, prints its status line as soon as it and the files before
// it have ended, and signals the end of the batch; runs on the worker thread.
// A line is out, flushed, before the next file converts: whatever becomes of
// the batch later, the files it finished are reported.
class Progress : public ConversionObserver {
public:
    Progress(const CDocumentList& documents, const std::map<int, std::string>& skipReasons)
        : documents_(documents), skipReasons_(skipReasons)
    {
    }

    void OnConversionStatus(const ConversionStatus& status) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        FileResult& file = files_[status.fileIndex];
        if (status.kind == CONVERT_PROGRESS)
            return;
        file.pages = status.pagesWritten;
        file.failedPages = status.pagesFailed;
        file.message = status.message;
        const auto now = Clock::now();
        file.seconds = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        file.status = status.kind == CONVERT_DONE ? "done" : status.kind == CONVERT_FAILED ? "failed" : "cancelled";
        if (!status.message.empty())
            std::fprintf(stderr, "file %d: %s\n", status.fileIndex, WStringToUtf8(status.message).c_str());
        KeepLines(status.fileIndex);
        if (status.kind != CONVERT_CANCELLED)
            PrintLinesThrough(status.fileIndex);
    }
    // The batch passed over file `index`, which it cannot open.
    void Skipped(int index)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        KeepLines(index);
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
    // Once the files are imported, before the batch starts: each file's
    // lines are laid out as they stand (skipped, or never reached).
    void StartClock()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = Clock::now();
        lines_ = std::vector<std::atomic<const Lines*>>(static_cast<size_t>(documents_.Count()) + 1);
        for (int file = 1; file <= documents_.Count(); ++file)
            KeepLines(file);
    }

    // Prints the lines not printed yet, once the batch has ended.
    void PrintRemainingLines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        PrintLinesThrough(documents_.Count());
    }
    // The same when the process ends before the batch has (the stop
    // watchdog's last words): without the mutex or the standard streams,
    // whose holder may wait for ever on a pipe nobody reads, and what the
    // output does not take at once is dropped. Each line goes out once, here
    // or from the worker.
    void PrintLastWords()
    {
        const int printed = printed_.exchange(INT_MAX);
        for (size_t file = static_cast<size_t>(printed) + 1; printed < INT_MAX && file < lines_.size(); ++file) {
            if (const Lines* lines = lines_[file].load()) {
                WriteWithoutWaiting(STDERR_FILENO, lines->said.data(), lines->said.size());
                WriteWithoutWaiting(STDOUT_FILENO, lines->status.data(), lines->status.size());
            }
        }
    }
    // What became of file `index`: skipped, or as the worker reported it.
    FileResult Result(int index) const
    {
        const auto found = files_.find(index);
        FileResult result = found == files_.end() ? FileResult{} : found->second;
        const CDocumentItem* item = documents_.FindByIndex(index);
        if (item && item->status == DOC_STATUS_SKIPPED)
            result.status = "skipped";
        return result;
    }

private:
    // A file's lines: its status line and what is said of it before it.
    struct Lines {
        std::string said;
        std::string status;
    };

    // Lays out the lines of file `index` as it now stands, for whichever
    // prints them; under mutex_. The lines laid out before stay, in case
    // the last words are reading them.
    void KeepLines(int index)
    {
        const CDocumentItem* item = documents_.FindByIndex(index);
        if (index <= 0 || static_cast<size_t>(index) >= lines_.size() || !item)
            return;
        const FileResult result = Result(index);
        auto lines = std::make_unique<Lines>();
        if (result.status == "skipped" && skipReasons_.count(index))
            lines->said = "file " + std::to_string(index) + ": " + skipReasons_.at(index) + "\n";
        lines->status = StatusLine(*item, result) + "\n";
        lines_[static_cast<size_t>(index)] = lines.get();
        kept_.push_back(std::move(lines));
    }

    // The lines of the files after the last one printed, up to `index`.
    void PrintLinesThrough(int index)
    {
        for (int printed = printed_.load(); printed < index; ++printed) {
            // The last words take what is left at once.
            if (!printed_.compare_exchange_strong(printed, printed + 1))
                break;
            const size_t file = static_cast<size_t>(printed) + 1;
            const Lines* lines = file < lines_.size() ? lines_[file].load() : nullptr;
            if (!lines)
                continue;
            // Out before the next is claimed: the last words, which skip
            // what was claimed, end the process without flushing.
            std::fputs(lines->said.c_str(), stderr);
            std::fputs(lines->status.c_str(), stdout);
            std::fflush(stdout);
        }
    }

    const CDocumentList& documents_;
    const std::map<int, std::string>& skipReasons_;
    std::map<int, FileResult> files_;
    std::vector<std::atomic<const Lines*>> lines_;  // by file; made before the batch starts
    std::vector<std::unique_ptr<Lines>> kept_;
    std::atomic<int> printed_{0};  // the files whose lines are out, or taken by the last words
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    Clock::time_point last_;
};

// SIGINT and SIGTERM cancel the batch as the Cancel button does: what the
// file that converts wrote is removed (a CSV or page-image job keeps its
// folder, empty), the finished files keep their outputs and status lines,
// and the private temporary folder goes at exit. A signal while the files
// are imported ends the import and the batch never starts: every file is
// said cancelled. A page thread inside one long call of the library does
// not answer the cancel until the call returns: when the batch has not
// ended within the watchdog's grace, the process prints its status lines,
// removes what it made and ends (with no empty folder for a CSV or
// page-image job). A second signal ends the process at once. The handler
// only counts and wakes a watcher thread.
class StopSignals {
public:
    StopSignals() : signalled_(InstallStopSignalPipe(false)) {}
    ~StopSignals()
    {
        if (!watcher_.joinable())
            return;
        WakeStopSignalPipe('q');
        watcher_.join();
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // From now on a signal (or one caught before) cancels the worker's
    // batch and arms `watchdog`, which must outlive this object.
    void Watch(CConversionWorker& worker, StopWatchdog& watchdog)
    {
        if (signalled_ < 0)
            return;
        watcher_ = std::thread([&worker, &watchdog, signalled = signalled_] {
            char byte = 0;
            while (read(signalled, &byte, 1) < 0 && errno == EINTR) {
            }
            if (byte != 's')
                return;
            worker.Cancel();
            watchdog.Arm();
        });
    }

    bool Stopped() const { return StopSignalCount() > 0; }

private:
    int signalled_;
    std::thread watcher_;
};

// Why --ocr does not take `language`: the recognition reads a file in one
// language, so a list of several (as the OCR library's own tools take them)
// is named as such rather than as an unknown code.
std::string UnknownOcrLanguage(const std::string& language)
{
    std::string known;
    for (int index = 0; !OcrLanguageCode(index).empty(); ++index)
        known += " " + OcrLanguageCode(index);
    const bool several = language.find_first_of("+,; ") != std::string::npos;
    return "--ocr " + language + ": " +
           (several ? std::string("one language is read per file") : std::string("unknown language")) +
           "; give one of" + known;
}

// What the command line asks for.
struct Arguments {
    int format = 0;
    std::string pages, password, ocrLanguage, outDir = ".";
    bool bench = false;
    int threads = 0;
    // Spreadsheet options (XLSX and CSV); the other formats ignore them.
    ExcelOptions excel;
    EpubOptions epubOptions{1, 1, 1};
    std::vector<std::string> inputs;
};

// The arguments, or nothing when they do not make a valid command (the
// caller prints the usage).
std::optional<Arguments> ParseArguments(int argc, char** argv)
{
    Arguments args;
    args.excel.tableDetectMethod = TABLE_DETECT_STRUCTURE;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded) {
            args.inputs.push_back(arg);
            continue;
        }
        auto value = [&](std::string& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--format") {
            if (!value(text) || !kFormats.count(text))
                return std::nullopt;
            args.format = kFormats.at(text);
        } else if (arg == "--pages") {
            if (!value(args.pages))
                return std::nullopt;
        } else if (arg == "--password") {
            if (!value(args.password))
                return std::nullopt;
        } else if (arg == "--ocr") {
            if (!value(args.ocrLanguage))
                return std::nullopt;
            if (OcrLanguageIndex(args.ocrLanguage) < 0) {
                std::fprintf(stderr, "%s\n", UnknownOcrLanguage(args.ocrLanguage).c_str());
                return std::nullopt;
            }
        } else if (arg == "--out") {
            if (!value(args.outDir))
                return std::nullopt;
        } else if (arg == "--bench") {
            args.bench = true;
        } else if (arg == "--threads") {
            if (!value(text) || text.empty() || text.size() > 3 ||
                text.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            args.threads = std::stoi(text);
        } else if (arg == "--table-method") {
            if (!value(text) || (text != "structure" && text != "borders"))
                return std::nullopt;
            args.excel.tableDetectMethod = text == "borders" ? TABLE_DETECT_BORDERS : TABLE_DETECT_STRUCTURE;
        } else if (arg == "--one-sheet") {
            args.excel.oneSheet = 1;
        } else if (arg == "--keep-formatting") {
            args.excel.keepFormatting = 1;
        } else if (arg == "--tables-only") {
            args.excel.tableAreasOnly = 1;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--epub-no-blank-lines") {
            args.epubOptions.blankLineBetweenParagraphs = 0;
        } else if (arg == "--epub-no-images") {
            args.epubOptions.keepImages = 0;
        } else if (arg == "--epub-no-table-images") {
            args.epubOptions.tablesAsImages = 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return std::nullopt;
        } else {
            args.inputs.push_back(arg);
        }
    }
    if (args.format == 0 || args.inputs.empty())
        return std::nullopt;
    return args;
}

// Builds the batch: imports each input into the list as the file list does.
// Files that cannot be opened without a password the command did not give
// (or with the one it gave) are skipped when the batch runs; `skipReasons`
// says why. False, with a message printed, when the page range does not fit
// a file.
bool ImportFiles(const Arguments& args, CDocumentList& documents, std::map<int, std::string>& skipReasons,
                 const StopSignals& signals)
{
    std::error_code ec;
    const std::function<bool()> stopped = [&signals] { return signals.Stopped(); };
    for (const std::string& input : args.inputs) {
        auto item = std::make_unique<CDocumentItem>();
        item->inputPath = PathBytesToWide(input);
        item->fileName = FileNameOfPath(item->inputPath);
        item->pageRangeText = args.pages.empty() ? L"All Pages" : Utf8ToWString(args.pages);
        item->index = documents.Count() + 1;
        item->format = args.format;
        item->xlsxOptions = args.excel;
        item->csvOptions = args.excel;
        item->epubOptions = args.epubOptions;
        if (!args.ocrLanguage.empty()) {
            item->ocr = 1;
            item->ocrLanguageIndex = OcrLanguageIndex(args.ocrLanguage);
        }
        const auto size = std::filesystem::file_size(input, ec);
        if (!ec)
            item->SetFileSizeText(static_cast<std::int64_t>(size));
        // A file met after a stop signal is only listed, as cancelled.
        if (signals.Stopped()) {
            documents.Append(std::move(item));
            continue;
        }
        int sound = -1;
        int count = GetPdfPageCount(item->inputPath, "", "", &sound, stopped);
        if (count == OPEN_BAD_PASSWORD) {
            item->locked = 1;
            count = args.password.empty() ? count
                                           : GetPdfPageCount(item->inputPath, args.password, "", &sound, stopped);
            if (count >= 0)
                item->userPassword = Utf8ToWString(args.password);
            else
                skipReasons[item->index] = args.password.empty()
                                               ? "the file is protected by a password: give it with --password"
                                               : "the password was rejected";
        }
        if (count >= 0) {
            item->SetPageCount(count, sound);
            if (!IsPageRangeValid(item->pageRangeText, count)) {
                std::fprintf(stderr, "%s: the page range \"%s\" does not fit its %d pages\n", input.c_str(),
                             args.pages.c_str(), count);
                return false;
            }
        }
        documents.Append(std::move(item));
    }
    return true;
}

// Prints the status lines not printed yet (and the bench line when asked
// for); the exit status: 0 when every file is done, else 1.
int ReportResults(const CDocumentList& documents, Progress& progress, bool bench, double seconds)
{
    progress.PrintRemainingLines();
    bool allDone = true;
    int totalPages = 0;
    for (int index = 1; index <= documents.Count(); ++index) {
        const FileResult result = progress.Result(index);
        allDone = allDone && result.status == "done";
        totalPages += result.pages;
    }
    if (bench) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("pages=%d seconds=%.3f pages_per_s=%.2f peak_rss_mb=%.1f\n", totalPages, seconds,
                    seconds > 0 ? totalPages / seconds : 0.0, usage.ru_maxrss / 1024.0);
    }
    return allDone ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // An end that skips the usual exit still leaves no temporary folder.
    std::set_terminate([] {
        RemovePrivateTempFolderNow();
        std::abort();
    });
    const std::optional<Arguments> args = ParseArguments(argc, argv);
    if (!args)
        return Usage();
    // Books and page images are made from the pages as they are: a language
    // asked for would silently change nothing. The notice goes with the other
    // messages, so the status lines stay as they are.
    if (!args->ocrLanguage.empty() && !FormatTraitsOf(args->format).ocr) {
        std::string name;
        for (const auto& [text, format] : kFormats)
            if (format == args->format)
                name = text;
        std::fprintf(stderr, "--ocr is ignored: %s output never recognises text\n", name.c_str());
    }
    std::error_code ec;
    // A batch tool makes its output folder; the window asks the user for an existing one.
    std::filesystem::create_directories(args->outDir, ec);
    if (!std::filesystem::is_directory(args->outDir, ec)) {
        std::fprintf(stderr, "Output folder does not exist, please select a valid output folder.\n");
        return 2;
    }

    // What killed runs left in the temporary folder goes, as the window does
    // at its start: beside the conversion, which does not wait for it, and
    // stopped when the run ends.
    std::jthread sweeper;
    const auto startSweep = [&sweeper] { sweeper = StartSweepOfEndedPrivateTempFolders(); };

    // The worker starts before the import, so that what it loads ahead of
    // the first file loads while the files are read.
    CDocumentList documents;
    std::map<int, std::string> skipReasons;
    Progress progress(documents, skipReasons);
    CConversionWorker worker(MakeEnginePageSource(), MakeStandardWriters());
    CConversionBatch batch(documents, worker, PathBytesToWide(args->outDir), &progress, [&] { progress.Finished(); });
    batch.SetPageThreads(args->threads);
    batch.SetFileSkippedHandler([&progress](int index) { progress.Skipped(index); });
    worker.Start(&batch, &documents, ProgramFolderW());

    // The stop signals' handlers are in place from the import on: counting
    // a page tree is work a signal must be able to end. A cancelled batch
    // ends with status 1, as ReportResults gives it.
    StopWatchdog watchdog(1, [&progress] { progress.PrintLastWords(); });
    StopSignals signals;
    if (!ImportFiles(*args, documents, skipReasons, signals)) {
        startSweep();
        return 2;
    }

    const auto start = Clock::now();
    progress.StartClock();
    const bool cancelledWhileImporting = signals.Stopped();
    if (!cancelledWhileImporting)
        batch.Start();
    // The threads that only wait or sweep start once the first file
    // converts: starting a thread takes milliseconds on a busy machine, and
    // a short file would wait for them.
    signals.Watch(worker, watchdog);
    startSweep();
    if (!cancelledWhileImporting)
        progress.Wait();
    worker.Stop();
    // The batch has ended and what it left is removed: the rest of the end
    // waits on nothing the library holds.
    watchdog.Disarm();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int status = ReportResults(documents, progress, args->bench, seconds);
    // A page given up may still be inside the library, or a cancel may have
    // left the OCR library busy on a thread of its own: the library's static
    // objects must not be torn down under them.
    EndProcessIfLibraryThreadsLeft(status);
    return status;
}
