/*
 * Turns the flat list of line copies of a table area into a tree of three levels, all linked
 * through childLines: rows, their items, and the raw lines of each item. The vertical merge comes
 * first and makes rows, then the horizontal merge makes items whose raw lines are in y order. The
 * cuts need that order, because they read the gaps between neighbouring raw lines and take lines
 * from the front of each item. A row is cut only in bands that are empty in each of its items. Raw
 * lines change parents by splicing, so emptied rows and items can be deleted without them.
 */
#include "analysis/tables/TableRowsAndItems.h"

#include "analysis/layout/LineAssembly.h"

#include <iterator>

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextLineCopy;

namespace {

// Text closer than this to the row's top or bottom leaves no gap there.
constexpr float kRowEdgeMargin = 4.0f;
// Lines that nearly touch get a cut band this high, centred between them.
constexpr float kThinGap = 2.0f;
// Overlapping lines are cut when their span exceeds this share of their text.
constexpr float kOverlapTextShare = 0.8f;

// Holds when the smallest order id of the lower line directly follows the largest of the upper
// one: ids 5 to 9 above ids 10 to 12 run on, as 9 + 1 is 10. A line placed above its predecessor
// does not count.
bool TextRunsOn(const CTextLine& upper, const CTextLine& lower)
{
    return RawLineOrderRange(upper).largest + 1 == RawLineOrderRange(lower).smallest;
}

void SortLinesByY(std::list<CTextBase*>& lines)
{
    lines.sort([](const CTextBase* a, const CTextBase* b) { return CompareByY(a, b); });
}

// One sweep over the items from left to right, with `current` as the item being grown. The test
// uses the joined box, so items at x 0 to 50, 40 to 90 and 80 to 120 all become one, though the
// first and last do not meet.
void MergeItemsOfRow(CTextLine& row)
{
    std::list<CTextBase*>& items = row.childLines;
    items.sort([](const CTextBase* a, const CTextBase* b) { return CompareByX(a, b); });
    if (items.empty())
        return;
    auto current = items.begin();
    for (auto it = std::next(current); it != items.end();) {
        CTextLine& next = AsTextLine(*it);
        CTextLine& item = AsTextLine(*current);
        RectF overlap;
        RectIntersection(next.Box(), item.Box(), overlap);
        // Only the width counts, so items at different heights still join. Items that merely touch
        // have width 0 and stay apart.
        if (overlap.width > 0.0f) {
            // The raw lines must move before `next` is deleted below, or the row would lose its
            // text.
            item.childLines.splice(item.childLines.end(), next.childLines);
            RectF joined;
            RectUnion(item.Box(), next.Box(), joined);
            item.SetBox(joined);
            delete &next;
            it = items.erase(it);
            SortLinesByY(item.childLines);
        } else {
            SortLinesByY(item.childLines);
            current = it++;
        }
    }
    // The loop sorts an item when it joins or closes one. A row with a single item never enters
    // the loop, so this is the sort it relies on.
    SortLinesByY(AsTextLine(*current).childLines);
    RecomputeLineBox(row);
}

// Moves the raw lines above the cut out of every item into a new row.
CTextLineCopy* TakeRowAbove(CTextLine& row, float cut)
{
    CTextLineCopy* piece = NewEmptyLineCopy(nsPDFData::TEXT_KIND_BLOCK);
    for (CTextBase* child : row.childLines) {
        CTextLine& item = AsTextLine(child);
        CTextLineCopy* newItem = nullptr;
        while (!item.childLines.empty()) {
            const CTextBase* raw = item.childLines.front();
            // A raw line goes by its middle: with y 10 and height 12 the middle is 16, so a cut at
            // 17 takes it and a cut at 16 does not. Stopping at the first line that stays is right
            // only because the lines are sorted by y.
            if (!(cut > raw->y + raw->height * 0.5f))
                break;
            // The new item is made with its first line, so an item with nothing above the cut
            // leaves no empty item in the piece.
            if (newItem == nullptr) {
                newItem = NewEmptyLineCopy(nsPDFData::TEXT_KIND_LINE);
                piece->childLines.push_back(newItem);
            }
            newItem->childLines.splice(newItem->childLines.end(), item.childLines, item.childLines.begin());
        }
    }
    RecomputeLineBox(*piece);
    return piece;
}

// Appends a row to the result, or deletes it when it holds no item: such a
// row has no text to give a cell and no edge to give a gap.
void KeepRow(LineCopyList& result, CTextLineCopy* row)
{
    if (row->childLines.empty())
        delete row;
    else
        result.push_back(row);
}

// Takes over the row: it ends up in `result`, whole or as the remainder below the cuts, or is
// deleted when it has no items left. The bands common to all items are found by intersecting the
// gaps of one item after another.
void SplitRow(CTextLineCopy* row, LineCopyList& result, TextMeasureCallback measure, bool keepRunningText)
{
    if (row->childLines.size() < 2) {
        KeepRow(result, row);
        return;
    }
    const RectF rowBox = row->Box();
    GapList common;
    bool first = true;
    for (CTextBase* child : row->childLines) {
        const GapList gaps = ItemRowGaps(AsTextLine(child), rowBox, measure, keepRunningText);
        // One item without a gap rules out a common band, so the remaining items need not be
        // looked at.
        if (gaps.empty()) {
            result.push_back(row);
            return;
        }
        if (first)
            common = gaps;
        else
            IntersectRowGaps(common, gaps);
        first = false;
    }
    if (common.empty()) {
        result.push_back(row);
        return;
    }
    // Each cut runs through the middle of its band, so a band at y 20 of height 6 cuts at 23. It
    // takes lines from what the earlier cuts left, and a cut with no text above it gives an empty
    // piece that KeepRow deletes.
    for (const RectF& gap : common)
        KeepRow(result, TakeRowAbove(*row, gap.y + gap.height * 0.5f));
    // Items that lost all their lines to the pieces go before the box is computed again and before
    // KeepRow checks for emptiness.
    for (auto it = row->childLines.begin(); it != row->childLines.end();) {
        if (AsTextLine(*it).childLines.empty()) {
            delete *it;
            it = row->childLines.erase(it);
        } else {
            ++it;
        }
    }
    RecomputeLineBox(*row);
    KeepRow(result, row);
}

void SplitRows(LineCopyList& rows, TextMeasureCallback measure, bool keepRunningText)
{
    LineCopyList pending;
    // The input moves aside so that `rows` can collect the results in the same order, with the
    // pieces of a row standing before its remainder.
    pending.swap(rows);
    for (CTextLineCopy* row : pending)
        SplitRow(row, rows, measure, keepRunningText);
}

RectF RowGap(float top, float height)
{
    return RectF{0.0f, top, 0.0f, height};
}

}  // namespace

