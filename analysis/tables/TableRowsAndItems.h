// Rows and items of a table area: the text of an area (line copies made by
// CollectLinesInRect) arranged into rows of vertically overlapping text, each
// row into items of horizontally overlapping text (one future cell each), and
// rows cut where all their items leave an empty band. Works in place on the
// caller's copies: copies merged away are deleted here, new rows and items
// are new copies in the list; the words stay the page's. One thread per page;
// nothing fails.
#pragma once

#include "analysis/tables/Rulings.h"
#include "model/Geometry.h"
#include "model/TextMeasureCallback.h"

#include <vector>

// A row gap uses y and height (x and width 0); an item gap uses x and width
// (y 1, height 1).
using GapList = std::vector<RectF>;

// Sorts the copies by y and joins those whose boxes overlap vertically into
// rows (their columns become the row's items).
void MergeVerticallyOverlappingLines(LineCopyList& rows);

// Joins the items of each row that overlap horizontally; items end up sorted
// by x, their raw lines by y.
void MergeHorizontallyOverlappingItems(LineCopyList& rows);

// Cuts rows at the empty bands common to all their items. The first variant
// keeps text that runs on (consecutive order ids) together; the second does
// not look at the order. Rows left without any item are deleted.
void SplitRowsAtCommonGaps(LineCopyList& rows, TextMeasureCallback measure);
void SplitRowsAtCommonGapsIgnoringFlow(LineCopyList& rows, TextMeasureCallback measure);

// The row gaps of one item of a row whose box is `rowBox`.
GapList ItemRowGaps(nsPDFData::CTextLine& item, const RectF& rowBox, TextMeasureCallback measure,
                    bool keepRunningText);

// Replaces `gaps` by every intersection of one of its gaps with one of
// `other` of positive height (row gaps) or width (item gaps).
void IntersectRowGaps(GapList& gaps, const GapList& other);
void IntersectItemGaps(GapList& gaps, const GapList& other);

// `result` becomes every intersection of a gap of `a` with a gap of `b` of
// positive width.
void CommonItemGaps(GapList& result, const GapList& a, const GapList& b);

// The child lines of a row or item as lines (items of a row, raw lines of an
// item).
nsPDFData::CTextLine& AsTextLine(nsPDFData::CTextBase* object);

// A new empty copy of the given kind that does not own words.
nsPDFData::CTextLineCopy* NewEmptyLineCopy(int kind);
