/*
 * Exercises the editing of a ruled table area through its rulings: finding a line at a point,
 * removing, moving and adding lines, selecting cells by a drag, and merging and splitting them.
 * Each test builds a full grid with NewGridArea, edits it and compares either the ruling boxes or
 * the logic table. The edits work on the rulings, so the tests call RebuildAreaTable before they
 * read the table's lines or cells again. Line indices count from 0, with the borders included,
 * while cell rows and columns count from 1.
 */
#include "analysis/tables/TableEditing.h"

#include "TableRowsAndItemsFixtures.h"

#include "analysis/tables/LogicTableBuilder.h"
#include "analysis/tables/Rulings.h"

#include <gtest/gtest.h>

#include <algorithm>

using areatest::RulingBoxes;

namespace {

// A table area over a grid with lines at `rows` and `columns`, every line
// running across the whole table, with its table built.
std::unique_ptr<PageArea> NewGridArea(const std::vector<float>& rows, const std::vector<float>& columns)
{
    // Both lists must be non-empty and ascending, since the area's box runs from the first to the
    // last position. Lines at {0, 20, 40} give a height of 40.
    auto area = std::make_unique<PageArea>();
    area->x = columns.front();
    area->y = rows.front();
    area->width = columns.back() - columns.front();
    area->height = rows.back() - rows.front();
    for (float y : rows)
        area->horizontalRulings.push_back(NewRulingFromRect(area->x, y, area->width, 1).release());
    for (float x : columns)
        area->verticalRulings.push_back(NewRulingFromRect(x, area->y, 1, area->height).release());
    area->topBorder = area->horizontalRulings.front();
    area->bottomBorder = area->horizontalRulings.back();
    area->leftBorder = area->verticalRulings.front();
    area->rightBorder = area->verticalRulings.back();
    RebuildAreaTable(*area);
    return area;
}

// Six lines make a 5 by 5 grid of 20 pt cells. Row or column n lies between kLines[n - 1] and
// kLines[n], so x = 45 falls in column 3.
const std::vector<float> kLines{0, 20, 40, 60, 80, 100};

// Fills in the slot bounds alone, both ends inclusive. The drag points and the cell list keep
// their defaults, which is enough for merging and splitting.
CellSelection Range(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    CellSelection selection;
    selection.firstRow = firstRow;
    selection.firstColumn = firstColumn;
    selection.lastRow = lastRow;
    selection.lastColumn = lastColumn;
    return selection;
}

// Matches the top-left slot only: a slot further inside a merged cell yields null.
const LogicTableCell* CellAt(const nsPDFData::CLogicTable& table, int row, int column)
{
    for (const LogicTableCell* cell : table.cells) {
        if (cell->firstRow == row && cell->firstColumn == column)
            return cell;
    }
    return nullptr;
}

}  // namespace

TEST(TableEditing, FindLineAtAPoint)
{
    std::unique_ptr<PageArea> area = NewGridArea({0, 20, 40}, {0, 50, 100});
    struct Case {
        const char* name;
        float x;
        float y;
        int row;
        int column;
    };
    // With lines at y 0, 20, 40 and x 0, 50, 100, index 1 is the only inner line each way. The
    // reach is strictly less than 4 pt: 23.9 still hits the line at 20, 24.0 does not. Border
    // lines are never reported, and a point outside the table finds nothing even when it is level
    // with an inner line, as (101, 20) is.
    const Case cases[] = {
        {"3.9 pt below an inner row line", 10, 23.9f, 1, -1},
        {"3.9 pt above it", 10, 16.1f, 1, -1},
        {"4.0 pt away", 10, 24.0f, -1, -1},
        {"on the top border", 10, 0, -1, -1},
        {"beside the table", 101, 20, -1, -1},
        {"on the inner column line", 53.9f, 10, -1, 1},
        {"below the table", 50, 41, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindRowRulingAt(*area, c.x, c.y), c.row);
        EXPECT_EQ(FindColumnRulingAt(*area, c.x, c.y), c.column);
    }
    // An area without rulings or a built table has to answer -1 as well.
    PageArea bare;
    EXPECT_EQ(FindRowRulingAt(bare, 10, 20), -1);
}

