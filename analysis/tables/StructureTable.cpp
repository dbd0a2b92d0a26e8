/*
 * Turns the rows of text in a page area into a logic table by adding the rulings that the text
 * implies to those the area already has. Rows are merged and split in place; the gaps their items
 * share become column separators, and neighbouring rows whose text does not run on get a row
 * separator. The area is the shared state: its lists own the rulings, and its border pointers may
 * name the same segments, so rulings are deleted through one helper that clears both. Column
 * rulings are drawn band by band, leaving out bands where text crosses. The table is built last,
 * from the finished rulings.
 */
#include "analysis/tables/StructureTable.h"

#include "analysis/layout/LineAssembly.h"
#include "analysis/tables/AreaRulingClosing.h"
#include "analysis/tables/LogicTableBuilder.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using nsPDFData::CLogicTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;

namespace {

// Rulings and positions closer than this stand for one line.
constexpr float kSamePosition = 4.0f;
// Item gaps this narrow or narrower separate no columns.
constexpr float kMinColumnGap = 1.0f;
// How far the margin gaps reach beyond the area.
constexpr float kMarginReach = 1000.0f;

// Only x and width carry meaning. The fixed y and height of 1 put every gap on the same strip, so
// intersecting two gaps as rectangles compares their horizontal extents alone.
RectF ItemGap(float left, float right)
{
    return RectF{left, 1.0f, right - left, 1.0f};
}

ItemList ItemsOf(CTextLine& row)
{
    ItemList items;
    for (CTextBase* child : row.childLines)
        items.push_back(&AsTextLine(child));
    return items;
}

// Steps that look at text running on between rows and wrapped inside items.
void CollectFlowGaps(CTextLine& row, CTextLine& next, const GapList& firstTwoCommon, GapList& itemGaps,
                     bool& continued)
{
    for (size_t k = 0; k + 1 < firstTwoCommon.size(); ++k) {
        ItemList upper;
        ItemList lower;
        CollectItemsBetweenGaps(firstTwoCommon[k], firstTwoCommon[k + 1], upper, row);
        CollectItemsBetweenGaps(firstTwoCommon[k], firstTwoCommon[k + 1], lower, next);
        if (!TextFlowsIntoNextRow(upper, lower))
            continue;
        // Text running on from one row to the next means the two rows belong together: the caller
        // then makes no boundary pair for them, and the gaps beside the running text count as
        // column gaps.
        continued = true;
        const ItemList rowItems = ItemsOf(row);
        const ItemList nextItems = ItemsOf(next);
        // When the running text starts at the first item of both rows, the gap to its left is the
        // margin and separates no columns, so it is left out. The test on the last items below
        // does the same for the right margin.
        if (!(upper.front() == rowItems.front() && lower.front() == nextItems.front()))
            itemGaps.push_back(firstTwoCommon[k]);
        if (!(upper.back() == rowItems.back() && lower.back() == nextItems.back()))
            itemGaps.push_back(firstTwoCommon[k + 1]);
    }
    const ItemList items = ItemsOf(row);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!ItemHasWrappedText(*items[i]))
            continue;
        // An item whose own text wraps is taken as a cell, so the gaps to its neighbours in this
        // row count even if other rows do not share them. The first and last items have a
        // neighbour on one side only.
        if (i > 0)
            itemGaps.push_back(ItemGap(Right(*items[i - 1]), items[i]->x));
        if (i + 1 < items.size())
            itemGaps.push_back(ItemGap(Right(*items[i]), items[i + 1]->x));
    }
}

// Narrows each gap to what the gaps overlapping it share; what stays wider
// than 1 pt separates columns.
GapList ColumnSeparators(GapList gaps)
{
    // The inner loop stops at the first gap starting beyond the current one, which is valid only
    // in x order.
    std::stable_sort(gaps.begin(), gaps.end(), [](const RectF& a, const RectF& b) { return a.x < b.x; });
    std::vector<bool> absorbed(gaps.size(), false);
    GapList separators;
    for (size_t i = 0; i < gaps.size(); ++i) {
        if (absorbed[i])
            continue;
        RectF g = gaps[i];
        for (size_t j = 0; j < gaps.size(); ++j) {
            if (j == i)
                continue;
            if (gaps[j].x > g.x + g.width)
                break;
            RectF overlap;
            RectIntersection(gaps[j], g, overlap);
            // Gaps from 100 to 130 and from 110 to 150 narrow to 110 to 130. The second is then
            // marked absorbed, so that it does not yield a separator of its own. An overlap of 1
            // or less leaves both gaps as they were.
            if (overlap.width > kMinColumnGap) {
                g = overlap;
                absorbed[j] = true;
            }
        }
        if (g.width > kMinColumnGap)
            separators.push_back(g);
    }
    return separators;
}

