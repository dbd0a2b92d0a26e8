// Tables of a table area built from the arrangement of its text: column lines
// where every row leaves an empty band of width, row lines where one table
// row ends and the next begins (text running on from one line to the next
// keeps its rows together). Adds, stretches and deletes rulings of the area,
// which owns them all; a border pointer whose ruling is deleted is cleared.
// The table returned belongs to the caller until stored in the area. The line
// copies stay the caller's. One thread per area; nothing fails (an area left
// without rulings in one direction gets no table).
#pragma once

#include "analysis/tables/TableRowsAndItems.h"
#include "model/TextPage.h"

#include <memory>
#include <vector>

// The box of a row and the box of the row after it, with the latter's height
// that of its first raw line.
struct RowBoundaryPair {
    RectF upper;
    RectF lower;

    bool operator==(const RowBoundaryPair&) const = default;
};

using RowPairList = std::vector<RowBoundaryPair>;
using ItemList = std::vector<nsPDFData::CTextLine*>;

// Closes the area's rulings, arranges `lines` into rows and items, adds the
// rulings the text calls for and builds the table with its cells.
std::unique_ptr<nsPDFData::CLogicTable> BuildTableByDataStructure(LineCopyList& lines, PageArea& area,
                                                                  const nsPDFData::CTextPage& page);

// Adds the area's rulings for the rows (rows and items already made); the two
// lists are scratch storage, expected empty.
void BuildRulingsFromTextStructure(LineCopyList& rows, PageArea& area, RowPairList& pairs, GapList& itemGaps);

// Appends the items of `row` that lie between the two item gaps.
void CollectItemsBetweenGaps(const RectF& leftGap, const RectF& rightGap, ItemList& result,
                             nsPDFData::CTextLine& row);

// The text of the first items runs on into the second ones (order ids).
bool TextFlowsIntoNextRow(const ItemList& items, const ItemList& nextItems);

// Two consecutive raw lines of the item barely overlap and the text runs on.
bool ItemHasWrappedText(nsPDFData::CTextLine& item);

// The item gaps of one row: the margin left of its first item (from 1000 pt
// left of the area), the bands between items, and the margin right of its
// last item (to 1000 pt right of the area).
GapList RowItemGaps(nsPDFData::CTextLine& row, const PageArea& area);

// The item gaps of every row, and those common to all rows within the area.
struct RowItemGapSets {
    std::vector<GapList> perRow;
    GapList common;
};
RowItemGapSets CollectRowItemGaps(LineCopyList& rows, const PageArea& area);

// The pair of a row and the row after it.
RowBoundaryPair MakeRowBoundaryPair(nsPDFData::CTextLine& row, nsPDFData::CTextLine& next);

// Deletes one of the area's rulings from `list`, clearing a border pointer to
// it; returns the next position.
RulingList::iterator DeleteAreaRulingAt(PageArea& area, RulingList& list, RulingList::iterator it);

// Of the rulings of `list` within 4 pt of `position` (y for horizontal, x for
// vertical), the first gets the box `box`, the others are deleted.
void TidyRulingsAt(PageArea& area, RulingList& list, bool horizontal, float position, const RectF& box);

// Sets a ruling's box (its region rectangle).
void SetRulingBox(ShapeSegment& ruling, const RectF& box);

// A full-width row ruling or full-height column ruling of the area.
RectF AreaRowRulingBox(const PageArea& area, float y);
RectF AreaColumnRulingBox(const PageArea& area, float x);

// The middle between the upper box's bottom and the lower box's top.
float MiddleBetween(const RectF& upper, const RectF& lower);

// The first position strictly inside the pair's row-separator window, or null.
const float* PositionInRowWindow(const std::vector<float>& positions, const RowBoundaryPair& pair);

void SortAreaRulings(PageArea& area);
