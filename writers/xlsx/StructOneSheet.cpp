// All pages' tables in one sheet or CSV file: the tables spooled page by page
// are put one after another, an empty row between two, every row as wide as
// the widest table and every column as wide as its widest piece, exactly as
// if they had been merged into one table first; only one table at a time is
// in memory.
#include "model/Encoding.h"
#include "analysis/tables/StructTableAssembly.h"
#include "model/FileHelpers.h"
#include "model/OutputFormat.h"
#include "writers/common/WriteFailureText.h"
#include "writers/xlsx/StructExcelWriter.h"
#include "writers/xlsx/XlsxPackageFolder.h"

#include <algorithm>

using nsPDFData::CExcelCell;
using nsPDFData::CTable;

namespace {

// Where the merged tables' columns start, and how many there are.
struct MergedColumns {
    std::vector<float> positions;
    int count = 0;
};

MergedColumns MergeColumns(const std::vector<StructTableSpool::Summary>& tables)
{
    std::size_t positions = 0;
    for (const StructTableSpool::Summary& table : tables)
        positions = std::max(positions, table.columnPositions.size());
    MergedColumns merged;
    merged.positions.assign(1, 0.0f);
    for (std::size_t n = 1; n < positions; ++n) {
        float widest = 0.0f;
        bool any = false;
        for (const StructTableSpool::Summary& table : tables) {
            if (table.columnPositions.size() <= n)
                continue;
            const float width = table.columnPositions[n] - table.columnPositions[n - 1];
            widest = any ? std::max(widest, width) : width;
            any = true;
        }
        merged.positions.push_back(merged.positions.back() + widest);
    }
    merged.count = positions > 0 ? static_cast<int>(positions) - 1 : 0;
    return merged;
}

// A table's row as wide as the merged rows: its own slots, then padding.
std::vector<CExcelCell> WidenedRow(const std::vector<CExcelCell>& row, int columns)
{
    std::vector<CExcelCell> widened(static_cast<std::size_t>(columns), CExcelCell{nsPDFData::STRUCT_SLOT_COVERED});
    for (std::size_t c = 0; c < row.size() && c < widened.size(); ++c)
        widened[c] = row[c];
    return widened;
}

// Every merged column as wide as its widest piece in any table.
std::vector<float> MergedColumnWidths(const std::vector<StructTableSpool::Summary>& tables, int columns)
{
    std::vector<float> widths;
    for (int j = 0; j < columns; ++j) {
        float widest = 0.0f;
        for (const StructTableSpool::Summary& table : tables)
            if (static_cast<std::size_t>(j) < table.widestInColumn.size())
                widest = std::max(widest, table.widestInColumn[static_cast<std::size_t>(j)]);
        widths.push_back(StructColumnWidth(widest, j == columns - 1));
    }
    return widths;
}

}  // namespace

bool CStructExcelWriter::WriteOneSheet()
{
    const bool xlsx = settings_.format == FORMAT_XLSX;
    const std::vector<StructTableSpool::Summary>& tables = pageTables_.Tables();
    const bool anyCell = std::any_of(tables.begin(), tables.end(),
                                     [](const StructTableSpool::Summary& table) { return table.cells > 0; });
    if (!anyCell)
        return xlsx ? WriteWorksheet(1, CTable()) : WriteCsv(1, CTable(), pageCount_);
    if (pageTables_.Failed())
        return Fail(L"the tables cannot be kept in the temporary folder");

    const MergedColumns columns = MergeColumns(tables);
    std::size_t rows = 0;
    for (const StructTableSpool::Summary& table : tables)
        rows += table.rows;
    rows += tables.size() - 1;  // an empty row between two tables

    SpoolFile body("xlsx-sheet-");
    if (!SpoolOneSheetRows(columns.positions, columns.count, xlsx, body))
        return Fail(L"the tables cannot be read back from the temporary folder" + WriteFailureReason());
    if (body.Failed())
        return Fail(CannotBeWritten(L"the sheet", outputPath_));

    if (!xlsx) {
        if (!csvFolder_.WriteFile(L"sheet.csv", body))
            return Fail(CannotBeWritten(L"the CSV file sheet.csv", settings_.outputPath));
        return true;
    }

    const std::vector<float> widths = MergedColumnWidths(tables, columns.count);
    const std::wstring sheet = JoinPath(packageFolder_, L"xl/worksheets/sheet1.xml");
    const std::wstring rels = JoinPath(packageFolder_, L"xl/worksheets/_rels/sheet1.xml.rels");
    if (!WriteSpooledFile(sheet, WStringToUtf8(WorksheetHeadXml(1, columns.count, rows, widths)), body,
                          WStringToUtf8(WorksheetTailXml())) ||
        !WriteUtf8File(rels, StructWorksheetRels()))
        return Fail(CannotBeWritten(L"sheet 1", outputPath_));
    return true;
}

bool CStructExcelWriter::SpoolOneSheetRows(const std::vector<float>& columnPositions, int columns, bool xlsx,
                                           SpoolFile& body)
{
    const std::vector<StructTableSpool::Summary>& tables = pageTables_.Tables();
    // The merged rows' positions run from 0 by a fixed step, when the first
    // table has rows; otherwise every row stands at 0.
    const bool positioned = tables.front().rows > 0;
    float rowY = 0.0f;
    std::size_t row = 0;
    auto nextRowY = [&] {
        const float y = positioned ? rowY : 0.0f;
        if (positioned)
            rowY += kStructMergedRowStep;
        return y;
    };

    StructTableSpool::Loaded loaded;
    const CTable none;
    const std::vector<CExcelCell> gap(static_cast<std::size_t>(columns), CExcelCell{nsPDFData::STRUCT_SLOT_COVERED});
    for (std::size_t s = 0; s < tables.size(); ++s) {
        if (!pageTables_.Load(s, loaded))
            return false;
        std::wstring text;
        for (const std::vector<CExcelCell>& own : loaded.table.grid) {
            const std::vector<CExcelCell> widened = WidenedRow(own, columns);
            const float y = nextRowY();
            text += xlsx ? WorksheetRowXml(loaded.table, widened, row, columns, columnPositions, y)
                         : StructCsvRowText(textMeasureHook_.measure, loaded.table, widened);
            ++row;
        }
        if (s + 1 < tables.size()) {
            const float y = nextRowY();
            text += xlsx ? WorksheetRowXml(none, gap, row, columns, columnPositions, y)
                         : StructCsvRowText(textMeasureHook_.measure, none, gap);
            ++row;
        }
        if (xlsx)
            body.Append(WStringToUtf8(text));
        else
            body.AppendWide(text);
    }
    return true;
}
