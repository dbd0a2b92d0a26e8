/*
 * Checks which rulings make up a table candidate and where its borders end up. Grid fills a
 * RulingCluster by hand and passes it straight to BuildAreaFromGrid, which isolates the limits on
 * count, size and spacing. FindCandidates takes a page's path groups through CollectRulings and
 * then FindRulingGrids, so its tests depend on both steps. Right and bottom borders are expected
 * 0.5 past the drawn coordinate, inner lines exactly on it.
 */
#include "analysis/tables/RulingGrid.h"

#include "TableFixtures.h"

#include <gtest/gtest.h>

namespace {

// Reads the region and not the stroke's own box, because the region is what changes when strokes
// are joined or a ruling becomes a border.
std::vector<float> Positions(const RulingList& rulings, bool horizontal)
{
    std::vector<float> positions;
    for (const ShapeSegment* r : rulings)
        positions.push_back(horizontal ? r->region.y : r->region.x);
    return positions;
}

// Rulings made straight from boxes, owned by the test.
struct Grid {
    ShapeSegment* Horizontal(float x0, float x1, float y)
    {
        return Add(x0, y, x1, y, true);
    }
    ShapeSegment* Vertical(float x, float y0, float y1)
    {
        return Add(x, y0, x, y1, false);
    }
    ShapeSegment* Add(float x0, float y0, float x1, float y1, bool horizontal)
    {
        owned.emplace_back(tabletest::NewStroke(x0, y0, x1, y1, 0.5f));
        ShapeSegment* s = owned.back().get();
        s->horizontal = horizontal;
        (horizontal ? cluster.rulings : cluster.verticalRulings).push_back(s);
        // The sum is 1 right after the first push, so the box starts as that ruling's box and not
        // as a union with the cluster's initial one.
        if (cluster.rulings.size() + cluster.verticalRulings.size() == 1)
            cluster.box = RulingBox(*s);
        else
            RectUnion(cluster.box, RulingBox(*s), cluster.box);
        return s;
    }
    std::unique_ptr<PageArea> Build(const std::vector<PathGroup*>& paths = {})
    {
        // An accepted cluster is emptied by this call, so a Grid is good for one build.
        return BuildAreaFromGrid(cluster, paths);
    }

    std::vector<std::unique_ptr<ShapeSegment>> owned;
    RulingCluster cluster;
};

// Finds the candidate areas of a page's path groups.
CandidateAreas FindCandidates(const nsPDFData::CTextPage& page)
{
    RulingList horizontal, vertical;
    CollectRulings(page.pathGroups, horizontal, vertical, page.width, page.height);
    CandidateAreas candidates;
    // The path groups go in again beside the rulings taken from them, since a grid is also judged
    // by other drawing inside it, such as a curve.
    FindRulingGrids(candidates, horizontal, vertical, page.pathGroups);
    return candidates;
}

}  // namespace

TEST(BuildAreaFromGrid, NeedsEnoughRulingsAndSize)
{
    {
        SCOPED_TRACE("two rows and one column line");
        Grid g;
        g.Horizontal(100, 200, 100);
        g.Horizontal(100, 200, 150);
        g.Vertical(100, 100, 150);
        const auto area = g.Build();
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(Positions(area->horizontalRulings, true), (std::vector<float>{100, 150.5f}));
        EXPECT_EQ(area->topBorder, area->horizontalRulings.front());
        EXPECT_EQ(area->rightBorder, area->verticalRulings.back());
        EXPECT_TRUE(g.cluster.rulings.empty());
        EXPECT_TRUE(g.cluster.verticalRulings.empty());
    }
    {
        SCOPED_TRACE("one of each");
        Grid g;
        g.Horizontal(100, 200, 100);
        g.Vertical(100, 100, 150);
        EXPECT_EQ(g.Build(), nullptr);
    }
    {
        SCOPED_TRACE("19 pt wide");
        Grid g;
        // The 18.5 pt span plus the 0.5 pt stroke makes 19 pt. The rulings otherwise match the
        // accepted case above, so the width alone causes the refusal.
        g.Horizontal(100, 118.5f, 100);
        g.Horizontal(100, 118.5f, 150);
        g.Vertical(100, 100, 150);
        EXPECT_EQ(g.Build(), nullptr);
    }
}

