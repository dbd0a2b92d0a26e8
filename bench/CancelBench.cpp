// How long a cancel takes to stop work in flight, on pages that take far
// longer to render whole: one page of thousands of page-sized translucent
// groups rendered as a page image and as the analysis render, a file of
// eight huge pages converted on eight page threads into page images and into
// recognised text, and a scanned file of two pages whose second is being
// recognised when the first is done; and pages whose drawing the bound counts
// in the library's own runs (a tree of forms forty levels deep, each drawing
// the next twice, reached from the page's content and through a Type 3
// glyph's procedure), cancelled a moment after their conversion's load
// began. The tests check what a cancel does; this measures how soon.
// Prints one line per case:
// `case=NAME runs=N median_ms=M max_ms=X`, the time from the cancel to the
// render's return (or to the file's cancelled report).
// Usage: cancel_bench [RUNS [CASE]]   (default 3; CASE: only the cases whose
// name holds it)
#include "batch/ConversionBatch.h"
#include "batch/ConversionJob.h"
#include "batch/ConversionWorker.h"
#include "batch/DocumentItem.h"
#include "batch/OutputNaming.h"
#include "batch/PageSource.h"
#include "batch/StandardWriters.h"
#include "engine/ConversionEngine.h"
#include "engine/OcrRecognitionThread.h"
#include "engine/PageLoad.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/RenderStop.h"
#include "model/Encoding.h"
#include "platform/ProgramFolder.h"
#include "platform/TempFolder.h"

#include "tests/support/GroupPagesPdf.h"
#include "tests/support/NestedFormsPdf.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/ScannedPdf.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void Report(const char* name, std::vector<double> times)
{
    if (times.empty()) {
        std::printf("case=%s runs=0\n", name);
        return;
    }
    std::sort(times.begin(), times.end());
    std::printf("case=%s runs=%zu median_ms=%.0f max_ms=%.0f\n", name, times.size(), times[times.size() / 2],
                times.back());
    std::fflush(stdout);
}

bool WaitUntilPainting()
{
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (RasterMemory::ReservedBytes() == 0) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// One page's work on an engine of its own whose cancel is asked for once
// `moment` returns true; the milliseconds from the cancel to the work's
// return, or -1 when `moment` returns false (the moment never came).
double CancelOnePage(const fs::path& pdf, const std::function<void(CConversionEngine&)>& work,
                     const std::function<bool(const std::atomic<bool>& opened)>& moment)
{
    std::atomic<bool> cancelled{false};
    std::atomic<bool> opened{false};
    std::thread page([&] {
        CConversionEngine engine;
        if (engine.OpenDocument(Utf8ToWString(pdf.string()), "", "") != 1)
            return;
        EngineSettings settings;
        settings.ocrCancelled = [&] { return cancelled.load(); };
        engine.Configure(settings);
        opened = true;
        work(engine);
    });
    const bool came = moment(opened);
    const auto asked = Clock::now();
    cancelled = true;
    RenderStop::Notify();
    page.join();
    return came ? Milliseconds(Clock::now() - asked) : -1;
}

// One render of the page, cancelled once it paints; -1 when it never began
// to paint.
double CancelOneRender(const fs::path& pdf, const std::function<void(CConversionEngine&)>& render)
{
    return CancelOnePage(pdf, render, [](const std::atomic<bool>&) { return WaitUntilPainting(); });
}

// One load of the page as a conversion loads it, cancelled `after` its start
// (the drawing of these pages takes seconds, so the cancel falls inside it).
double CancelOneLoadAfter(const fs::path& pdf, std::chrono::milliseconds after)
{
    return CancelOnePage(
        pdf, [](CConversionEngine& engine) { LoadRawPage(engine, 1, kConversionAnalysisDpi, false); },
        [after](const std::atomic<bool>& opened) {
            while (!opened)
                std::this_thread::yield();
            std::this_thread::sleep_for(after);
            return true;
        });
}

class CancelWatch : public ConversionObserver {
public:
    // Runs inside the first progress report, on the worker's thread.
    std::function<void()> onFirstProgress;

    void OnConversionStatus(const ConversionStatus& status) override
    {
        if (status.kind == CONVERT_PROGRESS) {
            if (onFirstProgress && !progressed_) {
                progressed_ = true;
                onFirstProgress();
            }
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = Clock::now();
        done_ = true;
        changed_.notify_all();
    }
    bool Wait(Clock::time_point& ended)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::minutes(5), [this] { return done_; }))
            return false;
        ended = ended_;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool progressed_ = false;
    Clock::time_point ended_;
};

// When a file's cancel is asked for: once a page paints, or once the first
// page is reported done.
enum class CancelAt { FirstPaint, FirstPage };

