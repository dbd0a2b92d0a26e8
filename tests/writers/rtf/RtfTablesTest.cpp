// Tables of the rich-text writer: rows, cells with merges, borders and
// shading, and tables whose shape breaks the grid.
#include "tests/writers/rtf/RtfTestSupport.h"

#include <memory>

using namespace rtftest;
using nsPDFData::CLogicTable;
using nsPDFData::CTextLine;

namespace {

// Cells hold one paragraph of one word each; `text` empty gives no content.
LogicTableCell* Cell(int firstRow, int firstColumn, int lastRow, int lastColumn, const std::wstring& text = L"")
{
    auto* cell = new LogicTableCell;
    // Rows and columns count from 1 and the last ones are included, so a cell over two columns of
    // the first row is 1, 1, 1, 2.
    cell->firstRow = firstRow;
    cell->firstColumn = firstColumn;
    cell->lastRow = lastRow;
    cell->lastColumn = lastColumn;
    if (!text.empty()) {
        nsPDFData::CTextWord* word = Word(text);
        // Without a blank after the word, the expected strings can have \cell directly behind the
        // text.
        word->spacesAfter = 0;
        cell->content = Column({SingleParagraph({Line({word})})});
    }
    return cell;
}

// The vectors hold grid lines, not sizes, so n + 1 lines make n rows or columns. The table's x is
// its first column line; the check for an empty vector is needed because front() on one is
// undefined.
std::unique_ptr<CLogicTable> Table(std::vector<float> rows, std::vector<float> columns,
                                   std::initializer_list<LogicTableCell*> cells)
{
    auto table = std::make_unique<CLogicTable>();
    table->rowLines = std::move(rows);
    table->columnLines = std::move(columns);
    table->x = table->columnLines.empty() ? 0.0f : table->columnLines.front();
    for (LogicTableCell* cell : cells)
        table->cells.push_back(cell);
    return table;
}

// Gives all four sides an alpha and a width and leaves the colours at their defaults, which the
// border test expects as colour entry 1.
void AllBorders(LogicTableCell& cell, float width)
{
    CellBorders& b = cell.borders;
    b.leftAlpha = b.rightAlpha = b.topAlpha = b.bottomAlpha = 255.0;
    b.leftWidth = b.rightWidth = b.topWidth = b.bottomWidth = width;
}

struct Fixture {
    CRtfWriter writer;
    explicit Fixture(RtfInstance instance = RtfInstance::Normal) : writer(instance)
    {
        writer.BeginDocument(L"unused.rtf");
    }
    // Sends the table to the method that fits the instance, so one test body can run for both
    // writers. WriteOcrTable also needs an int variable, whose value the tests do not look at. The
    // x is the frame's left edge and matters when inFrame is true.
    std::string Write(const CLogicTable& table, bool inFrame = false, float x = 0.0f)
    {
        if (writer.IsOcr()) {
            int border = 0;
            return writer.WriteOcrTable(table, inFrame, x, 0.0f, border);
        }
        return writer.WriteTable(table, inFrame, x, 0.0f);
    }
};

// The run settings expected before a cell's text in a fresh document, where font 0 and colour 1
// are the first entries. \fs counts half points, so 24 is size 12. The blank at the end closes the
// last control word and is not part of the text.
const std::string kRunA = "\\intbl\\pard\\f0\\fs24\\cf1\\b0\\i0\\charscalex100\\expnd0\\expndtw0 ";

}  // namespace

TEST(RtfTables, WholeTableWithAHorizontalSpan)
{
    Fixture f;
    // Twentieths of a point again: the left edge is 72 * 20 = 1440 and each row is 20 * 20 = 400
    // high. The cell over both columns is written as one cell with the right edge of its last
    // column, 272 * 20 = 5440, and without any merge word.
    auto table = Table({100, 120, 140}, {72, 172, 272}, {Cell(1, 1, 1, 2, L"TA"), Cell(2, 1, 2, 1, L"TB"),
                                                         Cell(2, 2, 2, 2, L"TC")});
    const std::string expected = "\n\\trowd\\irow0\\trgaph0\\trrh400\\trql\\trleft1440"
                                 "\n\\clvertalt\n\\cltxlrtb\\cellx5440 " + kRunA + "TA\\cell"
                                 "\\row"
                                 "\n\\trowd\\irow1\\trgaph0\\trrh400\\trql\\trleft1440"
                                 "\n\\clvertalt\n\\cltxlrtb\\cellx3440 " + kRunA + "TB\\cell"
                                 "\n\\clvertalt\n\\cltxlrtb\\cellx5440 " + kRunA + "TC\\cell"
                                 "\\row\\pard";
    EXPECT_EQ(f.Write(*table), expected);
}