// The cast is unchecked: the caller must know that the object is a line, as a word passed here
// would be undefined behaviour.
CTextLine& AsTextLine(CTextBase* object)
{
    return static_cast<CTextLine&>(*object);
}

CTextLineCopy* NewEmptyLineCopy(int kind)
{
    const CTextLine source(kind);
    auto* copy = new CTextLineCopy(source);
    copy->firstWordOrder = -1;
    return copy;
}

void MergeVerticallyOverlappingLines(LineCopyList& rows)
{
    rows.sort([](const CTextLineCopy* a, const CTextLineCopy* b) { return CompareByY(a, b); });
    if (rows.empty())
        return;
    auto current = rows.begin();
    for (auto it = std::next(current); it != rows.end();) {
        CTextLineCopy* next = *it;
        CTextLineCopy* row = *current;
        RectF overlap;
        RectIntersection(next->Box(), row->Box(), overlap);
        // The row's box has grown with each join, so lines at y 10 to 22, 20 to 30 and 28 to 40
        // form one row. Sorting by y first is what lets a single pass find these chains.
        if (overlap.height > 0.0f) {
            row->childLines.splice(row->childLines.end(), next->childLines);
            RectF joined;
            RectUnion(row->Box(), next->Box(), joined);
            row->SetBox(joined);
            delete next;
            it = rows.erase(it);
        } else {
            current = it++;
        }
    }
}

