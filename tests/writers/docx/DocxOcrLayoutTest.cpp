// Vertical layout of OCR pages in Word: gaps as spacing or spacer paragraphs,
// line pitch, tables with their cell links, column sections, text boxes, page
// ends and block gaps. Text is measured by the fake measurer (text 1.2 x size
// high, characters 0.5 x size wide).
#include "writers/docx/DocxOcrPageEnd.h"
#include "writers/docx/DocxOcrParagraphs.h"
#include "writers/docx/DocxOcrSections.h"

#include "model/PageRecords.h"
#include "model/PdfData.h"
#include "tests/support/FakeMeasure.h"
#include "tests/writers/docx/DocxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

using nsPDFData::CLogicTable;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

namespace {

// Holds the measurer that the layout calls are given. GoogleTest builds a new fixture object for
// each test, so nothing one test lays out carries over to the next.
class OcrLayout : public ::testing::Test {
protected:
    const TextMeasureCallback measure = pwtest::FakeMeasure;
};

// A one-word line at (x, y) whose box is `height` high; at 10 pt the text
// measures 12 high.
CTextLine* TextLine(float x, float y, float height, const std::wstring& text = L"ab", float size = 10.0f)
{
    // For text without blanks the box width equals what the fake measurer returns, for example 2
    // characters at 10 pt give 10 wide. Only `height` can then disagree with the measured size,
    // and that mismatch is what makes the layout shrink or move a line.
    CTextWord* word = docxtest::Word(text, L"Arial", size);
    word->x = x;
    word->y = y;
    word->width = 0.5f * size * static_cast<float>(text.size());
    word->height = height;
    CTextLine* line = docxtest::Line({word});
    // The line gets a box of its own, because the layout reads and changes the position and height
    // of the line, not just those of the word.
    line->SetBox(word->Box());
    return line;
}

std::string Narrow(const std::wstring& text)
{
    // Each wide character is cut to a single char, which keeps the text intact only for ASCII.
    // That is enough for the XML expected here.
    return std::string(text.begin(), text.end());
}

// The w:line values of the paragraphs, in order.
std::vector<int> LineValues(const std::wstring& xml)
{
    std::vector<int> values;
    // The regex iterators refer to this string and to the pattern while they advance, so both have
    // to be named locals that outlive the loop.
    const std::string text = Narrow(xml);
    // The equals sign directly after w:line keeps w:lineRule from matching. The optional minus
    // lets a negative pitch show up as a wrong number instead of a missing entry.
    const std::regex pattern("w:line=\"(-?[0-9]+)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        values.push_back(std::stoi((*it)[1]));
    return values;
}

void PlaceItem(OutOfFlowItem& item, const CTextLine& line)
{
    // The item carries its own copy of the box next to the line's. The two must agree before the
    // box is built, since the layout adjusts both.
    item.x = line.x;
    item.y = line.y;
    item.width = line.width;
    item.height = line.height;
}

int Count(const std::wstring& text, const std::wstring& needle)
{
    // Counts matches that do not overlap. The needle must not be empty: the search moves on by its
    // length and would otherwise stay at the same place.
    int count = 0;
    for (auto at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

}  // namespace

// A gap above 0 is widened by 0.05 pt and written in twips, so 2.0 becomes 2.05 x 20 = 41. Up to
// 3.9 it goes into w:before; from 4.0 on it becomes spacer paragraphs and w:before is 0. Spacers
// are 10 pt (200 twips) each, and the last one also takes the remainder: 45.05 pt is 901 twips,
// written as 200 + 200 + 200 + 301.
TEST_F(OcrLayout, GapAboveALineBecomesSpacingOrSpacers)
{
    struct Case {
        float gap;
        int before;                 // w:before of the line's paragraph
        std::vector<int> spacers;   // w:line of the spacer paragraphs, twips
        float movedDown;            // how far the rounding moves the line
    };
    const std::vector<Case> cases = {
        {0.0f, 0, {}, 0.0f},
        {2.0f, 41, {}, 0.05f},
        {3.9f, 79, {}, 0.05f},
        {4.0f, 0, {81}, 0.05f},
        {4.5f, 0, {91}, 0.05f},
        {25.7f, 0, {200, 315}, 0.05f},
        {45.0f, 0, {200, 200, 200, 301}, 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        // Measured from a previous bottom of 0, so that the gap is the
        // float literal itself.
        std::unique_ptr<CTextLine> line(TextLine(30.0f, c.gap, 12.0f));
        // Taken before the layout call, because that call moves the line and changes its height in
        // place.
        const float top = line->y;
        std::vector<PackageRelationship> relationships;
        float bottom = 0.0f;
        const std::wstring xml = BuildOcrBlockParagraphs(measure, *line, 0.0f, 0.0f, 500.0f, 300.0f, bottom, 0.0f, false,
                                                         relationships, false, 1, false, false);
        std::vector<int> lines = LineValues(xml);
        // Each spacer contributes one w:line value and the line's own paragraph one more. The
        // assertion ends the test on a mismatch, so the pop_back below has an element to remove.
        ASSERT_EQ(lines.size(), c.spacers.size() + 1) << Narrow(xml);
        // The last value is the pitch of the text paragraph; without it only the spacers are left
        // to compare.
        lines.pop_back();
        EXPECT_EQ(lines, c.spacers);
        EXPECT_NE(xml.find(L"w:before=\"" + std::to_wstring(c.before) + L"\" w:after=\"0\""), std::wstring::npos);
        // The model follows the rounding: a gap of 2.0 puts the line at 2.05. Later gaps are
        // computed from positions, so a line left at its old place would let the error add up down
        // the page.
        EXPECT_NEAR(line->y - top, c.movedDown, 1e-4f);
        EXPECT_NEAR(line->y + line->height, top + 12.0f, 1e-4f);  // the bottom stays
    }
}

// The bottom edge is the fixed point in each case, and only top and height change. A box of 20
// from 100 ends at 120, as does 108.05 + 11.95. The overlapping box runs from 97 to 110, and after
// the push it runs from 100 to 110.
TEST_F(OcrLayout, LineBoxesShrinkToTheirTextAndOverlapsArePushedDown)
{
    struct Case {
        float height;      // box height; the text measures 12
        float gap;         // from the previous bottom to the box's top
        float top;         // expected top after layout
        float newHeight;   // expected height
    };
    const std::vector<Case> cases = {
        // 8 pt lower with height 12; the 8 pt gap that opens rounds up by 0.05.
        {20.0f, 0.0f, 108.05f, 11.95f},
        {13.0f, 0.0f, 100.0f, 13.0f},  // 12 + 2 is not below 13
        {13.0f, -3.0f, 100.0f, 10.0f},  // moved down 3, loses 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // The previous bottom passed below is 100, so a negative gap makes the line start above
        // it.
        std::unique_ptr<CTextLine> line(TextLine(0.0f, 100.0f + c.gap, c.height));
        std::vector<PackageRelationship> relationships;
        float bottom = 0.0f;
        const std::wstring xml = BuildOcrBlockParagraphs(measure, *line, 0.0f, 100.0f, 500.0f, 300.0f, bottom, 0.0f, false,
                                                         relationships, false, 1, false, false);
        EXPECT_NEAR(line->y, c.top, 1e-4f);
        EXPECT_NEAR(line->height, c.newHeight, 1e-4f);
        // An overlap leaves no gap to write: no space before, no spacer, just the one paragraph of
        // the line itself.
        if (c.gap < 0.0f) {
            EXPECT_NE(xml.find(L"w:before=\"0\""), std::wstring::npos);
            EXPECT_EQ(LineValues(xml).size(), 1u);
        }
    }
}

// The pitch is the smaller of the measured height and the distance to the next line, plus 0.05 pt:
// 12 against 14 gives 12.05, 12 against 10 gives 10.05. When the next line is closer than the text
// is high, the font size picks the rule: auto at 10 pt, exact at 8 pt.
TEST_F(OcrLayout, LinePitchFollowsTheNextLine)
{
    struct Case {
        const char* name;
        float distance;
        float fontSize;
        // The line starts at y 0, so the expected bottom equals the pitch itself.
        OcrLineSpacing expected;  // for a line at y 0 of measured height 12
        int twips;
    };
    const std::vector<Case> cases = {
        {"next line below the text", 14.0f, 10.0f, {OcrLineRule::Exact, 12.05f, 12.05f}, 241},
        {"close, large font", 10.0f, 10.0f, {OcrLineRule::Auto, 10.05f, 10.05f}, 201},
        {"close, small font", 10.0f, 8.0f, {OcrLineRule::Exact, 10.05f, 10.05f}, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CTextLine> line(TextLine(0.0f, 0.0f, 12.0f, L"ab", c.fontSize));
        // The measured height is passed in as 12 for the 8 pt case too, so that the font size is
        // the only thing that differs between the last two cases.
        const OcrLineSpacing spacing = ComputeOcrLineSpacing(*line, c.distance, 12.0f, false);
        EXPECT_EQ(spacing.rule, c.expected.rule);
        EXPECT_NEAR(spacing.value, c.expected.value, 1e-4f);
        EXPECT_NEAR(spacing.expectedBottom, c.expected.expectedBottom, 1e-4f);
        std::vector<PackageRelationship> relationships;
        const std::wstring xml =
            BuildOcrParagraph(measure, *line, 0.0f, 500.0f, relationships, 1, spacing, -1.0f, false, false, false);
        // The same value is written in twips for both rules, for example 10.05 x 20 = 201.
        EXPECT_EQ(LineValues(xml), std::vector<int>{c.twips});
        EXPECT_NE(xml.find(c.expected.rule == OcrLineRule::Auto ? L"w:lineRule=\"auto\"" : L"w:lineRule=\"exact\""),
                  std::wstring::npos);
    }

    CLogicTable table;
    table.y = 50.0f;
    table.height = 100.0f;
    // A table has no pitch of its own. Its bottom is 50 + 100, plus 1 % of its height for the
    // spacer paragraph that follows it, which makes 151. With the last argument true that spacer
    // is left out and the bottom stays at 150.
    EXPECT_NEAR(ComputeOcrLineSpacing(table, 0.0f, 100.0f, false).expectedBottom, 151.0f, 1e-3f);
    EXPECT_NEAR(ComputeOcrLineSpacing(table, 0.0f, 100.0f, true).expectedBottom, 150.0f, 1e-3f);
}

// Positions count from the left edge 50 that is passed in. The first word at 60 gives an indent of
// 10 pt (200 twips), the second at 150 a tab stop at 100 pt (2000 twips). The order tabs, spacing,
// indent is fixed by the WordprocessingML schema, so the whole start of the paragraph is compared
// as one string.
TEST_F(OcrLayout, ParagraphHasTabsSpacingAndIndentInSchemaOrder)
{
    CTextWord* left = docxtest::Word(L"ab", L"Arial", 10.0f);
    left->x = 60.0f;
    left->width = 10.0f;
    left->height = 12.0f;
    CTextWord* right = docxtest::Word(L"cd", L"Arial", 10.0f);
    right->x = 150.0f;
    right->width = 10.0f;
    right->height = 12.0f;
    std::unique_ptr<CTextLine> line(docxtest::Line({left, right}));
    line->SetBox(RectF{60.0f, 0.0f, 100.0f, 12.0f});
    std::vector<PackageRelationship> relationships;
    const std::wstring xml = BuildOcrParagraph(measure, *line, 50.0f, 500.0f, relationships, 1,
                                               {OcrLineRule::Exact, 12.05f, 12.05f}, 2.05f, false, false, false);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(xml.rfind(L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:tabs>\n\t\t\t\t<w:tab w:val=\"left\" w:pos=\"2000\"/>"
                        L"\n\t\t\t</w:tabs>\n\t\t\t<w:spacing w:before=\"41\" w:after=\"0\" w:line=\"241\" "
                        L"w:lineRule=\"exact\"/>\n\t\t\t<w:ind w:left=\"200\" w:right=\"0\"/>\n\t\t</w:pPr>",
                        0),
              0u)
        << Narrow(xml);
    EXPECT_TRUE(xml.ends_with(L"\n\t</w:p>"));
}

// The break sits in a paragraph of its own whose exact pitch is the height given: 0.95 pt is 19
// twips. It takes up room at the top of the new column, so that much has to be taken off the first
// line's gap.
TEST_F(OcrLayout, ColumnBreakOpensTheColumn)
{
    EXPECT_EQ(BuildOcrColumnBreakParagraph(10.0f, 0.95f),
              L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"19\" "
              L"w:lineRule=\"exact\"/>\n\t\t\t<w:ind w:left=\"200\" w:right=\"0\"/>\n\t\t</w:pPr>"
              L"\n\t\t<w:r>\n\t\t\t<w:br w:type=\"column\" /> \n\t\t</w:r>\n\t</w:p>");

    // The first line's gap counts from 0.95 below the previous bottom: a line
    // 2.95 below it gets 2.05 before.
    std::unique_ptr<CTextLine> line(TextLine(0.0f, 102.95f, 12.0f));
    std::vector<PackageRelationship> relationships;
    float bottom = 0.0f;
    // The gap left for the line is 102.95 - 100 - 0.95 = 2.00 pt, which rounds up to 2.05 and
    // gives 41 twips. Without the deduction it would be 3.00 and the line would end up too low.
    const std::wstring xml = BuildOcrBlockParagraphs(measure, *line, 0.0f, 100.0f, 500.0f, 300.0f, bottom, 10.0f, true,
                                                     relationships, false, 1, false, false);
    EXPECT_LT(xml.find(L"w:type=\"column\""), xml.find(L"<w:t>ab</w:t>"));
    EXPECT_NE(xml.find(L"w:before=\"41\""), std::wstring::npos);
}

TEST_F(OcrLayout, SpacerParagraphs)
{
    // A left edge of -5 is written as indent 0, and the column break is repeated in each of the
    // three paragraphs.
    const std::wstring three = BuildOcrSpacerParagraphs(10.0f, 3, -5.0f, true, false, 1);
    EXPECT_EQ(Count(three, L"<w:p>"), 3);
    EXPECT_EQ(Count(three, L"<w:br w:type=\"column\"/>"), 3);
    EXPECT_EQ(Count(three, L"<w:ind w:left=\"0\" w:right=\"0\"/>"), 3);
    // A count of 0 gives no text even though a break and a bookmark are requested, so a caller
    // that needs the bookmark must ask for at least one spacer.
    EXPECT_EQ(BuildOcrSpacerParagraphs(10.0f, 0, 0.0f, true, true, 1), L"");
    // The bookmark id is the page number less 1, while the name uses the page number itself: page
    // 2 gives id 1 and PageMark2.
    EXPECT_EQ(BuildOcrSpacerParagraphs(1.0f, 1, 0.0f, false, true, 2),
              L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" "
              L"w:lineRule=\"exact\"/>\n\t\t\t<w:ind w:left=\"0\" w:right=\"0\"/>\n\t\t</w:pPr>"
              L"\n\t<w:bookmarkStart w:id=\"1\" w:name=\"PageMark2\"/>\n\t<w:bookmarkEnd w:id=\"1\"/>\n\t</w:p>");
}

namespace {

// A 1 x 3 table on the column lines 50, 150, 300, 420 and rows 200, 300: the
// first cell empty, the second spanning columns 2 and 3 with a left border 1
// pt wide and a linked word at x 161.
std::unique_ptr<CLogicTable> LinkedTable()
{
    auto table = std::make_unique<CLogicTable>();
    // Rows and columns of the cells count from 1, so column n lies between columnLines[n - 1] and
    // columnLines[n]. The linked cell over columns 2 and 3 therefore runs from 150 to 420.
    table->columnLines = {50.0f, 150.0f, 300.0f, 420.0f};
    table->rowLines = {200.0f, 300.0f};
    table->SetBox(RectF{50.0f, 200.0f, 370.0f, 100.0f});
    auto* empty = new LogicTableCell();
    empty->firstRow = empty->lastRow = 1;
    empty->firstColumn = empty->lastColumn = 1;
    auto* linked = new LogicTableCell();
    linked->firstRow = linked->lastRow = 1;
    linked->firstColumn = 2;
    linked->lastColumn = 3;
    // The border width moves the content box: 150 + 1 = 151, so the word at 161 is indented by 10
    // pt.
    linked->borders.leftWidth = 1.0f;
    linked->borders.leftAlpha = 1.0;
    CTextLine* content = TextLine(161.0f, 201.0f, 12.0f, L"link");
    // The cast relies on TextLine giving the line exactly one child, and that child being a word.
    auto* word = static_cast<CTextWord*>(content->children.front());
    word->linkKind = LinkKind::WebAddress;
    word->linkTarget = L"http://cell.example";
    linked->content = content;
    table->cells = {empty, linked};
    return table;
}

}  // namespace

// Cell text goes through the same relationship list as the rest of the document. Numbering an id
// per table instead would make it clash with links already handed out.
TEST_F(OcrLayout, TableCellsLinkThroughTheDocumentRelationships)
{
    std::unique_ptr<CLogicTable> table = LinkedTable();
    // Two relationships exist already: the cell's link is the third.
    std::vector<PackageRelationship> relationships = {{REL_KIND_IMAGE, L""}, {REL_KIND_WEB_LINK, L"http://a"}};
    const std::wstring xml =
        BuildOcrParagraph(measure, *table, 0.0f, 600.0f, relationships, 2, {}, -1.0f, false, false, true);

    ASSERT_EQ(relationships.size(), 3u);
    EXPECT_EQ(relationships.back(), (PackageRelationship{REL_KIND_WEB_LINK, L"http://cell.example"}));
    // Ids start at rId7 for the first entry, so the third one is rId9.
    EXPECT_NE(xml.find(L"r:id=\"rId9\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"<w:tbl>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<w:p><w:pPr/></w:p>"), std::wstring::npos);  // the empty cell
    // The content box starts right of the 1 pt border: the word sits 10 pt in.
    EXPECT_NE(xml.find(L"<w:ind w:left=\"200\" w:right=\"0\"/>"), std::wstring::npos);
    // After the table: a spacer of 1 % of its height carrying the bookmark.
    const std::size_t end = xml.find(L"</w:tbl>");
    // Ends the test when there is no table, as substr would throw for a start of npos.
    ASSERT_NE(end, std::wstring::npos);
    // Paragraphs inside the cells have pitches too, so only the text behind the table is searched
    // for the spacer.
    const std::wstring after = xml.substr(end);
    EXPECT_EQ(LineValues(after), std::vector<int>{20});
    EXPECT_NE(after.find(L"w:name=\"PageMark2\""), std::wstring::npos);

    // The same table with the spacer switched off. The bookmark is still requested but has no
    // paragraph to sit in, so none is written and the output ends with the table.
    const std::wstring bare =
        BuildOcrParagraph(measure, *table, 0.0f, 600.0f, relationships, 2, {}, -1.0f, false, true, true);
    EXPECT_TRUE(bare.ends_with(L"</w:tbl>")) << Narrow(bare.substr(bare.size() - 40));
    EXPECT_EQ(Count(bare, L"bookmark"), 0);
}

// Column widths count from the page's left edge, not from the column's box: the first runs from 0
// to the start of the second, 300 pt or 6000 twips, and the last runs to the page edge at 600. If
// the first column reaches to 310 it gets 6200, and a space of -200 takes the second back to 300.
// Widths and spaces add up to 12000 in both cases.
TEST_F(OcrLayout, SectionColumns)
{
    struct Case {
        const char* name;
        std::vector<RectF> columns;
        std::wstring cols;  // the expected w:cols element, "" for none
    };
    const std::vector<Case> cases = {
        {"one column", {{50.0f, 0.0f, 500.0f, 10.0f}}, L""},
        {"two columns",
         {{50.0f, 0.0f, 200.0f, 10.0f}, {300.0f, 0.0f, 250.0f, 10.0f}},
         L"\n\t\t\t\t<w:cols w:num=\"2\" w:equalWidth=\"0\">\n\t\t\t\t\t<w:col w:w=\"6000\" w:space=\"0\"/>"
         L"<w:col w:w=\"6000\"/>\n\t\t\t\t</w:cols>"},
        {"overlapping columns",
         {{50.0f, 0.0f, 260.0f, 10.0f}, {300.0f, 0.0f, 250.0f, 10.0f}},
         L"\n\t\t\t\t<w:cols w:num=\"2\" w:equalWidth=\"0\">\n\t\t\t\t\t<w:col w:w=\"6200\" w:space=\"-200\"/>"
         L"<w:col w:w=\"6000\"/>\n\t\t\t\t</w:cols>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextLine block(nsPDFData::TEXT_KIND_BLOCK);
        for (const RectF& box : c.columns) {
            auto* column = new CTextLine(nsPDFData::TEXT_KIND_LINE);
            column->SetBox(box);
            block.childLines.push_back(column);
        }
        // Page margins are all 0 because indents and spacing place the text. A single column
        // writes no w:cols element.
        EXPECT_EQ(BuildOcrSectionProperties(block, true, false, 600.0f, 800.0f),
                  L"\n\t\t\t<w:sectPr>\n\t\t\t\t<w:type w:val=\"continuous\"/>"
                  L"\n\t\t\t\t\t<w:pgSz w:w=\"12000\" w:h=\"16000\"/>"
                  L"\n\t\t\t\t\t<w:pgMar w:header=\"0\" w:footer=\"0\" w:top=\"0\" w:bottom=\"0\" w:left=\"0\" "
                  L"w:right=\"0\"/>" +
                      c.cols + L"\n\t\t\t</w:sectPr>");
    }
}

TEST_F(OcrLayout, BlockWritesColumnsThenItsSection)
{
    CTextLine empty(nsPDFData::TEXT_KIND_BLOCK);
    float bottomSoFar = 0.0f;
    std::vector<PackageRelationship> relationships;
    // A block without columns writes nothing at all, not even section properties, although a
    // bookmark is requested.
    EXPECT_EQ(BuildOcrBlock(measure, true, true, empty, 0.0f, 800.0f, bottomSoFar, true, 1, relationships, 600.0f, 800.0f),
              L"");

    // The column boxes are set by hand below, since the section's columns are derived from them
    // and the texts are narrower than the columns.
    std::unique_ptr<CTextLine> block(docxtest::Block(
        {docxtest::Column({TextLine(50.0f, 100.0f, 12.0f, L"left")}),
         docxtest::Column({TextLine(300.0f, 100.0f, 12.0f, L"right")})}));
    auto columns = block->childLines.begin();
    (*columns)->SetBox(RectF{50.0f, 100.0f, 200.0f, 12.0f});
    (*std::next(columns))->SetBox(RectF{300.0f, 100.0f, 200.0f, 12.0f});
    const std::wstring xml =
        BuildOcrBlock(measure, false, true, *block, 100.0f, 400.0f, bottomSoFar, true, 3, relationships, 600.0f, 800.0f);
    // The bookmark in the first column, a column break before the second,
    // then the wrapped section properties with two columns, new page.
    EXPECT_LT(xml.find(L"PageMark3"), xml.find(L"<w:t>left</w:t>"));
    EXPECT_LT(xml.find(L"<w:t>left</w:t>"), xml.find(L"w:type=\"column\""));
    EXPECT_LT(xml.find(L"w:type=\"column\""), xml.find(L"<w:t>right</w:t>"));
    EXPECT_NE(xml.find(L"<w:cols w:num=\"2\""), std::wstring::npos);
    EXPECT_EQ(Count(xml, L"continuous"), 0);
    // The section properties sit in the paragraph properties of a closing paragraph, which is how
    // WordprocessingML ends a section that is not the last one.
    EXPECT_TRUE(xml.ends_with(L"\n\t\t\t</w:sectPr>\n\t\t</w:pPr>\n\t</w:p>"));
    EXPECT_EQ(Count(xml, L"PageMark"), 1);
    // The reference argument hands the bottom reached back to the caller, which needs it to
    // measure the gap to the next block.
    EXPECT_GT(bottomSoFar, 100.0f);
}

// Angles within a degree of 90 or 270 still count as vertical, the first reading bottom to top and
// the second top to bottom. Any other angle tried here, such as 45, falls back to a horizontal
// box. The box is made larger than the line so that Word does not wrap or cut the text.
TEST_F(OcrLayout, OutOfFlowItemsBecomeTextBoxes)
{
    struct Case {
        int angle;
        std::wstring flow;  // "" for a horizontal box
    };
    const std::vector<Case> cases = {
        {89, L"style=\"layout-flow:vertical;mso-layout-flow-alt:bottom-to-top\""},
        {91, L"style=\"layout-flow:vertical;mso-layout-flow-alt:bottom-to-top\""},
        {271, L"style=\"layout-flow:vertical\""},
        {45, L""},
        {0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        OutOfFlowItem item;
        CTextLine* line = TextLine(100.0f, 200.0f, 12.0f, L"side");
        item.item = line;
        PlaceItem(item, *line);
        item.angle = c.angle;
        std::vector<PackageRelationship> relationships;
        const std::wstring xml = BuildOcrOutOfFlowBox(measure, relationships, 1, item);
        EXPECT_EQ(xml.rfind(L"\n\t<w:pict>\n\t\t<w10:wrap type=\"none\"/>", 0), 0u);
        EXPECT_TRUE(xml.ends_with(L"\n\t\t\t\t</w:txbxContent>\n\t\t\t</v:textbox>\n\t\t</v:shape>\n\t</w:pict>"));
        EXPECT_NE(xml.find(L"<w:t>side</w:t>"), std::wstring::npos);
        if (c.flow.empty()) {
            EXPECT_NE(xml.find(L"<v:textbox inset=\"0,0,0,0\">"), std::wstring::npos);
            // x - 2, width x 1.2, height x 1.1.
            EXPECT_NE(xml.find(L"margin-left:98.000pt;margin-top:200.000pt;width:24.000pt;height:13.200pt"),
                      std::wstring::npos);
        } else {
            EXPECT_NE(xml.find(L"<v:textbox inset=\"0,0,0,0\" " + c.flow + L">"), std::wstring::npos);
        }
    }
}

// The surplus height is 30 - 12 = 18, so the top moves from 200 to 218 and the height becomes 12 +
// 1 = 13. Item and line must change together, because the box is placed by the one and its
// paragraph built from the other.
TEST_F(OcrLayout, TallOutOfFlowLineIsMovedDownToItsText)
{
    OutOfFlowItem item;
    CTextLine* line = TextLine(100.0f, 200.0f, 30.0f, L"tall");  // text measures 12
    item.item = line;
    PlaceItem(item, *line);
    std::vector<PackageRelationship> relationships;
    BuildOcrOutOfFlowBox(measure, relationships, 1, item);
    EXPECT_FLOAT_EQ(item.y, 218.0f);
    EXPECT_FLOAT_EQ(item.height, 13.0f);
    EXPECT_FLOAT_EQ(line->y, 218.0f);
    EXPECT_FLOAT_EQ(line->height, 13.0f);
}

TEST_F(OcrLayout, PageEndCarriesBookmarkAndPageSize)
{
    const std::wstring bookmark =
        L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>"
        L"\n\t\t\t<w:ind w:left=\"2000\" w:right=\"0\"/>\n\t\t</w:pPr>"
        L"\n\t\t<w:bookmarkStart w:id=\"2\" w:name=\"PageMark3\"/>\n\t\t<w:bookmarkEnd w:id=\"2\"/></w:p>";
    const std::wstring section =
        L"\n\t\t\t<w:sectPr>\n\t\t\t\t\t<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
        L"\n\t\t\t\t\t<w:pgMar w:header=\"0\" w:footer=\"0\" w:top=\"0\" w:bottom=\"0\" w:left=\"0\" w:right=\"0\"/>"
        L"\n\t\t\t</w:sectPr>";
    // With the flag set, the section properties are wrapped in a paragraph that ends the section.
    // Without it they stand bare, the form WordprocessingML uses at the end of the body for the
    // last section.
    EXPECT_EQ(BuildOcrPageEnd(3, 595.3f, 841.9f, true),
              bookmark + L"\n\t<w:p>\n\t\t<w:pPr>" + section + L"\n\t\t</w:pPr>\n\t</w:p>");
    EXPECT_EQ(BuildOcrPageEnd(3, 595.3f, 841.9f, false), bookmark + section);
}

// A gap becomes a section of its own only if it is above 0.95 pt and the block has more than one
// column; otherwise nothing is written and the offset returns the gap for the caller to deal with.
// With one column, for example, a gap of 30 comes back as offset 30. After a written gap the
// offset holds only a small remainder, -0.05 at 30 pt.
TEST_F(OcrLayout, BlockGapSections)
{
    struct Case {
        float gap;
        int childLines;
        bool emitted;
        float offset;
    };
    const std::vector<Case> cases = {
        {0.95f, 2, false, 0.95f},
        {0.96f, 2, true, 0.0f},
        {5.0f, 2, true, 0.0f},
        {8.0f, 2, true, 0.0f},
        {30.0f, 2, true, -0.05f},
        {-12.0f, 2, false, -12.0f},
        {30.0f, 1, false, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        CTextLine block(nsPDFData::TEXT_KIND_BLOCK);
        block.SetBox(RectF{40.0f, 100.0f + c.gap, 500.0f, 50.0f});
        for (int i = 0; i < c.childLines; ++i)
            block.childLines.push_back(new CTextLine(nsPDFData::TEXT_KIND_LINE));
        const OcrBlockGap gap = BuildOcrBlockGap(2, 100.0f, block, true, true, 600.0f, 800.0f);
        EXPECT_EQ(gap.emitted, c.emitted);
        EXPECT_NEAR(gap.offset, c.offset, 1e-3f);
        if (!c.emitted) {
            EXPECT_EQ(gap.text, L"");
            continue;
        }
        // The twips are cut off, not rounded: 0.96 pt gives 19. The added 0.0001 keeps a value
        // that float arithmetic left just below a whole twip from losing one.
        EXPECT_EQ(LineValues(gap.text), std::vector<int>{static_cast<int>((c.gap + 0.0001f) * 20.0f)});
        // One paragraph is the spacer as high as the gap, the other carries the section
        // properties.
        EXPECT_EQ(Count(gap.text, L"<w:p>"), 2);
        EXPECT_NE(gap.text.find(L"<w:ind w:left=\"800\" w:right=\"0\"/>"), std::wstring::npos);
        EXPECT_NE(gap.text.find(L"w:name=\"PageMark2\""), std::wstring::npos);
        EXPECT_NE(gap.text.find(L"<w:sectPr>\n\t\t\t\t<w:type w:val=\"continuous\"/>"), std::wstring::npos);
    }

    // The first block of a later page starts its section on a new page.
    CTextLine block(nsPDFData::TEXT_KIND_BLOCK);
    block.SetBox(RectF{0.0f, 50.0f, 500.0f, 50.0f});
    block.childLines.push_back(new CTextLine(nsPDFData::TEXT_KIND_LINE));
    block.childLines.push_back(new CTextLine(nsPDFData::TEXT_KIND_LINE));
    // With both flags false there is neither a continuous type nor a bookmark, and a section
    // without a type starts on the next page.
    const OcrBlockGap first = BuildOcrBlockGap(2, 0.0f, block, false, false, 600.0f, 800.0f);
    EXPECT_TRUE(first.emitted);
    EXPECT_EQ(Count(first.text, L"w:type"), 0);
    EXPECT_EQ(Count(first.text, L"bookmark"), 0);
}
