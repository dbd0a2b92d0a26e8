// Pages of the rich-text output against the input's, counted by the office
// suite: a page whose last line (a page number at its foot) lies just above
// the bottom edge stays one page, with or without tables on it, and the
// pages after it keep their place.
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

const char* const kSentences[] = {
    "The survey counted households in every district of the region.",
    "Response rates rose in the northern districts over the year.",
    "Estimates are weighted to the population of the last census.",
    "Margins of error are given at the ninety percent level.",
};

// A ruled table of `rows` rows of 24 points from `top`, three columns.
void DrawTable(pwtest::PdfPage& page, double top, int rows, const pwtest::TextStyle& style)
{
    const double columns[] = {72, 232, 392, 540};
    const double bottom = top + 24 * rows;
    for (int r = 0; r <= rows; ++r)
        page.StrokeLine(columns[0], top + 24 * r, columns[3], top + 24 * r, pwtest::LineStyle{0.75});
    for (double x : columns)
        page.StrokeLine(x, top, x, bottom, pwtest::LineStyle{0.75});
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c)
            page.Text(columns[c] + 6, top + 24 * r + 16, "cell " + std::to_string(r + 1) + "." + std::to_string(c + 1),
                      style);
}

// Pages of running text at `pitch` points, each with its page number at
// `footY` (a baseline close to the bottom edge of a page 792 points high);
// with `tables`, two ruled tables stand between the paragraphs.
void MakeReport(const fs::path& path, int pages, double pitch, double footY, bool tables)
{
    pwtest::PdfBuilder pdf;
    pwtest::TextStyle body{pwtest::Font::TimesRoman, 11};
    for (int p = 1; p <= pages; ++p) {
        pwtest::PdfPage& page = pdf.AddPage(612, 792);
        int i = 0;
        for (double y = 80; y < footY - 2 * pitch; y += pitch) {
            if (tables && (i == 4 || i == 20)) {
                DrawTable(page, y, 5, body);
                y += 5 * 24 + pitch;
            }
            page.Text(72, y, kSentences[i++ % 4], body);
        }
        page.Text(300, footY, std::to_string(p), body);
    }
    pdf.Save(path);
}

// The page count of a PDF the office suite wrote: its page objects, each
// "/Type/Page/Parent ..." (the page tree node is "/Type/Pages").
int PdfPageCount(const fs::path& pdf)
{
    return docxtest::CountOf(ReadBytes(pdf), "/Type/Page/");
}

}  // namespace

// A page number near the bottom edge of a page with tables was pushed onto a
// page of its own: the empty paragraph that closes each table took a line of
// the reader's default size. Every later page moved by one.
TEST(RtfPageFitEndToEnd, APageWhoseLastLineNearsTheBottomStaysOnePage)
{
    if (!OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the RTF pages are not counted by an office suite";
    struct Case {
        double pitch;
        double footY;
        bool tables;
    } cases[] = {{14, 762, false}, {16.5, 768, false}, {14, 766, true}};
    pwtest::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("pitch " + std::to_string(c.pitch) + ", foot " + std::to_string(c.footY) +
                     (c.tables ? ", tables" : ""));
        const std::string stem = "report" + std::to_string(++n);
        MakeReport(dir / (stem + ".pdf"), 3, c.pitch, c.footY, c.tables);
        const fs::path out = dir / ("out" + std::to_string(n));
        fs::create_directory(out);
        const std::vector<ConversionStatus> results = ConvertToFormats(dir / (stem + ".pdf"), {FORMAT_RTF}, out);
        ASSERT_EQ(results.size(), 1u) << "the worker did not finish";
        ASSERT_EQ(results[0].kind, CONVERT_DONE) << WStringToUtf8(results[0].message);
        const fs::path exported = OfficeConvert(out / (stem + ".rtf"), "pdf", dir / ("office" + std::to_string(n)));
        ASSERT_FALSE(exported.empty()) << "the office suite did not open the RTF file";
        EXPECT_EQ(PdfPageCount(exported), 3);
    }
}