void MergeHorizontallyOverlappingItems(LineCopyList& rows)
{
    for (CTextLineCopy* row : rows)
        MergeItemsOfRow(*row);
}

void SplitRowsAtCommonGaps(LineCopyList& rows, TextMeasureCallback measure)
{
    SplitRows(rows, measure, true);
}

void SplitRowsAtCommonGapsIgnoringFlow(LineCopyList& rows, TextMeasureCallback measure)
{
    SplitRows(rows, measure, false);
}

GapList ItemRowGaps(CTextLine& item, const RectF& rowBox, TextMeasureCallback measure, bool keepRunningText)
{
    GapList gaps;
    if (item.childLines.empty())
        return gaps;
    const CTextBase* top = item.childLines.front();
    // With the row's top at 100 and the first line at 110, the band runs from 104 to 110.
    if (top->y > rowBox.y + kRowEdgeMargin)
        gaps.push_back(RowGap(rowBox.y + kRowEdgeMargin, top->y - (rowBox.y + kRowEdgeMargin)));
    for (auto it = item.childLines.begin(); std::next(it) != item.childLines.end(); ++it) {
        CTextLine& a = AsTextLine(*it);
        CTextLine& b = AsTextLine(*std::next(it));
        if (keepRunningText && TextRunsOn(a, b))
            continue;
        RectF overlap;
        RectIntersection(a.Box(), b.Box(), overlap);
        // The height is negative when the lines lie apart, and its size is then the distance
        // between them.
        const float d = overlap.height;
        if (d < -kThinGap) {
            gaps.push_back(RowGap(Bottom(a.Box()), b.y - Bottom(a.Box())));
        } else if (d < 0.0f) {
            // With `a` ending at 50 and `b` starting at 51 the middle is 50.5 and the band runs
            // from 49.5 to 51.5, wider than the space itself, so that it can still intersect the
            // gaps of other items.
            const float middle = b.y - (b.y - Bottom(a.Box())) * 0.5f;
            gaps.push_back(RowGap(middle - kThinGap * 0.5f, kThinGap));
        } else {
            const float text = LineTextHeight(a, measure) + LineTextHeight(b, measure);
            // Lines at 100 to 112 and 110 to 122 with text heights of 10 each span 22, more than
            // 0.8 * 20 = 16, so they are cut at 111, the middle of their overlap. A smaller span
            // means the texts themselves overlap too much. Lines that exactly touch also come
            // here.
            if (kOverlapTextShare * text < Bottom(b.Box()) - a.y) {
                const float middle = b.y + (Bottom(a.Box()) - b.y) * 0.5f;
                gaps.push_back(RowGap(middle - kThinGap * 0.5f, kThinGap));
            }
        }
    }
    const float lastBottom = Bottom(item.childLines.back()->Box());
    if (lastBottom < Bottom(rowBox) - kRowEdgeMargin)
        gaps.push_back(RowGap(lastBottom, Bottom(rowBox) - kRowEdgeMargin - lastBottom));
    return gaps;
}

void IntersectRowGaps(GapList& gaps, const GapList& other)
{
    GapList result;
    for (const RectF& a : gaps) {
        for (const RectF& b : other) {
            RectF overlap;
            RectIntersection(a, b, overlap);
            if (overlap.height > 0.0f)
                result.push_back(overlap);
        }
    }
    gaps.swap(result);
}

void IntersectItemGaps(GapList& gaps, const GapList& other)
{
    GapList result;
    // CommonItemGaps clears its result before reading its inputs, so `gaps` cannot serve as both.
    CommonItemGaps(result, gaps, other);
    gaps.swap(result);
}

void CommonItemGaps(GapList& result, const GapList& a, const GapList& b)
{
    result.clear();
    for (const RectF& first : a) {
        for (const RectF& second : b) {
            RectF overlap;
            RectIntersection(first, second, overlap);
            if (overlap.width > 0.0f)
                result.push_back(overlap);
        }
    }
}
