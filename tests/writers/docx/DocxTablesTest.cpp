/*
 * Checks the Word table markup built from logical cells. Cells are handed to a builder sized in
 * rows and columns, together with the row and column edges in points; the table is assembled
 * afterwards from what the builder holds. Cell positions count from 1 and include the last row and
 * column, and lengths come out in twips, 20 to a point. The tests cover the exact bytes of a
 * single cell, merging, borders, shading and cells that do not fit the grid.
 */
#include "writers/docx/DocxTables.h"

#include "model/PageRecords.h"
#include "tests/writers/docx/DocxTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace docxtest;

namespace {

// Resumes behind each match, so overlapping occurrences count once; an empty needle would keep the
// loop from advancing.
int Count(const std::wstring& text, const std::wstring& needle)
{
    int count = 0;
    for (auto at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// Mind the argument order: the first corner's row and column, then the last corner's, both
// inclusive. A cell over columns 2 to 4 of row 1 is Cell(1, 2, 1, 4). Borders and fill keep their
// defaults, which the tests below see written as nil borders and no shading.
std::unique_ptr<LogicTableCell> Cell(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    auto cell = std::make_unique<LogicTableCell>();
    cell->firstRow = firstRow;
    cell->firstColumn = firstColumn;
    cell->lastRow = lastRow;
    cell->lastColumn = lastColumn;
    return cell;
}

// The w:tc elements of one w:tr, in order.
std::vector<std::wstring> RowCells(const std::wstring& row)
{
    std::vector<std::wstring> cells;
    for (auto at = row.find(L"<w:tc>"); at != std::wstring::npos; at = row.find(L"<w:tc>", at + 1))
        cells.push_back(row.substr(at, row.find(L"</w:tc>", at) - at));
    return cells;
}

// Cuts the table at each exact row tag; the closing bracket in the search text keeps the row
// property elements from matching. The pieces leave out the closing tag.
std::vector<std::wstring> Rows(const std::wstring& table)
{
    std::vector<std::wstring> rows;
    for (auto at = table.find(L"<w:tr>"); at != std::wstring::npos; at = table.find(L"<w:tr>", at + 1))
        rows.push_back(table.substr(at, table.find(L"</w:tr>", at) - at));
    return rows;
}

const std::wstring kCellText = L"<w:p><w:r><w:t>x</w:t></w:r></w:p>";

}  // namespace

TEST(DocxTable, OnePlainCellHasTheExactTableBytes)
{
    // Edges, not sizes, so each list has one entry more than there are rows or columns. The height
    // is 130 - 100 = 30 points, written as 600, and the width is 222 - 72 = 150 points, written as
    // 3000. The first column edge gives the indent: 72 points are 1440.
    const std::vector<float> rows{100, 130};
    const std::vector<float> columns{72, 222};
    DocxTableBuilder builder(1, 1);
    auto cell = Cell(1, 1, 1, 1);
    AddDocxTableCell(*cell, builder, kCellText, rows, columns);

    // All four sides of a cell without lines share these attributes, so only the element name
    // differs in the expected text.
    const std::wstring nilSide = L" w:space=\"0\" w:color=\"auto\" w:val=\"nil\" w:sz=\"0\"/>";
    EXPECT_EQ(AssembleDocxTable(builder, false, columns),
              L"<w:tbl><w:tblPr><w:tblW  w:w=\"0\" w:type=\"auto\"/><w:jc w:val=\"left\"/>"
              L"<w:tblInd  w:w=\"1440\" w:type=\"dxa\"/><w:tblLayout w:type=\"fixed\"/>"
              L"<w:tblCellMar><w:top  w:type=\"dxa\" w:w=\"0\"/><w:left  w:type=\"dxa\" w:w=\"0\"/>"
              L"<w:bottom  w:type=\"dxa\" w:w=\"0\"/><w:right  w:type=\"dxa\" w:w=\"0\"/></w:tblCellMar>"
              L"<w:tblLook w:val=\"01E0\"/></w:tblPr>"
              L"<w:tblGrid><w:gridCol w:w=\"3000\"/></w:tblGrid>"
              L"<w:tr><w:trPr><w:trHeight  w:val=\"600\" w:hRule=\"exact\"/></w:trPr>"
              L"<w:tc><w:tcPr><w:tcW  w:w=\"3000\" w:type=\"dxa\"/><w:tcBorders>"
              L"<w:top" + nilSide + L"<w:left" + nilSide + L"<w:bottom" + nilSide + L"<w:right" + nilSide +
              L"</w:tcBorders></w:tcPr>" + kCellText + L"</w:tc></w:tr></w:tbl>");
    // Inside a text box the table has no indent.
    EXPECT_EQ(AssembleDocxTable(builder, true, columns).find(L"w:tblInd"), std::wstring::npos);
}

TEST(DocxTable, MergedCellsSpanColumnsAndRows)
{
    // Three rows, five columns. Row 1: columns 2 to 4 merged. Rows 2 and 3:
    // column 1 merged downward.
    const std::vector<float> rows{0, 20, 40, 60};
    // Every column is 10 points wide, which makes the merged width below easy to tell from a
    // single one.
    const std::vector<float> columns{0, 10, 20, 30, 40, 50};
    DocxTableBuilder builder(3, 5);
    std::vector<std::unique_ptr<LogicTableCell>> cells;
    cells.push_back(Cell(1, 1, 1, 1));
    cells.push_back(Cell(1, 2, 1, 4));
    cells.push_back(Cell(1, 5, 1, 5));
    cells.push_back(Cell(2, 1, 3, 1));
    for (int row = 2; row <= 3; ++row)
        for (int column = 2; column <= 5; ++column)
            cells.push_back(Cell(row, column, row, column));
    // Each cell's text names its first row and column, so the checks can tell which cell ended up
    // where.
    for (const auto& cell : cells)
        builder.AddCell(*cell, rows, columns, L"<w:p><w:r><w:t>r" + std::to_wstring(cell->firstRow) + L"c" +
                                                  std::to_wstring(cell->firstColumn) + L"</w:t></w:r></w:p>");

    const std::vector<std::wstring> written = Rows(builder.TableXml(columns, false));
    ASSERT_EQ(written.size(), 3u);
    const std::vector<std::wstring> first = RowCells(written[0]);
    ASSERT_EQ(first.size(), 3u) << "columns 1, 2 (spanning 3) and 5";
    // Columns 2 to 4 reach from 10 to 40 points, so the merged cell is 30 points wide, or 600
    // twips, with a span of 3.
    EXPECT_NE(first[1].find(L"<w:tcW  w:w=\"600\" w:type=\"dxa\"/><w:gridSpan w:val=\"3\"/>"), std::wstring::npos);
    EXPECT_NE(first[2].find(L"r1c5"), std::wstring::npos);

    const std::vector<std::wstring> second = RowCells(written[1]);
    const std::vector<std::wstring> third = RowCells(written[2]);
    // A cell merged downward still needs an element in every row it covers, so row 3 has five
    // cells although only four were added for it.
    ASSERT_EQ(second.size(), 5u);
    ASSERT_EQ(third.size(), 5u);
    EXPECT_NE(second[0].find(L"<w:vMerge w:val=\"restart\"/><w:tcBorders>"), std::wstring::npos);
    EXPECT_NE(second[0].find(L"r2c1"), std::wstring::npos);
    // The continuation carries a bare merge mark and an empty paragraph only.
    EXPECT_NE(third[0].find(L"<w:vMerge /><w:tcBorders>"), std::wstring::npos);
    // The text belongs to the row where the merge starts; repeating it in the continuation would
    // put it into the document twice.
    EXPECT_EQ(third[0].find(L"r2c1"), std::wstring::npos);
    EXPECT_NE(third[0].find(L"</w:tcPr><w:p><w:pPr/></w:p>"), std::wstring::npos);
    EXPECT_EQ(Count(written[1] + written[2], L"w:gridSpan"), 0);
}

TEST(DocxTable, BordersAreWrittenInEighthsOfAPointInTheSchemaOrder)
{
    // Width is in points and is written in eighths: 0.5 becomes 4 and 1.5 becomes 12. An alpha of
    // 0 turns the line into nil with an automatic colour, whatever dash and colour were given.
    struct Case {
        const char* name;
        float width;
        double alpha;
        int dash;
        std::wstring expected;
    };
    const Case cases[] = {
        {"half a point, solid", 0.5f, 255, 0, L"<w:top w:space=\"0\" w:color=\"1A2B3C\" w:val=\"single\" w:sz=\"4\"/>"},
        {"one point dotted", 1.0f, 255, 2, L"<w:top w:space=\"0\" w:color=\"1A2B3C\" w:val=\"dotted\" w:sz=\"8\"/>"},
        {"dash style 5 draws solid", 2.0f, 255, 5, L"<w:top w:space=\"0\" w:color=\"1A2B3C\" w:val=\"single\" w:sz=\"16\"/>"},
        {"no line keeps its size", 1.5f, 0, 1, L"<w:top w:space=\"0\" w:color=\"auto\" w:val=\"nil\" w:sz=\"12\"/>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildCellBorderXml(L"w:top", c.width, L"1A2B3C", c.alpha, c.dash), c.expected) << c.name;

    auto cell = Cell(1, 1, 1, 1);
    // Only the left and top sides get a visible line. Their different widths and colours tell the
    // two apart in the output.
    cell->borders.leftAlpha = cell->borders.topAlpha = 255;
    cell->borders.leftWidth = 1;
    cell->borders.topWidth = 2;
    // Border colours run from 0 to 255 and are written in upper-case hex, unlike the word colours,
    // which are fractions written in lower case.
    cell->borders.topRed = 255;
    DocxTableBuilder builder(1, 1);
    AddDocxTableCell(*cell, builder, kCellText, {0, 10}, {0, 10});
    const std::wstring& tc = builder.cellXml[0];
    const std::size_t top = tc.find(L"<w:top w:space=\"0\" w:color=\"FF0000\" w:val=\"single\" w:sz=\"16\"/>");
    const std::size_t left = tc.find(L"<w:left w:space=\"0\" w:color=\"000000\" w:val=\"single\" w:sz=\"8\"/>");
    const std::size_t bottom = tc.find(L"<w:bottom ");
    const std::size_t right = tc.find(L"<w:right ");
    ASSERT_NE(top, std::wstring::npos) << tc;
    ASSERT_NE(left, std::wstring::npos) << tc;
    // The sides must appear as top, left, bottom, right. Bottom and right have no line here but
    // are written all the same.
    EXPECT_LT(top, left);
    EXPECT_LT(left, bottom);
    EXPECT_LT(bottom, right);
}

TEST(DocxTable, ShadingOnlyForAFilledCell)
{
    auto cell = Cell(1, 1, 1, 1);
    DocxTableBuilder plain(1, 1);
    AddDocxTableCell(*cell, plain, kCellText, {0, 10}, {0, 10});
    EXPECT_EQ(plain.cellXml[0].find(L"w:shd"), std::wstring::npos);

    // The channels 204, 230 and 255 are CC, E6 and FF in hex. The shading has to stand directly
    // behind the borders and close the cell's properties.
    cell->fillRed = 204;
    cell->fillGreen = 230;
    cell->fillBlue = 255;
    cell->fillAlpha = 255;
    DocxTableBuilder filled(1, 1);
    AddDocxTableCell(*cell, filled, kCellText, {0, 10}, {0, 10});
    EXPECT_NE(filled.cellXml[0].find(L"</w:tcBorders><w:shd  w:val=\"clear\" w:color=\"auto\" w:fill=\"CCE6FF\"/>"
                                     L"</w:tcPr>"),
              std::wstring::npos)
        << filled.cellXml[0];
}

TEST(DocxTable, RowsWithoutAFirstColumnCellAndCellsOutsideTheGridAreLeftOut)
{
    const std::vector<float> rows{0, 10, 20};
    const std::vector<float> columns{0, 10, 20};
    DocxTableBuilder builder(2, 2);
    auto a = Cell(1, 1, 1, 1);
    auto b = Cell(2, 2, 2, 2);       // row 2 has no first-column cell
    // Its last row and column are 3 in a grid of 2, and the edge lists have no entry for the far
    // side of such a cell.
    auto outside = Cell(2, 2, 3, 3);  // a damaged table: past the grid
    // Ends before it begins, so it covers no grid position at all.
    auto inverted = Cell(2, 2, 1, 1);
    for (const LogicTableCell* cell : {a.get(), b.get(), outside.get(), inverted.get()})
        AddDocxTableCell(*cell, builder, kCellText, rows, columns);

    const std::wstring table = AssembleDocxTable(builder, false, columns);
    // Only the first row is left: row 2 goes as a whole, and the valid cell in its second column
    // goes with it.
    EXPECT_EQ(Count(table, L"<w:tr>"), 1);
    EXPECT_EQ(Count(table, L"<w:tc>"), 1);
    // The grid comes from the column edges and not from the cells, so both columns stay declared
    // at 10 points, or 200 twips.
    EXPECT_EQ(Count(table, L"<w:gridCol w:w=\"200\"/>"), 2);
}
