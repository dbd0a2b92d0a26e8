// OCR pages in the rich-text writer: vertical gaps as empty paragraphs of
// exact height, pending space, line spacing, character scale and tab stops.
#include "tests/support/FakeMeasure.h"
#include "tests/writers/rtf/RtfTestSupport.h"

#include <memory>

using namespace rtftest;
using nsPDFData::CTextLine;
using nsPDFData::CTextPage;
using nsPDFData::CTextWord;

namespace {

// One empty paragraph exactly 10 points high: 200 twips, negative because RTF reads a negative \sl
// as an exact height. Larger gaps are built from a row of these.
const std::string kTen = "\\pard\\sl-200\\slmult0\\par";

// The fake measure replaces real font metrics, so the expected widths and heights can be worked
// out by hand.
struct Fixture {
    CRtfWriter writer{RtfInstance::Ocr};
    Fixture()
    {
        writer.BeginDocument(L"unused.rtf");
        writer.SetMeasure(pwtest::FakeMeasure);
    }
};

// A recognised line of one word at (x, y); the fake measure makes a word of
// n characters 6n points wide and 14.4 high at 12 points.
CTextLine* OcrLine(const std::wstring& text, float x, float y, float width = 0.0f)
{
    CTextWord* word = Word(text);
    word->x = x;
    word->y = y;
    word->width = 6.0f * static_cast<float>(text.size());
    word->height = 12.0f;
    CTextLine* line = Line({word});
    line->x = x;
    line->y = y;
    // Without a width of its own the line is as wide as its word. A test passes a larger or
    // smaller one to leave room beside the text or to squeeze it.
    line->width = width > 0.0f ? width : word->width;
    line->height = 12.0f;
    return line;
}

// Words 6 points a character wide and exactly 11 points high.
bool ElevenHigh(const std::wstring& text, const std::wstring&, float, bool, bool, float& width, float& height)
{
    width = 6.0f * static_cast<float>(text.size());
    height = 11.0f;
    return true;
}

}  // namespace

// A gap is cut into 10-point paragraphs and a rest. From 100 to 127.5 that is 10, 10 and 7.5, and
// the rest becomes a paragraph of \sl-150. A small rest is not written but kept as pending space
// for the next paragraph.
TEST(RtfOcrPlacement, VerticalGapsBecomeTenPointParagraphsAndARest)
{
    Fixture f;
    EXPECT_EQ(FormatOcrVerticalGap(f.writer.State(), 127.5f, 100.0f, 0.0f, false),
              kTen + kTen + "\\pard\\sl-150\\slmult0\\par");
    EXPECT_FALSE(f.writer.State().runState.spacePending);

    // The gap of 23 leaves 3 points over, too little here for a paragraph of its own. With the
    // table flag set, each filler paragraph carries its own \intbl, as \pard would otherwise take
    // it out of the row.
    EXPECT_EQ(FormatOcrVerticalGap(f.writer.State(), 123.0f, 100.0f, 0.0f, true),
              "\\intbl" + kTen + "\\intbl" + kTen);
    ASSERT_TRUE(f.writer.State().runState.spacePending);
    // The pending 3 points come out as \sb60 and are cleared by this call. Were they kept, every
    // later paragraph would move down by them again.
    EXPECT_EQ(FormatOcrParagraphProperties(f.writer.State(), false, 10.0f, 0.0f, 100, 0.0f, false),
              "\\pard\\charscalex100\\sl-200\\slmult0\\sb60");
    EXPECT_FALSE(f.writer.State().runState.spacePending);

    // A line above the current position gives a negative gap and writes nothing.
    EXPECT_EQ(FormatOcrVerticalGap(f.writer.State(), 90.0f, 100.0f, 0.0f, false), "");
    // The extra 0.5 goes into the rest, not into the full paragraphs: 25 is 10, 10 and 5, and 5.5
    // points are written as \sl-110.
    EXPECT_EQ(FormatOcrVerticalFill(f.writer.State(), 25.0f, 0.5f), kTen + kTen + "\\pard\\sl-110\\slmult0\\par");
    EXPECT_EQ(FormatOcrVerticalFill(f.writer.State(), -3.0f, 0.0f), "");
}

