// Whole pages through the engine and the presentation writer, read back by
// the office suite's presentation program: one PDF page per slide, the text,
// the table, the picture and the shape where the page had them.
#include "writers/pptx/PptxWriter.h"

#include "engine/ConversionEngine.h"
#include "model/TextPage.h"
#include "platform/TextMeasure.h"
#include "tests/support/OfficeSuite.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/DocxTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace docxtest;

namespace {

const std::wstring kProgramFolder = Utf8ToWString(PW_SOURCE_DIR);

// Converts every page of the PDF into one deck as the worker does for a job
// without OCR. False when the document cannot be opened or a page fails.
bool ConvertToPptx(const fs::path& pdf, const fs::path& pptx, const fs::path& workFolder)
{
    CConversionEngine engine;
    PageOptions options;
    options.format = FORMAT_PPTX;
    options.measure = MeasureTextExtent;
    const int pages = engine.OpenDocument(Wide(pdf), "", "");
    if (pages <= 0)
        return false;
    std::vector<int> pageList;
    for (int number = 1; number <= pages; ++number)
        pageList.push_back(number);
    CPptxWriter writer;
    if (!writer.BeginDocument(Wide(pptx), pageList, kProgramFolder, Wide(workFolder)))
        return false;
    for (int number = 1; number <= pages; ++number) {
        const std::unique_ptr<nsPDFData::CTextPage> page = CConversionEngine::ConvertPage(engine, number, options);
        if (!page || !writer.AddPage(*page, number))
            return false;
    }
    const bool written = writer.EndDocument();
    engine.CloseDocument();
    return written && fs::exists(pptx);
}

// A letter page with a title, a ruled table of three by three cells, a
// picture and a filled triangle; a landscape page with two lines of text.
void BuildDeckPdf(const fs::path& path)
{
    pwtest::TextStyle style;
    style.size = 12;
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& first = pdf.AddPage(612, 792);
    first.Text(72, 80, "Alpha meadow", style);
    for (double y : {300.0, 330.0, 360.0, 390.0})
        first.StrokeLine(72, y, 522, y);
    for (double x : {72.0, 222.0, 372.0, 522.0})
        first.StrokeLine(x, 300, x, 390);
    const char* cells[] = {"North", "South", "East", "Eleven", "Twelve", "Thirteen", "One", "Two", "Three"};
    for (int i = 0; i < 9; ++i)
        first.Text(80 + 150 * (i % 3), 320 + 30 * (i / 3), cells[i], style);
    first.Image(72, 420, 120, 90, pwtest::RgbImage::Quadrants(40, 30));
    pwtest::Path triangle;
    triangle.MoveTo(300, 420).LineTo(400, 420).LineTo(350, 500).Close();
    pwtest::FillStyle fill;
    fill.rgb = {0.2, 0.4, 0.8};
    first.FillPath(triangle, fill);

    pwtest::PdfPage& second = pdf.AddPage(792, 612);
    second.Text(72, 100, "Bravo orchard stands here", style);
    second.Text(72, 130, "Charlie harbour closes", style);
    pdf.Save(path);
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

}  // namespace

TEST(PptxRoundTrip, PresentationProgramShowsOnePagePerSlide)
{
    pwtest::TempDir dir;
    BuildDeckPdf(dir / "deck.pdf");
    const fs::path pptx = dir / "deck.pptx";
    ASSERT_TRUE(ConvertToPptx(dir / "deck.pdf", pptx, dir.path()));
    EXPECT_EQ(PackageProblems(pptx), "");
    const std::string slide1 = ZipEntry(pptx, "ppt/slides/slide1.xml");
    EXPECT_NE(slide1.find("<p:pic>"), std::string::npos);
    EXPECT_NE(slide1.find("<a:tbl>"), std::string::npos);
    EXPECT_NE(slide1.find("<a:custGeom>"), std::string::npos);
    EXPECT_NE(ZipEntry(pptx, "ppt/presentation.xml").find("<p:sldSz cx=\"10058400\" cy=\"10058400\"/>"),
              std::string::npos);
    if (OnPath("xmllint")) {
        int status = 0;
        const std::string complaints = RunCommand(
            "cd " + Quote(dir.path()) + " && unzip -q -o deck.pptx -d parts && find parts -name '*.xml' -o -name "
            "'*.rels' | sort | xargs xmllint --noout 2>&1",
            status);
        EXPECT_EQ(status, 0) << complaints;
        EXPECT_EQ(complaints, "");
    }

    if (!OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the deck is not read by a presentation program";
    const pwtest::OfficeSuiteRun run = pwtest::RunOfficeSuite({pptx}, "pdf", dir / "pdf", dir.path());
    ASSERT_TRUE(fs::exists(dir / "pdf" / "deck.pdf")) << "the presentation program did not read the deck\n"
                                                      << run.log;
    const pwtest::ReadBack back = pwtest::ReadBackPdf(dir / "pdf" / "deck.pdf");
    ASSERT_EQ(back.pages.size(), 2u);
    const std::string& first = back.pages[0].text;
    for (const char* word : {"Alpha", "meadow", "North", "South", "East", "Eleven", "Twelve", "Thirteen", "Three"})
        EXPECT_NE(first.find(word), std::string::npos) << word;
    EXPECT_EQ(back.pages[0].imageCount, 1);
    // The triangle's blue inside it, the picture's red quadrant at its top left.
    const pwtest::Rgb8 blue = back.pages[0].PixelAt(350, 450);
    EXPECT_LT(blue.r, 100);
    EXPECT_GT(blue.b, 150);
    const pwtest::Rgb8 red = back.pages[0].PixelAt(90, 430);
    EXPECT_GT(red.r, 150);
    EXPECT_LT(red.g, 100);
    EXPECT_EQ(Words(back.pages[1].text),
              (std::vector<std::string>{"Bravo", "orchard", "stands", "here", "Charlie", "harbour", "closes"}));
    // Every slide is as large as the largest page: 792 points square.
    EXPECT_NEAR(back.pages[1].width, 792.0, 1.0);
    EXPECT_NEAR(back.pages[1].height, 792.0, 1.0);
}
