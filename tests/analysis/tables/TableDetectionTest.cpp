/*
 * Runs table detection on small hand-built pages and checks the tables it accepts, the words it
 * takes out of the page's flow and the strokes that a later cut removes. A page gets its grid
 * lines and text first, then detection runs, and after that the cut may be applied to the page's
 * path groups. The cut is given the path groups but not the tables, so it depends on detection
 * having run on the same page. Tests with a rejected or stopped detection check that words stay in
 * the flow and that strokes of grids not accepted stay on the page.
 */
#include "analysis/tables/TableDetection.h"
#include "analysis/tables/RulingRemoval.h"
#include "analysis/tables/TableSummary.h"

#include "TableFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using tabletest::AddTextLine;

// Runs detection with no fills and both flags off, so that cells are cut by their borders.
void Detect(nsPDFData::CTextPage& page)
{
    std::vector<PathGroup*> noFills;
    DetectTablesByRulings(page, noFills, false, false);
}

// The x extents of the page's horizontal strokes at y, sorted.
std::vector<std::pair<float, float>> StrokesAtY(const nsPDFData::CTextPage& page, float y)
{
    std::vector<std::pair<float, float>> strokes;
    for (const PathGroup* g : page.pathGroups) {
        for (const ShapeSegment* s : g->segments) {
            // Both ends must lie at y, which leaves out vertical and slanted strokes that merely
            // touch or cross it. The tolerance of 0.01 absorbs float rounding, and min and max
            // make the result independent of the direction in which a stroke was drawn.
            if (!g->filled && std::fabs(s->startY - y) < 0.01f && std::fabs(s->endY - y) < 0.01f)
                strokes.emplace_back(std::min(s->startX, s->endX), std::max(s->startX, s->endX));
        }
    }
    std::sort(strokes.begin(), strokes.end());
    return strokes;
}

}  // namespace

TEST(DetectTablesByRulings, FindsARuledTableAndMovesItsText)
{
    auto page = tabletest::NewPage();
    // Four lines each way make 3 x 3 cells. The middle cell of the last row is left without text
    // on purpose: it must still appear as a cell, with an empty string in its place.
    tabletest::AddGrid(*page, {100, 120, 140, 160}, {100, 200, 300, 400});
    AddTextLine(*page, 50, 60, {L"Heading", L"above"});
    AddTextLine(*page, 110, 105, {L"Name"});
    AddTextLine(*page, 210, 105, {L"Qty"});
    AddTextLine(*page, 310, 105, {L"Price"});
    AddTextLine(*page, 110, 125, {L"Apples"});
    AddTextLine(*page, 210, 125, {L"3"});
    AddTextLine(*page, 310, 125, {L"1.20"});
    AddTextLine(*page, 110, 145, {L"Pears"});
    AddTextLine(*page, 310, 145, {L"0.80"});
    Detect(*page);

    const std::vector<DetectedTable> tables = DescribePageTables(*page);
    ASSERT_EQ(tables.size(), 1u);
    const DetectedTable& t = tables[0];
    EXPECT_EQ(t.rows, 3);
    EXPECT_EQ(t.columns, 3);
    // The grid lines span 300 by 60, and the box is 0.5 larger in both directions.
    EXPECT_EQ(t.box, (RectF{100, 100, 300.5f, 60.5f}));
    std::vector<std::wstring> texts;
    for (const DetectedCell& c : t.cells) {
        EXPECT_EQ(c.rowSpan, 1);
        EXPECT_EQ(c.columnSpan, 1);
        texts.push_back(c.text);
    }
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Name", L"Qty", L"Price", L"Apples", L"3", L"1.20", L"Pears",
                                                L"", L"0.80"}));
    // Words that went into cells have left the flow, so just the heading above the grid remains
    // there.
    EXPECT_EQ(tabletest::FlowWords(*page), (std::vector<std::wstring>{L"Heading", L"above"}));
    const PageArea& area = *page->tables[0];
    EXPECT_TRUE(area.attachedHorizontal.empty());
    EXPECT_EQ(area.page, -1);

    // The table draws its own borders: the page's strokes of the grid go.
    CutTableRulingsFromPathGroups(page->pathGroups);
    EXPECT_TRUE(page->pathGroups.empty());
}

