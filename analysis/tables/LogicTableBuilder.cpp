/*
 * Reads row and column positions off an area's rulings and fills the slots between them with
 * cells. Slots are scanned row by row; each one not yet covered starts a cell, which grows down
 * and then right as long as the ruling tests allow, and a coverage matrix records the slots it
 * takes. Slot i lies between lines i - 1 and i, so slots count from 1 while the position vectors
 * count from 0. The ruling tests need the area's lists sorted, since they stop at the first ruling
 * past their band.
 */
#include "analysis/tables/LogicTableBuilder.h"

#include "analysis/tables/AreaRulingClosing.h"
#include "analysis/tables/Rulings.h"

#include <cmath>

namespace {

// Positions closer than this to the previous ruling's collapse into one line.
constexpr float kSamePosition = 4.0f;

// The band is 1-based and must not exceed positions.size() - 1: for 10, 30, 70 band 2 gives 50.
float Middle(const std::vector<float>& positions, int band)
{
    return positions[band - 1] + (positions[band] - positions[band - 1]) * 0.5f;
}

}  // namespace

std::vector<float> ExistingRulingPositions(const RulingList& rulings, bool horizontal)
{
    std::vector<float> positions;
    float previous = -100.0f;
    for (const ShapeSegment* ruling : rulings) {
        const float value = horizontal ? ruling->region.y : ruling->region.x;
        if (std::fabs(value - previous) > kSamePosition)
            positions.push_back(value);
        // Moves on for skipped rulings too: 10, 13, 16, 30 gives 10 and 30, although 16 lies 6
        // from 10.
        previous = value;
    }
    return positions;
}

CoverageMatrix::CoverageMatrix(int rows, int columns)
    : rows(rows), columns(columns), bits(static_cast<size_t>(rows) * columns, false)
{
}

bool CoverageMatrix::Covered(int row, int column) const
{
    // Row 2, column 3 in a grid of 4 columns is bit 6; the caller keeps both numbers within the
    // grid.
    return bits[static_cast<size_t>(row - 1) * columns + (column - 1)];
}

void CoverageMatrix::Cover(int row, int column)
{
    bits[static_cast<size_t>(row - 1) * columns + (column - 1)] = true;
}

std::unique_ptr<nsPDFData::CLogicTable> BuildLogicTableFromRulings(const PageArea& area)
{
    if (area.horizontalRulings.empty() || area.verticalRulings.empty())
        return nullptr;
    auto table = std::make_unique<nsPDFData::CLogicTable>();
    table->columnLines = ExistingRulingPositions(area.verticalRulings, false);
    table->rowLines = ExistingRulingPositions(area.horizontalRulings, true);
    // Only positions that are not numbers (a damaged area) give none.
    if (table->columnLines.empty() || table->rowLines.empty())
        return nullptr;
    table->x = table->columnLines.front();
    table->y = table->rowLines.front();
    table->width = table->columnLines.back() - table->columnLines.front();
    table->height = table->rowLines.back() - table->rowLines.front();
    return table;
}

void BuildLogicTableCells(nsPDFData::CLogicTable& table, PageArea& area)
{
    // A count of n lines bounds n - 1 slots; the cast to int comes first so that no lines give -1
    // instead of a huge unsigned value.
    const int rows = static_cast<int>(table.rowLines.size()) - 1;
    const int columns = static_cast<int>(table.columnLines.size()) - 1;
    area.horizontalRulings.sort(CompareRulingsByY);
    area.verticalRulings.sort(CompareRulingsByX);
    if (rows < 1 || columns < 1)
        return;
    CoverageMatrix coverage(rows, columns);
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= columns; ++j) {
            if (!coverage.Covered(i, j))
                AddMergedCell(table, coverage, i, j, area);
        }
    }
}

void AddMergedCell(nsPDFData::CLogicTable& table, CoverageMatrix& coverage, int row, int column,
                   const PageArea& area)
{
    const auto& rowLines = table.rowLines;
    const auto& columnLines = table.columnLines;
    // Each step tests the band between the middles of two neighbouring slots, which holds the line
    // between them: for rows at 0, 20, 40 it runs from 10 to 30.
    int lastRow = row;
    // Only the cell's first column decides how far down it reaches.
    while (lastRow < coverage.rows &&
           CanMergeAcrossRow(area, Middle(rowLines, lastRow), Middle(rowLines, lastRow + 1),
                             columnLines[column - 1], columnLines[column]))
        ++lastRow;
    int lastColumn = column;
    // Checking coverage in the first row is enough: earlier cells start in this row or above, so
    // one that covers a lower slot in a column covers the column's slot in this row too.
    while (lastColumn < coverage.columns && !coverage.Covered(row, lastColumn + 1) &&
           CanMergeAcrossColumn(area, rowLines[row - 1], rowLines[lastRow], Middle(columnLines, lastColumn),
                                Middle(columnLines, lastColumn + 1)))
        ++lastColumn;

    auto* cell = new LogicTableCell;
    cell->firstRow = row;
    cell->firstColumn = column;
    cell->lastRow = lastRow;
    cell->lastColumn = lastColumn;
    table.cells.push_back(cell);
    for (int i = row; i <= lastRow; ++i) {
        for (int j = column; j <= lastColumn; ++j)
            coverage.Cover(i, j);
    }
}

bool CanMergeAcrossRow(const PageArea& area, float bandTop, float bandBottom, float left, float right)
{
    bool anyInBand = false;
    for (const ShapeSegment* ruling : area.horizontalRulings) {
        const RegionBox& box = ruling->region;
        if (box.y < bandTop)
            continue;
        if (box.y > bandBottom)
            break;
        anyInBand = true;
        // A span from 100 to 200 is separated by a ruling longer than 6 that starts before 196 and
        // ends after 104; one from 90 to 104 merely touches its edge.
        if (box.width > 6.0f && box.x < right - 4.0f && box.x + box.width > left + 4.0f)
            return false;
    }
    return anyInBand;
}

bool CanMergeAcrossColumn(const PageArea& area, float top, float bottom, float bandLeft, float bandRight)
{
    bool anyInBand = false;
    for (const ShapeSegment* ruling : area.verticalRulings) {
        const RegionBox& box = ruling->region;
        if (box.x < bandLeft)
            continue;
        if (box.x > bandRight)
            break;
        anyInBand = true;
        if (box.height > 6.0f && box.y < bottom - 4.0f && box.y + box.height > top + 4.0f)
            return false;
    }
    // With no ruling in the band the slots stay separate.
    return anyInBand;
}

std::unique_ptr<nsPDFData::CLogicTable> BuildTableByBorders(PageArea& area)
{
    CloseAreaRulings(area);
    auto table = BuildLogicTableFromRulings(area);
    if (table)
        BuildLogicTableCells(*table, area);
    return table;
}
