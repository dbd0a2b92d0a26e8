// A file whose page tree is damaged, through the real engine, worker and
// writer: every page the library finds converts, and the pages the tree
// declares but lacks are said in the file's message.
#include "batch/ConversionBatch.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/OutputFormat.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

// True when `text` holds each of `parts` after the one before.
bool HoldsInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos)
            return false;
        at += part.size();
    }
    return true;
}

}  // namespace

TEST(DamagedPageTreeEndToEnd, EveryPageTheLibraryFindsConvertsAndThePagesTheTreeLacksAreSaid)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    WritePdfWithDamagedPageTree(dir / "tree.pdf", "Opening leaf", "Middle leaf", "Closing leaf");
    struct Case {
        std::wstring range;
        int pages;
        std::wstring message;
    };
    // A job that stops before the last page found does not reach the pages
    // missing after it.
    const Case cases[] = {
        {L"", 3, L"2 pages the document declares could not be found"},
        {L"2-3", 2, L"2 pages the document declares could not be found"},
        {L"1-2", 2, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WStringToUtf8(c.range));
        const std::unique_ptr<CDocumentItem> item = ImportForTest(dir / "tree.pdf", FORMAT_TXT, 1);
        ASSERT_EQ(item->pageCount, 3);
        item->pageRangeText = c.range.empty() ? L"All Pages" : c.range;
        const ConversionJob job = BuildConversionJob(*item, Utf8ToWString(out.string()));
        const std::vector<ConversionStatus> results = ConvertJobs({job});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].kind, CONVERT_DONE);
        EXPECT_EQ(results[0].pagesWritten, c.pages);
        EXPECT_EQ(results[0].pagesFailed, 0);
        EXPECT_EQ(WStringToUtf8(results[0].message), WStringToUtf8(c.message));
        if (c.range.empty()) {
            const std::string text = ReadBytes(WidePathToFilesystem(job.outputPath));
            EXPECT_TRUE(HoldsInOrder(text, {"Opening leaf", "Middle leaf", "Closing leaf"})) << text;
        }
    }
}