// A height of 72.5 is reached with seven 10-point paragraphs and 2.5 points of space before,
// \sb50. The sideways position of 100 is a tab stop at 2000 followed by \tab.
TEST(RtfOcrPlacement, FirstLineOfThePageStandsAtItsHeight)
{
    Fixture f;
    CTextPage page;
    SetLetterPage(page);
    page.blocks.push_back(Block({Column({OcrLine(L"ab", 100.0f, 72.5f)})}));
    // WriteOcrTextFlow is called directly, so the page number and size go into the state by hand
    // first.
    f.writer.State().pageNumber = 1;
    f.writer.State().pageWidth = page.width;
    f.writer.State().pageHeight = page.height;
    const std::string text = f.writer.WriteOcrTextFlow(1, page);
    std::string seven;
    for (int i = 0; i < 7; ++i)
        seven += kTen;
    EXPECT_EQ(text.rfind("\\sectd\\sbknone" + seven + "\\pard\\charscalex100\\sl-", 0), 0u) << text;
    EXPECT_NE(text.find("\\slmult0\\sb50\\tx2000 \\tab\\f0"), std::string::npos) << text;
    EXPECT_TRUE(BracesBalance(text));
}

TEST(RtfOcrPlacement, LineSpacingFromTheTallestWordAndTheGapBelowIt)
{
    Fixture f;
    // Replaces the measure set by the fixture, so that the tallest word is a round 11 points.
    f.writer.SetMeasure(ElevenHigh);
    std::unique_ptr<CTextLine> column(Column({OcrLine(L"ab", 0.0f, 100.0f), OcrLine(L"cd", 0.0f, 114.0f)}));
    const std::string text =
        f.writer.WriteOcrParagraphs(*column, nullptr, 1, 0, 100.0f, 0.0f, 0.0f, 1, false, 130.0f);
    // The lines are 14 points apart and the word is 11 high, so the line gets exactly 11, \sl-220,
    // and 3 points remain below it.
    EXPECT_EQ(text.rfind("\\pard\\charscalex100\\sl-220\\slmult0", 0), 0u) << text;
    // The 3 points below the first line come back as the second line's space before.
    EXPECT_NE(text.find("ab\\par\\pard\\charscalex100\\sl-"), std::string::npos) << text;
    EXPECT_NE(text.find("\\slmult0\\sb60"), std::string::npos) << text;
}

TEST(RtfOcrPlacement, LineHeightAndScaleNeverDivideByZero)
{
    struct Case {
        float distance, tallest, size;
        float spacing;
        bool multiple;
    };
    // Where the tallest word of 20 does not fit the distance of 10, size 12 gives a multiple of 6,
    // equal to 12 times 10 over 20, while size 8 gives the plain distance. In the last two rows
    // the tallest is 0, which cannot be divided by, and the distance comes back as it is, even
    // when negative.
    const Case cases[] = {
        {14, 11, 9, 11, false}, {14, 10, 9, 0, false}, {10, 20, 12, 6, true},
        {10, 20, 8, 10, false}, {0, 0, 12, 0, false},  {-5, 0, 12, -5, false},
    };
    for (const Case& c : cases) {
        const OcrLineHeightResult result = OcrLineHeight(c.distance, c.tallest, c.size);
        EXPECT_FLOAT_EQ(result.spacing, c.spacing) << c.distance << " " << c.tallest;
        EXPECT_EQ(result.multiple, c.multiple);
    }
    struct Scale {
        float room, width;
        int scale;
    };
    // The scale is the room in percent of the width, held between 1 and 100. 400 over 500 gives
    // 80, while 600 over 500 stops at 100. A width of 0 gives 100 whatever the room, and a
    // negative or tiny room gives 1, so text is never scaled to nothing.
    for (const Scale& s : {Scale{400, 500, 80}, Scale{600, 500, 100}, Scale{100, 0, 100}, Scale{-50, 0, 100},
                           Scale{-50, 100, 1}, Scale{0.1f, 1000, 1}}) {
        EXPECT_EQ(OcrFitScale(s.room, s.width), s.scale) << s.room << " " << s.width;
    }
}

