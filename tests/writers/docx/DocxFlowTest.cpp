/*
 * Builds small trees of blocks, columns, paragraphs, lines and words and checks the flowing text
 * markup made from them: spacing, indents, tabs, tables, cells, links, column breaks and section
 * breaks. Lengths go in as points and come out as twentieths of a point, so most expected numbers
 * are the input times 20. The link test passes one relationship list through several calls, and
 * the id in the markup depends on how many entries it holds. The last tests build a block twice,
 * once whole and once through a callback that takes the text in pieces, and require both to give
 * the same characters.
 */
#include "writers/docx/DocxFlow.h"

#include "model/PageRecords.h"
#include "tests/writers/docx/DocxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace docxtest;
using nsPDFData::CTextLine;

namespace {

// The search goes on behind each match, so matches never overlap; an empty needle would keep it on
// the spot forever.
int Count(const std::wstring& text, const std::wstring& needle)
{
    int count = 0;
    for (auto at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// A 2 x 2 table at x 72..272, y 100..140, each cell holding one word.
nsPDFData::CLogicTable* TwoByTwoTable(std::vector<std::wstring> texts = {L"a", L"b", L"c", L"d"})
{
    auto* table = new nsPDFData::CLogicTable();
    // Three lines enclose two rows of 20 points, which the height test below expects as 400. The
    // first column line, at 72, is where the table's indent comes from.
    table->rowLines = {100, 120, 140};
    table->columnLines = {72, 172, 272};
    int i = 0;
    for (int row = 1; row <= 2; ++row)
        for (int column = 1; column <= 2; ++column) {
            auto* cell = new LogicTableCell();
            // Rows and columns count from 1, and a cell that spans nothing has equal first and
            // last numbers.
            cell->firstRow = cell->lastRow = row;
            cell->firstColumn = cell->lastColumn = column;
            cell->content = Column({Paragraph({Line({Word(texts[i++])})})});
            table->cells.push_back(cell);
        }
    return table;
}

}  // namespace

// Mode 1 ignores the line height, mode 2 writes it as an exact height, mode 3 writes it under the
// auto rule, and mode 0 writes no spacing even though space before is set.
TEST(DocxParagraph, SpacingFollowsTheLineSpacingMode)
{
    struct Case {
        const char* name;
        int mode;
        float before;
        float lineHeight;
        std::wstring spacing;  // "" for none
    };
    // Space before 3.05 gives 61 after multiplying by 20. Under the auto rule 240 means one line,
    // so the 30 points of the first case do not show, and 14.4 points, written as 288, mean 288 /
    // 240 = 1.2 lines.
    const Case cases[] = {
        {"single always writes 240 auto", 1, 3.05f, 30.0f,
         L"<w:spacing w:before=\"61\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"},
        {"exact without space before", 2, 0.0f, 14.0f,
         L"<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"280\" w:lineRule=\"exact\"/>"},
        {"exact with space before", 2, 2.0f, 14.0f,
         L"<w:spacing w:before=\"40\" w:after=\"0\" w:line=\"280\" w:lineRule=\"exact\"/>"},
        {"multiple of 1.2", 3, 1.0f, 14.4f,
         L"<w:spacing w:before=\"20\" w:after=\"0\" w:line=\"288\" w:lineRule=\"auto\"/>"},
        {"no mode, no spacing", 0, 5.0f, 14.0f, L""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CTextLine> paragraph(Paragraph({Line({Word(L"Hello")})}));
        paragraph->lineSpacingMode = c.mode;
        paragraph->spaceBefore = c.before;
        paragraph->lineHeight = c.lineHeight;
        std::vector<PackageRelationship> relationships;
        const std::wstring xml = BuildDocxParagraph(1, *paragraph, false, true, false, relationships);
        // The search text stops before the first number, so spacing with other values would be
        // caught as well.
        if (c.spacing.empty())
            EXPECT_EQ(xml.find(L"<w:spacing w:before"), std::wstring::npos) << c.name;
        else
            EXPECT_NE(xml.find(L"\n\t\t\t" + c.spacing), std::wstring::npos) << c.name << "\n" << std::string(xml.begin(), xml.end());
    }
}

TEST(DocxParagraph, HasTheExactBytesWithTabsIndentsAndAHangingFirstLine)
{
    auto* first = Word(L"1.");
    // A count of -1 stands for a tab after the word, with its stop at tabPosition: 18 points
    // become position 360. A count of 0 puts nothing after the word.
    first->spacesAfter = -1;
    first->tabPosition = 18.0f;
    auto* second = Word(L"Item");
    second->spacesAfter = 0;
    auto* third = Word(L"2.");
    third->spacesAfter = -1;
    third->tabPosition = 18.0f;  // repeated positions stay
    auto* fourth = Word(L"More");
    fourth->spacesAfter = 0;
    std::unique_ptr<CTextLine> paragraph(Paragraph({Line({first, second}), Line({third, fourth})}));
    paragraph->lineSpacingMode = 2;
    paragraph->lineHeight = 12.0f;
    paragraph->leftIndent = 36.0f;
    paragraph->rightIndent = 10.0f;
    // A negative first line indent is written as a positive hanging value, so -18 becomes 360.
    // Left 36 and right 10 become 720 and 200.
    paragraph->firstLineIndent = -18.0f;
    std::vector<PackageRelationship> relationships;

    const std::wstring xml = BuildDocxParagraph(1, *paragraph, false, true, false, relationships);
    // The comparison is exact down to the blank after the indent element. The tab list comes
    // before spacing and indents, and both stops at 360 are listed although they are equal.
    EXPECT_TRUE(xml.starts_with(L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:tabs>"
                                L"\n\t\t\t\t<w:tab w:val=\"left\" w:pos=\"360\"/>"
                                L"\n\t\t\t\t<w:tab w:val=\"left\" w:pos=\"360\"/>\n\t\t\t</w:tabs>"
                                L"\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"exact\"/>"
                                L"\n\t\t\t<w:ind w:left=\"720\" w:right=\"200\" w:hanging=\"360\"/> \n\t\t</w:pPr>"
                                L"\n\t\t<w:r>"));
    EXPECT_TRUE(xml.ends_with(L"<w:t>More</w:t>\n\t\t</w:r>\n\t</w:p>"));
    EXPECT_EQ(Count(xml, L"<w:tab/>"), 2);

    // With a positive indent the attribute changes from hanging to firstLine, here 12 x 20 = 240.
    paragraph->firstLineIndent = 12.0f;
    EXPECT_NE(BuildDocxParagraph(1, *paragraph, false, true, false, relationships).find(L"w:firstLine=\"240\"/>"),
              std::wstring::npos);
}

// A column holding any content must open with exactly one break, whatever its first entry is, and
// an empty column must still write one, or the text of the next column would move into it.
TEST(DocxColumnParagraphs, EveryColumnButTheFirstOpensWithABreakInARun)
{
    const std::wstring brk = L"<w:r><w:br w:type=\"column\"/></w:r>";
    std::vector<PackageRelationship> relationships;
    struct Case {
        const char* name;
        CTextLine* column;
        bool firstColumn;
        int breaks;
    };
    // A spacer has height but no lines and still writes a paragraph, so it can hold the break. The
    // empty paragraph below has neither and writes nothing, so the break has to wait for the next
    // entry.
    auto* spacer = Paragraph({});
    spacer->isSpacer = true;
    spacer->lineHeight = 10.0f;
    auto* empty = Paragraph({});
    const Case cases[] = {
        {"first column: none", Column({Paragraph({Line({Word(L"a")})})}), true, 0},
        {"text paragraph carries it", Column({Paragraph({Line({Word(L"a")})}), Paragraph({Line({Word(L"b")})})}), false, 1},
        {"a spacer carries it", Column({spacer, Paragraph({Line({Word(L"b")})})}), false, 1},
        {"an empty paragraph passes it on", Column({empty, Paragraph({Line({Word(L"b")})})}), false, 1},
        {"a table gets a paragraph before it", Column({Paragraph({TwoByTwoTable()})}), false, 1},
        {"an empty column still breaks", Column({}), false, 1},
    };
    for (const Case& c : cases) {
        // The table of cases holds raw pointers, so each column is taken over here and released at
        // the end of its own round.
        std::unique_ptr<CTextLine> owner(c.column);
        const std::wstring xml = BuildDocxColumnParagraphs(*c.column, true, c.firstColumn, 1, false, relationships);
        EXPECT_EQ(Count(xml, brk), c.breaks) << c.name;
        // The first count finds breaks wrapped in a run and this one finds them anywhere. Equal
        // totals mean none stands outside a run, where the format does not allow it.
        EXPECT_EQ(Count(xml, L"<w:br "), c.breaks) << c.name << ": every break inside a run";
        if (c.breaks > 0 && xml.find(L"<w:tbl>") != std::wstring::npos) {
            // A table cannot hold the break itself, so the paragraph carrying it has to come
            // first, or the table would stay in the previous column.
            EXPECT_LT(xml.find(brk), xml.find(L"<w:tbl>")) << c.name;
        }
    }
}

TEST(DocxParagraph, ATableParagraphBecomesAWordTableWithItsCellsText)
{
    std::unique_ptr<CTextLine> paragraph(Paragraph({TwoByTwoTable()}));
    std::vector<PackageRelationship> relationships;
    const std::wstring xml = BuildDocxParagraph(1, *paragraph, true, false, false, relationships);
    ASSERT_TRUE(xml.starts_with(L"<w:tbl>"));
    EXPECT_TRUE(xml.ends_with(L"</w:tbl>"));
    // The first column line at 72 points gives 72 x 20 = 1440.
    EXPECT_NE(xml.find(L"<w:tblInd  w:w=\"1440\" w:type=\"dxa\"/>"), std::wstring::npos);
    EXPECT_EQ(Count(xml, L"<w:tr>"), 2);
    EXPECT_EQ(Count(xml, L"<w:tc>"), 4);
    std::size_t at = 0;
    for (const wchar_t* text : {L"<w:t>a</w:t>", L"<w:t>b</w:t>", L"<w:t>c</w:t>", L"<w:t>d</w:t>"}) {
        // Each search starts where the last text was found, so the four words must appear in row
        // order and not merely be present.
        at = xml.find(text, at);
        EXPECT_NE(at, std::wstring::npos) << text;
    }
    // Inside a text box the same table gets no indent.
    EXPECT_EQ(BuildDocxParagraph(1, *paragraph, false, true, true, relationships).find(L"w:tblInd"),
              std::wstring::npos);
}

TEST(DocxParagraph, ATableRowHoldingTextHasAMinimumHeightAnEmptyRowAnExactOne)
{
    // The output font may wrap a cell's text onto one more line than on the
    // page: an exact height would hide that line.
    nsPDFData::CLogicTable* table = TwoByTwoTable();
    // Empties the lower row only. The pointer is cleared after the delete because the table is
    // still built and destroyed later and must not meet the freed column.
    for (LogicTableCell* cell : table->cells)
        if (cell->firstRow == 2) {
            delete cell->content;
            cell->content = nullptr;
        }
    std::unique_ptr<CTextLine> paragraph(Paragraph({table}));
    std::vector<PackageRelationship> relationships;
    const std::wstring xml = BuildDocxParagraph(1, *paragraph, true, false, false, relationships);
    // Starting one character after the first match finds the second row. The closing bracket in
    // the search text keeps the height element, which begins with the same letters, from matching.
    const std::size_t second = xml.find(L"<w:tr>", xml.find(L"<w:tr>") + 1);
    // Has to stop the test when it fails, as substr throws for a start position of npos.
    ASSERT_NE(second, std::wstring::npos);
    EXPECT_NE(xml.substr(0, second).find(L"<w:trHeight  w:val=\"400\" w:hRule=\"atLeast\"/>"), std::wstring::npos)
        << xml;
    EXPECT_NE(xml.substr(second).find(L"<w:trHeight  w:val=\"400\" w:hRule=\"exact\"/>"), std::wstring::npos)
        << xml;
}

// WordprocessingML requires a table cell to end with a paragraph, so a missing column, an empty
// one and one that ends in a nested table all get an empty paragraph at the end.
TEST(DocxCellParagraphs, EndWithAParagraphAndRegisterTheirLinks)
{
    std::vector<PackageRelationship> relationships;
    EXPECT_EQ(BuildDocxCellParagraphs(nullptr, 1, relationships), L"<w:p><w:pPr/></w:p>");

    std::unique_ptr<CTextLine> emptyColumn(Column({}));
    EXPECT_EQ(BuildDocxCellParagraphs(emptyColumn.get(), 1, relationships), L"<w:p><w:pPr/></w:p>");

    // A nested table alone would leave the cell without its closing paragraph.
    std::unique_ptr<CTextLine> nested(Column({Paragraph({TwoByTwoTable()})}));
    EXPECT_TRUE(BuildDocxCellParagraphs(nested.get(), 1, relationships).ends_with(L"</w:tbl><w:p><w:pPr/></w:p>"));

    auto* link = Word(L"site");
    link->linkKind = LinkKind::WebAddress;
    link->linkTarget = L"https://example.org";
    std::unique_ptr<CTextLine> linked(Column({Paragraph({Line({link})})}));
    const std::wstring xml = BuildDocxCellParagraphs(linked.get(), 1, relationships);
    // The calls before added nothing to the list, so the link is its first entry and gets 1 + 6 =
    // 7.
    EXPECT_NE(xml.find(L"r:id=\"rId7\""), std::wstring::npos);
    EXPECT_EQ(relationships, (std::vector<PackageRelationship>{{REL_KIND_WEB_LINK, L"https://example.org"}}));
}

// A second column starting at 190 lies inside the 200 points of the first. The gap would be 190 -
// 200 = -10 points and is written as 0, while both widths keep their full 4000. The last column
// has no gap to name.
TEST(DocxBlockSectionBreak, OverlappingColumnsGetNoNegativeGap)
{
    std::unique_ptr<CTextLine> block(Block({Column({}), Column({})}));
    block->childLines.front()->width = 200.0f;
    block->childLines.back()->x = 190.0f;
    block->childLines.back()->width = 200.0f;
    const std::wstring xml = BuildDocxBlockSectionBreak(*block, false, true, 612, 792);
    EXPECT_NE(xml.find(L"<w:col w:w=\"4000\" w:space=\"0\"/><w:col w:w=\"4000\"/>"), std::wstring::npos);
    EXPECT_TRUE(xml.starts_with(L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:sectPr>\n\t\t\t\t\t<w:pgSz"));
}

TEST(DocxBlock, TheSectionBreakAfterATableTakesOneTwip)
{
    // A block whose column ends with a table closes with a section paragraph
    // one twip high; after text the section paragraph stays as it was, and
    // the document's last block keeps its properties bare.
    const std::wstring oneTwip = L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"1\" "
                                 L"w:lineRule=\"exact\"/>\n\t\t\t<w:sectPr>";
    const std::wstring plain = L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:sectPr>";
    // The third case has a table last but no following block, so it shows that the position in the
    // document outweighs the table.
    struct Case {
        const char* name;
        bool tableLast;
        bool notLastOfDocument;
        std::wstring sectionStart;
    } cases[] = {
        {"table last", true, true, oneTwip},
        {"text last", false, true, plain},
        {"table last in the document's last block", true, false, L"</w:tbl>\n\t\t\t<w:sectPr>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nsPDFData::CTextBase* last =
            c.tableLast ? Paragraph({TwoByTwoTable()}) : Paragraph({Line({Word(L"below")})});
        std::unique_ptr<CTextLine> block(Block({Column({Paragraph({Line({Word(L"above")})}), last})}));
        std::vector<PackageRelationship> relationships;
        const std::wstring xml = BuildDocxBlock(c.notLastOfDocument, 1, *block, true, relationships, 612, 792);
        EXPECT_NE(xml.find(c.sectionStart), std::wstring::npos) << WStringToUtf8(xml);
        // Counting the one-twip line as well makes sure it appears once after a table and nowhere
        // in the other two cases.
        EXPECT_EQ(Count(xml, L"w:line=\"1\""), c.tableLast && c.notLastOfDocument ? 1 : 0);
    }
}

TEST(DocxSpacerParagraph, HasTheExactBytes)
{
    // 17 points give an exact line of 340, and the indent of -4 is kept as -80 instead of being
    // cut to zero. The column break follows the properties in a run of its own.
    EXPECT_EQ(BuildDocxSpacerParagraph(17.0f, -4.0f, true),
              L"\n\t<w:p>\n\t\t<w:pPr>\n\t\t\t<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"340\" w:lineRule=\"exact\"/>"
              L"\n\t\t\t<w:ind w:left=\"-80\" w:right=\"0\"/>\n\t\t</w:pPr>"
              L"\n\t\t<w:r><w:br w:type=\"column\"/></w:r>\n\t</w:p>");
}

TEST(DocxTextBoxParagraphs, OneParagraphPerEntryWithoutBreaks)
{
    // Three kinds of entry: a paragraph, a bare line that must get a paragraph of its own, and an
    // empty paragraph that writes nothing. Hence two paragraphs from three entries.
    std::unique_ptr<CTextLine> container(
        Column({Paragraph({Line({Word(L"up")})}), Line({Word(L"raw")}), Paragraph({})}));
    std::vector<PackageRelationship> relationships;
    const std::wstring xml = BuildDocxTextBoxParagraphs(*container, relationships);
    EXPECT_EQ(Count(xml, L"<w:p>"), 2);
    EXPECT_LT(xml.find(L"<w:t>up</w:t>"), xml.find(L"<w:t>raw</w:t>"));
    EXPECT_EQ(xml.find(L"<w:br"), std::wstring::npos);
}

TEST(EndsWithDocxTable, TheLastEndTagDecides)
{
    // Only the ends of paragraphs and tables count. In the third case the cell's paragraph ends
    // inside the table, so the table's end tag is the later one. The last two cases hold a cut-off
    // tag and one that merely starts like a paragraph end, and neither may be taken for one.
    const std::pair<std::wstring, bool> cases[] = {
        {L"", false},
        {L"<w:p>text</w:p>", false},
        {L"<w:tbl><w:tr><w:tc><w:p>cell</w:p></w:tc></w:tr></w:tbl>", true},
        {L"<w:tbl></w:tbl>\n\t<w:p></w:p>", false},
        {L"<w:p></w:p><w:tbl><w:tc><w:p></w:p></w:tc></w:tbl>\n\t\t", true},
        // Other end tags after the table, or one at the very start.
        {L"<w:tbl></w:tbl></w:sectPr></w:pPr>", true},
        {L"</w:tbl>", true},
        {L"</w:p", false},
        {L"</w:pPr>", false},
    };
    for (const auto& [text, table] : cases)
        EXPECT_EQ(EndsWithDocxTable(text), table) << WStringToUtf8(text);
}

// A paragraph of mainly Arabic letters is laid out from the right: its words
// go out in reading order (from the right of the page), its indents on the
// sides a right-to-left paragraph names them, aligned to its end so that the
// line stands where the page has it. An English paragraph is left as it was.
TEST(DocxParagraph, RightToLeftParagraphsReadFromTheRight)
{
    // The names tell where the words stand on the page. The line lists them from left to right, so
    // reading order is the reverse: right, PDF, left.
    const std::wstring left = L"\u0627\u0644\u062C\u0645\u064A\u0644", right = L"\u0645\u0631\u062D\u0628\u0627";
    std::unique_ptr<CTextLine> arabic(Paragraph({Line({Word(left), Word(L"PDF"), Word(right)})}));
    arabic->leftIndent = 300.0f;
    arabic->rightIndent = 10.0f;
    arabic->firstLineIndent = 20.0f;
    std::vector<PackageRelationship> relationships;
    const std::wstring xml = BuildDocxParagraph(1, *arabic, false, true, false, relationships);
    EXPECT_EQ(Count(xml, L"<w:bidi/>"), 1);
    // The sides swap: 300 points on the page's left come out as w:right 6000, and 10 on its right
    // as w:left 200. The first line indent of 20 is written as 0.
    EXPECT_NE(xml.find(L"<w:bidi/>\n\t\t\t<w:ind w:left=\"200\" w:right=\"6000\" w:firstLine=\"0\"/>\n\t\t\t"
                       L"<w:jc w:val=\"right\"/>\n\t\t</w:pPr>"),
              std::wstring::npos)
        << WStringToUtf8(xml);
    EXPECT_LT(xml.find(right), xml.find(L"PDF"));
    EXPECT_LT(xml.find(L"PDF"), xml.find(left));

    // Six Latin letters against five Arabic ones: the paragraph still counts as left-to-right, so
    // a single right-to-left word neither reorders the line nor adds alignment.
    std::unique_ptr<CTextLine> english(Paragraph({Line({Word(L"seeing"), Word(right)})}));
    const std::wstring plain = BuildDocxParagraph(1, *english, false, true, false, relationships);
    EXPECT_EQ(Count(plain, L"<w:bidi"), 0);
    EXPECT_EQ(Count(plain, L"<w:jc"), 0);
    EXPECT_LT(plain.find(L"seeing"), plain.find(right));
}

// A long block is handed on between its entries, each piece final: the
// pieces and what stays make the block's text as built whole, the section
// break still knowing whether a table came last, and a false answer ends the
// block where it was given.
TEST(DocxBlock, ALongBlockIsHandedOnInPiecesBetweenItsEntries)
{
    // Adds 3000 numbered lines straight to the column, so a lost, repeated or swapped piece
    // changes the joined text. It returns the column it was given, which lets the calls nest.
    const auto withLines = [](CTextLine* column) {
        for (int i = 0; i < 3000; ++i)
            column->childLines.push_back(Line({Word(L"line"), Word(std::to_wstring(i))}));
        return column;
    };
    struct Case {
        const char* name;
        CTextLine* block;
        bool afterTable;
    };
    // A table too long to share its piece, then an entry that writes nothing:
    // the piece that closes the table is handed on before the section break.
    const std::wstring cellText(6000, L'x');
    CTextLine* endsWithTable = withLines(Column({}));
    endsWithTable->childLines.push_back(Paragraph({TwoByTwoTable({cellText, cellText, cellText, cellText})}));
    endsWithTable->childLines.push_back(Paragraph({}));
    // Two columns check that handing on also works across a column break, where the text continues
    // in another list of entries.
    const Case cases[] = {
        {"one column", Block({withLines(Column({}))}), false},
        {"two columns", Block({withLines(Column({})), withLines(Column({}))}), false},
        {"a table last", Block({endsWithTable}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CTextLine> block(c.block);
        std::vector<PackageRelationship> relationships;
        const std::wstring whole = BuildDocxBlock(true, 1, *block, true, relationships, 612, 792);
        // Confirms the expected ending on the whole text first, so the comparison below also
        // covers the section break. The empty paragraph after the table must not hide that the
        // table came last.
        EXPECT_EQ(whole.find(DocxOneTwipSpacing() + L"\n\t\t\t<w:sectPr>") != std::wstring::npos, c.afterTable);

        std::vector<std::wstring> pieces;
        std::wstring rest;
        // The callback takes the text and clears the buffer, and true asks for more. The builder
        // can therefore not look back at earlier output and has to remember what it needs from it.
        ASSERT_TRUE(AppendDocxBlock(rest, true, 1, *block, true, relationships, 612, 792, [&](std::wstring& text) {
            pieces.push_back(text);
            text.clear();
            return true;
        }));
        EXPECT_GE(pieces.size(), 10u);
        std::wstring joined;
        for (const std::wstring& piece : pieces) {
            // With at least ten pieces, none above a tenth of the whole, the text held at one time
            // stays small however long the block is.
            EXPECT_LE(piece.size(), whole.size() / 10);
            joined += piece;
        }
        // What came after the last hand-over is still in rest, so the pieces alone do not make up
        // the whole.
        EXPECT_EQ(joined + rest, whole);

        std::vector<std::wstring> stopped;
        rest.clear();
        EXPECT_FALSE(AppendDocxBlock(rest, true, 1, *block, true, relationships, 612, 792, [&](std::wstring& text) {
            stopped.push_back(text);
            text.clear();
            // Two answers are true; the third call brings the size to 3 and returns false, which
            // must end the block at once.
            return stopped.size() < 3;
        }));
        // Exactly three means the callback was not asked again after its false answer, and it also
        // guards the index below.
        ASSERT_EQ(stopped.size(), 3u);
        EXPECT_EQ(stopped[2], pieces[2]);
        EXPECT_TRUE(rest.empty()) << "nothing is built after the false answer";
    }
}

// A paragraph too long to be held whole is handed on line by line, its
// properties first: they list the tab stops of lines not written yet, and
// the pieces and what stays make the paragraph as built whole.
TEST(DocxBlock, AParagraphOfAMillionCharactersIsHandedOnLineByLine)
{
    // Everything sits in one paragraph, so handing on between the entries of a column would give
    // no split at all; the pieces must come from inside it.
    CTextLine* paragraph = Paragraph({});
    for (int i = 0; i < 3000; ++i) {
        nsPDFData::CTextWord* word = Word(L"word");
        // The tab is placed ten lines before the end, long after the first piece is handed on. Its
        // stop can only reach the properties if all lines are read for tabs beforehand: 321 x 20 =
        // 6420.
        if (i == 2990) {
            // A tab after this word: its stop goes into the properties.
            word->spacesAfter = -1;
            word->tabPosition = 321.0f;
        }
        paragraph->childLines.push_back(Line({word, Word(std::to_wstring(i))}));
    }
    std::unique_ptr<CTextLine> block(Block({Column({paragraph})}));
    std::vector<PackageRelationship> relationships;
    const std::wstring whole = BuildDocxBlock(true, 1, *block, true, relationships, 612, 792);
    // Makes sure the paragraph really is long enough for the case the test is about.
    ASSERT_GT(whole.size(), 1000000u);
    EXPECT_NE(whole.find(L"<w:tab w:val=\"left\" w:pos=\"6420\"/>"), std::wstring::npos);

    std::vector<std::wstring> pieces;
    std::wstring rest;
    ASSERT_TRUE(AppendDocxBlock(rest, true, 1, *block, true, relationships, 612, 792, [&](std::wstring& text) {
        pieces.push_back(text);
        text.clear();
        return true;
    }));
    std::wstring joined;
    for (const std::wstring& piece : pieces) {
        // At most half the text in one piece, together with two pieces or more, shows that the
        // paragraph was not held back and delivered in one go.
        EXPECT_LE(piece.size(), whole.size() / 2);
        joined += piece;
    }
    EXPECT_GE(pieces.size(), 2u);
    // Compared inside EXPECT_TRUE, so a failure does not print two strings of over a million
    // characters.
    EXPECT_TRUE(joined + rest == whole);
}
