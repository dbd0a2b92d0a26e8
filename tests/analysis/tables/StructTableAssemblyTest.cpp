#include "analysis/tables/StructTableAssembly.h"
#include "TableFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace nsPDFData;

namespace {

struct WordSpec {
    std::wstring text;
    float x;
    float width;
};

// A raw line at `y` (height 12) of 10-point words.
CTextLine* RawLine(float y, std::initializer_list<WordSpec> words, float height = 12.0f)
{
    auto* line = new CTextLine(TEXT_KIND_RAW_LINE);
    for (const WordSpec& spec : words) {
        auto* word = new CTextWord();
        word->text = spec.text;
        word->x = spec.x;
        word->y = y;
        word->width = spec.width;
        word->height = height;
        word->style.size = 10.0f;
        line->children.push_back(word);
    }
    line->x = words.begin()->x;
    line->y = y;
    line->width = (words.end() - 1)->x + (words.end() - 1)->width - line->x;
    line->height = height;
    return line;
}

// A letter page whose one block has one column holding `lines`.
void FillPage(CTextPage& page, std::initializer_list<CTextLine*> lines)
{
    page.width = 612.0f;
    page.height = 792.0f;
    auto* column = new CTextLine(TEXT_KIND_LINE);
    for (CTextLine* line : lines)
        column->childLines.push_back(line);
    auto* block = new CTextLine(TEXT_KIND_BLOCK);
    block->childLines.push_back(column);
    page.blocks.push_back(block);
}

std::vector<RegionBox> PageRegion(const CTextPage& page)
{
    RegionBox region;
    region.width = page.width;
    region.height = page.height;
    return {region};
}

std::wstring PieceText(const CTextLine* piece)
{
    std::wstring text;
    // A piece of several lines: the lines' texts joined by '/'.
    for (const CTextBase* child : piece->childLines)
        text += (text.empty() ? L"" : L"/") + PieceText(static_cast<const CTextLine*>(child));
    for (const CTextBase* child : piece->children)
        text += (text.empty() ? L"" : L" ") + static_cast<const CTextWord*>(child)->text;
    return text;
}

// The grid as texts, row by row: "" for an empty slot, "#" for a covered one.
std::vector<std::vector<std::wstring>> GridTexts(const CTable& table)
{
    std::vector<std::vector<std::wstring>> texts;
    for (const auto& row : table.grid) {
        texts.emplace_back();
        for (const CExcelCell& slot : row) {
            if (slot.index == STRUCT_SLOT_COVERED)
                texts.back().push_back(L"#");
            else if (slot.index == STRUCT_SLOT_EMPTY)
                texts.back().push_back(L"");
            else
                texts.back().push_back(PieceText(table.cells[static_cast<std::size_t>(slot.index) - 1].source));
        }
    }
    return texts;
}

CTable* PageTable(const CTextPage& page, StructTableStore& store)
{
    TableList tables;
    BuildRegionTables(PageRegion(page), page, tables, store);
    EXPECT_EQ(tables.size(), 1u);
    return tables.empty() ? nullptr : tables.front();
}

using Grid = std::vector<std::vector<std::wstring>>;

}  // namespace

