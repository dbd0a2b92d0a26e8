// The preview's edits of a table area's structure: adding, removing and
// moving row and column lines, selecting cells, merging and splitting them.
// The edits change only the area's own ruling lists (which own every ruling
// added or deleted here; a border pointer to a deleted ruling is cleared);
// the caller then rebuilds the table (RebuildAreaTable). Called on the
// preview's thread; invalid indexes or an area without table change nothing.
#pragma once

#include "model/PageRecords.h"

#include <vector>

// A block of cells the user dragged over, 1-based (-1 when outside).
struct CellSelection {
    int firstRow = -1;
    int firstColumn = -1;
    int lastRow = -1;
    int lastColumn = -1;
    float x0 = 0.0f;  // the dragged rectangle's corners, page points
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    PageArea* area = nullptr;             // not owned
    std::vector<LogicTableCell*> cells;   // not owned: cells of the area's current table
};

// A band position in a table, 1-based; (-1, -1) for none.
struct CellPosition {
    int row = -1;
    int column = -1;

    bool operator==(const CellPosition&) const = default;
};

void AddTableAreaRuling(PageArea& area, float x, float y, float w, float h);

// The index of the inner row (column) line within 4 pt of the point, or -1.
int FindRowRulingAt(const PageArea& area, float x, float y);
int FindColumnRulingAt(const PageArea& area, float x, float y);

// Deletes the rulings of an inner line (index 1 to count - 2).
void RemoveRowRuling(int index, PageArea& area);
void RemoveColumnRuling(int index, PageArea& area);

// Moves the rulings of a line (index 0 to count - 1: borders may move).
void MoveRowRuling(int index, PageArea& area, float newY);
void MoveColumnRuling(int index, PageArea& area, float newX);

CellPosition FindCellAtPoint(const nsPDFData::CLogicTable& table, float x, float y);

// Widens first..last over the merged cells the range touches and appends
// those cells to `cells` (each once).
void ExpandRangeOverMergedCells(const nsPDFData::CLogicTable& table, CellPosition& first, CellPosition& last,
                                std::vector<LogicTableCell*>& cells);

// Fills the selection's range and cells from its corner points.
void SelectCellRange(CellSelection& selection, PageArea& area);

// Take out (put back) the inner lines of the selected range. The selection's
// cell pointers are cleared, as the table they point into is about to be
// rebuilt.
void MergeSelectedCells(PageArea& area, CellSelection& selection);
void SplitSelectedCells(PageArea& area, CellSelection& selection);

// Replaces the area's table by one built from its rulings (none when they do
// not give one).
void RebuildAreaTable(PageArea& area);
