// Pages whose renders need hundreds of megabytes each, converted on eight
// page threads: a cancel stops every page at once, whether it paints or waits
// for its share of the raster budget, and the file leaves nothing.
#include "batch/ConversionBatch.h"
#include "batch/ConversionWorker.h"
#include "batch/PageSource.h"
#include "batch/StandardWriters.h"
#include "engine/devices/RasterMemory.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "platform/ProgramFolder.h"
#include "tests/batch/BatchFakes.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/support/GroupPagesPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

// The sanitizers slow our side of the stop several times over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long kBoundMs = 10000;
#else
constexpr long kBoundMs = 3000;
#endif

TEST(HugePages, ACancelStopsEveryPageThreadAtOnce)
{
    using Clock = std::chrono::steady_clock;
    pwtest::TempDir temp;
    const fs::path pdf = temp.path() / "huge.pdf";
    // Eight pages of 200 inches a side, each two nested groups over the
    // whole page around forty translucent ones: a page takes seconds.
    pwtest::SaveGroupPages(pdf, {8, 14400, 2, 40, false});
    struct Case {
        const char* what;
        int format;
        bool ocr;
    };
    const Case cases[] = {{"page images", FORMAT_IMAGE, false}, {"recognised text", FORMAT_TXT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = temp.path() / (std::string("out-") + (c.ocr ? "ocr" : "jpeg"));
        fs::create_directory(out);
        const std::unique_ptr<CDocumentItem> item = e2etest::ImportForTest(pdf, c.format, 1);
        if (c.ocr) {
            item->ocr = 1;
            item->ocrLanguageIndex = OcrLanguageIndex("eng");
        }
        ConversionJob job = BuildConversionJob(*item, Utf8ToWString(out.string()));
        job.pageThreads = 8;

        CConversionWorker worker(MakeEnginePageSource(), MakeStandardWriters());
        batchtest::RecordingObserver observer;
        Clock::time_point reported{};
        observer.hook = [&](const ConversionStatus& status) {
            if (status.kind == CONVERT_CANCELLED)
                reported = Clock::now();
        };
        const Clock::time_point started = Clock::now();
        worker.Start(&observer, nullptr, ProgramFolderW());
        worker.BeginBatch();
        worker.SubmitJobs({job});
        // A page holds its share of the budget once it paints; the others
        // paint beside it or wait for theirs.
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (RasterMemory::ReservedBytes() == 0 && Clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_GT(RasterMemory::ReservedBytes(), 0u) << "no page began to paint";
        const Clock::time_point cancelled = Clock::now();
        worker.Cancel();
        const bool finished = observer.WaitForResults(1, std::chrono::seconds(120));
        worker.Stop();
        ASSERT_TRUE(finished);
        const std::vector<ConversionStatus> results = observer.Results();
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results[0].kind, CONVERT_CANCELLED);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(reported - cancelled);
        // A machine busy with other work slows the stop as much as the
        // pages: the bound grows with the time the first page took to start
        // painting, which a stop that waited for the pages would far exceed.
        const auto firstPage = std::chrono::duration_cast<std::chrono::milliseconds>(cancelled - started);
        const long bound = kBoundMs + firstPage.count();
        EXPECT_LT(waited.count(), bound) << "the cancel was reported " << waited.count()
                                         << " ms after it; the first page began to paint after "
                                         << firstPage.count() << " ms";
        EXPECT_EQ(RasterMemory::ReservedBytes(), 0u);
        if (c.format == FORMAT_IMAGE) {
            // The page-image job keeps its folder, without any page.
            const fs::path folder = WidePathToFilesystem(job.outputPath);
            EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
            EXPECT_TRUE(fs::is_directory(folder));
            EXPECT_TRUE(fs::is_empty(folder)) << "a cancelled file leaves no page";
        } else {
            EXPECT_TRUE(fs::is_empty(out)) << "a cancelled file leaves nothing";
        }
    }
}