TEST(StructTableAssembly, LinesAreCutOnlyAtGapsWiderThanFourFifthsOfTheFontSize)
{
    struct Case {
        float gap;
        Grid expected;
    };
    const Case cases[] = {
        {9.0f, {{L"left", L"right"}}},
        {8.0f, {{L"left right"}}},  // exactly 0.8 x 10 pt stays one piece
        {0.0f, {{L"left right"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        CTextPage page;
        FillPage(page, {RawLine(100, {{L"left", 50, 30}, {L"right", 80 + c.gap, 30}})});
        StructTableStore store;
        const CTable* table = PageTable(page, store);
        EXPECT_EQ(GridTexts(*table), c.expected);
        // A line that is not cut is its own piece: no copy is made.
        EXPECT_EQ(store.PieceCount(), c.expected[0].size() == 1 ? 0u : 2u);
    }
}

// A wide gap of a line with neighbours cuts it only where a neighbouring row
// shares the gap: justification widens word gaps without lining them up.
TEST(StructTableAssembly, AWideGapCutsALineWithNeighboursOnlyWhereANeighbouringRowSharesIt)
{
    struct Case {
        const char* name;
        std::vector<std::pair<float, std::vector<WordSpec>>> lines;  // y, words
        std::vector<std::wstring> pieces;                            // sorted
    };
    const Case cases[] = {
        // The middle line's 12-point gap meets 3-point gaps above and below.
        {"justified prose",
         {{100, {{L"aa", 50, 40}, {L"bb", 93, 40}, {L"cc", 136, 40}}},
          {112, {{L"dd", 50, 40}, {L"ee", 102, 30}, {L"ff", 135, 41}}},
          {124, {{L"gg", 50, 30}, {L"hh", 83, 40}, {L"ii", 126, 50}}}},
         {L"aa bb cc", L"dd ee ff", L"gg hh ii"}},
        // Rows of words set in columns share their white.
        {"columns",
         {{100, {{L"a1", 50, 20}, {L"b1", 110, 20}}}, {112, {{L"a2", 50, 30}, {L"b2", 110, 20}}}},
         {L"a1", L"a2", L"b1", L"b2"}},
        // Right-aligned numbers of different widths stagger their gaps: a
        // neighbour cut there too needs to share only a space of white.
        {"staggered cuts",
         {{100, {{L"yy", 50, 16.5f}, {L"94", 75, 15}}}, {112, {{L"x", 50, 10}, {L"189", 70, 20}}}},
         {L"189", L"94", L"x", L"yy"}},
        // The same stagger where the neighbour's gap is no cut of its own.
        {"staggered spaces",
         {{100, {{L"yy", 50, 16.5f}, {L"94", 73, 17}}}, {112, {{L"x", 50, 10}, {L"189", 70, 20}}}},
         {L"x 189", L"yy 94"}},
        // The row below is two lines: their words together leave the white.
        {"row of two lines",
         {{100, {{L"Population", 50, 50}, {L"Area", 112, 28}}}, {112, {{L"8.9", 60, 15}}},
          {112, {{L"83,879", 120, 20}}}},
         {L"8.9", L"83,879", L"Area", L"Population"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextPage page;
        page.width = 612.0f;
        page.height = 792.0f;
        auto* column = new CTextLine(TEXT_KIND_LINE);
        for (const auto& [y, words] : c.lines) {
            auto* line = new CTextLine(TEXT_KIND_RAW_LINE);
            for (const WordSpec& spec : words) {
                auto* word = new CTextWord();
                word->text = spec.text;
                word->x = spec.x;
                word->y = y;
                word->width = spec.width;
                word->height = 10.0f;
                word->style.size = 10.0f;
                line->children.push_back(word);
            }
            line->SetBox(RectF{words.front().x, y, words.back().x + words.back().width - words.front().x, 10.0f});
            column->childLines.push_back(line);
        }
        auto* block = new CTextLine(TEXT_KIND_BLOCK);
        block->childLines.push_back(column);
        page.blocks.push_back(block);
        StructTableStore store;
        const CTable* table = PageTable(page, store);
        std::vector<std::wstring> pieces;
        for (const CShowCell& cell : table->cells)
            pieces.push_back(PieceText(cell.source));
        std::sort(pieces.begin(), pieces.end());
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(StructTableAssembly, UprightRulesCutLinesAtNarrowGaps)
{
    using tabletest::NewFilledRect;
    using tabletest::NewLineGroup;
    // A row of a narrow ruled table: 4-pt gaps, well below 0.8 x 10 pt.
    struct Case {
        const char* name;
        std::vector<PathGroup*> rules;
        Grid expected;
    };
    const Case cases[] = {
        {"no rules", {}, {{L"Roads 1,200 1,248"}}},
        {"stroked and filled", {NewLineGroup(82, 95, 82, 125, 0.5f), NewFilledRect(111, 95, 1, 30, {})},
         {{L"Roads", L"1,200", L"1,248"}}},
        // Ending above the line's middle, running through a word, white, or
        // too wide for a rule.
        {"above the line", {NewLineGroup(82, 60, 82, 104, 0.5f)}, {{L"Roads 1,200 1,248"}}},
        {"through a word", {NewLineGroup(70, 95, 70, 125, 0.5f)}, {{L"Roads 1,200 1,248"}}},
        {"white", {NewLineGroup(82, 95, 82, 125, 0.5f, {255, 255, 255})}, {{L"Roads 1,200 1,248"}}},
        {"wide bar", {NewFilledRect(80.5f, 95, 3, 30, {})}, {{L"Roads 1,200 1,248"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextPage page;
        FillPage(page, {RawLine(100, {{L"Roads", 50, 30}, {L"1,200", 84, 26}, {L"1,248", 114, 26}})});
        page.pathGroups = c.rules;
        StructTableStore store;
        EXPECT_EQ(GridTexts(*PageTable(page, store)), c.expected);
    }
}

TEST(StructTableAssembly, CutPiecesSpanTheirWordsAndKeepTheLinesHeight)
{
    CTextPage page;
    FillPage(page, {RawLine(100, {{L"a", 50, 10}, {L"b", 62, 10}, {L"c", 100, 20}}, 14.0f)});
    StructTableStore store;
    const CTable* table = PageTable(page, store);
    ASSERT_EQ(table->cells.size(), 2u);
    const CTextLine* second = table->cells[1].source;
    EXPECT_EQ(PieceText(table->cells[0].source), L"a b");
    EXPECT_EQ(table->cells[0].source->Box(), (RectF{50, 100, 22, 14}));
    EXPECT_EQ(second->Box(), (RectF{100, 100, 20, 14}));
    EXPECT_EQ(second->kind, TEXT_KIND_RAW_LINE);
    EXPECT_EQ(table->rowPositions, (std::vector<float>{100, 114}));
    EXPECT_EQ(table->columnPositions, (std::vector<float>{50, 72, 120}));
}

TEST(StructTableAssembly, ThreeByThreeGridOfWords)
{
    CTextPage page;
    FillPage(page, {RawLine(100, {{L"a1", 50, 20}, {L"b1", 110, 20}, {L"c1", 170, 20}}),
                    RawLine(120, {{L"a2", 50, 20}, {L"b2", 110, 20}, {L"c2", 170, 20}}),
                    RawLine(140, {{L"a3", 50, 20}, {L"b3", 110, 20}, {L"c3", 170, 20}})});
    StructTableStore store;
    const CTable* table = PageTable(page, store);
    EXPECT_EQ(GridTexts(*table),
              (Grid{{L"a1", L"b1", L"c1"}, {L"a2", L"b2", L"c2"}, {L"a3", L"b3", L"c3"}}));
    for (const CShowCell& cell : table->cells)
        EXPECT_EQ(cell.start, cell.end);
}

TEST(StructTableAssembly, RowsJoinByVerticalOverlapUnlessAMemberOverlapsHorizontally)
{
    struct Case {
        const char* name;
        float secondY;
        float secondX;
        Grid expected;
    };
    const Case cases[] = {
        // Two lines of a heading, one below the other: two rows.
        {"stacked", 112, 50, {{L"first"}, {L"second"}}},
        // Reaching 2 pt (over 10 % of 12 pt) above the first's bottom, beside it.
        {"beside", 110, 200, {{L"first", L"second"}}},
        // The same height, but under the first piece: a row of its own.
        {"under", 110, 60, {{L"first"}, {L"second"}}},
        // Exactly 10 % above the bottom is not enough.
        {"barely", 110.8f, 200, {{L"first", L""}, {L"", L"second"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextPage page;
        FillPage(page, {RawLine(100, {{L"first", 50, 40}}), RawLine(c.secondY, {{L"second", c.secondX, 40}})});
        StructTableStore store;
        EXPECT_EQ(GridTexts(*PageTable(page, store)), c.expected);
    }
}

TEST(StructTableAssembly, AHeadingAloneInItsRowJoinsAColumnWithoutWideningIt)
{
    CTextPage page;
    FillPage(page, {RawLine(80, {{L"Heading", 50, 200}}),
                    RawLine(100, {{L"a", 50, 20}, {L"b", 150, 20}}),
                    RawLine(120, {{L"c", 50, 20}, {L"d", 150, 20}})});
    StructTableStore store;
    EXPECT_EQ(GridTexts(*PageTable(page, store)), (Grid{{L"Heading", L""}, {L"a", L"b"}, {L"c", L"d"}}));
}

TEST(StructTableAssembly, PiecesMustLieMoreThanSixtyPercentInsideTheRegion)
{
    const RectF region{0, 0, 100, 100};
    EXPECT_FALSE(PieceInRegion(region, RectF{-40, 10, 100, 10}));  // 60 %
    EXPECT_TRUE(PieceInRegion(region, RectF{-39, 10, 100, 10}));   // 61 %
    EXPECT_TRUE(PieceInRegion(region, RectF{10, 10, 50, 10}));
    EXPECT_FALSE(PieceInRegion(region, RectF{100, 10, 50, 10}));   // touching only
    EXPECT_FALSE(PieceInRegion(RectF{0, 0, 0.9f, 100}, RectF{0, 10, 0.5f, 10}));

    CTextPage page;
    FillPage(page, {RawLine(100, {{L"in", 50, 20}}), RawLine(200, {{L"out", 600, 30}})});
    StructTableStore store;
    EXPECT_EQ(GridTexts(*PageTable(page, store)), (Grid{{L"in"}}));
}

TEST(StructTableAssembly, HorizontalOverlapIsMeasuredAgainstTheNarrowerPiece)
{
    EXPECT_TRUE(PiecesOverlapHorizontally(RectF{0, 0, 100, 10}, RectF{70, 0, 10, 10}));
    EXPECT_TRUE(PiecesOverlapHorizontally(RectF{0, 0, 100, 10}, RectF{96, 0, 10, 10}));   // 4 of 10
    EXPECT_FALSE(PiecesOverlapHorizontally(RectF{0, 0, 100, 10}, RectF{98, 0, 10, 10}));  // 2 of 10
    EXPECT_FALSE(PiecesOverlapHorizontally(RectF{0, 0, 10, 10}, RectF{50, 0, 10, 10}));
}

TEST(StructTableAssembly, OutOfFlowLinesAreCollectedAfterTheBlocks)
{
    CTextPage page;
    FillPage(page, {RawLine(100, {{L"flow", 50, 20}})});
    auto* item = new OutOfFlowItem();
    item->item = RawLine(100, {{L"aside", 300, 20}});
    page.outOfFlow.push_back(item);
    StructTableStore store;
    EXPECT_EQ(GridTexts(*PageTable(page, store)), (Grid{{L"flow", L"aside"}}));
}

TEST(StructTableAssembly, EmptyPagesGiveEmptyTablesAndMergeToNothing)
{
    CTextPage page;
    page.width = 612;
    page.height = 792;
    StructTableStore store;
    const CTable* empty = PageTable(page, store);
    EXPECT_TRUE(empty->cells.empty() && empty->grid.empty() && empty->rowPositions.empty() &&
                empty->columnPositions.empty());

    CTable merged;
    MergeTablesIntoOne(merged, {const_cast<CTable*>(empty), const_cast<CTable*>(empty)});
    EXPECT_TRUE(merged.grid.empty() && merged.cells.empty() && merged.columnPositions.empty());
    CTable none;
    MergeTablesIntoOne(none, {});
    EXPECT_TRUE(none.grid.empty());
}

TEST(StructTableAssembly, MergingPadsShortRowsAndSeparatesTablesWithCoveredRows)
{
    CTextPage first;
    FillPage(first, {RawLine(100, {{L"a", 50, 20}, {L"b", 110, 40}, {L"c", 200, 20}})});
    CTextPage second;
    // "f" stands too far below to be the neighbour of "d e", whose gap would
    // otherwise be a justified line's above a paragraph's short last line.
    FillPage(second, {RawLine(100, {{L"d", 50, 30}, {L"e", 110, 20}}), RawLine(160, {{L"f", 50, 30}})});
    CTextPage empty;
    empty.width = 612;
    empty.height = 792;
    StructTableStore store;
    TableList tables{PageTable(first, store), PageTable(second, store), PageTable(empty, store)};

    CTable merged;
    MergeTablesIntoOne(merged, tables);
    EXPECT_EQ(GridTexts(merged), (Grid{{L"a", L"b", L"c"},
                                      {L"#", L"#", L"#"},
                                      {L"d", L"e", L"#"},
                                      {L"f", L"", L"#"},
                                      {L"#", L"#", L"#"}}));
    // The widest n-th column of the sources: 30 (d), 80 (b), 70 (c).
    ASSERT_EQ(merged.columnPositions.size(), 4u);
    EXPECT_FLOAT_EQ(merged.columnPositions[0], 0.0f);
    EXPECT_FLOAT_EQ(merged.columnPositions[1], 30.0f);
    EXPECT_FLOAT_EQ(merged.columnPositions[2], 30.0f + 80.0f);
    EXPECT_FLOAT_EQ(merged.columnPositions[3], 30.0f + 80.0f + 70.0f);
    // One position per grid row, 8.38 apart.
    ASSERT_EQ(merged.rowPositions.size(), 5u);
    EXPECT_NEAR(merged.rowPositions[4], 4 * 8.38, 1e-4);
    EXPECT_EQ(merged.cells[4].start, (CCellNum{4, 1}));
    EXPECT_EQ(merged.cells.size(), 6u);
}

TEST(StructTableAssembly, AnEmptyFirstTableLeavesTheMergedRowPositionsEmpty)
{
    CTextPage empty;
    empty.width = 612;
    empty.height = 792;
    CTextPage page;
    FillPage(page, {RawLine(100, {{L"x", 50, 20}})});
    StructTableStore store;
    CTable merged;
    MergeTablesIntoOne(merged, {PageTable(empty, store), PageTable(page, store)});
    EXPECT_EQ(GridTexts(merged), (Grid{{L"#"}, {L"x"}}));
    EXPECT_TRUE(merged.rowPositions.empty());
}

TEST(StructCellModel, EqualityToleratesOnlyRoundingAndIgnoresTheTextStyle)
{
    CCellFillAttr a;
    CCellFillAttr b;
    b.red = 5e-11;
    EXPECT_TRUE(CellFillsEqual(a, b));
    b.red = 2e-10;
    EXPECT_FALSE(CellFillsEqual(a, b));

    CCellFmt one;
    CCellFmt other;
    other.textStyle.fontName = L"Courier New";
    other.textStyle.size = 20;
    EXPECT_TRUE(CellFormatsEqual(one, other));
    other.borders.topStyle = -1;
    EXPECT_FALSE(CellFormatsEqual(one, other));
    other = one;
    other.alignment.wrap = true;
    EXPECT_FALSE(CellFormatsEqual(one, other));

    // A new visible cell draws thin lines on all four sides.
    const CShowCell cell;
    EXPECT_EQ(cell.format.borders.leftStyle + cell.format.borders.rightStyle + cell.format.borders.topStyle +
                  cell.format.borders.bottomStyle,
              0);
}

TEST(StructTableAssembly, ClearingTheStoreLeavesThePagesWordsAlone)
{
    CTextPage page;
    FillPage(page, {RawLine(100, {{L"left", 50, 30}, {L"right", 200, 30}})});
    {
        StructTableStore store;
        PageTable(page, store);
        EXPECT_EQ(store.PieceCount(), 2u);
        store.Clear();
        EXPECT_EQ(store.PieceCount(), 0u);
        EXPECT_EQ(store.TableCount(), 0u);
    }
    // The words are still the page's and alive (the sanitizer build checks).
    const auto* column = static_cast<CTextLine*>(static_cast<CTextLine*>(page.blocks.front())->childLines.front());
    const auto* line = static_cast<CTextLine*>(column->childLines.front());
    EXPECT_EQ(static_cast<CTextWord*>(line->children.front())->text, L"left");
}

namespace {

// A cell of a found table at the given bands, its content a column of `lines`
// (none: a cell without content).
LogicTableCell* FoundCell(int firstRow, int firstColumn, int lastRow, int lastColumn,
                          std::initializer_list<CTextLine*> lines)
{
    auto* cell = new LogicTableCell();
    cell->firstRow = firstRow;
    cell->firstColumn = firstColumn;
    cell->lastRow = lastRow;
    cell->lastColumn = lastColumn;
    if (lines.size() > 0) {
        auto* column = new CTextLine(TEXT_KIND_LINE);
        for (CTextLine* line : lines)
            column->childLines.push_back(line);
        cell->content = column;
    }
    return cell;
}

}  // namespace

// The tables that detection found on a scanned page come out as tables of
// their own, cell for cell, and the page's own table leaves their words out.
TEST(StructTableAssembly, FoundTablesKeepTheirCellsAndStayOutOfThePagesTable)
{
    CTextPage page;
    FillPage(page, {RawLine(60, {{L"heading", 50, 40}})});
    auto* table = new CLogicTable();
    table->rowLines = {100, 130, 160};
    table->columnLines = {50, 150, 250, 350};
    // Cells come in no particular order; one spans two columns, one holds
    // two lines, one has no content and one has only an empty line.
    table->cells = {FoundCell(2, 1, 2, 2, {RawLine(140, {{L"Roads", 55, 30}})}),
                    FoundCell(1, 2, 1, 2, {RawLine(104, {{L"Grand", 155, 30}}), RawLine(116, {{L"total", 155, 30}})}),
                    FoundCell(1, 1, 1, 1, {RawLine(110, {{L"Item", 55, 20}})}), FoundCell(1, 3, 1, 3, {}),
                    FoundCell(2, 3, 2, 3, {new CTextLine(TEXT_KIND_RAW_LINE)})};
    table->SetBox(RectF{50, 100, 300, 60});
    static_cast<CTextLine*>(static_cast<CTextLine*>(page.blocks.front())->childLines.front())
        ->childLines.push_back(table);
    auto* aside = new CLogicTable();
    aside->rowLines = {400, 420};
    aside->columnLines = {50, 100};
    aside->cells = {FoundCell(1, 1, 1, 1, {RawLine(404, {{L"aside", 55, 30}})})};
    // Layout puts a table that leaves the flow into a column of its own.
    auto* asideColumn = new CTextLine(TEXT_KIND_LINE);
    asideColumn->childLines.push_back(aside);
    auto* item = new OutOfFlowItem();
    item->item = asideColumn;
    page.outOfFlow.push_back(item);

    StructTableStore store;
    EXPECT_EQ(GridTexts(*PageTable(page, store)), (Grid{{L"heading"}}));
    TableList found;
    BuildFoundTables(page, found, store);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(GridTexts(*found[0]), (Grid{{L"Item", L"Grand/total", L""}, {L"Roads", L"", L""}}));
    EXPECT_EQ(found[0]->rowPositions, table->rowLines);
    EXPECT_EQ(found[0]->columnPositions, table->columnLines);
    EXPECT_EQ(GridTexts(*found[1]), (Grid{{L"aside"}}));
    // The store gives the page's lines back untouched (the sanitizer build
    // checks that nothing is freed twice).
    store.Clear();
    EXPECT_EQ(table->cells.size(), 5u);
}