// Gives one separator per boundary pair and makes sure the area has a row ruling there. A position
// already ruled inside the pair's window is preferred to a computed one, and its rulings are
// reduced to one across the area's width. `existing` was read before the loop, so rulings added
// here are not matched by later pairs.
std::vector<float> RowSeparators(PageArea& area, const RowPairList& pairs, const std::vector<float>& existing)
{
    std::vector<float> separators;
    for (const RowBoundaryPair& pair : pairs) {
        if (const float* position = PositionInRowWindow(existing, pair)) {
            separators.push_back(*position);
            TidyRulingsAt(area, area.horizontalRulings, true, *position, AreaRowRulingBox(area, *position));
            continue;
        }
        const float separator = MiddleBetween(pair.upper, pair.lower);
        separators.push_back(separator);
        const RectF box = AreaRowRulingBox(area, separator);
        // The area's list takes ownership of the new ruling, and is sorted again at once to stay
        // in y order.
        area.horizontalRulings.push_back(NewRulingFromRect(box.x, box.y, box.width, box.height).release());
        area.horizontalRulings.sort(CompareRulingsByY);
    }
    return separators;
}

// A column position with the rulings found there. While a ruling is in `group` it is out of the
// area's vertical list, so it must be searched for and deleted through the group.
struct ColumnLine {
    float x = 0.0f;
    RulingList group;  // owned by the area; moved back into its list at the end
};

std::vector<ColumnLine> ColumnPositions(PageArea& area, const GapList& separators,
                                        const std::vector<float>& existing)
{
    std::vector<ColumnLine> columns;
    for (const RectF& gap : separators) {
        // Finds the first ruled position not more than 4 left of the gap; the next test requires
        // it to be not more than 4 right of it. A gap from 200 to 220 thus accepts a ruling from
        // 196 to 224. The search relies on ascending positions.
        auto p = std::find_if(existing.begin(), existing.end(),
                              [&gap](float position) { return gap.x <= position + kSamePosition; });
        ColumnLine column;
        if (p != existing.end() && *p <= gap.x + gap.width + kSamePosition) {
            // The area's own border stands for a separator at its edge.
            if (p == existing.begin() || std::next(p) == existing.end())
                continue;
            column.x = *p;
            for (auto it = area.verticalRulings.begin(); it != area.verticalRulings.end();) {
                if (std::fabs((*it)->region.x - column.x) < kSamePosition) {
                    column.group.push_back(*it);
                    it = area.verticalRulings.erase(it);
                } else {
                    ++it;
                }
            }
            // AddColumnSegment stops at the first ruling that starts well below its segment, so
            // the group must be in y order.
            column.group.sort(CompareRulingsByY);
        } else {
            // Without a ruling nearby the column goes through the middle of the gap: a gap at 200
            // of width 20 gives 210.
            column.x = gap.x + gap.width * 0.5f;
        }
        const bool known = std::any_of(columns.begin(), columns.end(),
                                       [&column](const ColumnLine& c) { return c.x == column.x; });
        if (!known)
            columns.push_back(std::move(column));
    }
    std::stable_sort(columns.begin(), columns.end(),
                     [](const ColumnLine& a, const ColumnLine& b) { return a.x < b.x; });
    return columns;
}

// A horizontal strip of the area between two row separators, with the rows of text standing in it.
// It may hold several rows where no separator falls between them.
struct Band {
    float top = 0.0f;
    float bottom = 0.0f;
    std::vector<CTextLine*> rows;
};

// Groups the rows, which must be in y order, into bands that together cover the area from top to
// bottom without holes. The first band starts at the area's top and the last ends at its bottom,
// so column rulings can reach both edges.
std::vector<Band> RowBands(LineCopyList& rows, const PageArea& area, const std::vector<float>& separators)
{
    std::vector<Band> bands;
    Band band{area.y, area.y, {}};
    CTextLine* start = nullptr;
    for (CTextLine* row : rows) {
        if (start != nullptr) {
            // The window is measured from the first row of the band, not the previous row. With
            // that row at 100 and the current one at 120, both 10 high, a separator strictly
            // between 104 and 126 closes the band. The current row then opens the next one.
            const float low = start->y + start->height * 0.4f;
            const float high = row->y + row->height * 0.6f;
            auto separator = std::find_if(separators.begin(), separators.end(),
                                          [&](float s) { return low < s && s < high; });
            if (separator != separators.end()) {
                band.bottom = *separator;
                bands.push_back(band);
                band = Band{*separator, *separator, {}};
                start = nullptr;
            }
        }
        if (start == nullptr)
            start = row;
        band.rows.push_back(row);
    }
    band.bottom = area.y + area.height;
    bands.push_back(band);
    return bands;
}

