/*
 * Edits the ruling lines of a table area and builds its table anew from them. The finders turn a
 * point or a dragged rectangle into line indexes or a cell range, read from the line positions of
 * the table as last built. The editing calls change only the area's rulings, so the table's lines
 * and cells stay as they were until RebuildAreaTable runs; indexes and selections taken before
 * that call belong to the old table. Lines count from 0 and cells from 1, so row n lies between
 * row lines n - 1 and n. An area without a table is left unedited.
 */
#include "analysis/tables/TableEditing.h"

#include "analysis/tables/LogicTableBuilder.h"
#include "analysis/tables/StructureTable.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using nsPDFData::CLogicTable;

namespace {

// A line within this distance of a point or edge is the one meant.
constexpr float kNear = 4.0f;

// The coordinate across the ruling's direction: the top edge of a horizontal one, the left edge of
// a vertical one, not the middle of its thickness.
float Position(const ShapeSegment& ruling, bool horizontal)
{
    return horizontal ? ruling.region.y : ruling.region.x;
}

// Start and length of a ruling along its direction.
float Start(const ShapeSegment& ruling, bool horizontal)
{
    return horizontal ? ruling.region.x : ruling.region.y;
}

float Length(const ShapeSegment& ruling, bool horizontal)
{
    return horizontal ? ruling.region.width : ruling.region.height;
}

// Changes the extent along the ruling and leaves its position and thickness alone.
void SetSpan(ShapeSegment& ruling, bool horizontal, float start, float length)
{
    if (horizontal) {
        ruling.region.x = start;
        ruling.region.width = length;
    } else {
        ruling.region.y = start;
        ruling.region.height = length;
    }
}

RulingList& ListOf(PageArea& area, bool horizontal)
{
    return horizontal ? area.horizontalRulings : area.verticalRulings;
}

void SortList(RulingList& list, bool horizontal)
{
    list.sort(horizontal ? CompareRulingsByY : CompareRulingsByX);
}

// Returns the index of the first inner line less than 4 pt from `across`, or -1. The point must
// also lie within the table along the line's direction, ends included.
int FindLineAt(const PageArea& area, float along, float across, bool rows)
{
    if (area.table == nullptr)
        return -1;
    const CLogicTable& table = *area.table;
    const float start = rows ? table.x : table.y;
    const float extent = rows ? table.width : table.height;
    if (along < start || along > start + extent)
        return -1;
    const std::vector<float>& lines = rows ? table.rowLines : table.columnLines;
    if (lines.size() < 3)
        return -1;
    // The outer borders are skipped, so a hit can be passed on for removal. With lines at 100, 120
    // and 140, 122 gives 1, while 138 gives -1 because 140 is a border.
    for (size_t k = 1; k + 1 < lines.size(); ++k) {
        if (std::fabs(lines[k] - across) < kNear)
            return static_cast<int>(k);
    }
    return -1;
}

// Deletes (or moves to `newPosition`) every ruling within 4 pt of line `index`.
void EditLine(PageArea& area, int index, bool rows, bool remove, float newPosition)
{
    if (area.table == nullptr)
        return;
    const std::vector<float>& lines = rows ? area.table->rowLines : area.table->columnLines;
    const int count = static_cast<int>(lines.size());
    // Removal takes inner lines only, as the table needs its outer borders; a move may take a
    // border too. With 4 lines, 1 and 2 can be removed and 0 to 3 moved.
    const bool valid = remove ? (index >= 1 && index <= count - 2) : (index >= 0 && index <= count - 1);
    if (!valid)
        return;
    // One table line can stand for several ruling pieces, so those near this position are edited
    // together.
    const float p = lines[static_cast<size_t>(index)];
    RulingList& list = ListOf(area, rows);
    SortList(list, rows);
    for (auto it = list.begin(); it != list.end();) {
        const float value = Position(**it, rows);
        if (std::fabs(value - p) < kNear) {
            if (remove) {
                it = DeleteAreaRulingAt(area, list, it);
                continue;
            }
            // The list is not sorted again after a move; later users sort it themselves before
            // relying on its order.
            if (rows)
                (*it)->region.y = newPosition;
            else
                (*it)->region.x = newPosition;
        } else if (p < value - kNear) {
            // The list is sorted by position, so the rulings after this one lie too far away as
            // well.
            break;
        }
        ++it;
    }
}

struct RangeBox {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

bool SelectedRange(const PageArea& area, const CellSelection& selection, RangeBox& box)
{
    if (area.table == nullptr)
        return false;
    const CLogicTable& table = *area.table;
    const int rows = static_cast<int>(table.rowLines.size());
    const int columns = static_cast<int>(table.columnLines.size());
    if (selection.firstRow < 1 || selection.firstColumn < 1 || selection.lastRow >= rows ||
        selection.lastColumn >= columns || selection.firstRow > selection.lastRow ||
        selection.firstColumn > selection.lastColumn)
        return false;
    box.left = table.columnLines[static_cast<size_t>(selection.firstColumn - 1)];
    box.right = table.columnLines[static_cast<size_t>(selection.lastColumn)];
    box.top = table.rowLines[static_cast<size_t>(selection.firstRow - 1)];
    box.bottom = table.rowLines[static_cast<size_t>(selection.lastRow)];
    return true;
}

// Cuts the inner lines of the range out of the rulings that cross it, where
// `lo`/`hi` bound the lines across and `first`/`last` the span along them.
void CutLinesInRange(PageArea& area, bool horizontal, float lo, float hi, float first, float last)
{
    RulingList& list = ListOf(area, horizontal);
    // The early break below depends on this order.
    SortList(list, horizontal);
    for (auto it = list.begin(); it != list.end();) {
        ShapeSegment& ruling = **it;
        const float position = Position(ruling, horizontal);
        // Rulings on the edge of the range, or up to 4 pt inside it, are kept: they become the
        // border of the merged cell.
        if (position < lo + kNear) {
            ++it;
            continue;
        }
        if (position > hi - kNear)
            break;
        const float start = Start(ruling, horizontal);
        const float end = start + Length(ruling, horizontal);
        // A ruling that ends before the range or starts after it stays whole, even if it reaches
        // in by less than 4 pt.
        if (end < first + kNear || start > last - kNear) {
            ++it;
        } else if (start < first - kNear && end > last + kNear) {
            // The ruling sticks out at both ends and becomes two. One running from 0 to 100 with
            // the range 40 to 60 leaves a new piece 0 to 40 and is itself shortened to 60 to 100.
            const RectF piece = horizontal ? RectF{start, ruling.region.y, first - start, ruling.region.height}
                                           : RectF{ruling.region.x, start, ruling.region.width, first - start};
            // Inserted ahead of the current position, so this walk doesn't visit the new piece;
            // the area's list owns it from here.
            list.insert(it, NewRulingFromRect(piece.x, piece.y, piece.width, piece.height).release());
            SetSpan(ruling, horizontal, last, end - last);
            ++it;
        } else if (start < first - kNear) {
            SetSpan(ruling, horizontal, start, first - start);
            ++it;
        } else if (end > last + kNear) {
            SetSpan(ruling, horizontal, last, end - last);
            ++it;
        } else {
            // What is left lies within the range, give or take 4 pt at the ends, and goes
            // entirely.
            it = DeleteAreaRulingAt(area, list, it);
        }
    }
}

// Joins the pieces of one inner line at `p` back across [first, last].
void RestoreLine(PageArea& area, bool horizontal, float p, float first, float last)
{
    // The list must already be sorted across its direction, since the search stops at the first
    // ruling beyond `p`.
    RulingList& list = ListOf(area, horizontal);
    ShapeSegment* before = nullptr;
    ShapeSegment* after = nullptr;
    auto stop = list.begin();
    for (; stop != list.end(); ++stop) {
        ShapeSegment* ruling = *stop;
        const float position = Position(*ruling, horizontal);
        if (position < p - kNear)
            continue;
        if (position > p + kNear)
            break;
        const float start = Start(*ruling, horizontal);
        const float end = start + Length(*ruling, horizontal);
        // `before` ends where the range starts and `after` starts where it ends, the two stumps a
        // cut leaves. One ruling can't serve as both.
        if (before == nullptr && std::fabs(end - first) < kNear)
            before = ruling;
        else if (after == nullptr && std::fabs(start - last) < kNear)
            after = ruling;
        if (before != nullptr && after != nullptr)
            break;
    }
    // The later stump grows back over the gap and the earlier one is deleted: 0 to 40 and 60 to
    // 100 become a single 0 to 100.
    if (before != nullptr && after != nullptr) {
        const float start = Start(*before, horizontal);
        SetSpan(*after, horizontal, start, Start(*after, horizontal) + Length(*after, horizontal) - start);
        DeleteAreaRulingAt(area, list, std::find(list.begin(), list.end(), before));
    } else if (before != nullptr) {
        SetSpan(*before, horizontal, Start(*before, horizontal), last - Start(*before, horizontal));
    } else if (after != nullptr) {
        SetSpan(*after, horizontal, first, Start(*after, horizontal) + Length(*after, horizontal) - first);
    } else {
        // With no stump to extend, as when the line was cut along its full length, a new ruling 1
        // pt thick covers just the range. It goes in ahead of the first ruling more than 4 pt past
        // `p`.
        const RectF box = horizontal ? RectF{first, p, last - first, 1.0f} : RectF{p, first, 1.0f, last - first};
        list.insert(stop, NewRulingFromRect(box.x, box.y, box.width, box.height).release());
    }
}

}  // namespace

void AddTableAreaRuling(PageArea& area, float x, float y, float w, float h)
{
    if (area.table == nullptr)
        return;
    // The width alone decides the direction, so a vertical ruling must be passed no wider than 2
    // pt.
    const bool horizontal = w > 2.0f;
    RulingList& list = ListOf(area, horizontal);
    list.push_back(NewRulingFromRect(x, y, w, h).release());
    SortList(list, horizontal);
}

int FindRowRulingAt(const PageArea& area, float x, float y)
{
    return FindLineAt(area, x, y, true);
}

int FindColumnRulingAt(const PageArea& area, float x, float y)
{
    return FindLineAt(area, y, x, false);
}

void RemoveRowRuling(int index, PageArea& area)
{
    EditLine(area, index, true, true, 0.0f);
}

void RemoveColumnRuling(int index, PageArea& area)
{
    EditLine(area, index, false, true, 0.0f);
}

void MoveRowRuling(int index, PageArea& area, float newY)
{
    EditLine(area, index, true, false, newY);
}

void MoveColumnRuling(int index, PageArea& area, float newX)
{
    EditLine(area, index, false, false, newX);
}

CellPosition FindCellAtPoint(const CLogicTable& table, float x, float y)
{
    const auto band = [](const std::vector<float>& lines, float value) {
        if (lines.size() < 2)
            return -1;
        for (size_t i = 1; i < lines.size(); ++i) {
            if (value <= lines[i])
                return static_cast<int>(i);
        }
        return -1;
    };
    const int row = band(table.rowLines, y);
    const int column = band(table.columnLines, x);
    if (row < 0 || column < 0)
        return {};
    return {row, column};
}

// Makes one pass over the range, widening it to take in whole any cell it touches and adding those
// cells to `cells` without repeats. The widened part isn't searched here, so SelectCellRange calls
// this until nothing changes.
void ExpandRangeOverMergedCells(const CLogicTable& table, CellPosition& first, CellPosition& last,
                                std::vector<LogicTableCell*>& cells)
{
    // The loops run over the range as it came in, while `first` and `last` grow.
    const CellPosition from = first;
    const CellPosition to = last;
    for (int i = from.row; i <= to.row; ++i) {
        for (int j = from.column; j <= to.column; ++j) {
            auto found = std::find_if(table.cells.begin(), table.cells.end(), [i, j](const LogicTableCell* c) {
                return c->firstRow <= i && i <= c->lastRow && c->firstColumn <= j && j <= c->lastColumn;
            });
            if (found == table.cells.end())
                continue;
            LogicTableCell* cell = *found;
            first.row = std::min(first.row, cell->firstRow);
            first.column = std::min(first.column, cell->firstColumn);
            last.row = std::max(last.row, cell->lastRow);
            last.column = std::max(last.column, cell->lastColumn);
            if (std::find(cells.begin(), cells.end(), cell) == cells.end())
                cells.push_back(cell);
        }
    }
}

void SelectCellRange(CellSelection& selection, PageArea& area)
{
    if (area.table == nullptr)
        return;
    selection.cells.clear();
    const CLogicTable& table = *area.table;
    // The drag may run in any direction, so the corners are put in order first.
    CellPosition first =
        FindCellAtPoint(table, std::min(selection.x0, selection.x1), std::min(selection.y0, selection.y1));
    CellPosition last =
        FindCellAtPoint(table, std::max(selection.x0, selection.x1), std::max(selection.y0, selection.y1));
    const auto store = [&selection](const CellPosition& a, const CellPosition& b) {
        selection.firstRow = a.row;
        selection.firstColumn = a.column;
        selection.lastRow = b.row;
        selection.lastColumn = b.column;
    };
    // Stored even when a corner hit no cell; the negative row or column then makes merging and
    // splitting refuse the selection.
    store(first, last);
    if (first.row < 0 || first.column < 0 || last.row < 0 || last.column < 0)
        return;
    // Widening can reach further merged cells. If row 1 touches a cell over rows 1 to 2, the next
    // pass searches row 2 and may find one reaching into column 3. The range only grows and is
    // bounded by the table's cells, so this ends.
    while (true) {
        const CellPosition oldFirst = first;
        const CellPosition oldLast = last;
        ExpandRangeOverMergedCells(table, first, last, selection.cells);
        store(first, last);
        if (first == oldFirst && last == oldLast)
            break;
    }
}

void MergeSelectedCells(PageArea& area, CellSelection& selection)
{
    RangeBox box;
    if (!SelectedRange(area, selection, box))
        return;
    // These pointers belong to the table as it was before the edit.
    selection.cells.clear();
    if (selection.firstRow < selection.lastRow)
        CutLinesInRange(area, true, box.top, box.bottom, box.left, box.right);
    if (selection.firstColumn < selection.lastColumn)
        CutLinesInRange(area, false, box.left, box.right, box.top, box.bottom);
}

void SplitSelectedCells(PageArea& area, CellSelection& selection)
{
    RangeBox box;
    if (!SelectedRange(area, selection, box))
        return;
    selection.cells.clear();
    const CLogicTable& table = *area.table;
    if (selection.firstRow < selection.lastRow) {
        // RestoreLine needs a sorted list and doesn't sort it itself.
        SortList(area.horizontalRulings, true);
        for (int k = selection.firstRow; k < selection.lastRow; ++k)
            RestoreLine(area, true, table.rowLines[static_cast<size_t>(k)], box.left, box.right);
    }
    if (selection.firstColumn < selection.lastColumn) {
        SortList(area.verticalRulings, false);
        for (int k = selection.firstColumn; k < selection.lastColumn; ++k)
            RestoreLine(area, false, table.columnLines[static_cast<size_t>(k)], box.top, box.bottom);
    }
}

void RebuildAreaTable(PageArea& area)
{
    delete area.table;
    // Cleared at once, so the area holds no dangling pointer if the rulings yield no new table.
    area.table = nullptr;
    // Moved rulings may have passed others since the lists were last sorted.
    SortAreaRulings(area);
    auto table = BuildLogicTableFromRulings(area);
    if (table) {
        BuildLogicTableCells(*table, area);
        area.table = table.release();
    }
}
