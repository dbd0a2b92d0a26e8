// PDF files through the real engine, the worker and the presentation writer:
// page jumps for a page list that starts past page 1, and a page that cannot
// be loaded.
#include "batch/ConversionBatch.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

// Five pages; page 4 holds "Forward" under a jump to page 5 and "Backward"
// under a jump to page 2.
void MakeFivePagePdf(const fs::path& path)
{
    pwtest::TextStyle style;
    style.size = 12;
    pwtest::PdfBuilder pdf;
    const char* titles[] = {"Alpha meadow", "Bravo orchard", "Charlie harbour", "Delta river", "Echo summit"};
    for (const char* title : titles)
        pdf.AddPage().Text(72, 80, title, style);

    // Page indexes count from 0 here, in Page as in the targets of LinkPage: Page(3) is page 4,
    // target 4 is page 5 and target 1 is page 2.
    pwtest::PdfPage& fourth = pdf.Page(3);
    fourth.Text(72, 200, "Forward", style);
    // The rectangle has to cover the word for the jump to belong to it: it runs from y 186 to 206,
    // around the text set at y 200.
    fourth.LinkPage({70, 186, 60, 20}, 4);
    fourth.Text(72, 260, "Backward", style);
    fourth.LinkPage({70, 246, 70, 20}, 1);
    pdf.Save(path);
}

int SlideCount(const fs::path& pptx)
{
    const std::string prefix = "ppt/slides/slide";
    std::istringstream names(docxtest::ZipNames(pptx));
    int count = 0;
    for (std::string name; std::getline(names, name);) {
        // Only digits may stand between the prefix and ".xml". The prefix has 16 characters, so in
        // "ppt/slides/slide12.xml" (22) the first non-digit is at 18, which is 22 - 4.
        // "ppt/slides/slide.xml" (20) fails the length test, and the entries under
        // ppt/slides/_rels/ fail the prefix.
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() + 4 && name.ends_with(".xml") &&
            name.find_first_not_of("0123456789", prefix.size()) == name.size() - 4)
            ++count;
    }
    return count;
}

ConversionStatus ConvertOne(const fs::path& pdf, const std::wstring& range, const fs::path& out)
{
    const std::unique_ptr<CDocumentItem> item = ImportForTest(pdf, FORMAT_PPTX, 1);
    // Set before the job is built from the item; an empty range leaves the choice of pages
    // unrestricted.
    item->pageRangeText = range;
    const std::vector<ConversionStatus> results = ConvertJobs({BuildConversionJob(*item, Utf8ToWString(out.string()))});
    // front() on an empty vector is undefined, so a run without results gets a status made here,
    // whose text the callers' ASSERT_EQ prints.
    return results.empty() ? ConversionStatus{1, -1, 0.0f, L"the worker did not finish"} : results.front();
}

}  // namespace

TEST(PptxEndToEnd, JumpsReachTheSlideOfTheirPageAndJumpsOutOfTheJobAreDropped)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    MakeFivePagePdf(dir / "five.pdf");
    const ConversionStatus result = ConvertOne(dir / "five.pdf", L"3-5", out);
    ASSERT_EQ(result.kind, CONVERT_DONE) << WStringToUtf8(result.message);

    const fs::path pptx = out / "five.pptx";
    EXPECT_EQ(PackageProblems(pptx), "");
    EXPECT_EQ(SlideCount(pptx), 3);
    // Page 4 is slide 2; page 5 is slide 3; page 2 is not in the job.
    const std::string rels = ZipEntry(pptx, "ppt/slides/_rels/slide2.xml.rels");
    EXPECT_EQ(docxtest::CountOf(rels, "relationships/slide\" Target=\"slide3.xml\"/>"), 1) << rels;
    // Counts slide relationships whatever their target, so together with the check above it proves
    // that the jump to page 2 left none. The closing quote keeps slideLayout relationships out of
    // the count.
    EXPECT_EQ(docxtest::CountOf(rels, "relationships/slide\""), 1) << rels;
    const std::string slide = ZipEntry(pptx, "ppt/slides/slide2.xml");
    EXPECT_EQ(docxtest::CountOf(slide, "action=\"ppaction://hlinksldjump\""), 1);
    const std::size_t forward = slide.find("<a:t>Forward</a:t>");
    ASSERT_NE(forward, std::string::npos);
    // A run's properties come before its text, so the search goes backwards from "Forward". A jump
    // set on a later "Backward" would not be found.
    EXPECT_NE(slide.rfind("hlinksldjump", forward), std::string::npos);
    EXPECT_NE(slide.find("<a:t>Backward</a:t>"), std::string::npos);
}

TEST(PptxEndToEnd, PageThatCannotBeLoadedLeavesAnEmptySlide)
{
    pwtest::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directory(out);
    WritePdfWithUnloadablePage(dir / "gap.pdf", "Opening leaf", "Closing leaf");
    const ConversionStatus result = ConvertOne(dir / "gap.pdf", L"", out);
    ASSERT_EQ(result.kind, CONVERT_DONE) << WStringToUtf8(result.message);
    // rfind from position 0 tests the start only, which leaves the wording of the reason after the
    // colon open.
    EXPECT_EQ(result.message.rfind(L"page 2 could not be converted: the page cannot be loaded: ", 0), 0u)
        << "the lost page is reported with its reason: " << WStringToUtf8(result.message);

    const fs::path pptx = out / "gap.pptx";
    EXPECT_EQ(PackageProblems(pptx), "");
    // The lost page keeps its place, so the closing page is still slide 3.
    EXPECT_EQ(SlideCount(pptx), 3);
    EXPECT_NE(ZipEntry(pptx, "ppt/slides/slide1.xml").find("<a:t>Opening</a:t>"), std::string::npos);
    EXPECT_EQ(ZipEntry(pptx, "ppt/slides/slide2.xml").find("<p:sp>"), std::string::npos);
    EXPECT_NE(ZipEntry(pptx, "ppt/slides/slide3.xml").find("<a:t>Closing</a:t>"), std::string::npos);
}
