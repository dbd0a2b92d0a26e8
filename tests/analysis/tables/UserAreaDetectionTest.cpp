/*
 * Checks how a rectangle on a page becomes a table: which text and page rulings make its rows and
 * columns, how it follows a turned page, and what happens to the page's text. AnalyzeTableArea and
 * CopyPageRulingsIntoArea are tried alone on an area at (100, 100, 200, 60), while
 * DetectTablesInUserAreas and DetectTablesForPreview run on a page and are read back through
 * page->tables and DescribePageTables. User areas take their text out of the flow; analysis and
 * preview leave it there. Many checks compare exact coordinates, so moving a fixture means
 * recomputing the expected boxes.
 */
#include "analysis/tables/UserAreaDetection.h"

#include "TableFixtures.h"
#include "TableRowsAndItemsFixtures.h"

#include "analysis/tables/TableSummary.h"

#include <gtest/gtest.h>

using areatest::AddParagraph;
using areatest::FixedMeasure;
using areatest::NewFramedArea;
using areatest::RulingBoxes;
using nsPDFData::CTextPage;

namespace {

// Three lines under each other inside the area (100, 100, 200, 60); their
// order ids do not run on, so each is a datum of its own.
void AddStackedLines(CTextPage& page)
{
    // RowLinesGoMidwayBetweenStackedLines depends on these steps of 20: its inner row lines at 120
    // and 140 fall between the starts at 105, 125 and 145.
    AddParagraph(page, 110, 105, 100, {{L"first"}}, false);
    AddParagraph(page, 110, 125, 100, {{L"second"}}, false);
    AddParagraph(page, 110, 145, 100, {{L"third"}}, false);
}

// Two columns: the left cell holds a paragraph that wraps onto a second line
// (two one-line blocks whose order ids run on), the right cell one line.
void AddWrappedCell(CTextPage& page)
{
    tabletest::AddTextLine(page, 110, 105, {L"wrapped", L"text"});
    tabletest::AddTextLine(page, 110, 117, {L"goes", L"on"});
    tabletest::AddTextLine(page, 220, 105, {L"right"});
}

struct TableShape {
    size_t rows = 0;
    size_t columns = 0;
    bool operator==(const TableShape&) const = default;
};

// Counts the gaps between grid lines: row lines at 100, 120, 140 and 160 give 3 rows. An area
// without a table yields 0 by 0. Both line lists must hold an entry, because size() - 1 on an
// empty one wraps round to a huge size_t.
TableShape ShapeOf(const PageArea& area)
{
    if (area.table == nullptr)
        return {};
    return {area.table->rowLines.size() - 1, area.table->columnLines.size() - 1};
}

// Sets the box alone and adds no rulings, so rulings a test later finds in the area come from the
// code under test.
std::unique_ptr<PageArea> NewArea(float x, float y, float w, float h)
{
    auto area = std::make_unique<PageArea>();
    area->x = x;
    area->y = y;
    area->width = w;
    area->height = h;
    return area;
}

}  // namespace