TEST(RtfTables, ARowHoldingTextHasAMinimumHeightAnEmptyRowAnExactOne)
{
    // The output font may wrap a cell's text onto one more line than on the
    // page: an exact height would hide that line.
    for (const RtfInstance instance : {RtfInstance::Normal, RtfInstance::Ocr}) {
        Fixture f(instance);
        // The rows are 20, 5 and 20 points high. In RTF a negative \trrh is an exact height and a
        // positive one a minimum, so the empty middle row gets -100. One cell with text is enough
        // to give the last row a minimum, though its other cell is empty.
        auto table = Table({100, 120, 125, 145}, {72, 172, 272},
                           {Cell(1, 1, 1, 1, L"Head"), Cell(1, 2, 1, 2), Cell(2, 1, 2, 2), Cell(3, 1, 3, 1),
                            Cell(3, 2, 3, 2, L"x")});
        const std::string text = f.Write(*table);
        EXPECT_NE(text.find("\\irow0\\trgaph0\\trrh400\\trql"), std::string::npos) << text;
        EXPECT_NE(text.find("\\irow1\\trgaph0\\trrh-100\\trql"), std::string::npos) << text;
        EXPECT_NE(text.find("\\irow2\\trgaph0\\trrh400\\trql"), std::string::npos) << text;
    }
}

TEST(RtfTables, CellWithFourBlackBordersOfOnePoint)
{
    Fixture f;
    LogicTableCell* cell = Cell(1, 1, 1, 1, L"T");
    // One point is written as \brdrw20. The borders and the cell's text share colour entry 1, so
    // equal colours do not get a second entry.
    AllBorders(*cell, 1.0f);
    auto table = Table({100, 120}, {72, 172}, {cell});
    EXPECT_NE(f.Write(*table).find("\n\\clvertalt\\clbrdrl\\brdrs\\brdrcf1\\brdrw20"
                                   "\n\\clbrdrt\\brdrs\\brdrcf1\\brdrw20"
                                   "\n\\clbrdrr\\brdrs\\brdrcf1\\brdrw20"
                                   "\n\\clbrdrb\\brdrs\\brdrcf1\\brdrw20"
                                   "\n\\cltxlrtb\\cellx3440 " + kRunA + "T\\cell"),
              std::string::npos);
}