TEST(RtfOcrPlacement, WideTextIsCondensedToItsRoom)
{
    Fixture f;
    // 25 characters: 150 points measured in a line box of 120 with no free room.
    std::unique_ptr<CTextLine> column(Column({OcrLine(L"abcdefghijklmnopqrstuvwxy", 10.0f, 20.0f, 120.0f)}));
    const std::string text =
        f.writer.WriteOcrParagraphs(*column, nullptr, 1, 0, 20.0f, 0.0f, 0.0f, 1, false, 40.0f);
    // The backslash at the end pins the number to exactly 80, which is 120 over 150 in percent.
    EXPECT_NE(text.find("\\charscalex80\\"), std::string::npos) << text;
}

TEST(RtfOcrPlacement, AWideGapsTabStopStandsWithTheLinesIndentStopBeforeTheText)
{
    // A reader applies no stop that comes after the paragraph's text.
    Fixture f;
    CTextLine* line = OcrLine(L"ab", 10.0f, 20.0f, 200.0f);
    // The first word ends at 22 and this one starts at 150, far more than a few blanks can bridge,
    // so a tab takes its place.
    CTextWord* far = Word(L"cd");
    far->x = 150.0f;
    far->y = 20.0f;
    far->width = 12.0f;
    far->height = 12.0f;
    line->children.push_back(far);
    std::unique_ptr<CTextLine> column(Column({line}));
    const std::string text =
        f.writer.WriteOcrParagraphs(*column, nullptr, 1, 0, 20.0f, 0.0f, 0.0f, 1, false, 40.0f);
    // The stop at 200 is the line's own x of 10, used by the leading \tab. The one at 3000 is the
    // second word's x of 150, used by the \tab between the words.
    EXPECT_NE(text.find("\\tx200\\tx3000 \\tab\\f0"), std::string::npos) << text;
    EXPECT_NE(text.find("ab\\tab \\b0\\i0 cd"), std::string::npos) << text;
    EXPECT_EQ(Count(text, "\\tx"), 2) << text;
}

TEST(RtfOcrPlacement, TableCellsEndWithoutParAndTheBlockWritesItsPaper)
{
    Fixture f;
    auto table = std::make_unique<nsPDFData::CLogicTable>();
    table->rowLines = {100, 130};
    table->columnLines = {50, 250};
    auto* cell = new LogicTableCell;
    cell->firstRow = cell->firstColumn = cell->lastRow = cell->lastColumn = 1;
    cell->content = Column({OcrLine(L"cell", 60.0f, 105.0f)});
    table->cells.push_back(cell);
    // Starts at a value the call is not expected to leave, so the 0 checked afterwards must have
    // come from WriteOcrTable.
    int border = -1;
    const std::string text = f.writer.WriteOcrTable(*table, false, 0.0f, 0.0f, border);
    EXPECT_EQ(border, 0);
    EXPECT_NE(text.find("\\intbl\\pard\\charscalex100"), std::string::npos) << text;
    EXPECT_NE(text.find("cell \\cell\\row\\pard"), std::string::npos) << text;
    // Counting starts at the cell's own text, so filler paragraphs above it are left out. From
    // there on \cell does the closing and no \par may appear.
    EXPECT_EQ(ParagraphEnds(text.substr(text.find("\\intbl\\pard\\charscalex100"))), 0) << text;
    EXPECT_TRUE(BracesBalance(text));
}

TEST(RtfOcrPlacement, TheGapBelowATableReachesTheNextLineOfItsColumn)
{
    Fixture f;
    auto* table = new nsPDFData::CLogicTable;
    table->rowLines = {100, 130};
    table->columnLines = {50, 250};
    // The table's bottom, 100 plus 30, is where the next gap starts. The line at 150 is therefore
    // 20 points lower, which gives the two 10-point paragraphs expected right after \row\pard.
    table->y = 100;
    table->height = 30;
    auto* cell = new LogicTableCell;
    cell->firstRow = cell->firstColumn = cell->lastRow = cell->lastColumn = 1;
    cell->content = Column({OcrLine(L"cell", 60.0f, 105.0f)});
    table->cells.push_back(cell);
    std::unique_ptr<CTextLine> column(Column({table, OcrLine(L"below", 50.0f, 150.0f)}));
    const std::string text =
        f.writer.WriteOcrParagraphs(*column, nullptr, 1, 0, 100.0f, 0.0f, 0.0f, 1, false, 300.0f);
    EXPECT_NE(text.find("\\row\\pard" + kTen + kTen + "\\pard\\charscalex100"), std::string::npos) << text;
    EXPECT_TRUE(BracesBalance(text));
}