TEST(AnalyzeTableArea, MethodDecidesHowTextBecomesRowsAndColumns)
{
    struct Case {
        const char* name;
        void (*addText)(CTextPage&);
        bool byDataStructure;
        bool byIndividualData;
        TableShape expected;
    };
    // The same text runs under different flags, so only they can change the shape. With both off
    // the text adds no lines and the border gives 1 by 1. The wrapped cell tells the modes apart:
    // its left lines at 105 and 117 are one row by structure but two by individual data.
    const Case cases[] = {
        {"stacked lines by their borders", AddStackedLines, false, false, {1, 1}},
        {"stacked lines by the structure of the text", AddStackedLines, true, false, {3, 1}},
        {"stacked lines by individual data", AddStackedLines, false, true, {3, 1}},
        {"wrapped cell by the structure of the text: one row", AddWrappedCell, true, false, {1, 2}},
        {"wrapped cell by individual data: a row per line", AddWrappedCell, false, true, {2, 2}},
        {"both flags: individual data wins", AddWrappedCell, true, true, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = tabletest::NewPage();
        page->measure = FixedMeasure;
        c.addText(*page);
        auto area = NewArea(100, 100, 200, 60);
        AnalyzeTableArea(*area, *page, c.byDataStructure, c.byIndividualData);
        EXPECT_EQ(ShapeOf(*area), c.expected);
        // Analysis only looks at the page: its text stays in the flow.
        EXPECT_EQ(page->blocks.size(), 3u);
    }
}

TEST(AnalyzeTableArea, RowLinesGoMidwayBetweenStackedLines)
{
    for (const bool byIndividualData : {false, true}) {
        SCOPED_TRACE(byIndividualData ? "individual data" : "structure of the text");
        auto page = tabletest::NewPage();
        page->measure = FixedMeasure;
        AddStackedLines(*page);
        auto area = NewArea(100, 100, 200, 60);
        AnalyzeTableArea(*area, *page, true, byIndividualData);
        ASSERT_NE(area->table, nullptr);
        // The outer lines are the area's own edges, 100 and 100 + 60 = 160, and the column line at
        // 300 is 100 + 200. Only 120 and 140 come from the text.
        EXPECT_EQ(area->table->rowLines, (std::vector<float>{100, 120, 140, 160}));
        EXPECT_EQ(area->table->columnLines, (std::vector<float>{100, 300}));
        ASSERT_EQ(area->table->cells.size(), 3u);
        EXPECT_EQ(RulingBoxes(area->horizontalRulings),
                  (std::vector<RectF>{{100, 100, 200, 1}, {100, 120, 200, 1}, {100, 140, 200, 1}, {100, 160, 200, 1}}));
        EXPECT_EQ(area->topBorder, area->horizontalRulings.front());
        EXPECT_EQ(area->bottomBorder, area->horizontalRulings.back());
    }
}

TEST(AnalyzeTableArea, AnalysingAgainStartsFromThePageRulings)
{
    auto page = tabletest::NewPage();
    page->measure = FixedMeasure;
    AddStackedLines(*page);
    auto area = NewArea(100, 100, 200, 60);
    // The first pass adds rulings at 120 and 140 to the area. The second must not take them for
    // page rulings, or it would find 3 rows again where only the border counts.
    AnalyzeTableArea(*area, *page, false, true);
    ASSERT_EQ(ShapeOf(*area), (TableShape{3, 1}));
    AnalyzeTableArea(*area, *page, false, false);
    EXPECT_EQ(ShapeOf(*area), (TableShape{1, 1}));
    EXPECT_EQ(area->horizontalRulings.size(), 2u);
}

TEST(CopyPageRulingsIntoArea, PageRulingsAreCutToTheArea)
{
    // expectedInner lists only what lies between the borders; the loop puts the borders around it.
    struct Case {
        const char* name;
        RectF pageRuling;
        bool horizontal;
        std::vector<RectF> expectedInner;
    };
    // The area spans x 100 to 300 and y 100 to 160. A ruling from 150 to 320 is cut at 300 and
    // keeps 150; a vertical from 50 to 130 starts at 100 and keeps 30. An overhang of 2 at each
    // end, as from 98 to 302, is tolerated and stays uncut. A ruling 2 or 3 inside a parallel
    // border adds nothing.
    const Case cases[] = {
        {"spanning far beyond both sides: exactly the area's width", {0, 130, 500, 1}, true, {{100, 130, 200, 1}}},
        {"starting inside, ending 20 pt right: cut at the right edge", {150, 130, 170, 1}, true,
         {{150, 130, 150, 1}}},
        {"inside (within 3 pt): copied whole", {98, 130, 204, 1}, true, {{98, 130, 204, 1}}},
        {"2 pt below the top: the top border stands for it", {100, 102, 200, 1}, true, {}},
        {"outside the height band", {0, 170, 500, 1}, true, {}},
        {"vertical crossing the top edge", {200, 50, 1, 80}, false, {{200, 100, 1, 30}}},
        {"vertical crossing the bottom edge", {200, 140, 1, 80}, false, {{200, 140, 1, 20}}},
        {"vertical 3 pt right of the left edge", {103, 100, 1, 60}, false, {}},
        {"starting 50 pt left, ending inside: cut at the left edge", {50, 130, 100, 1}, true, {{100, 130, 50, 1}}},
        {"vertical spanning far beyond both ends", {200, 0, 1, 300}, false, {{200, 100, 1, 60}}},
        {"vertical inside (within 3 pt): copied whole", {200, 98, 1, 64}, false, {{200, 98, 1, 64}}},
        {"vertical outside the width band", {350, 0, 1, 300}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This owns the segment and the RulingList below holds a plain pointer to it, so it has to
        // outlive the copying.
        std::unique_ptr<ShapeSegment> ruling =
            NewRulingFromRect(c.pageRuling.x, c.pageRuling.y, c.pageRuling.width, c.pageRuling.height);
        RulingList page{ruling.get()};
        RulingList none;
        auto area = NewArea(100, 100, 200, 60);
        if (c.horizontal)
            CopyPageRulingsIntoArea(*area, page, none);
        else
            CopyPageRulingsIntoArea(*area, none, page);
        std::vector<RectF> expectedHorizontal{{100, 100, 200, 1}};
        std::vector<RectF> expectedVertical{{100, 100, 1, 60}};
        // The vectors are compared element by element, so order matters: first border, inner
        // rulings, last border. The insertion therefore has to come before the closing borders are
        // pushed.
        std::vector<RectF>& inner = c.horizontal ? expectedHorizontal : expectedVertical;
        inner.insert(inner.end(), c.expectedInner.begin(), c.expectedInner.end());
        expectedHorizontal.push_back({100, 160, 200, 1});
        expectedVertical.push_back({300, 100, 1, 60});
        EXPECT_EQ(RulingBoxes(area->horizontalRulings), expectedHorizontal);
        EXPECT_EQ(RulingBoxes(area->verticalRulings), expectedVertical);
        EXPECT_EQ(area->topBorder, area->horizontalRulings.front());
        EXPECT_EQ(area->rightBorder, area->verticalRulings.back());
    }
}

TEST(DetectTablesInUserAreas, BorderOnlyAreaBecomesOneCellWithItsText)
{
    auto page = tabletest::NewPage();
    tabletest::AddTextLine(*page, 110, 110, {L"inside", L"area"});
    tabletest::AddTextLine(*page, 110, 300, {L"outside"});
    std::unique_ptr<PageArea> userArea = NewFramedArea(100, 100, 200, 60);
    std::vector<PageArea*> areas{userArea.get()};
    std::vector<PathGroup*> filled;
    // The last argument is the rotation of the page. The area covers y 100 to 160, so the line at
    // 110 goes into the cell and the one at 300 stays.
    DetectTablesInUserAreas(areas, *page, filled, 0);
    ASSERT_EQ(page->tables.size(), 1u);
    const std::vector<DetectedTable> tables = DescribePageTables(*page);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].rows, 1);
    EXPECT_EQ(tables[0].columns, 1);
    ASSERT_EQ(tables[0].cells.size(), 1u);
    EXPECT_EQ(tables[0].cells[0].text, L"inside area");
    EXPECT_EQ(tabletest::FlowWords(*page), (std::vector<std::wstring>{L"outside"}));
    // The document's area is left as it was: the page got a copy.
    EXPECT_EQ(userArea->table, nullptr);
    EXPECT_NE(page->tables[0], userArea.get());
    EXPECT_TRUE(page->tables[0]->attachedHorizontal.empty());
}