TEST(BuildAreaFromGrid, RejectsRowsOrColumnsTooNarrowForText)
{
    struct Case {
        const char* name;
        int rows;     // horizontal rulings over 60 pt
        int columns;  // vertical rulings over 40 pt
        bool accepted;
    };
    // Spacing decides: 11 row lines are 59.5 / 10 = 5.95 pt apart and fail, 8 are 8.5 pt apart and
    // pass; 6 column lines are 7.9 pt apart and fail, 4 are about 13.2 pt apart and pass.
    const Case cases[] = {
        {"11 rows lines in 60 pt", 11, 3, false},
        {"8 row lines in 60 pt", 8, 3, true},
        {"6 column lines in 40 pt", 3, 6, false},
        {"4 column lines in 40 pt", 3, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        // The first line falls on 100 and the last on 159.5, which the stroke extends to a height
        // of 60 pt. A count of 1 would divide by zero.
        for (int i = 0; i < c.rows; ++i)
            g.Horizontal(100, 139.5f, 100 + 59.5f * i / (c.rows - 1));
        for (int i = 0; i < c.columns; ++i)
            g.Vertical(100 + 39.5f * i / (c.columns - 1), 100, 159.5f);
        EXPECT_EQ(g.Build() != nullptr, c.accepted);
    }
}

TEST(FindRulingGrids, RejectsGridsWithACurveInside)
{
    auto page = tabletest::NewPage();
    tabletest::AddGrid(*page, {100, 130, 160}, {100, 200, 300});
    // The grid is accepted before the curve is added, so the curve alone explains the second
    // result. It lies wholly in the lower right cell, x 220 to 250 and y 135 to 155.
    EXPECT_EQ(FindCandidates(*page).size(), 1u);
    page->pathGroups.push_back(tabletest::NewCurve(220, 135, 30, 20));
    EXPECT_TRUE(FindCandidates(*page).empty());
}

TEST(FindRulingGrids, DropsASmallFrameDrawnInsideACell)
{
    auto page = tabletest::NewPage();
    tabletest::AddGrid(*page, {100, 150, 200}, {100, 200, 300});
    // This 30 by 20 pt frame sits in the top left cell; none of its four lines may show up among
    // the outer grid's positions.
    tabletest::AddGrid(*page, {115, 135}, {110, 140});
    const CandidateAreas candidates = FindCandidates(*page);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(Positions(candidates[0]->horizontalRulings, true), (std::vector<float>{100, 150, 200.5f}));
    EXPECT_EQ(Positions(candidates[0]->verticalRulings, false), (std::vector<float>{100, 200, 300.5f}));
}

TEST(FindRulingGrids, KeepsColumnLinesThatReachTheBottomBorder)
{
    // A row line under a spanning header whose ends carry the column lines
    // down to the table's bottom looks like a frame closed by the border.
    auto page = tabletest::NewPage();
    page->pathGroups.push_back(tabletest::NewLineGroup(100, 100, 300, 100, 0.5f));
    page->pathGroups.push_back(tabletest::NewLineGroup(100, 200, 300, 200, 0.5f));
    // Together with the bottom border, this line and the two inner uprights enclose x 150 to 250
    // and y 150 to 200. Unlike the frame in the previous test, they must survive as one inner row
    // line and two inner column lines.
    page->pathGroups.push_back(tabletest::NewLineGroup(150, 150, 250, 150, 0.5f));
    page->pathGroups.push_back(tabletest::NewLineGroup(100, 100, 100, 200, 0.5f));
    page->pathGroups.push_back(tabletest::NewLineGroup(300, 100, 300, 200, 0.5f));
    page->pathGroups.push_back(tabletest::NewLineGroup(150, 150, 150, 200, 0.5f));
    page->pathGroups.push_back(tabletest::NewLineGroup(250, 150, 250, 200, 0.5f));
    const CandidateAreas candidates = FindCandidates(*page);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(Positions(candidates[0]->horizontalRulings, true), (std::vector<float>{100, 150, 200.5f}));
    EXPECT_EQ(Positions(candidates[0]->verticalRulings, false), (std::vector<float>{100, 150, 250, 300.5f}));
    EXPECT_NE(candidates[0]->bottomBorder, nullptr);
}

TEST(FindRulingGrids, SplitsTablesSideBySideByTheirGap)
{
    struct Case {
        const char* name;
        float gap;
        size_t candidates;
    };
    for (const Case& c : {Case{"10 pt apart", 10, 2}, Case{"3 pt apart", 3, 1}}) {
        SCOPED_TRACE(c.name);
        auto page = tabletest::NewPage();
        tabletest::AddGrid(*page, {100, 130, 160}, {100, 150, 200});
        // Both grids use the same row positions, so only this gap can part them.
        const float left = 200 + c.gap;
        tabletest::AddGrid(*page, {100, 130, 160}, {left, left + 50, left + 100});
        const CandidateAreas candidates = FindCandidates(*page);
        ASSERT_EQ(candidates.size(), c.candidates);
        EXPECT_FLOAT_EQ(candidates[0]->x, 100.0f);
    }
}

TEST(FindRulingGrids, TablesAboveEachOtherComeOutTopFirst)
{
    auto page = tabletest::NewPage();
    // The lower table is drawn first and lies further left, so neither drawing order nor x can
    // produce the expected order.
    tabletest::AddGrid(*page, {400, 430, 460}, {100, 150, 200});
    tabletest::AddGrid(*page, {100, 130, 160}, {300, 350, 400});
    const CandidateAreas candidates = FindCandidates(*page);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_FLOAT_EQ(candidates[0]->y, 100.0f);
    EXPECT_FLOAT_EQ(candidates[1]->y, 400.0f);
}

// Some producers draw each row of a ruled table as its own set of thin filled
// rectangles: the row's top rule in pieces that end where the next begins,
// and column rules that span that row only, starting just under the rule.
// After the rectangles become lines, the rows must still form one grid with
// every row line, not a table cut where one row meets the next.
TEST(FindRulingGrids, RowsDrawnPieceByPieceFormOneGrid)
{
    // The third piece, 329.23 to 329.91, is just 0.68 pt long, as long as the line is thick, and
    // surrounds the column at 329.57.
    const std::vector<float> pieceEnds = {81.17f, 229.19f, 329.23f, 329.91f, 430.71f, 531.82f};
    const std::vector<float> columns = {81.86f, 179.46f, 228.85f, 279.2f, 329.57f, 379.95f, 430.37f, 480.75f, 531.14f};
    std::vector<float> rows;
    for (int i = 0; i <= 12; ++i)
        rows.push_back(100.0f + 17.6f * static_cast<float>(i));

    auto page = tabletest::NewPage();
    int sequence = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        ++sequence;
        for (size_t p = 0; p + 1 < pieceEnds.size(); ++p)
            page->pathGroups.push_back(
                tabletest::NewLineGroup(pieceEnds[p], rows[r], pieceEnds[p + 1], rows[r], 0.68f, {}, sequence));
        if (r + 1 == rows.size())
            break;
        // Columns start at the rule's lower edge, half of 0.68 below its centre, which leaves a
        // small break between one row's column piece and the next.
        for (float x : columns)
            page->pathGroups.push_back(tabletest::NewLineGroup(x, rows[r] + 0.34f, x, rows[r + 1], 0.68f, {}, sequence));
    }

    const CandidateAreas candidates = FindCandidates(*page);
    ASSERT_EQ(candidates.size(), 1u);
    const PageArea& area = *candidates[0];
    EXPECT_NEAR(area.y, rows.front(), 0.5f);
    EXPECT_NEAR(area.y + area.height, rows.back(), 1.0f);
    // Joining has to bring 13 x 5 = 65 rule pieces down to 13 lines, and 12 x 9 = 108 column
    // pieces down to 9.
    EXPECT_EQ(area.horizontalRulings.size(), rows.size());
    EXPECT_EQ(area.verticalRulings.size(), columns.size());
}