TEST(TableEditing, RemoveAndMoveLines)
{
    std::unique_ptr<PageArea> area = NewGridArea({0, 20, 40, 60}, {0, 100});
    // Pieces left near row line 2 (y 40) by earlier edits; one exactly 4 pt off.
    area->horizontalRulings.push_back(NewRulingFromRect(0, 42, 30, 1).release());
    // The pieces at 42 and 38.5 lie 2 and 1.5 pt from the removed line at 40 and go with it. The
    // one at 44 is exactly 4 pt away and stays, the same limit as in the point search.
    area->horizontalRulings.push_back(NewRulingFromRect(60, 38.5f, 40, 1).release());
    area->horizontalRulings.push_back(NewRulingFromRect(0, 44, 30, 1).release());
    RemoveRowRuling(2, *area);
    EXPECT_EQ(RulingBoxes(area->horizontalRulings),
              (std::vector<RectF>{{0, 0, 100, 1}, {0, 20, 100, 1}, {0, 44, 30, 1}, {0, 60, 100, 1}}));

    // Of the four row lines, 0 and 3 are the borders, and -1 and 7 are out of range; none of these
    // calls may remove anything.
    for (int invalid : {0, 3, -1, 7})
        RemoveRowRuling(invalid, *area);
    EXPECT_EQ(area->horizontalRulings.size(), 4u);

    MoveRowRuling(0, *area, 5);
    EXPECT_EQ(area->topBorder->region.y, 5);
    EXPECT_EQ(area->topBorder->y, 0);  // only the ruling box moves
    MoveColumnRuling(1, *area, 90);
    EXPECT_EQ(area->rightBorder->region.x, 90);
    // The rebuild takes its lines from the moved ruling boxes, hence 5 and 90 below. The leftover
    // piece at y 44 is only 30 pt wide, yet it makes a row line of its own.
    RebuildAreaTable(*area);
    ASSERT_NE(area->table, nullptr);
    EXPECT_EQ(area->table->rowLines, (std::vector<float>{5, 20, 44, 60}));
    EXPECT_EQ(area->table->columnLines, (std::vector<float>{0, 90}));
}

TEST(TableEditing, AddRulingNeedsATable)
{
    PageArea bare;
    // The bare area has no table, so the call must leave its ruling list empty.
    AddTableAreaRuling(bare, 0, 10, 100, 1);
    EXPECT_TRUE(bare.horizontalRulings.empty());

    std::unique_ptr<PageArea> area = NewGridArea({0, 40}, {0, 100});
    // The arguments are x, y, width and height. The shape decides the direction: 100 by 1 becomes
    // a row line at 20, 1 by 40 a column line at 50.
    AddTableAreaRuling(*area, 0, 20, 100, 1);
    AddTableAreaRuling(*area, 50, 0, 1, 40);
    RebuildAreaTable(*area);
    EXPECT_EQ(area->table->rowLines, (std::vector<float>{0, 20, 40}));
    EXPECT_EQ(area->table->columnLines, (std::vector<float>{0, 50, 100}));
}

TEST(TableEditing, SelectionGrowsOverMergedCells)
{
    std::unique_ptr<PageArea> area = NewGridArea(kLines, kLines);
    CellSelection merge = Range(2, 2, 3, 2);
    MergeSelectedCells(*area, merge);
    RebuildAreaTable(*area);
    ASSERT_NE(CellAt(*area->table, 2, 2), nullptr);
    ASSERT_EQ(CellAt(*area->table, 2, 2)->lastRow, 3);

    // Dragged over rows 2 and 1 of column 2-3 only, starting in the merged cell.
    CellSelection selection;
    // The drag runs upwards, from (25, 25) in row 2, column 2 to (45, 5) in row 1, column 3. The
    // bounds must come out in ascending order, and the last row grows from 2 to 3 because the
    // merged cell reaches that far. Of the 3 by 2 slots two belong to one cell, which leaves 5
    // cells.
    selection.x0 = 25;
    selection.y0 = 25;
    selection.x1 = 45;
    selection.y1 = 5;
    SelectCellRange(selection, *area);
    EXPECT_EQ((CellPosition{selection.firstRow, selection.firstColumn}), (CellPosition{1, 2}));
    EXPECT_EQ((CellPosition{selection.lastRow, selection.lastColumn}), (CellPosition{3, 3}));
    EXPECT_EQ(selection.cells.size(), 5u);  // (1,2), (1,3), merged (2,2), (2,3), (3,3)

    // A point above and left of the table is taken to the first cell, whereas one past the bottom
    // line gives a default position.
    EXPECT_EQ(FindCellAtPoint(*area->table, -5, -5), (CellPosition{1, 1}));
    EXPECT_EQ(FindCellAtPoint(*area->table, 50, 101), (CellPosition{}));
}