TEST(DetectTablesInUserAreas, AreaWithoutRulingsLeavesItsTextInTheFlow)
{
    auto page = tabletest::NewPage();
    tabletest::AddTextLine(*page, 110, 110, {L"kept"});
    // AnalyzeTableArea gives an area like this a one-cell table when called directly; detection on
    // the page must skip it instead, or its text would leave the flow.
    auto bare = NewArea(100, 100, 200, 60);
    std::vector<PageArea*> areas{bare.get()};
    std::vector<PathGroup*> filled;
    DetectTablesInUserAreas(areas, *page, filled, 0);
    EXPECT_TRUE(page->tables.empty());
    EXPECT_EQ(tabletest::FlowWords(*page), (std::vector<std::wstring>{L"kept"}));
}

TEST(RotateTableArea, AreaAndRulingsFollowThePage)
{
    struct Case {
        int rotation;
        RectF expectedBox;
        bool listsExchange;
    };
    // On a page of 600 by 800 a half turn puts x at 600 - 10 - 100 = 490 and y at 800 - 20 - 50 =
    // 730. Quarter turns swap width and height: at 90, x is 600 - 20 - 50 = 530 and y the old x;
    // at 270, x is the old y and y is 800 - 10 - 100 = 690. They also make horizontal rulings
    // vertical, hence listsExchange.
    const Case cases[] = {
        {0, {10, 20, 100, 50}, false},
        {90, {530, 10, 50, 100}, true},
        {180, {490, 730, 100, 50}, false},
        {270, {20, 690, 50, 100}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        std::unique_ptr<PageArea> area = NewFramedArea(10, 20, 100, 50);
        ShapeSegment* top = area->topBorder;
        RotateTableArea(*area, RectF{0, 0, 600, 800}, c.rotation);
        EXPECT_EQ((RectF{area->x, area->y, area->width, area->height}), c.expectedBox);
        const RulingList& former = c.listsExchange ? area->verticalRulings : area->horizontalRulings;
        EXPECT_NE(std::find(former.begin(), former.end(), top), former.end());
        // Every border still points into the list of its own direction.
        auto holds = [](const RulingList& list, const ShapeSegment* s) {
            return std::find(list.begin(), list.end(), s) != list.end();
        };
        EXPECT_TRUE(holds(area->horizontalRulings, area->topBorder));
        EXPECT_TRUE(holds(area->horizontalRulings, area->bottomBorder));
        EXPECT_TRUE(holds(area->verticalRulings, area->leftBorder));
        EXPECT_TRUE(holds(area->verticalRulings, area->rightBorder));
        // A half turn brings the old top to the bottom, so the border pointers must be reassigned
        // by position and not merely carried along.
        EXPECT_LE(area->topBorder->region.y, area->bottomBorder->region.y);
        EXPECT_LE(area->leftBorder->region.x, area->rightBorder->region.x);
    }
}

TEST(RotateTableArea, RotatedUserAreaFindsItsTextOnThePage)
{
    // An area drawn at (10, 20, 100, 50) on the page shown turned by 180
    // degrees covers (490, 730, 100, 50) of the page itself.
    auto page = tabletest::NewPage(600, 800);
    // The word lies inside the turned box, x 490 to 590 and y 730 to 780, and far outside the box
    // as drawn, so it is found only if the area is rotated first.
    tabletest::AddTextLine(*page, 500, 740, {L"turned"});
    std::unique_ptr<PageArea> userArea = NewFramedArea(10, 20, 100, 50);
    std::vector<PageArea*> areas{userArea.get()};
    std::vector<PathGroup*> filled;
    DetectTablesInUserAreas(areas, *page, filled, 180);
    ASSERT_EQ(page->tables.size(), 1u);
    const PageArea& area = *page->tables[0];
    EXPECT_EQ((RectF{area.x, area.y, area.width, area.height}), (RectF{490, 730, 100, 50}));
    const std::vector<DetectedTable> tables = DescribePageTables(*page);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].cells.at(0).text, L"turned");
    EXPECT_TRUE(tabletest::FlowWords(*page).empty());
}

