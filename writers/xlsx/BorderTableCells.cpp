// Ruled tables as rows of the current sheet: one row per table row with the
// height of its band, a cell element for every grid position, merged areas,
// wrapped text, number cells and cell formats.
#include "writers/xlsx/BorderXlsxDocument.h"

#include "model/PageRecords.h"
#include "writers/xlsx/BorderLineItems.h"

#include <algorithm>

namespace {

// One table's rows and cells while it is written. Slot (r, c), both from 1,
// is (r - 1) x columns + (c - 1); `owners` says which grid cell wrote each
// slot, so that a cell that lost a slot to a later one gets no merge.
struct BorderTableGrid {
    BorderTableGrid(CBorderStyleSheet& styles, int firstRow, int rows, int columns)
        : styleSheet(styles), firstRow(firstRow), columns(columns),
          slots(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns)),
          owners(slots.size(), -1)
    {
    }

    std::size_t Slot(int row, int column) const
    {
        return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(column - 1);
    }

    void AddRows(const std::vector<float>& positions)
    {
        for (std::size_t i = 0; i + 1 < positions.size(); ++i)
            rowElements.push_back(
                MakeRowXml(columns, firstRow + static_cast<int>(i) + 1, positions[i + 1] - positions[i] + 5.0f));
    }

    int CellFormatIndex(const LogicTableCell& cell, bool wrap, int font, const std::wstring& horizontal,
                        bool keepFormatting)
    {
        int border = 1;
        int fill = 0;
        if (keepFormatting) {
            border = styleSheet.AddBorder(cell.borders);
            fill = styleSheet.AddFill(cell.fillRed, cell.fillGreen, cell.fillBlue, cell.fillAlpha);
        }
        return styleSheet.AddCellFormat(border, fill, L"center", horizontal, font, wrap);
    }

    void PlaceCell(int owner, const BorderGridCell& cell, int value, bool wrap, int font,
                   const std::wstring& horizontal, bool keepFormatting, bool isNumber, const std::wstring& numberText)
    {
        const int format = CellFormatIndex(*cell.cell, wrap, font, horizontal, keepFormatting);
        for (int r = cell.firstRow; r <= cell.lastRow; ++r) {
            for (int c = cell.firstColumn; c <= cell.lastColumn; ++c) {
                const bool anchor = r == cell.firstRow && c == cell.firstColumn;
                slots[Slot(r, c)] = MakeCellXml(firstRow + r, c, format, anchor ? value : -1, isNumber, numberText);
                owners[Slot(r, c)] = owner;
            }
        }
    }

    bool OwnsAll(int owner, const BorderGridCell& cell) const
    {
        for (int r = cell.firstRow; r <= cell.lastRow; ++r)
            for (int c = cell.firstColumn; c <= cell.lastColumn; ++c)
                if (owners[Slot(r, c)] != owner)
                    return false;
        return true;
    }

    std::wstring BuildRowsXml() const
    {
        std::wstring rows;
        for (std::size_t i = 0; i < rowElements.size(); ++i) {
            std::wstring cells;
            for (int c = 1; c <= columns; ++c)
                cells += slots[Slot(static_cast<int>(i) + 1, c)];
            rows += AppendCellsToRow(rowElements[i], cells);
        }
        return rows;
    }

    CBorderStyleSheet& styleSheet;
    int firstRow = 0;
    int columns = 0;
    std::vector<std::wstring> rowElements;
    std::vector<std::wstring> slots;
    std::vector<int> owners;
};

std::wstring AlignmentText(int alignment)
{
    return alignment == 1 ? L"left" : alignment == 2 ? L"center" : L"right";
}

}  // namespace

void UpdateColumnWidths(std::vector<float>& widths, const std::vector<float>& positions)
{
    for (std::size_t k = 0; k + 1 < positions.size(); ++k) {
        const float width = positions[k + 1] - positions[k];
        if (k >= widths.size())
            widths.push_back(width);
        else
            widths[k] = std::max(widths[k], width);
    }
}

void CBorderXlsxDocument::AddTable(const nsPDFData::CLogicTable& table)
{
    // A table without a grid, or cells reaching outside it, would index past
    // the slots: such tables are left out and such cells clipped.
    const BorderGrid grid = ClippedGrid(table);
    if (grid.Empty())
        return;
    BorderTableGrid builder(styleSheet_, sheet_.rowCount, grid.rows, grid.columns);
    UpdateColumnWidths(sheet_.columnWidths, table.columnLines);
    builder.AddRows(table.rowLines);

    const std::wstring horizontal = AlignmentText(settings_.cellAlignment);
    for (std::size_t i = 0; i < grid.cells.size(); ++i) {
        const BorderGridCell& cell = grid.cells[i];
        cellReference_ = CellReference(builder.firstRow + cell.firstRow, cell.firstColumn);
        int value = -1;
        int font = 0;
        bool wrap = false;
        if (const auto* content = dynamic_cast<const nsPDFData::CTextLine*>(cell.cell->content)) {
            const float leftX = table.columnLines[static_cast<std::size_t>(cell.firstColumn - 1)];
            const bool multiLine = CellLines(*content).size() >= 2;
            const std::wstring text = AddLineGroup(*content, true, leftX, multiLine, font);
            // As the column widths stand, the first column and, for a merged
            // cell, the last one.
            float available = sheet_.columnWidths[static_cast<std::size_t>(cell.firstColumn - 1)];
            if (cell.Merged())
                available += sheet_.columnWidths[static_cast<std::size_t>(cell.lastColumn - 1)];
            wrap = multiLine || cellTextWidth_ >= available;
            value = AddSharedString(text);
        }
        const auto [isNumber, numberText] = FindNumberText(value);
        builder.PlaceCell(static_cast<int>(i), cell, value, wrap, font, horizontal, settings_.keepFormatting, isNumber,
                          numberText);
        cellTextWidth_ = 0.0f;
    }

    // Where two cells claim a position the later one holds it; a merged cell
    // that lost a position keeps its cells but no merge, so merges never
    // overlap.
    for (std::size_t i = 0; i < grid.cells.size(); ++i) {
        const BorderGridCell& cell = grid.cells[i];
        if (!cell.Merged() || !builder.OwnsAll(static_cast<int>(i), cell))
            continue;
        ++sheet_.mergeCount;
        sheet_.mergesText += MakeMergeCell(builder.firstRow + cell.firstRow, builder.firstRow + cell.lastRow,
                                           cell.firstColumn, cell.lastColumn);
    }
    sheet_.rowCount += grid.rows;
    sheet_.rowsText += builder.BuildRowsXml();
}