// True if an item of the band reaches more than 1 to both sides of x, so text merely touching the
// line does not count. An item from 50 to 90 crosses 70 but not 89.5. Stopping at the first item
// further right relies on items in x order.
bool TextCrosses(const Band& band, float x)
{
    for (CTextLine* row : band.rows) {
        for (CTextBase* item : row->childLines) {
            if (item->x > x + 1.0f)
                break;
            if (item->x + 1.0f < x && x < Right(*item) - 1.0f)
                return true;
        }
    }
    return false;
}

// Does nothing if the ruling is not in the group.
void DeleteFromGroup(PageArea& area, RulingList& group, ShapeSegment* ruling)
{
    auto it = std::find(group.begin(), group.end(), ruling);
    if (it != group.end())
        DeleteAreaRulingAt(area, group, it);
}

// Joins the segment [top, bottom] at x into the column's group of rulings,
// reusing and stretching what lies there.
void AddColumnSegment(PageArea& area, ColumnLine& column, float top, float bottom)
{
    RulingList& group = column.group;
    ShapeSegment* upper = nullptr;
    ShapeSegment* lower = nullptr;
    const float t = top + kSamePosition;
    for (auto it = group.begin(); it != group.end();) {
        ShapeSegment* g = *it;
        const float g1 = g->region.y;
        const float g2 = g->region.y + g->region.height + kSamePosition;
        // The ruling's end carries the tolerance of 4, so a ruling ending just above the segment
        // still counts as touching it. This is how segments of successive bands grow together:
        // with a ruling from 100 to 140, the segment 140 to 180 finds it as `upper` and stretches
        // it to 180.
        if (top > g2) {
            ++it;
            continue;
        }
        if (bottom + kSamePosition < g1)
            break;
        bool drop = false;
        // The ruling lies within the segment, which will cover its extent, so it is dropped.
        if (g1 > t && bottom > g2) {
            drop = true;
        } else if (g1 < t && bottom < g2) {
            // One ruling already spans the whole segment. Setting both pointers to it marks this,
            // and no branch after the loop changes anything.
            upper = lower = g;
        } else if (g1 < t && bottom > g2) {
            if (upper == nullptr)
                upper = g;
            else if (upper == lower)
                drop = true;
            else
                upper = g;
        } else if (g1 > t && bottom < g2) {
            if (upper == nullptr)
                lower = g;
            else if (upper == lower)
                drop = true;
            else
                lower = g;
        }
        if (drop)
            it = DeleteAreaRulingAt(area, group, it);
        else
            ++it;
    }
    if (upper != nullptr && lower == nullptr) {
        upper->region.height = bottom - upper->region.y;
    } else if (upper != nullptr && lower != upper) {
        // The upper ruling is stretched to the end of the lower one, bridging the segment between
        // them. The lower one is deleted only afterwards, because its box is still read here.
        upper->region.height = lower->region.y + lower->region.height - upper->region.y;
        DeleteFromGroup(area, group, lower);
    } else if (upper == nullptr && lower != nullptr) {
        // The height must grow before y moves, since the amount is the distance from the old y up
        // to `top`.
        lower->region.height += lower->region.y - top;
        lower->region.y = top;
    } else if (upper == nullptr) {
        group.push_back(NewRulingFromRect(column.x, top, 1.0f, bottom - top).release());
        group.sort(CompareRulingsByY);
    }
}

}  // namespace

// Takes the lines as rows and edits them in place, and adds rulings to the area. Without lines the
// table comes from the closed rulings alone. The result may be null, in which case no cells are
// built.
std::unique_ptr<CLogicTable> BuildTableByDataStructure(LineCopyList& lines, PageArea& area,
                                                       const nsPDFData::CTextPage& page)
{
    CloseAreaRulings(area);
    if (!lines.empty()) {
        MergeVerticallyOverlappingLines(lines);
        MergeHorizontallyOverlappingItems(lines);
        SplitRowsAtCommonGaps(lines, page.measure);
        RowPairList pairs;
        GapList itemGaps;
        BuildRulingsFromTextStructure(lines, area, pairs, itemGaps);
    }
    auto table = BuildLogicTableFromRulings(area);
    if (table)
        BuildLogicTableCells(*table, area);
    return table;
}