TEST(TableEditing, MergingAndSplittingAgainRestoresWholeLines)
{
    std::unique_ptr<PageArea> area = NewGridArea(kLines, kLines);
    // The boxes are copied values, so they can still be compared after the edits have replaced the
    // rulings.
    const std::vector<RectF> horizontal = RulingBoxes(area->horizontalRulings);
    const std::vector<RectF> vertical = RulingBoxes(area->verticalRulings);

    CellSelection selection;
    // From (25, 25) to (55, 75) the drag covers rows 2 to 4 and columns 2 and 3, the box from 20
    // to 60 in x and 20 to 80 in y. Merging cuts the inner lines y 40, y 60 and x 40 at that box
    // and keeps the stubs outside it; the lines on its edge stay whole.
    selection.x0 = 25;
    selection.y0 = 25;
    selection.x1 = 55;
    selection.y1 = 75;
    SelectCellRange(selection, *area);
    ASSERT_EQ((CellPosition{selection.firstRow, selection.firstColumn}), (CellPosition{2, 2}));
    ASSERT_EQ((CellPosition{selection.lastRow, selection.lastColumn}), (CellPosition{4, 3}));
    MergeSelectedCells(*area, selection);
    EXPECT_TRUE(selection.cells.empty());  // they pointed into the table about to be rebuilt
    EXPECT_EQ(RulingBoxes(area->horizontalRulings),
              (std::vector<RectF>{{0, 0, 100, 1}, {0, 20, 100, 1}, {0, 40, 20, 1}, {60, 40, 40, 1},
                                  {0, 60, 20, 1}, {60, 60, 40, 1}, {0, 80, 100, 1}, {0, 100, 100, 1}}));
    EXPECT_EQ(RulingBoxes(area->verticalRulings),
              (std::vector<RectF>{{0, 0, 1, 100}, {20, 0, 1, 100}, {40, 0, 1, 20}, {40, 80, 1, 20},
                                  {60, 0, 1, 100}, {80, 0, 1, 100}, {100, 0, 1, 100}}));
    RebuildAreaTable(*area);
    const LogicTableCell* merged = CellAt(*area->table, 2, 2);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ((CellPosition{merged->lastRow, merged->lastColumn}), (CellPosition{4, 3}));
    // Six slots have become one cell, five fewer than the full grid.
    EXPECT_EQ(area->table->cells.size(), 25u - 5u);

    // The merge emptied the cell list and the table is new, so the drag has to be resolved again
    // before the split.
    SelectCellRange(selection, *area);
    SplitSelectedCells(*area, selection);
    // Equal lists mean the stubs were joined into single full-length lines at their old places in
    // the list, not patched with a third piece.
    EXPECT_EQ(RulingBoxes(area->horizontalRulings), horizontal);
    EXPECT_EQ(RulingBoxes(area->verticalRulings), vertical);
    RebuildAreaTable(*area);
    EXPECT_EQ(area->table->cells.size(), 25u);
}

TEST(TableEditing, SplittingWithoutRulingsAddsThinLines)
{
    const std::vector<float> lines{0, 20, 40, 60, 80, 100, 120};
    std::unique_ptr<PageArea> area = NewGridArea(lines, lines);
    // Rows and columns 2 to 5 are 16 slots merged into one, so 36 cells become 21. The merge cuts
    // the inner lines between 20 and 100.
    CellSelection outer = Range(2, 2, 5, 5);
    MergeSelectedCells(*area, outer);
    // A range of one slot changes nothing.
    CellSelection single = Range(3, 3, 3, 3);
    MergeSelectedCells(*area, single);
    RebuildAreaTable(*area);
    ASSERT_EQ(area->table->cells.size(), 36u - 15u);

    // No ruling reaches the inner range: its lines come back as thin rulings.
    CellSelection inner = Range(3, 3, 4, 4);
    SplitSelectedCells(*area, inner);
    // Collects the boxes at one position and sorts them along the line, so the checks don't depend
    // on where new pieces land in the list. Exact comparison works because the positions are whole
    // numbers.
    const auto at = [](const RulingList& list, bool horizontal, float position) {
        std::vector<RectF> found;
        for (const RectF& box : RulingBoxes(list)) {
            if ((horizontal ? box.y : box.x) == position)
                found.push_back(box);
        }
        std::sort(found.begin(), found.end(), [horizontal](const RectF& a, const RectF& b) {
            return horizontal ? a.x < b.x : a.y < b.y;
        });
        return found;
    };
    // The split range spans 40 to 80 both ways. Its middle line at 60 returns only over that
    // stretch, apart from the stubs that end at 20 and start again at 100.
    EXPECT_EQ(at(area->horizontalRulings, true, 60),
              (std::vector<RectF>{{0, 60, 20, 1}, {40, 60, 40, 1}, {100, 60, 20, 1}}));
    EXPECT_EQ(at(area->verticalRulings, false, 60),
              (std::vector<RectF>{{60, 0, 1, 20}, {60, 40, 1, 40}, {60, 100, 1, 20}}));
}