TEST(RtfTables, RowHeadsCellEdgesMergesBordersAndEnds)
{
    {
        Fixture f;
        auto table = Table({100, 120}, {72, 172}, {Cell(1, 1, 1, 1)});
        EXPECT_EQ(f.Write(*table).rfind("\n\\trowd\\irow0\\trgaph0\\trrh-400\\trql\\trleft1440\n", 0), 0u);
        // Inside a frame the row has no \trleft, and cell edges count from the frame's left side:
        // (172 - 72) * 20 = 2000, where the same cell outside a frame ends at 3440.
        EXPECT_EQ(f.Write(*table, true, 72.0f).rfind("\n\\trowd\\irow0\\trgaph0\\trrh-400\\trql\n", 0), 0u);
        EXPECT_NE(f.Write(*table, true, 72.0f).find("\\cellx2000 "), std::string::npos);
        // No cell of this table has text, so the empty cell's paragraph is written without a font
        // size.
        EXPECT_NE(f.Write(*table).find("\\cellx3440 \\pard\\intbl\\cell\\row\\pard"), std::string::npos);
    }
    {
        Fixture f;
        // The second cell spans the columns from 10 to 30, so the row has two edges, not three,
        // and the last one is 30 * 20 = 600.
        auto table = Table({100, 120}, {0, 10, 20, 30}, {Cell(1, 1, 1, 1), Cell(1, 2, 1, 3)});
        const std::string text = f.Write(*table);
        EXPECT_EQ(Count(text, "\\cellx"), 2);
        EXPECT_NE(text.find("\\cellx600 "), std::string::npos);
    }
    for (const RtfInstance instance : {RtfInstance::Normal, RtfInstance::Ocr}) {
        // A cell over three rows: its text once, in the first of its merged
        // cells; a copy in the others stays hidden under the merged cell yet
        // is found, copied and read out.
        Fixture f(instance);
        auto table = Table({0, 10, 20, 30}, {0, 10}, {Cell(1, 1, 3, 1, L"M")});
        const std::string text = f.Write(*table);
        EXPECT_EQ(Count(text, "\n\\clvmgf"), 1);
        EXPECT_EQ(Count(text, "\n\\clvmrg"), 2);
        // Control words are in lower case, so a capital M can be counted without matching any of
        // them.
        EXPECT_EQ(Count(text, "M"), 1) << text;
        EXPECT_LT(text.find("M"), text.find("\n\\clvmrg"));
        // The two lower cells of the merge still get an empty paragraph each. The cell with the
        // text does not match this search, since its run begins with \intbl\pard.
        EXPECT_EQ(Count(text, "\\pard\\intbl\\fs24"), 2) << text;
    }
    {
        // Sides without a ruling write nothing, but their colours are in the table.
        Fixture f;
        LogicTableCell* cell = Cell(1, 1, 1, 1);
        // Colours are numbered in the order they are met: the red of the left side is 1, the black
        // of the other sides is 2 and the blue fill is 3. That is why the top border uses \brdrcf2
        // and the shading \clcbpat3.
        cell->borders.leftRed = 255;
        cell->borders.topAlpha = 255;
        cell->borders.topWidth = 0.7f;
        cell->fillAlpha = 255;
        cell->fillBlue = 255;
        auto table = Table({0, 10}, {0, 10}, {cell});
        const std::string text = f.Write(*table);
        EXPECT_EQ(Count(text, "\\clbrdr"), 1);
        EXPECT_NE(text.find("\\clbrdrt\\brdrs\\brdrcf2\\brdrw14\n\n\\clcbpat3\n\\cltxlrtb"), std::string::npos)
            << text;
        const std::string colours = f.writer.Document()->Assemble();
        EXPECT_NE(colours.find("{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue0;\\red0\\green0\\blue255;}"),
                  std::string::npos)
            << colours;
    }
    {
        Fixture ocr(RtfInstance::Ocr);
        LogicTableCell* cell = Cell(1, 1, 1, 1);
        cell->borders.topAlpha = 255;
        // The OCR writer turns 0.7f into 13 where the normal one above gives 14. It also puts a
        // blank between \intbl and \cell.
        cell->borders.topWidth = 0.7f;
        auto table = Table({0, 10}, {0, 10}, {cell});
        const std::string text = ocr.Write(*table);
        EXPECT_NE(text.find("\\brdrw13"), std::string::npos);
        EXPECT_NE(text.find("\\cellx200 \\pard\\intbl \\cell\\row\\pard"), std::string::npos) << text;
    }
}

// An empty cell without a paragraph of its own takes the properties in force
// before it, such as the exact line height of the spacer above the table, and
// a reader makes its row that tall.
TEST(RtfTables, EveryCellStartsItsOwnParagraphAtTheTablesTextSize)
{
    for (const RtfInstance instance : {RtfInstance::Normal, RtfInstance::Ocr}) {
        SCOPED_TRACE(instance == RtfInstance::Ocr ? "OCR" : "normal");
        Fixture f(instance);
        // Only one cell has text, at size 12, and the empty cells are expected to take that size
        // as \fs24, both before the text and after it.
        auto table = Table({100, 120, 140}, {72, 172, 272},
                           {Cell(1, 1, 1, 1), Cell(1, 2, 1, 2, L"Head"), Cell(2, 1, 2, 2)});
        const std::string text = f.Write(*table);
        EXPECT_EQ(Count(text, "\\cellx"), 3) << text;
        for (std::size_t at = text.find("\\cellx"); at != std::string::npos; at = text.find("\\cellx", at + 1)) {
            // The search for the end starts 6 characters on, just behind "\cellx", which would
            // otherwise match "\cell" itself. The piece between is all that belongs to this one
            // cell.
            const std::string cell = text.substr(at, text.find("\\cell", at + 6) - at);
            EXPECT_NE(cell.find("\\pard"), std::string::npos) << cell;
            EXPECT_NE(cell.find("\\intbl"), std::string::npos) << cell;
        }
        const std::string ending = instance == RtfInstance::Ocr ? " \\cell" : "\\cell";
        EXPECT_NE(text.find("\\cellx3440 \\pard\\intbl\\fs24" + ending), std::string::npos) << text;
        EXPECT_NE(text.find("\\cellx5440 \\pard\\intbl\\fs24" + ending + "\\row\\pard"), std::string::npos) << text;
    }
}