// Finds row and column separators from the text and writes them into the area's ruling lists.
// `pairs` is appended to, while `itemGaps` is overwritten. Without rows, nothing changes.
void BuildRulingsFromTextStructure(LineCopyList& rows, PageArea& area, RowPairList& pairs, GapList& itemGaps)
{
    if (rows.empty())
        return;
    const RowItemGapSets gapSets = CollectRowItemGaps(rows, area);
    itemGaps = gapSets.common;
    GapList firstTwoCommon;
    if (gapSets.perRow.size() >= 2)
        CommonItemGaps(firstTwoCommon, gapSets.perRow[0], gapSets.perRow[1]);
    for (auto it = rows.begin(); std::next(it) != rows.end(); ++it) {
        CTextLine& row = **it;
        CTextLine& next = **std::next(it);
        bool continued = false;
        CollectFlowGaps(row, next, firstTwoCommon, itemGaps, continued);
        if (!continued)
            pairs.push_back(MakeRowBoundaryPair(row, next));
    }
    const GapList separators = ColumnSeparators(itemGaps);
    // Ruled positions are read before any ruling is added below, so they describe only what the
    // area had on entry.
    const std::vector<float> existingColumns = ExistingRulingPositions(area.verticalRulings, false);
    const std::vector<float> existingRows = ExistingRulingPositions(area.horizontalRulings, true);
    // RowBands walks the rows from top to bottom and needs them in y order.
    rows.sort([](const CTextBase* a, const CTextBase* b) { return CompareByY(a, b); });
    SortAreaRulings(area);
    const std::vector<float> rowSeparators = RowSeparators(area, pairs, existingRows);
    std::vector<ColumnLine> columns = ColumnPositions(area, separators, existingColumns);
    for (const Band& band : RowBands(rows, area, rowSeparators)) {
        for (ColumnLine& column : columns) {
            // A band crossed by text gets no segment at this column, which leaves the text in one
            // cell across it. The other bands still get theirs.
            if (!TextCrosses(band, column.x))
                AddColumnSegment(area, column, band.top, band.bottom);
        }
    }
    // Hands the detached rulings, old and new, back to the area. Without this they would be
    // missing from the lists the table is built from.
    for (ColumnLine& column : columns)
        area.verticalRulings.splice(area.verticalRulings.end(), column.group);
    area.verticalRulings.sort(CompareRulingsByX);
}

// Appends the items that lie between the right edge of the left gap and the left edge of the right
// gap, with half a unit of tolerance on both sides. Relies on items in x order to stop early.
void CollectItemsBetweenGaps(const RectF& leftGap, const RectF& rightGap, ItemList& result, CTextLine& row)
{
    const float leftEdge = leftGap.x + leftGap.width;
    for (CTextBase* child : row.childLines) {
        if (child->x + 0.5f < leftEdge)
            continue;
        if (Right(*child) - 0.5f > rightGap.x)
            break;
        if (child->x + 0.5f > leftEdge && Right(*child) - 0.5f < rightGap.x)
            result.push_back(&AsTextLine(child));
    }
}

// Text runs on when the last column order number of the upper items is directly followed by the
// first of the lower ones: 41 and 42 match, 41 and 43 do not. An empty side never matches.
bool TextFlowsIntoNextRow(const ItemList& items, const ItemList& nextItems)
{
    if (items.empty() || nextItems.empty())
        return false;
    int largest = -1;
    for (const CTextLine* item : items)
        largest = std::max(largest, ColumnOrderRange(*item).largest);
    int smallest = 65535;
    for (const CTextLine* item : nextItems)
        smallest = std::min(smallest, ColumnOrderRange(*item).smallest);
    return largest + 1 == smallest;
}

bool ItemHasWrappedText(CTextLine& item)
{
    for (auto it = item.childLines.begin(); it != item.childLines.end() && std::next(it) != item.childLines.end();
         ++it) {
        const CTextLine& a = AsTextLine(*it);
        const CTextLine& b = AsTextLine(*std::next(it));
        RectF overlap;
        RectIntersection(a.Box(), b.Box(), overlap);
        const float half = std::min(a.height, b.height) * 0.5f;
        if (overlap.height < half && RawLineOrderRange(a).largest + 1 == RawLineOrderRange(b).smallest)
            return true;
    }
    return false;
}

