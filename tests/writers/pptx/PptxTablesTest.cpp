// Slide tables: the grid and spans of the worked example, plain cells, border
// lines and fills, cells outside the grid, rows without a first-column cell,
// and the text walker's spacer paragraphs.
#include "writers/pptx/PptxTables.h"

#include "tests/writers/pptx/PptxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace pptxtest;

namespace {

// An empty paragraph at 10 pt, the size of the test words.
const std::wstring kEmptyParagraph = L"<a:p><a:pPr/><a:endParaRPr lang=\"en-US\" sz=\"1000\" dirty=\"0\"/></a:p>";
// The writer puts a space before the `>` of some end tags, as in `</a:tcPr >`. Tests compare this
// text whole, so the space and the four zero margins have to match character for character.
const std::wstring kPlainCell = L"<a:tc><a:txBody><a:bodyPr /><a:lstStyle />" + kEmptyParagraph +
                                L"</a:txBody><a:tcPr marL=\"0\" marR=\"0\" marT=\"0\" marB=\"0\"></a:tcPr ></a:tc>";

// A new context for every call keeps shape ids and relationships of one table from reaching the
// next, so a test can compare the result without regard to what ran before.
std::wstring TableText(const nsPDFData::CLogicTable& table)
{
    SlideContext context = FakeContext();
    std::wstring out;
    WriteTableXml(context, out, table);
    return out;
}

// The `a:tc` elements of row `row` (from 0).
std::wstring RowText(const std::wstring& table, int row)
{
    std::size_t at = 0;
    // The search starts one past the last match, so each pass moves on to the next row. The first
    // pass skips position 0, which holds `<a:tbl>` and no row. The row asked for must exist.
    for (int i = 0; i <= row; ++i)
        at = table.find(L"<a:tr ", at + 1);
    // The slice begins with the row's own start tag and stops before its end tag, so a comparison
    // of a whole row has to include `<a:tr h="...">` but not `</a:tr >`.
    return table.substr(at, table.find(L"</a:tr >", at) - at);
}

}  // namespace

TEST(PptxTables, ExampleTableHasGridRowsAndSpans)
{
    // Row and column lines are positions in points, so two rows of 20 and 30 pt and two columns of
    // 30 and 50 pt result. At 12700 units to the point the columns become 381000 and 635000, the
    // rows 254000 and 381000.
    std::unique_ptr<nsPDFData::CLogicTable> table(Table({100, 120, 150}, {50, 80, 130}));
    // Cell bounds count from 1 and include both ends: row 1, columns 1 to 2.
    LogicTableCell* header = AddCell(*table, 1, 1, 1, 2);
    header->content = Column({Boxed(Line({PlacedWord(L"Head", 52, 102, 20, 12)}), 52, 102, 20, 12)});
    AddCell(*table, 2, 1, 2, 1);
    AddCell(*table, 2, 2, 2, 2);
    const std::wstring out = TableText(*table);
    // With a start position of 0, rfind can match at the very beginning or not at all, which makes
    // this a test of the prefix.
    EXPECT_EQ(out.rfind(L"<a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\"><a:tableStyleId>"
                        L"{2D5ABB26-0587-4C30-8999-92F81FD0307C}</a:tableStyleId></a:tblPr>"
                        L"<a:tblGrid><a:gridCol w=\"381000\"/><a:gridCol w=\"635000\"/></a:tblGrid>",
                        0),
              0u);
    EXPECT_EQ(Count(out, L"<a:tr h=\"254000\">"), 1);
    EXPECT_EQ(Count(out, L"<a:tr h=\"381000\">"), 1);
    const std::wstring first = RowText(out, 0);
    EXPECT_NE(first.find(L"<a:tc gridSpan=\"2\"><a:txBody><a:bodyPr /><a:lstStyle />\n"), std::wstring::npos);
    EXPECT_NE(first.find(L"<a:t>Head</a:t>"), std::wstring::npos);
    // The slot covered by the span is still written, marked hMerge and holding an empty paragraph,
    // so that the row keeps as many cells as the grid has columns.
    EXPECT_NE(first.find(L"<a:tc hMerge=\"1\"><a:txBody><a:bodyPr /><a:lstStyle />" + kEmptyParagraph),
              std::wstring::npos);
    // Equality of the whole row also shows that cells spanning one column carry no gridSpan and no
    // merge mark.
    EXPECT_EQ(RowText(out, 1), L"<a:tr h=\"381000\">" + kPlainCell + kPlainCell);
    EXPECT_EQ(out.substr(out.size() - 16), L"</a:tr ></a:tbl>");
}