TEST(DetectTablesByRulings, RejectsWhatOnlyLooksLikeATable)
{
    struct Case {
        const char* name;
        // Positions of grid lines, not counts of cells: {100, 160} is a single row and {100, 130,
        // 160} is two.
        std::vector<float> rows;
        std::vector<float> columns;
        // One word is added at each point. With lines at 130 and 200, (110, 110) falls in the
        // upper left cell and (210, 140) in the lower right one. Two filled cells are enough for a
        // table, one is not.
        std::vector<std::pair<float, float>> textAt;
        // The curve starts at (250, 140), inside the lower right cell. The same grid and text are
        // accepted without it, so the curve alone causes the rejection.
        bool curveInside;
        size_t tables;
    };
    const Case cases[] = {
        {"a boxed paragraph", {100, 160}, {100, 400}, {{110, 110}, {110, 125}, {110, 140}}, false, 0},
        {"text in one cell only", {100, 130, 160}, {100, 200, 300}, {{110, 110}}, false, 0},
        {"text in two cells", {100, 130, 160}, {100, 200, 300}, {{110, 110}, {210, 140}}, false, 1},
        {"a grid with a curve inside", {100, 130, 160}, {100, 200, 300}, {{110, 110}, {210, 140}}, true, 0},
        {"a grid without any text", {100, 130, 160}, {100, 200, 300}, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = tabletest::NewPage();
        tabletest::AddGrid(*page, c.rows, c.columns);
        for (const auto& [x, y] : c.textAt)
            AddTextLine(*page, x, y, {L"word"});
        if (c.curveInside)
            page->pathGroups.push_back(tabletest::NewCurve(250, 140, 20, 10));
        // Counted after the curve is added and before detection, so that the check below can tell
        // whether the cut took anything from a rejected grid.
        const size_t groups = page->pathGroups.size();
        Detect(*page);
        EXPECT_EQ(page->tables.size(), c.tables);
        if (c.tables == 0) {
            // A rejected candidate leaves the page as it was.
            EXPECT_EQ(tabletest::FlowWords(*page).size(), c.textAt.size());
            CutTableRulingsFromPathGroups(page->pathGroups);
            EXPECT_EQ(page->pathGroups.size(), groups);
        }
    }
}

TEST(DetectTablesByRulings, AMergedCellSpansTheSlotsWithoutASeparator)
{
    auto page = tabletest::NewPage();
    tabletest::AddGrid(*page, {100, 130, 160}, {100, 300});
    // This separator ends at 130, so it divides the upper row only. The lower row has no line at x
    // 200, and its two slots become one cell.
    page->pathGroups.push_back(tabletest::NewLineGroup(200, 100, 200, 130, 0.5f));
    AddTextLine(*page, 110, 110, {L"left"});
    AddTextLine(*page, 210, 110, {L"right"});
    AddTextLine(*page, 150, 140, {L"across", L"both"});
    Detect(*page);
    const auto tables = DescribePageTables(*page);
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_EQ(tables[0].cells.size(), 3u);
    // Row 2, column 1, row span 1, column span 2. The cell comes third because the upper row
    // supplies the first two.
    EXPECT_EQ(tables[0].cells[2], (DetectedCell{2, 1, 1, 2, L"across both"}));
}

TEST(DetectTablesByRulings, RulingsApartFromATableKeepTheirGraphics)
{
    auto page = tabletest::NewPage();
    tabletest::AddGrid(*page, {100, 130, 160}, {100, 200, 300});
    // A rule 50 pt right of the table at its height, and a line level with
    // its middle row line but well clear of it.
    PathGroup* beside = tabletest::NewLineGroup(350.5f, 100, 350.5f, 160, 0.5f);
    PathGroup* level = tabletest::NewLineGroup(450, 130, 550, 130, 0.5f);
    page->pathGroups.push_back(beside);
    page->pathGroups.push_back(level);
    AddTextLine(*page, 110, 110, {L"a"});
    AddTextLine(*page, 210, 140, {L"b"});
    Detect(*page);
    ASSERT_EQ(page->tables.size(), 1u);
    CutTableRulingsFromPathGroups(page->pathGroups);
    // Comparing pointers shows that these very groups survive, in their order, while the groups of
    // the grid are gone.
    EXPECT_EQ(page->pathGroups, (std::vector<PathGroup*>{beside, level}));
    // The grid had a row line at 130 as well, from 100 to 300. A single stroke from 450 to 550
    // means that line was removed and the separate one was not shortened.
    EXPECT_EQ(StrokesAtY(*page, 130), (std::vector<std::pair<float, float>>{{450, 550}}));
}

TEST(DetectTablesByRulings, DamagedGeometryGivesNoTableAndNoCrash)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = std::numeric_limits<float>::max();
    // Comparisons with NaN are false, apart from !=, so it can slip past range checks and upset
    // sorting. The largest float is finite, but doubling it overflows to infinity.
    for (float bad : {nan, huge, -huge}) {
        SCOPED_TRACE(bad);
        auto page = tabletest::NewPage(bad, bad);
        tabletest::AddGrid(*page, {100, 130, 160}, {100, 200, 300});
        // The bad value is used in turn as a page size, an end point, a line width and a rectangle
        // edge, next to a sound grid with text in two cells.
        page->pathGroups.push_back(tabletest::NewLineGroup(bad, 100, 300, bad, 0.5f));
        page->pathGroups.push_back(tabletest::NewLineGroup(100, 145, 300, 145, bad));
        page->pathGroups.push_back(tabletest::NewFilledRect(bad, 0, bad, 10, {255, 0, 0}));
        // Must directly follow the filled rectangle, since it takes the last group added to the
        // page.
        std::vector<PathGroup*> fills{page->pathGroups.back()};
        AddTextLine(*page, 110, 110, {L"a"});
        AddTextLine(*page, 210, 140, {L"b"});
        DetectTablesByRulings(*page, fills, false, false);
        CutTableRulingsFromPathGroups(page->pathGroups);
        // The sound grid may or may not be accepted, so 0 and 1 are both fine. What matters is
        // that detection and the cut come to an end and that no second table is made up from the
        // damaged lines.
        EXPECT_LE(page->tables.size(), 1u);
    }
}