// Lists the white stretches of a row from left to right, including both margins. The margins reach
// far beyond the area, so that they overlap those of other rows whatever their indents. Items that
// touch or overlap leave no gap; a row without items gives an empty list.
GapList RowItemGaps(CTextLine& row, const PageArea& area)
{
    GapList gaps;
    if (row.childLines.empty())
        return gaps;
    gaps.push_back(ItemGap(area.x - kMarginReach, row.childLines.front()->x));
    for (auto it = row.childLines.begin(); std::next(it) != row.childLines.end(); ++it) {
        const CTextBase& item = **it;
        const CTextBase& next = **std::next(it);
        if (Right(item) < next.x)
            gaps.push_back(ItemGap(Right(item), next.x));
    }
    gaps.push_back(ItemGap(Right(*row.childLines.back()), area.x + area.width + kMarginReach));
    return gaps;
}

RowItemGapSets CollectRowItemGaps(LineCopyList& rows, const PageArea& area)
{
    RowItemGapSets sets;
    // Starts from the full width of the area, then keeps what each row leaves white. Once nothing
    // is common, it stays empty, but the gaps of the remaining rows are still collected.
    sets.common.push_back(RectF{area.x, 1.0f, area.width, 1.0f});
    for (CTextLine* row : rows) {
        sets.perRow.push_back(RowItemGaps(*row, area));
        if (!sets.common.empty())
            IntersectItemGaps(sets.common, sets.perRow.back());
    }
    return sets;
}

RowBoundaryPair MakeRowBoundaryPair(CTextLine& row, CTextLine& next)
{
    RowBoundaryPair pair{row.Box(), next.Box()};
    for (CTextBase* item : next.childLines) {
        const CTextLine& column = AsTextLine(item);
        if (!column.childLines.empty()) {
            // The lower box keeps its top but takes the height of a single line, from the first
            // item that has lines. A tall wrapped cell would otherwise push the window of
            // PositionInRowWindow far down into the row.
            pair.lower.height = column.childLines.front()->height;
            break;
        }
    }
    return pair;
}

// Frees the ruling and returns the iterator after it, so callers can go on looping. `it` must
// belong to `list`, which may be an area list or a column's group. Border pointers to the ruling
// are cleared first, or they would dangle.
RulingList::iterator DeleteAreaRulingAt(PageArea& area, RulingList& list, RulingList::iterator it)
{
    ShapeSegment* ruling = *it;
    for (ShapeSegment** border : {&area.leftBorder, &area.topBorder, &area.rightBorder, &area.bottomBorder}) {
        if (*border == ruling)
            *border = nullptr;
    }
    DeleteShapeSegment(ruling);
    return list.erase(it);
}

// Leaves at most one ruling near the position: the first one closer than 4 gets exactly `box`, and
// later ones are deleted. If none is near, none is created.
void TidyRulingsAt(PageArea& area, RulingList& list, bool horizontal, float position, const RectF& box)
{
    bool first = true;
    for (auto it = list.begin(); it != list.end();) {
        const float value = horizontal ? (*it)->region.y : (*it)->region.x;
        if (std::fabs(value - position) >= kSamePosition) {
            ++it;
        } else if (first) {
            SetRulingBox(**it, box);
            first = false;
            ++it;
        } else {
            it = DeleteAreaRulingAt(area, list, it);
        }
    }
}

void SetRulingBox(ShapeSegment& ruling, const RectF& box)
{
    ruling.region.x = box.x;
    ruling.region.y = box.y;
    ruling.region.width = box.width;
    ruling.region.height = box.height;
}

RectF AreaRowRulingBox(const PageArea& area, float y)
{
    return RectF{area.x, y, area.width, 1.0f};
}

RectF AreaColumnRulingBox(const PageArea& area, float x)
{
    return RectF{x, area.y, 1.0f, area.height};
}

// Works whether or not the boxes overlap: a bottom at 110 and a top at 120 give 115, and a bottom
// at 122 with a top at 120 gives 121.
float MiddleBetween(const RectF& upper, const RectF& lower)
{
    const float a = Bottom(upper);
    const float b = lower.y;
    return std::min(a, b) + std::fabs(a - b) * 0.5f;
}

// The window runs from two thirds down the upper box to one third down the lower one, so a ruling
// slightly overlapping the text still counts. Boxes at 100 and 120, both 12 high, accept positions
// between 108 and 124. Returns the first match as a pointer into `positions`, valid only while
// that vector is unchanged, or null.
const float* PositionInRowWindow(const std::vector<float>& positions, const RowBoundaryPair& pair)
{
    const float low = pair.upper.y + pair.upper.height / 1.5f;
    const float high = pair.lower.y + pair.lower.height / 3.0f;
    for (const float& position : positions) {
        if (low < position && position < high)
            return &position;
    }
    return nullptr;
}

void SortAreaRulings(PageArea& area)
{
    area.horizontalRulings.sort(CompareRulingsByY);
    area.verticalRulings.sort(CompareRulingsByX);
}
