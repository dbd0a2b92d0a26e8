/*
 * Builds a table from an area's text rows, putting lines between neighbouring rows and into the
 * gaps that all rows share. The area's rulings are closed first, then the text lines are merged
 * and split into rows, and the rows yield boundary pairs and common gaps. Those become sorted row
 * and column positions, while matching rulings are stretched or new ones added to the area. Cells
 * come last, because they are derived from the rulings as the earlier steps left them.
 */
#include "analysis/tables/IndividualDataTable.h"

#include "analysis/tables/AreaRulingClosing.h"
#include "analysis/tables/LogicTableBuilder.h"

#include <algorithm>
#include <iterator>

using nsPDFData::CLogicTable;
using nsPDFData::CTextBase;

namespace {

// Slack on both sides of a gap: a gap from 100 to 110 accepts an existing column position from 96
// to 114.
constexpr float kSamePosition = 4.0f;

// Row positions for the pairs: an existing ruling in the window is stretched
// across the area, otherwise a new ruling goes midway between the rows.
void AddRowLines(PageArea& area, const RowPairList& pairs, std::vector<float>& rowPositions)
{
    // Kept apart from rowPositions until the loop ends, so the window lookups see just the earlier
    // positions, in their original order.
    std::vector<float> added;
    for (const RowBoundaryPair& pair : pairs) {
        if (const float* position = PositionInRowWindow(rowPositions, pair)) {
            TidyRulingsAt(area, area.horizontalRulings, true, *position, AreaRowRulingBox(area, *position));
            continue;
        }
        const float y = MiddleBetween(pair.upper, pair.lower);
        added.push_back(y);
        const RectF box = AreaRowRulingBox(area, y);
        area.horizontalRulings.push_back(NewRulingFromRect(box.x, box.y, box.width, box.height).release());
    }
    rowPositions.insert(rowPositions.end(), added.begin(), added.end());
    std::sort(rowPositions.begin(), rowPositions.end());
}

// Column positions for the common gaps: an existing ruling in a gap is
// stretched down the area, otherwise a new ruling goes in the gap's middle.
void AddColumnLines(PageArea& area, const GapList& commonGaps, std::vector<float>& columnPositions)
{
    std::vector<float> added;
    for (const RectF& gap : commonGaps) {
        if (gap.width < 0.0f)
            continue;
        bool found = false;
        // The break below relies on ascending positions: the first one beyond the gap ends the
        // search, and the gap then gets a new line.
        for (float position : columnPositions) {
            if (gap.x > position + kSamePosition)
                continue;
            if (gap.x + gap.width + kSamePosition < position)
                break;
            TidyRulingsAt(area, area.verticalRulings, false, position, AreaColumnRulingBox(area, position));
            found = true;
            break;
        }
        if (found)
            continue;
        // A gap from 100 to 112 gets its line at 106; a gap of width zero gets it at its own x.
        const float x = gap.x + gap.width * 0.5f;
        added.push_back(x);
        const RectF box = AreaColumnRulingBox(area, x);
        area.verticalRulings.push_back(NewRulingFromRect(box.x, box.y, box.width, box.height).release());
    }
    columnPositions.insert(columnPositions.end(), added.begin(), added.end());
    std::sort(columnPositions.begin(), columnPositions.end());
}

}  // namespace

std::unique_ptr<CLogicTable> BuildTableByIndividualData(LineCopyList& lines, PageArea& area,
                                                        const nsPDFData::CTextPage& page)
{
    CloseAreaRulings(area);
    RowPairList pairs;
    GapList commonGaps;
    // Without text both lists stay empty, and the table can still come from the area's existing
    // rulings alone.
    if (!lines.empty()) {
        MergeVerticallyOverlappingLines(lines);
        MergeHorizontallyOverlappingItems(lines);
        SplitRowsAtCommonGapsIgnoringFlow(lines, page.measure);
        CollectRowPairsAndCommonGaps(lines, area, pairs, commonGaps);
    }
    auto table = BuildLogicTableFromIndividualData(lines, area, pairs, commonGaps);
    if (table)
        BuildLogicTableCells(*table, area);
    return table;
}

void CollectRowPairsAndCommonGaps(LineCopyList& rows, const PageArea& area, RowPairList& pairs,
                                  GapList& commonGaps)
{
    // The loop below takes std::next of begin(), which an empty list does not allow.
    if (rows.empty())
        return;
    const RowItemGapSets gapSets = CollectRowItemGaps(rows, area);
    for (auto it = rows.begin(); std::next(it) != rows.end(); ++it)
        pairs.push_back(MakeRowBoundaryPair(**it, **std::next(it)));
    commonGaps.insert(commonGaps.end(), gapSets.common.begin(), gapSets.common.end());
}

std::unique_ptr<CLogicTable> BuildLogicTableFromIndividualData(LineCopyList& rows, PageArea& area,
                                                               const RowPairList& pairs, const GapList& commonGaps)
{
    std::vector<float> columnPositions = ExistingRulingPositions(area.verticalRulings, false);
    std::vector<float> rowPositions = ExistingRulingPositions(area.horizontalRulings, true);
    rows.sort([](const CTextBase* a, const CTextBase* b) { return CompareByY(a, b); });
    area.horizontalRulings.sort(CompareRulingsByY);
    AddRowLines(area, pairs, rowPositions);
    area.verticalRulings.sort(CompareRulingsByX);
    AddColumnLines(area, commonGaps, columnPositions);
    // A single position in a direction passes, giving zero extent there and later no cells.
    if (rowPositions.empty() || columnPositions.empty())
        return nullptr;
    auto table = std::make_unique<CLogicTable>();
    table->rowLines = rowPositions;
    table->columnLines = columnPositions;
    table->x = columnPositions.front();
    table->y = rowPositions.front();
    table->width = columnPositions.back() - columnPositions.front();
    table->height = rowPositions.back() - rowPositions.front();
    return table;
}