// One file on eight page threads, cancelled as `at` says; -1 when that never
// came.
double CancelOneFile(const fs::path& pdf, const fs::path& out, int format, bool ocr, CancelAt at)
{
    fs::remove_all(out);
    fs::create_directory(out);
    CDocumentItem item;
    item.inputPath = Utf8ToWString(pdf.string());
    item.fileName = FileNameOfPath(item.inputPath);
    item.pageRangeText = L"All Pages";
    item.index = 1;
    item.format = format;
    item.SetPageCount(GetPdfPageCount(item.inputPath, "", ""));
    if (ocr) {
        item.ocr = 1;
        item.ocrLanguageIndex = OcrLanguageIndex("eng");
    }
    ConversionJob job = BuildConversionJob(item, Utf8ToWString(out.string()));
    job.pageThreads = 8;
    CConversionWorker worker(MakeEnginePageSource(), MakeStandardWriters());
    CancelWatch watch;
    Clock::time_point firstPageAsked{};
    if (at == CancelAt::FirstPage) {
        job.pageThreads = 2;
        watch.onFirstProgress = [&] {
            firstPageAsked = Clock::now();
            worker.Cancel();
        };
    }
    worker.Start(&watch, nullptr, ProgramFolderW());
    worker.BeginBatch();
    worker.SubmitJobs({job});
    double took = -1;
    if (at == CancelAt::FirstPage) {
        Clock::time_point reported;
        if (watch.Wait(reported) && firstPageAsked != Clock::time_point{})
            took = Milliseconds(reported - firstPageAsked);
    } else if (WaitUntilPainting()) {
        const auto asked = Clock::now();
        worker.Cancel();
        Clock::time_point reported;
        if (watch.Wait(reported))
            took = Milliseconds(reported - asked);
    } else {
        worker.Cancel();
    }
    worker.Stop();
    return took;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string only = argc > 2 ? argv[2] : "";
    const auto wanted = [&only](const char* name) { return std::string(name).find(only) != std::string::npos; };
    const fs::path work = PrivateTempFolder();
    if (work.empty()) {
        std::fprintf(stderr, "cancel_bench: no temporary folder\n");
        return 1;
    }
    const fs::path groups = work / "groups.pdf";
    pwtest::SaveGroupPages(groups, {1, 1200, 1, 3000, false});
    const fs::path huge = work / "huge.pdf";
    pwtest::SaveGroupPages(huge, {8, 14400, 2, 40, false});
    // Two pages of typed lines, the second nearly twice as long, scanned.
    const fs::path typed = work / "typed.pdf";
    const fs::path scan = work / "scan.pdf";
    {
        pwtest::PdfBuilder pdf;
        pwtest::TextStyle body;
        body.font = pwtest::Font::TimesRoman;
        body.size = 9;
        for (int lineCount : {40, 72}) {
            pwtest::PdfPage& page = pdf.AddPage();
            for (int i = 0; i < lineCount; ++i)
                page.Text(36, 30 + 10 * static_cast<double>(i),
                          "The keepers recorded every passing vessel in a leather journal, line " + std::to_string(i),
                          body);
        }
        pdf.Save(typed);
        pwtest::SaveScannedCopy(typed, scan, 200);
    }

    // Each case: what it writes first (or nothing), and one cancel's
    // milliseconds (-1 when the moment to cancel never came).
    const auto render = [groups](std::function<void(CConversionEngine&)> draw) {
        return [groups, draw] { return CancelOneRender(groups, draw); };
    };
    const fs::path deep = work / "deep.pdf";
    const auto deepForms = [deep](pwtest::NestedDrawing drawing) {
        return [deep, drawing] { pwtest::SaveNestedDrawingPdf(deep, drawing); };
    };
    const auto loadDeep = [&deep] { return CancelOneLoadAfter(deep, std::chrono::milliseconds(300)); };
    const auto convert = [work](const fs::path& pdf, int format, bool ocr, CancelAt at) {
        return [out = work / "out", pdf, format, ocr, at] { return CancelOneFile(pdf, out, format, ocr, at); };
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<double()> cancelOnce;
    };
    const Case cases[] = {
        {"render-page-image", {},
         render([](CConversionEngine& engine) {
             int width = 0, height = 0;
             RenderPageImage(engine, 1, 288.0f, 0, width, height, nullptr);
         })},
        {"render-analysis", {}, render([](CConversionEngine& engine) { LoadRawPage(engine, 1, 120.0f, false); })},
        {"content-streams-of-deep-forms", deepForms({pwtest::DrawingWay::Page, 40}), loadDeep},
        {"type3-glyph-runs", deepForms({pwtest::DrawingWay::Type3Glyph, 40}), loadDeep},
        {"type3-glyph-at-many-sizes", deepForms({pwtest::DrawingWay::Type3Glyph, 16, 4, false, 300}), loadDeep},
        {"file-page-images", {}, convert(huge, FORMAT_IMAGE, false, CancelAt::FirstPaint)},
        {"file-recognised-text", {}, convert(huge, FORMAT_TXT, true, CancelAt::FirstPaint)},
        {"file-scanned-recognition", {}, convert(scan, FORMAT_DOCX, true, CancelAt::FirstPage)},
    };
    for (const Case& c : cases) {
        if (!wanted(c.name))
            continue;
        if (c.prepare)
            c.prepare();
        std::vector<double> times;
        for (int run = 0; run < runs; ++run)
            if (const double ms = c.cancelOnce(); ms >= 0)
                times.push_back(ms);
        Report(c.name, times);
    }
    // A recognition thread a cancel left inside the OCR library must not
    // see the library's static objects torn down.
    EndProcessIfOcrThreadsLeft(0);
    return 0;
}