TEST(PptxTables, BordersAndFillsOfACell)
{
    struct Case {
        const char* name;
        void (*set)(LogicTableCell&);
        const wchar_t* expected;  // inside a:tcPr; "" for nothing
    };
    // A side is drawn when its alpha is set: the right border has a width of 3 but no alpha and
    // gives nothing. Widths are in points, so 2 becomes 25400. Style 2 gives dots, while the
    // unlisted style 7 falls back to solid. A fill of 226 in all three colours counts as white and
    // is dropped; one step less in blue is kept as E2E2E1.
    const Case cases[] = {
        {"black left border", [](LogicTableCell& c) { c.borders.leftAlpha = 255; c.borders.leftWidth = 1; },
         L"<a:lnL w=\"12700\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill><a:prstDash val=\"solid\"/></a:lnL>"},
        {"red bottom, dash 7, width 0",
         [](LogicTableCell& c) { c.borders.bottomAlpha = 255; c.borders.bottomRed = 255; c.borders.bottomStyle = 7; },
         L"<a:lnB w=\"0\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:prstDash val=\"solid\"/></a:lnB>"},
        {"dotted top", [](LogicTableCell& c) { c.borders.topAlpha = 255; c.borders.topWidth = 2; c.borders.topStyle = 2; },
         L"<a:lnT w=\"25400\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill><a:prstDash val=\"dot\"/></a:lnT>"},
        {"side without line", [](LogicTableCell& c) { c.borders.rightWidth = 3; }, L""},
        {"white fill", [](LogicTableCell& c) { c.fillAlpha = 255; c.fillRed = c.fillGreen = c.fillBlue = 226; }, L""},
        {"light fill", [](LogicTableCell& c) { c.fillAlpha = 255; c.fillRed = c.fillGreen = 226; c.fillBlue = 225; },
         L"<a:solidFill><a:srgbClr val=\"E2E2E1\"/></a:solidFill>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogicTableCell cell;
        c.set(cell);
        // The whole string is compared, so a line or fill that a case doesn't expect fails it just
        // as a missing one does.
        EXPECT_EQ(WriteCellProperties(cell, L"", true, kEmptyParagraph),
                  L"<a:txBody><a:bodyPr /><a:lstStyle />" + kEmptyParagraph + L"</a:txBody>"
                  L"<a:tcPr marL=\"0\" marR=\"0\" marT=\"0\" marB=\"0\">" +
                      std::wstring(c.expected) + L"</a:tcPr >");
    }
}

TEST(PptxTables, EveryRowHasOneCellPerColumnWhateverTheCellsSay)
{
    // Row 2 has no cell in column 1; one cell reaches past the grid and one
    // lies wholly outside it; two cells claim the same slot.
    std::unique_ptr<nsPDFData::CLogicTable> table(Table({0, 10, 20, 30}, {0, 10, 20}));
    AddCell(*table, 1, 1, 1, 1);
    // Columns 2 to 5 are claimed in a grid of two, so the span is cut back to column 2 and no
    // gridSpan is left, while the text is kept.
    AddCell(*table, 1, 2, 1, 5)->content =
        Column({Boxed(Line({PlacedWord(L"wide", 12, 2, 10, 8)}), 12, 2, 10, 8)});
    // Two cells claim row 2, column 2. The one added first keeps the slot, and the text of the
    // later one appears nowhere in the table.
    AddCell(*table, 2, 2, 2, 2)->content = Column({Boxed(Line({PlacedWord(L"first", 12, 12, 10, 8)}), 12, 12, 10, 8)});
    AddCell(*table, 2, 2, 2, 2)->content = Column({Boxed(Line({PlacedWord(L"second", 12, 12, 10, 8)}), 12, 12, 10, 8)});
    AddCell(*table, 7, 7, 9, 9);
    AddCell(*table, 3, 1, 3, 2);
    const std::wstring out = TableText(*table);
    EXPECT_EQ(Count(out, L"<a:tr "), 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // End tags are counted because `<a:tc` would also match the start of `<a:tcPr`, whereas
        // `</a:tc>` matches cells alone.
        EXPECT_EQ(Count(RowText(out, row), L"</a:tc>"), 2);
    }
    EXPECT_NE(RowText(out, 0).find(L"<a:t>wide</a:t>"), std::wstring::npos);
    EXPECT_EQ(RowText(out, 0).find(L"gridSpan"), std::wstring::npos) << "clipped to one column";
    // Equal positions mean that the row's first cell is the plain one, filled in for the column
    // without a cell. If no plain cell were there, the left side would be npos and the check would
    // fail.
    EXPECT_EQ(RowText(out, 1).find(kPlainCell), RowText(out, 1).find(L"<a:tc"));
    EXPECT_NE(RowText(out, 1).find(L"<a:t>first</a:t>"), std::wstring::npos);
    EXPECT_EQ(out.find(L"second"), std::wstring::npos);
    EXPECT_NE(RowText(out, 2).find(L"<a:tc gridSpan=\"2\">"), std::wstring::npos);
}

// Whole steps of 10 pt in a gap become spacers, and the rest is added to the next line's height.
// For the second line at 37 the gap is 37 - 12 = 25: two spacers, then 5 + 12 = 17 pt, written as
// 1700. A gap of 9.75 gives no spacer and 9.75 + 12 = 21.75 pt. An overlap shortens the spacing
// instead: 12 - 4 = 8 pt. The spacing itself stops at 1584 pt.
TEST(PptxTables, WalkerFillsGapsWithSpacerParagraphs)
{
    struct Case {
        const char* name;
        float secondY;
        int spacers;
        const wchar_t* secondSpacing;
    };
    // The first line stands at 0..12; the second is 12 high.
    const Case cases[] = {
        {"25 pt gap", 37.0f, 2, L"1700"},
        {"9.75 pt gap", 21.75f, 0, L"2175"},
        {"overlap", 8.0f, 0, L"800"},
        // Far beyond any slide: no more spacers than fill the tallest slide.
        {"damaged gap", 1e7f, 404, L"158400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<nsPDFData::CTextLine> column(
            Column({Boxed(Line({PlacedWord(L"one", 0, 0, 10, 12)}), 0, 0, 10, 12),
                    Boxed(Line({PlacedWord(L"two", 0, c.secondY, 10, 12)}), 0, c.secondY, 10, 12)}));
        SlideContext context = FakeContext();
        std::wstring out;
        WriteTextBodyContent(context, out, *column, 0, 0, nullptr);
        EXPECT_EQ(Count(out, L"<a:spcPts val=\"1000\"/>"), c.spacers);
        // Spacers go before the line they push down, so the last spacing in the text is that of
        // the second line.
        const std::size_t second = out.rfind(L"<a:spcPts val=\"");
        EXPECT_EQ(out.substr(second, out.find(L'/', second) - second),
                  L"<a:spcPts val=\"" + std::wstring(c.secondSpacing) + L"\"");
    }
}

TEST(PptxTables, LinesSharingAHeightStandSideBySideInOneParagraph)
{
    // A page number and a running head on one height, then a line 15 pt
    // below (one spacer paragraph): the second of the two would otherwise get
    // a line spacing of 0 or less and vanish.
    struct Case {
        const char* name;
        float headX;
        float headY;
        float headHeight;
        const wchar_t* firstSpacing;
        const wchar_t* lastSpacing;
    };
    // The shared paragraph reaches to the lower of the two ends. With both ending at 12, the line
    // at 27 leaves a gap of 15: one spacer, then 5 + 12 = 17 pt. With the head ending at 14 the
    // gap is 13, which leaves 3 + 12 = 15 pt after the spacer. A head from 3 to 9 lies inside and
    // changes nothing.
    const Case cases[] = {
        {"same height, head right", 131, 0, 12, L"1200", L"1700"},
        {"same height, head left", -60, 0, 12, L"1200", L"1700"},
        // Ending 2 pt lower: the paragraph grows by 2 pt and the next line is
        // measured from there.
        {"a little lower", 131, 2, 12, L"1400", L"1500"},
        {"shorter, inside", 131, 3, 6, L"1200", L"1700"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<nsPDFData::CTextLine> column(
            Column({Boxed(Line({PlacedWord(L"4", 36, 0, 5, 12)}), 36, 0, 5, 12),
                    Boxed(Line({PlacedWord(L"MMWR", c.headX, c.headY, 30, c.headHeight)}), c.headX, c.headY, 30,
                          c.headHeight),
                    Boxed(Line({PlacedWord(L"next", 36, 27, 20, 12)}), 36, 27, 20, 12)}));
        SlideContext context = FakeContext();
        std::wstring out;
        WriteTextBodyContent(context, out, *column, 0, 0, nullptr);
        // One paragraph for the two lines on a shared height, one spacer, and one for the line
        // below.
        EXPECT_EQ(Count(out, L"<a:p>"), 3);
        EXPECT_EQ(Count(out, L"<a:spcPts val=\"1000\"/>"), 1);
        const std::size_t four = out.find(L"<a:t>4</a:t>");
        const std::size_t head = out.find(L"<a:t>MMWR</a:t>");
        ASSERT_NE(four, std::wstring::npos);
        ASSERT_NE(head, std::wstring::npos);
        // Order within the paragraph follows x, not the order of the column's children: a head at
        // -60 comes before the number at 36.
        EXPECT_EQ(four < head, c.headX > 36);
        // The paragraph starts at the leftmost of the two.
        const std::size_t properties = out.find(L"<a:pPr ");
        // The box's edge is at 0, so 36 pt to the right becomes a margin of 457200, while 60 pt to
        // the left becomes a negative indent of -762000 without a margin.
        EXPECT_EQ(out.substr(properties, out.find(L'>', properties) - properties + 1),
                  c.headX > 36 ? L"<a:pPr marL=\"457200\" indent=\"0\">" : L"<a:pPr indent=\"-762000\">");
        const std::size_t first = out.find(L"<a:spcPts val=\"");
        EXPECT_EQ(out.substr(first, out.find(L'/', first) - first),
                  L"<a:spcPts val=\"" + std::wstring(c.firstSpacing) + L"\"");
        const std::size_t last = out.rfind(L"<a:spcPts val=\"");
        EXPECT_EQ(out.substr(last, out.find(L'/', last) - last),
                  L"<a:spcPts val=\"" + std::wstring(c.lastSpacing) + L"\"");
    }
}

// An empty cell without a size takes the presentation program's default of
// 18 pt and swells its row over the text below the table.
TEST(PptxTables, EveryCellCarriesATextSize)
{
    struct Case {
        const char* name;
        float secondRowHeight;
        bool withWords;
        const wchar_t* emptySize;  // of the empty cells of row 2
    };
    // The thin row is 4 pt high, less than the table's usual 8 pt, so its empty cells go down to
    // 400 to avoid stretching it.
    const Case cases[] = {
        {"the size most of the table's text has", 30, true, L"sz=\"800\""},
        {"no taller than a thin row", 4, true, L"sz=\"400\""},
        {"a table without words: the spacer size", 30, false, L"sz=\"1000\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<nsPDFData::CLogicTable> table(Table({0, 20, 20 + c.secondRowHeight}, {0, 50, 100, 150}));
        // Two words at 8 pt stand against one at 14 pt, so 8 pt is the commonest size by words and
        // by letters alike, though the larger heading comes first.
        if (c.withWords) {
            AddCell(*table, 1, 1, 1, 1)->content =
                Column({Boxed(Line({PlacedWord(L"Heading", 2, 2, 40, 14, 14.0f)}), 2, 2, 40, 14)});
            AddCell(*table, 1, 2, 1, 2)->content =
                Column({Boxed(Line({PlacedWord(L"small", 52, 2, 20, 8, 8.0f), PlacedWord(L"words", 74, 2, 20, 8, 8.0f)}),
                              52, 2, 42, 8)});
        }
        AddCell(*table, 2, 1, 2, 2);  // an empty merged cell; column 3 of row 2 has none
        const std::wstring out = TableText(*table);
        const std::wstring second = RowText(out, 1);
        EXPECT_EQ(Count(second, c.emptySize), 3) << "the merged cell's two slots and the uncovered one";
        // The search text also matches `<a:tcPr`, so those hits are passed over by their sixth
        // character.
        for (std::size_t at = out.find(L"<a:tc"); at != std::wstring::npos; at = out.find(L"<a:tc", at + 1)) {
            if (out.compare(at, 6, L"<a:tcP") == 0)
                continue;
            const std::wstring cell = out.substr(at, out.find(L"</a:tc>", at) - at);
            EXPECT_NE(cell.find(L" sz=\""), std::wstring::npos) << std::string(cell.begin(), cell.end());
        }
    }
}
