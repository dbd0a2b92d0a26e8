// A scatter plot of hundreds of thousands of dots, as plotting programs
// write them, converts whole through the real worker: the page holds each
// dot once, recorded until the analysis takes it, and its memory is priced
// so. The text drawn after the plot is kept and nothing is said cut.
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

TEST(PlotEndToEnd, APlotOfManyDotsConvertsWhole)
{
    // More dots than a page could hold while its recording and its analysis
    // were priced together (some 432,000).
    constexpr int kDots = 450000;
    // The bytes decide here, not the page's clock: a sanitizer's build on a
    // busy machine takes several times the library's seconds.
    const DrawWork::ClockOfEveryPage clock(1.0e6);
    pwtest::TempDir dir;
    const fs::path pdf = dir / "plot.pdf";
    pwtest::SaveScatterPlotPdf(pdf, kDots, pwtest::ScatterMark::Dot);
    for (const int format : {FORMAT_TXT, FORMAT_DOCX}) {
        SCOPED_TRACE(format);
        const fs::path out = dir / ("out-" + std::to_string(format));
        const ConversionStatus result = ConvertOne(pdf, format, out);
        EXPECT_EQ(result.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(result.message), "");
        const fs::path written = out / (format == FORMAT_TXT ? "plot.txt" : "plot.docx");
        const std::vector<std::string> words = Tokens(format == FORMAT_TXT ? ReadBytes(written).substr(3)
                                                                           : XmlText(ZipEntry(written, "word/document.xml")));
        EXPECT_EQ(MissingInOrder(words, {"Before", "the", "drawing", "After", "the", "drawing"}), "");
    }
}