TEST(DetectTablesByRulings, FlagsChooseHowTheGridIsCutIntoCells)
{
    // A frame with one inner column ruling and no inner row ruling; the lower
    // left cell holds text that wraps onto a second line.
    struct Case {
        const char* name;
        bool byDataStructure;
        bool byIndividualData;
        int rows;  // 0: no table accepted
        std::vector<std::wstring> texts;
    };
    const Case cases[] = {
        {"by borders: a single row is no table", false, false, 0, {}},
        {"by the structure of the text: the wrapped text stays one row", true, false, 2,
         {L"Name", L"Qty", L"Apples\nPears", L"3"}},
        {"by individual data: a row per line", false, true, 3, {L"Name", L"Qty", L"Apples", L"3", L"Pears", L""}},
        {"both flags: individual data", true, true, 3, {L"Name", L"Qty", L"Apples", L"3", L"Pears", L""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = tabletest::NewPage();
        // Two row lines and three column lines give one row of two cells. Further rows can come
        // from the text alone, at y 105, 135 and 147.
        tabletest::AddGrid(*page, {100, 170}, {100, 200, 300});
        AddTextLine(*page, 110, 105, {L"Name"});
        AddTextLine(*page, 210, 105, {L"Qty"});
        AddTextLine(*page, 110, 135, {L"Apples"});
        AddTextLine(*page, 110, 147, {L"Pears"});
        AddTextLine(*page, 210, 135, {L"3"});
        std::vector<PathGroup*> noFills;
        // By structure, "Apples" and "Pears" share a cell and are joined by a line break, which
        // makes 2 rows. By individual data "Pears" gets a third row, whose right cell is empty.
        // With both flags set, individual data wins.
        DetectTablesByRulings(*page, noFills, c.byDataStructure, c.byIndividualData);

        const std::vector<DetectedTable> tables = DescribePageTables(*page);
        if (c.rows == 0) {
            EXPECT_TRUE(tables.empty());
            // With no table accepted, the five words added above must still be in the flow.
            EXPECT_EQ(tabletest::FlowWords(*page).size(), 5u);
            continue;
        }
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0].rows, c.rows);
        EXPECT_EQ(tables[0].columns, 2);
        std::vector<std::wstring> texts;
        for (const DetectedCell& cell : tables[0].cells)
            texts.push_back(cell.text);
        EXPECT_EQ(texts, c.texts);
        EXPECT_TRUE(tabletest::FlowWords(*page).empty());
    }
}