TEST(RtfTables, CellsOutsideTheGridAreClippedAndTheFirstClaimWins)
{
    Fixture f;
    // In this grid of 2 by 2, "second" loses its whole text because its first position is taken,
    // even though column 2 was free. "wide" is cut to row 2, columns 1 and 2, and ends at 20 * 20
    // = 400. "up" is cut to row 1, column 2, and "nowhere" touches no position.
    auto table = Table({0, 10, 20}, {0, 10, 20},
                       {Cell(1, 1, 1, 1, L"first"), Cell(1, 1, 1, 2, L"second"), Cell(2, 0, 5, 9, L"wide"),
                        Cell(7, 7, 8, 8, L"nowhere"), Cell(-3, 2, 1, 2, L"up")});
    const std::string text = f.Write(*table);
    EXPECT_EQ(Count(text, "\\cellx"), 3) << text;
    EXPECT_NE(text.find("first\\cell"), std::string::npos);
    EXPECT_EQ(text.find("second"), std::string::npos);
    EXPECT_NE(text.find("\\cellx400 " + kRunA + "wide\\cell"), std::string::npos) << text;
    EXPECT_NE(text.find("up\\cell"), std::string::npos);
    EXPECT_EQ(text.find("nowhere"), std::string::npos);
    EXPECT_TRUE(BracesBalance(text));
}

TEST(RtfTables, TablesWithoutAGridKeepTheirText)
{
    Fixture f;
    // A single row line encloses no row, so no \trowd can be written. The words must still come
    // out, as text outside a table.
    auto table = Table({10}, {0, 10}, {Cell(1, 1, 1, 1, L"kept")});
    const std::string text = f.Write(*table);
    EXPECT_EQ(text.find("\\trowd"), std::string::npos);
    EXPECT_NE(text.find("kept"), std::string::npos);
}

TEST(RtfTables, ATableInsideACellBecomesParagraphsOfTheCell)
{
    for (RtfInstance instance : {RtfInstance::Normal, RtfInstance::Ocr}) {
        Fixture f(instance);
        auto inner = Table({0, 5, 10}, {0, 5}, {Cell(1, 1, 1, 1, L"in1"), Cell(2, 1, 2, 1, L"in2")});
        LogicTableCell* outer = Cell(1, 1, 1, 1);
        // The inner table is the content of the outer cell's first paragraph, with a normal
        // paragraph behind it. release() passes it on as the bare pointer that the paragraph's
        // list takes.
        outer->content = Column({SingleParagraph({inner.release()}), SingleParagraph({Line({Word(L"after")})})});
        LogicTableCell* second = Cell(1, 2, 1, 2, L"next");
        auto table = Table({0, 50}, {0, 50, 100}, {outer, second});
        const std::string text = f.Write(*table);
        // One \trowd and one \row show that only the outer table makes a row. The inner cells'
        // words are still there, in order of no concern to this test.
        EXPECT_EQ(Count(text, "\\trowd"), 1) << text;
        EXPECT_EQ(Count(text, "\\row"), 1);
        for (const char* word : {"in1", "in2", "after", "next"})
            EXPECT_NE(text.find(word), std::string::npos) << word;
        EXPECT_TRUE(BracesBalance(text));
    }
}
