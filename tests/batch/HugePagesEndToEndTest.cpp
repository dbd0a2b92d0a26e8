// Pages whose renders need hundreds of megabytes each, converted on eight
// page threads: a cancel stops every page, whether it paints or waits for its
// share of the raster budget, before the file is done; the budget is given
// back and the file leaves nothing. The pages are nested groups, or paths
// that multiply at half opacity, each of which the library paints through
// groups of its own. How long the stop takes is measured by
// bench/cancel_bench.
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

TEST(HugePages, ACancelStopsEveryPageThreadAtOnce)
{
    using Clock = std::chrono::steady_clock;
    pwtest::TempDir temp;
    // Eight pages of 200 inches a side, each two nested groups over the
    // whole page around forty translucent ones, or 24 paths that multiply:
    // a page takes seconds.
    const fs::path groups = temp.path() / "groups.pdf";
    pwtest::SaveGroupPages(groups, {8, 14400, 2, 40, false});
    const fs::path blended = temp.path() / "blended.pdf";
    pwtest::SaveBlendPathPages(blended, 8, 14400, 24);
    struct Case {
        const char* what;
        const fs::path* pdf;
        int format;
        bool ocr;
    };
    const Case cases[] = {{"page images of groups", &groups, FORMAT_IMAGE, false},
                          {"recognised text of groups", &groups, FORMAT_TXT, true},
                          {"page images of blended paths", &blended, FORMAT_IMAGE, false},
                          {"recognised text of blended paths", &blended, FORMAT_TXT, true}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = temp.path() / ("out-" + std::to_string(run++));
        fs::create_directory(out);
        const std::unique_ptr<CDocumentItem> item = e2etest::ImportForTest(*c.pdf, c.format, 1);
        if (c.ocr) {
            item->ocr = 1;
            item->ocrLanguageIndex = OcrLanguageIndex("eng");
        }
        ConversionJob job = BuildConversionJob(*item, Utf8ToWString(out.string()));
        job.pageThreads = 8;

        CConversionWorker worker(MakeEnginePageSource(), MakeStandardWriters());
        batchtest::RecordingObserver observer;
        worker.Start(&observer, nullptr, ProgramFolderW());
        worker.BeginBatch();
        worker.SubmitJobs({job});
        // A page holds its share of the budget once it paints; the others
        // paint beside it or wait for theirs. The wait only guards against a
        // hang.
        const auto deadline = Clock::now() + std::chrono::minutes(5);
        while (RasterMemory::ReservedBytes() == 0 && Clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_GT(RasterMemory::ReservedBytes(), 0u) << "no page began to paint";
        worker.Cancel();
        const bool finished = observer.WaitForResults(1);
        worker.Stop();
        ASSERT_TRUE(finished);
        const std::vector<ConversionStatus> results = observer.Results();
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results[0].kind, CONVERT_CANCELLED);
        // Seen before the work was done: each page reports twice, once
        // converted and once written, and a page takes seconds; not half of
        // the pages came through.
        const std::vector<ConversionStatus> statuses = observer.Statuses();
        const auto progress = std::count_if(statuses.begin(), statuses.end(),
                                            [](const ConversionStatus& s) { return s.kind == CONVERT_PROGRESS; });
        EXPECT_LT(progress, 8) << "the pages went on converting after the cancel";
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