// Detection asks the cancel question before each candidate grid and before
// each cell it fills, and asks no more after a yes. A stop keeps the tables
// accepted so far, cells filled so far hold their words, every other word
// stays in the page's flow, and the page stays whole: its rulings can still be
// cut and it deletes cleanly.
TEST(DetectTablesByRulings, StopsWhenAskedAndKeepsEveryWordOnce)
{
    struct Case {
        const char* name;
        // Asks are counted from 1, and a grid takes 1 + 9 of them. With 5, the first ask is for
        // the grid and asks 2 to 4 let three cells be filled. With 15, the first grid uses 10, the
        // 11th admits the second grid and asks 12 to 14 fill three more cells, 12 in all.
        int yesFrom;  // the ask answered yes first
        int asks;
        size_t tables;
        int filledCells;
    };
    // Two 3 x 3 grids, a word in each cell: two candidates, 18 cells.
    const Case cases[] = {
        {"never", 1000, 2 + 18, 2, 18},
        {"before the first grid", 1, 1, 0, 0},
        {"among the first grid's cells", 5, 5, 1, 3},
        {"before the second grid", 11, 11, 1, 9},
        {"among the second grid's cells", 15, 15, 2, 12},
    };
    constexpr int kWords = 2 + 18;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = tabletest::NewPage();
        AddTextLine(*page, 50, 60, {L"Heading", L"above"});
        for (const float top : {100.0f, 300.0f}) {
            tabletest::AddGrid(*page, {top, top + 30, top + 60, top + 90}, {100, 200, 300, 400});
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column)
                    AddTextLine(*page, 110.0f + 100.0f * column, top + 10.0f + 30.0f * row,
                                {L"w" + std::to_wstring(row * 3 + column)});
            }
        }
        int asks = 0;
        // Answers yes from the given ask onwards. The count goes on rising after a yes, so a total
        // equal to yesFrom proves that detection did not ask again.
        const std::function<bool()> question = [&] { return ++asks >= c.yesFrom; };
        std::vector<PathGroup*> noFills;
        DetectTablesByRulings(*page, noFills, false, false, &question);

        EXPECT_EQ(asks, c.asks);
        const std::vector<DetectedTable> tables = DescribePageTables(*page);
        EXPECT_EQ(tables.size(), c.tables);
        int filled = 0;
        for (const DetectedTable& table : tables) {
            // A table cut short by a stop still has its nine cells; those not reached are empty
            // and are skipped below.
            EXPECT_EQ(table.cells.size(), 9u);
            for (const DetectedCell& cell : table.cells) {
                if (cell.text.empty())
                    continue;
                ++filled;
                // Rows and columns count from 1 here but from 0 where the words were made: row 2,
                // column 3 gives 1 * 3 + 2, so "w5".
                EXPECT_EQ(cell.text, L"w" + std::to_wstring((cell.row - 1) * 3 + cell.column - 1));
            }
        }
        EXPECT_EQ(filled, c.filledCells);
        // Cell words and flow words must add up to 20, so a word that was lost or is held twice
        // shows up. A stop after 3 filled cells leaves 17 in the flow.
        EXPECT_EQ(static_cast<int>(tabletest::FlowWords(*page).size()), kWords - filled);
        CutTableRulingsFromPathGroups(page->pathGroups);
        // The strokes of a grid go once its table is accepted, even if its cells were not all
        // filled. The page is therefore empty of path groups just when both grids became tables.
        EXPECT_EQ(page->pathGroups.empty(), c.tables == 2);
    }
}
