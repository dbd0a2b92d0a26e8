// The cell model of tables rebuilt from the text of a page (no rulings): a
// table with its row and column positions, the visible cells, each naming the
// piece of text it shows, and a grid of slots pointing into the cell list.
// Plain values; a table owns its cells and slots, never the pieces or words
// they point to (those belong to the page and to the piece store). No locks:
// one conversion thread builds and reads them.
#pragma once

#include "model/PdfData.h"

#include <vector>

namespace nsPDFData {

// The fill of a cell; colours 0..1.
struct CCellFillAttr {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;  // not written
    int kind = 0;        // 0 none, 1 grey pattern, 2 solid in the fill colour
};

// One side of a cell's border; colours 0..1.
struct CCellBorderSide {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double width = 1.0;
};

// The four sides, then their line styles: -1 no line, any other value a thin
// line in the side's colour.
struct CCellBorderAttr {
    CCellBorderSide left;
    CCellBorderSide right;
    CCellBorderSide top;
    CCellBorderSide bottom;
    int leftStyle = 0;
    int rightStyle = 0;
    int topStyle = 0;
    int bottomStyle = 0;
};

struct CCellAlignment {
    int horizontal = 0;  // 0 left, 1 center, 2 right
    int vertical = 0;    // 0 top, 1 center, 2 bottom
    bool wrap = false;
    int numberFormat = 0;
};

struct CCellFmt {
    TextStyle textStyle;
    CCellFillAttr fill;
    CCellBorderAttr borders;
    CCellAlignment alignment;
};

// Fills and borders match when every colour and width lies within 1e-10 and
// the kinds (line styles) are equal.
bool CellFillsEqual(const CCellFillAttr& a, const CCellFillAttr& b);
bool CellBordersEqual(const CCellBorderAttr& a, const CCellBorderAttr& b);
// Fill, borders and alignment (with wrap and number format) match; the text
// style takes no part.
bool CellFormatsEqual(const CCellFmt& a, const CCellFmt& b);

// A 1-based grid coordinate; 0 means not set.
struct CCellNum {
    int row = 0;
    int column = 0;

    bool operator==(const CCellNum&) const = default;
};

// A visible cell. The source is the piece whose words are its text; not
// owned. The assembly makes start and end the same slot.
struct CShowCell {
    const CTextLine* source = nullptr;
    CCellNum start;
    CCellNum end;
    CCellFmt format;
};

enum : int {
    STRUCT_SLOT_EMPTY = -1,
    STRUCT_SLOT_COVERED = -2,  // padding added by merging tables
};

// A grid slot: the 1-based position of its visible cell in the table's cell
// list, or one of the two values above.
struct CExcelCell {
    int index = STRUCT_SLOT_EMPTY;

    bool operator==(const CExcelCell&) const = default;
};

// A piece of text while the table is assembled.
struct CSortCell {
    const CTextLine* piece = nullptr;
    int row = 0;     // 1-based; 0 until assigned
    int column = 0;  // 1-based; 0 until assigned
    int sortKey = 0; // 0 ordered by the bottom edge, 1 by the right edge
    int aloneInRow = 1;

    bool operator==(const CSortCell&) const = default;
};

// One assembled table. A page table keeps row boundaries (row count + 1
// values) and column boundaries (column count + 1); a merged table keeps one
// row position per grid row. An empty table has nothing at all.
struct CTable {
    std::vector<float> rowPositions;
    std::vector<float> columnPositions;
    std::vector<CShowCell> cells;
    std::vector<std::vector<CExcelCell>> grid;

    int ColumnCount() const { return columnPositions.empty() ? 0 : static_cast<int>(columnPositions.size()) - 1; }
};

}  // namespace nsPDFData
