// A page of very many small separate fills between two lines of text, through
// the real worker, page pipeline and the Word, slide and rich-text writers:
// its drawing comes as one picture of the page behind the text, so that what
// each writer holds and writes for it stays the size of a picture, not of
// thousands of shapes; both lines of text stay text, and nothing is said
// left out, since nothing was.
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

// `count` grey 2 x 2 squares 3 points apart, each its own path and fill,
// between a line of text above and one below.
void MakeManyFills(const fs::path& path, int count)
{
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& page = pdf.AddPage(612, 792);
    page.Text(50, 30, "Words before the drawing");
    std::string fills = "0.5 g\n";
    for (int i = 0; i < count; ++i)
        fills += std::to_string(20 + (i % 190) * 3) + " " + std::to_string(40 + (i / 190) % 235 * 3) + " 2 2 re f\n";
    page.RawContent(fills);
    page.Text(50, 770, "Words after the drawing");
    pdf.Save(path);
}

// The text of a slide's text elements, a blank after each (the words of the
// page's lines stand in runs of their own).
std::string SlideText(const std::string& slide)
{
    std::string text;
    for (std::size_t at = slide.find("<a:t>"); at != std::string::npos; at = slide.find("<a:t>", at)) {
        at += 5;
        const std::size_t end = slide.find("</a:t>", at);
        if (end == std::string::npos)
            break;
        text += slide.substr(at, end - at) + ' ';
    }
    return text;
}

}  // namespace

TEST(ManyFillsEndToEnd, DenseSmallFillsComeAsOnePictureAndTheTextStays)
{
    pwtest::TempDir dir;
    // 12000 shapes: past the 10000 a page keeps as shapes; each would be
    // written as a shape of its own, well over a kilobyte in the Word body.
    MakeManyFills(dir / "fills.pdf", 12000);
    const fs::path out = dir / "out";
    fs::create_directory(out);
    const std::vector<int> formats = {FORMAT_DOCX, FORMAT_PPTX, FORMAT_RTF};
    const std::vector<ConversionStatus> results = ConvertToFormats(dir / "fills.pdf", formats, out);
    ASSERT_EQ(results.size(), formats.size()) << "the worker did not finish";
    for (const ConversionStatus& result : results) {
        EXPECT_EQ(result.kind, CONVERT_DONE);
        EXPECT_EQ(WStringToUtf8(result.message), "") << "nothing is left out";
    }
    const std::vector<std::string> words = {"Words", "before", "the", "drawing", "Words", "after", "the", "drawing"};

    const std::string body = ZipEntry(out / "fills.docx", "word/document.xml");
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(MissingInOrder(Tokens(XmlText(body)), words), "");
    EXPECT_EQ(docxtest::CountOf(body, "<v:group "), 0) << "no vector shape is written";
    EXPECT_EQ(docxtest::CountOf(body, "<v:imagedata "), 1) << "the drawing is one picture";
    EXPECT_LT(body.size(), 64u << 10) << "the body holds the text and one picture";

    const std::string slide = ZipEntry(out / "fills.pptx", "ppt/slides/slide1.xml");
    ASSERT_FALSE(slide.empty());
    EXPECT_EQ(MissingInOrder(Tokens(SlideText(slide)), words), "");
    EXPECT_EQ(docxtest::CountOf(slide, "<p:pic>"), 1) << "the drawing is one picture";
    EXPECT_LT(slide.size(), 64u << 10) << "the slide holds the text and one picture";

    const std::string rtf = ReadBytes(out / "fills.rtf");
    // Each word stands after a control word and its blank.
    std::size_t at = 0;
    for (const std::string& word : words) {
        at = rtf.find(" " + word, at);
        ASSERT_NE(at, std::string::npos) << word << " is missing from the RTF file in its place";
        at += word.size() + 1;
    }
    EXPECT_EQ(docxtest::CountOf(rtf, "{\\pict"), 1) << "the drawing is one picture";
    EXPECT_EQ(docxtest::CountOf(rtf, "{\\shp "), 0) << "no vector shape is written";
}
