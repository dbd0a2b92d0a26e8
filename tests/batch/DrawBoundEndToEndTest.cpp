// A page that asks for more drawing than any page may take (forms nested
// forty deep, each drawing the next twice) converts what it drew in every
// format road, text and page images alike, and the file's message says so.
// A page that records more paths than its memory may hold is cut the same
// way, and the files after it convert; a page cut inside its soft masks
// keeps the words drawn before the cut. The words after a cut are read for
// themselves and kept.
#include "batch/ConversionBatch.h"
#include "batch/ConversionJob.h"
#include "engine/devices/DrawWork.h"
#include "model/Encoding.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/NestedFormsPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

TEST(DrawBoundEndToEnd, APageCutAtTheBoundIsConvertedAndSaid)
{
    pwtest::TempDir dir;
    const fs::path pdf = dir / "nested.pdf";
    pwtest::SaveNestedFormsPdf(pdf, 40);
    // A fifth of the bound, and no clock: the units cut the page, however
    // slowly the build draws.
    const DrawWork::BoundOfEveryPage bound(DrawWork::kMostPerPage / 5.0);
    const DrawWork::ClockOfEveryPage clock(1.0e6);
    for (const int format : {FORMAT_TXT, FORMAT_DOCX, FORMAT_IMAGE}) {
        SCOPED_TRACE(format);
        const fs::path out = dir / ("out-" + std::to_string(format));
        const ConversionStatus result = ConvertOne(pdf, format, out);
        EXPECT_EQ(result.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(result.message), "page 1: too much to draw: the page was cut short, its text kept");
        EXPECT_FALSE(fs::is_empty(out));
    }
}

// A page cut at its clock (here of no seconds) keeps what it drew in every
// format road, and the file's message says it took too long, not that it
// drew too much.
TEST(DrawBoundEndToEnd, APageCutAtItsClockIsConvertedAndSaid)
{
    pwtest::TempDir dir;
    const fs::path pdf = dir / "plot.pdf";
    pwtest::SaveScatterPlotPdf(pdf, 20000, pwtest::ScatterMark::Dot);
    const DrawWork::ClockOfEveryPage clock(0.0);
    for (const int format : {FORMAT_TXT, FORMAT_DOCX, FORMAT_IMAGE}) {
        SCOPED_TRACE(format);
        const fs::path out = dir / ("out-" + std::to_string(format));
        const ConversionStatus result = ConvertOne(pdf, format, out);
        EXPECT_EQ(result.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(result.message), "page 1: too long to draw: the page was cut short");
        EXPECT_FALSE(fs::is_empty(out));
    }
}

TEST(DrawBoundEndToEnd, PagesOfMorePathsThanTheirMemoryAreCutAndTheNextFileConverts)
{
    pwtest::TempDir dir;
    const struct {
        const char* name;
        int segments;
    } pages[] = {{"paths100.pdf", 100}, {"paths300.pdf", 300}};
    std::vector<std::unique_ptr<CDocumentItem>> items;
    std::vector<ConversionJob> jobs;
    for (const auto& page : pages) {
        pwtest::SaveNestedPathFormsPdf(dir / page.name, 40, page.segments);
        items.push_back(ImportForTest(dir / page.name, FORMAT_TXT, static_cast<int>(items.size()) + 1));
    }
    pwtest::SavePagePicturesPdf(dir / "plain.pdf", 1);
    items.push_back(ImportForTest(dir / "plain.pdf", FORMAT_TXT, static_cast<int>(items.size()) + 1));
    std::vector<fs::path> outs;
    for (const auto& item : items) {
        outs.push_back(dir / ("out-" + std::to_string(outs.size())));
        fs::create_directories(outs.back());
        jobs.push_back(BuildConversionJob(*item, Utf8ToWString(outs.back().string())));
    }
    const std::vector<ConversionStatus> results = ConvertJobs(jobs);
    ASSERT_EQ(results.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(pages[i].name);
        EXPECT_EQ(results[i].kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(results[i].message), "page 1: too much to draw: the page was cut short, its text kept");
        const std::string text = ReadBytes(OnlyOutput(outs[i]));
        EXPECT_NE(text.find("Before the drawing"), std::string::npos) << "what was drawn before the cut stays";
        EXPECT_NE(text.find("After the drawing"), std::string::npos) << "the text after the cut is read for itself";
    }
    EXPECT_EQ(results[2].kind, CONVERT_DONE);
    EXPECT_EQ(WStringToUtf8(results[2].message), "");
    EXPECT_NE(ReadBytes(OnlyOutput(outs[2])).find("After the drawing"), std::string::npos);
}

TEST(DrawBoundEndToEnd, APageCutInsideItsSoftMasksKeepsTheWordsDrawnBeforeIt)
{
    pwtest::TempDir dir;
    // Two thousand masks of a thousand page fills each pass the bound; one
    // mask of them does not: the words stay either way.
    const struct {
        int fills;
        bool cut;
    } cases[] = {{2000, true}, {1, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.fills);
        const fs::path pdf = dir / ("masked-" + std::to_string(test.fills) + ".pdf");
        pwtest::SaveMaskedFillsPdf(pdf, test.fills, 10);
        for (const int format : {FORMAT_TXT, FORMAT_DOCX}) {
            SCOPED_TRACE(format);
            const fs::path out = dir / ("out-" + std::to_string(test.fills) + "-" + std::to_string(format));
            const ConversionStatus result = ConvertOne(pdf, format, out);
            EXPECT_EQ(result.kind, CONVERT_DONE);
            EXPECT_EQ(WStringToUtf8(result.message),
                      test.cut ? "page 1: too much to draw: the page was cut short, its text kept" : "");
            const fs::path output = OnlyOutput(out);
            // The text file opens with its byte order mark.
            const std::string text = format == FORMAT_TXT ? ReadBytes(output).substr(3)
                                                          : XmlText(ZipEntry(output, "word/document.xml"));
            EXPECT_EQ(MissingInOrder(Tokens(text), {"Before", "the", "drawing"}), "");
        }
    }
}
