// How the border-table writer walks a laid-out page: blocks hold line groups
// (columns), a group holds tables and text lines, a line holds words. Both
// the XLSX and the CSV document walk pages this way. Pure views over the page
// model; nothing is changed or owned.
#pragma once

#include "model/PageRecords.h"
#include "model/PdfData.h"

#include <vector>

// One item of a line group: a table, or a text line (never both).
struct BorderLineItem {
    const nsPDFData::CLogicTable* table = nullptr;
    const nsPDFData::CTextLine* line = nullptr;
};

// The line groups of a block, in order.
std::vector<const nsPDFData::CTextLine*> BlockLineGroups(const nsPDFData::CTextBase& block);

// The items of a line group, in order. A group that is itself a table or a
// line of words is its own one item; a holder of lines (a paragraph) gives
// its lines, so that no text is passed over.
std::vector<BorderLineItem> LineGroupItems(const nsPDFData::CTextLine& group);

// The text lines of a table cell's content, in order. A table inside the cell
// gives the lines of its cells in cell order: its text belongs to this cell,
// and only one table grid is written at a time.
std::vector<const nsPDFData::CTextLine*> CellLines(const nsPDFData::CTextLine& content);

// The words of a line, in order.
std::vector<const nsPDFData::CTextWord*> LineWords(const nsPDFData::CTextLine& line);

// The table's cells clipped to its grid of rows x columns (from 1). Cells
// wholly outside the grid, or with their last band before their first, are
// left out; a table with fewer than two row or column lines has no grid.
struct BorderGridCell {
    const LogicTableCell* cell = nullptr;
    int firstRow = 0;
    int lastRow = 0;
    int firstColumn = 0;
    int lastColumn = 0;

    bool Merged() const { return lastColumn > firstColumn || lastRow > firstRow; }
};

struct BorderGrid {
    int rows = 0;
    int columns = 0;
    std::vector<BorderGridCell> cells;

    bool Empty() const { return rows < 1 || columns < 1; }
};

BorderGrid ClippedGrid(const nsPDFData::CLogicTable& table);
