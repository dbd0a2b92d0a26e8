// A page that asks for more drawing than any page may take (forms nested
// forty deep, each drawing the next twice) converts what it drew in every
// format road, text and page images alike, and the file's message says so.
#include "batch/ConversionBatch.h"
#include "batch/ConversionJob.h"
#include "model/Encoding.h"
#include "tests/batch/ConversionTestRun.h"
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
    for (const int format : {FORMAT_TXT, FORMAT_DOCX, FORMAT_IMAGE}) {
        SCOPED_TRACE(format);
        const fs::path out = dir / ("out-" + std::to_string(format));
        fs::create_directories(out);
        const std::unique_ptr<CDocumentItem> item = ImportForTest(pdf, format, 1);
        const std::vector<ConversionStatus> results =
            ConvertJobs({BuildConversionJob(*item, Utf8ToWString(out.string()))});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(results[0].message), "page 1: too much to draw: the page was cut short");
        EXPECT_FALSE(fs::is_empty(out));
    }
}