TEST(DetectTablesForPreview, AcceptsRuledTablesWithoutTouchingThePage)
{
    auto page = tabletest::NewPage();
    page->pageNumber = 4;
    // Row positions come first, then column positions. The lower right cell gets no word, which
    // must not keep the table from being accepted.
    tabletest::AddGrid(*page, {100, 120, 140}, {100, 200, 300});
    tabletest::AddTextLine(*page, 110, 105, {L"a"});
    tabletest::AddTextLine(*page, 210, 105, {L"b"});
    tabletest::AddTextLine(*page, 110, 125, {L"c"});
    // Only a frame: fewer than three row positions.
    tabletest::AddGrid(*page, {300, 360}, {100, 300});
    tabletest::AddTextLine(*page, 110, 320, {L"framed"});
    const size_t groups = page->pathGroups.size();

    DetectTablesForPreview(*page);
    ASSERT_EQ(page->tables.size(), 1u);
    const PageArea& area = *page->tables[0];
    EXPECT_EQ(area.page, 4);
    ASSERT_NE(area.table, nullptr);
    EXPECT_EQ(area.table->rowLines.size(), 3u);
    EXPECT_EQ(area.table->columnLines.size(), 3u);
    EXPECT_EQ(tabletest::FlowWords(*page), (std::vector<std::wstring>{L"a", L"b", L"c", L"framed"}));
    EXPECT_EQ(page->pathGroups.size(), groups);
    for (const LogicTableCell* cell : area.table->cells)
        EXPECT_EQ(cell->content, nullptr);

    // A second call reuses the page's rulings and finds the same table.
    ASSERT_TRUE(page->rulingsCollected);
    const RulingList cached = page->horizontalRulings;
    DetectTablesForPreview(*page);
    EXPECT_EQ(page->horizontalRulings, cached);
    const std::vector<DetectedTable> tables = DescribePageTables(*page);
    // Each call appends to page->tables without clearing it, so the same table is there twice.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0], tables[1]);
}
