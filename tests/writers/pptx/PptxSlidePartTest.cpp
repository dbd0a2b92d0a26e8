// A slide of much text is written to its part as it is built, never held
// whole, and its bytes are those of the slide built whole.
#include "writers/pptx/PptxWriter.h"

#include "model/Encoding.h"
#include "tests/support/TempDir.h"
#include "tests/writers/pptx/PptxTestSupport.h"
#include "writers/pptx/PptxText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>

using namespace pptxtest;

namespace {

// The slide part on disk and the most it held while the slide's text was
// measured, which happens as each paragraph is written.
fs::path g_slidePart;
std::uintmax_t g_partBytesWhileBuilding = 0;

bool ProbingMeasure(const std::wstring& text, const std::wstring& family, float size, bool bold, bool italic,
                    float& width, float& height)
{
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(g_slidePart, ec);
    if (!ec)
        g_partBytesWhileBuilding = std::max(g_partBytesWhileBuilding, bytes);
    return pwtest::FakeMeasure(text, family, size, bold, italic, width, height);
}

// One text box of `lines` paragraphs, each two words with a gap between
// them (which is measured); `last` is the last line's second word.
nsPDFData::CTextLine* ManyLines(int lines, const std::wstring& last)
{
    nsPDFData::CTextLine* column = Boxed(Column({}), 10, 10, 200, 12.0f * static_cast<float>(lines));
    for (int i = 0; i < lines; ++i) {
        const float y = 10.0f + 12.0f * static_cast<float>(i);
        nsPDFData::CTextWord* first = PlacedWord(L"line" + std::to_wstring(i), 10, y, 30, 10);
        nsPDFData::CTextWord* second = PlacedWord(i + 1 == lines ? last : L"words", 80, y, 30, 10);
        column->childLines.push_back(Boxed(Line({first, second}), 10, y, 100, 10));
    }
    return column;
}

}  // namespace

TEST(PptxSlidePart, ManyParagraphsAreWrittenAsBuiltWithTheBytesOfTheWholeSlide)
{
    struct Case {
        const char* name;
        std::wstring last;
    };
    const Case cases[] = {
        {"plain", L"end"},
        // The text ends at a NUL as the whole slide's encoding would end it.
        {"cut by a NUL", std::wstring(L"e\0nd", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pwtest::TempDir dir;
        const fs::path output = dir / "deck.pptx";
        g_slidePart = dir / "TempCreateDir" / "ppt" / "slides" / "slide1.xml";
        g_partBytesWhileBuilding = 0;

        nsPDFData::CTextPage page;
        page.width = 300;
        page.height = 40000;
        nsPDFData::CTextLine* column = ManyLines(3000, c.last);
        page.blocks.push_back(Boxed(Block({column}), 10, 10, 200, column->height));

        CPptxWriter writer;
        writer.SetTextMeasure(ProbingMeasure);
        ASSERT_TRUE(writer.BeginDocument(output.wstring(), {1}, Utf8ToWString(PW_SOURCE_DIR), dir.path().wstring()));
        ASSERT_TRUE(writer.AddPage(page, 1));
        ASSERT_TRUE(writer.EndDocument());
        const std::string slide = ZipEntry(output, "ppt/slides/slide1.xml");

        SlideContext whole;
        whole.measure = pwtest::FakeMeasure;
        std::wstring box;
        const std::string expected = WStringToUtf8(
            BuildSlidePart(WriteTextBox(whole, box, 0, *column, false, column->x, column->y, column->width,
                                        column->height)));
        EXPECT_EQ(slide.size(), expected.size());
        EXPECT_TRUE(slide == expected);
        // By the last paragraph most of the slide stood on disk already.
        EXPECT_GT(g_partBytesWhileBuilding, slide.size() / 2);
    }
}
