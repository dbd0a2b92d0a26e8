/*
 * Checks how ruling boxes turn into a logic table: which row and column positions they give and
 * which slots merge into one cell. AreaBuilder's Row and Column append rulings; Cells() then sorts
 * them, builds the table and fills its cells, so it has to run after the last ruling is added and
 * before b.table is read. The final test skips Cells(), sets the borders itself and calls
 * BuildTableByBorders.
 */
#include "analysis/tables/LogicTableBuilder.h"

#include "analysis/tables/Rulings.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Bands count from 1 and both ends are inclusive: {1, 2, 2, 2} is a cell in column 2 that covers
// rows 1 and 2.
struct Span {
    int firstRow, firstColumn, lastRow, lastColumn;
    bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Span& s)
{
    return out << "(" << s.firstRow << "," << s.firstColumn << ")-(" << s.lastRow << "," << s.lastColumn << ")";
}

// An area whose own rulings are the given boxes; the first and last of each
// direction are its borders.
struct AreaBuilder {
    AreaBuilder& Row(float y, float x0 = 0, float x1 = 100)
    {
        area.horizontalRulings.push_back(NewRulingFromRect(x0, y, x1 - x0, 1).release());
        return *this;
    }
    AreaBuilder& Column(float x, float y0 = 0, float y1 = 40)
    {
        area.verticalRulings.push_back(NewRulingFromRect(x, y0, 1, y1 - y0).release());
        return *this;
    }
    std::vector<Span> Cells()
    {
        // Tests may add an inner line last, such as Column(50) after Column(100); sorting puts it
        // back between the outer ones.
        area.horizontalRulings.sort(CompareRulingsByY);
        area.verticalRulings.sort(CompareRulingsByX);
        table = BuildLogicTableFromRulings(area);
        std::vector<Span> spans;
        if (!table)
            return spans;
        BuildLogicTableCells(*table, area);
        for (const LogicTableCell* c : table->cells)
            spans.push_back({c->firstRow, c->firstColumn, c->lastRow, c->lastColumn});
        return spans;
    }

    PageArea area;
    std::unique_ptr<nsPDFData::CLogicTable> table;
};

}  // namespace

TEST(LogicTable, FullGridGivesOneCellPerSlot)
{
    AreaBuilder b;
    b.Row(0).Row(20).Row(40).Column(0).Column(50).Column(100);
    EXPECT_EQ(b.Cells(), (std::vector<Span>{{1, 1, 1, 1}, {1, 2, 1, 2}, {2, 1, 2, 1}, {2, 2, 2, 2}}));
    // Positions are the left or top edges of the rulings, not their centres: the 1 pt wide box at
    // x 50 gives 50, and the table's box ends at 100, not 101.
    EXPECT_EQ(b.table->columnLines, (std::vector<float>{0, 50, 100}));
    EXPECT_EQ(b.table->rowLines, (std::vector<float>{0, 20, 40}));
    EXPECT_EQ(b.table->Box(), (RectF{0, 0, 100, 40}));
}

TEST(LogicTable, MissingSeparatorsMergeSlots)
{
    struct Case {
        const char* name;
        float middleTop, middleBottom;  // the middle column line
        std::vector<Span> cells;
    };
    // Row 1 runs from y 0 to 20 and row 2 from 20 to 40. The stub from 7 to 13 touches neither
    // edge of row 1 and fails with 6 pt, while the line from 15 to 40 separates row 1 with its
    // last 5 pt.
    const Case cases[] = {
        {"middle line only in row 1", 0, 20, {{1, 1, 1, 1}, {1, 2, 1, 2}, {2, 1, 2, 2}}},
        {"middle line only in row 2", 20, 40, {{1, 1, 1, 2}, {2, 1, 2, 1}, {2, 2, 2, 2}}},
        {"a 6 pt stub does not separate", 7, 13, {{1, 1, 1, 2}, {2, 1, 2, 2}}},
        {"a 6.5 pt stub does", 7, 13.5f, {{1, 1, 1, 1}, {1, 2, 1, 2}, {2, 1, 2, 2}}},
        {"reaching 3 pt into the row does not", 0, 23, {{1, 1, 1, 1}, {1, 2, 1, 2}, {2, 1, 2, 2}}},
        {"reaching 5 pt into the row does", 15, 40, {{1, 1, 1, 1}, {1, 2, 1, 2}, {2, 1, 2, 1}, {2, 2, 2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaBuilder b;
        b.Row(0).Row(20).Row(40).Column(0).Column(100).Column(50, c.middleTop, c.middleBottom);
        EXPECT_EQ(b.Cells(), c.cells);
    }
}

TEST(LogicTable, CloseRulingsGiveOnePosition)
{
    struct Case {
        const char* name;
        std::vector<float> columns;
        std::vector<float> positions;
    };
    // In the chain, 9 lies 9 pt from 0 but 3 pt from 6, so closeness is measured from line to
    // line, and the first position stands for the whole run.
    const Case cases[] = {
        {"4 pt apart", {0, 50, 54, 100}, {0, 50, 100}},
        {"4.5 pt apart", {0, 50, 54.5f, 100}, {0, 50, 54.5f, 100}},
        {"a chain of close lines", {0, 3, 6, 9, 100}, {0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AreaBuilder b;
        b.Row(0).Row(40);
        for (float x : c.columns)
            b.Column(x);
        b.Cells();
        ASSERT_NE(b.table, nullptr);
        EXPECT_EQ(b.table->columnLines, c.positions);
    }
}

TEST(LogicTable, ACellGrownDownStopsItsLeftNeighbourGrowingRight)
{
    // Column 2 has no row line in it, so its cell spans both rows; the cell
    // of row 2, column 1 has no column line on its right and must still not
    // grow into it.
    AreaBuilder b;
    // Slot (1,2) takes (2,2) because the row line stops at x 50. Slot (2,1) also lacks a line on
    // its right, but (2,2) is already taken, so three cells remain.
    b.Row(0).Row(40).Row(20, 0, 50).Column(0).Column(50, 0, 20).Column(100);
    EXPECT_EQ(b.Cells(), (std::vector<Span>{{1, 1, 1, 1}, {1, 2, 2, 2}, {2, 1, 2, 1}}));
}

TEST(LogicTable, AnAreaWithoutRulingsInOneDirectionGivesNoTable)
{
    AreaBuilder b;
    b.Row(0).Row(40);
    EXPECT_TRUE(b.Cells().empty());
    EXPECT_EQ(b.table, nullptr);

    AreaBuilder damaged;
    damaged.Row(0).Row(40).Column(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(damaged.Cells().empty());
    EXPECT_EQ(damaged.table, nullptr);
}

TEST(LogicTable, BuildTableByBordersClosesTheRulingsFirst)
{
    // An inner row line reaching only from the left border to x 60 gets a
    // column line at its free end, up to the row line above it.
    AreaBuilder b;
    b.Row(0).Row(40).Row(20, 0, 60).Column(0).Column(100);
    b.area.topBorder = b.area.horizontalRulings.front();
    // Nothing has sorted the list, so it is still in the order added, y 0, 40, 20, and the bottom
    // border is the second ruling, not the last.
    b.area.bottomBorder = *std::next(b.area.horizontalRulings.begin());
    b.area.leftBorder = b.area.verticalRulings.front();
    b.area.rightBorder = b.area.verticalRulings.back();
    const auto table = BuildTableByBorders(b.area);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnLines, (std::vector<float>{0, 60, 100}));
    EXPECT_EQ(table->rowLines, (std::vector<float>{0, 20, 40}));
}
