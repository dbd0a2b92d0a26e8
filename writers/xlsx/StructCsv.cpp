// CSV files of assembled tables: one record per grid row, every slot followed
// by a comma, the words of a cell joined by single blanks where the page
// shows a gap and its lines by one line feed where it shows vertical space.
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "writers/xlsx/SpreadsheetText.h"
#include "writers/common/WriteFailureText.h"
#include "writers/xlsx/StructExcelWriter.h"
#include "writers/xlsx/XlsxPackageFolder.h"

using nsPDFData::CShowCell;
using nsPDFData::CTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;

// A bare line feed serves both as record end and as line break inside a field; only the quotes
// around the field tell the two apart.
std::wstring CsvLineFeed()
{
    return L"\n";
}

// Doubles quotes only. The enclosing pair comes from StructCsvCellField, so all cell text has to
// pass through here first: 5" pipe becomes 5"" pipe.
std::wstring StructCsvWordText(const nsPDFData::CTextWord& word)
{
    std::wstring text;
    text.reserve(word.text.size());
    for (const wchar_t c : word.text) {
        if (c == L'"')
            text += L'"';
        text += c;
    }
    return text;
}

// The first word's gap is measured from leftX, so an indented line can begin with a blank.
std::wstring StructCsvLineText(TextMeasureCallback measure, const CTextLine& line, float leftX)
{
    // However wide the gap, one blank.
    std::wstring text;
    for (const WordGap& gap : WordGaps(measure, line, leftX)) {
        if (gap.blanks > 0)
            text += L' ';
        text += StructCsvWordText(*gap.word);
    }
    return text;
}

std::wstring StructCsvSingleLineText(TextMeasureCallback measure, const CShowCell& cell, float leftX)
{
    return cell.source ? StructCsvLineText(measure, *cell.source, leftX) : std::wstring();
}

// The first line is measured from topY, so text that starts 10 points or more below it begins with
// a line feed. A gap of 35 points counts as 3 steps but still gives one line feed.
std::wstring StructCsvMultiLineText(TextMeasureCallback measure, const CShowCell& cell, float leftX, float topY)
{
    std::wstring text;
    if (!cell.source)
        return text;
    const CTextLine* previous = nullptr;
    for (const CTextBase* child : cell.source->childLines) {
        // Children of another type are skipped and never become `previous`, so the next gap is
        // measured from the last real text line.
        const auto* line = dynamic_cast<const CTextLine*>(child);
        if (!line)
            continue;
        if (LineGapTens(previous, *line, topY) > 0)
            text += CsvLineFeed();
        text += StructCsvLineText(measure, *line, leftX);
        previous = line;
    }
    return text;
}

std::wstring StructCsvCellField(TextMeasureCallback measure, const CShowCell& cell, float leftX, float topY)
{
    // A piece holding lines keeps its words there, even when it holds one.
    const bool lines = cell.source && !cell.source->childLines.empty();
    const std::wstring body =
        lines ? StructCsvMultiLineText(measure, cell, leftX, topY) : StructCsvSingleLineText(measure, cell, leftX);
    return L"\"" + body + L"\"";
}

std::wstring BuildStructCsvText(TextMeasureCallback measure, const CTable& table)
{
    if (table.cells.empty())
        return L"\"\"";
    std::wstring text;
    for (const auto& row : table.grid)
        text += StructCsvRowText(measure, table, row);
    return text;
}

std::wstring StructCsvRowText(TextMeasureCallback measure, const CTable& table,
                             const std::vector<nsPDFData::CExcelCell>& row)
{
    std::wstring text;
    for (const nsPDFData::CExcelCell& slot : row) {
        // Slot indexes are 1-based: 1 means cells[0]. An index outside the table's cells adds no
        // field text, only the comma below, which keeps later columns in place. The separator rows
        // of one-sheet output rely on this: with a table without cells, three slots give ",,,".
        if (slot.index >= 1 && static_cast<std::size_t>(slot.index) <= table.cells.size()) {
            const CShowCell& cell = table.cells[static_cast<std::size_t>(slot.index) - 1];
            const float x = cell.source ? cell.source->x : 0.0f;
            const float y = cell.source ? cell.source->y : 0.0f;
            text += StructCsvCellField(measure, cell, x, y);
        }
        text += L',';
    }
    return text + CsvLineFeed();
}

// In one-sheet mode WriteOneSheet calls this only when no table has a cell. Otherwise page 3,
// table 2 goes to Page3-2.csv. BeginDocument must have opened csvFolder_ before.
bool CStructExcelWriter::WriteCsv(int tableNumber, const CTable& table, int ordinal)
{
    const std::wstring name = settings_.oneSheet == 1 ? std::wstring(L"sheet.csv")
                                                      : StructPageTableName(ordinal, tableNumber) + L".csv";
    if (!csvFolder_.WriteFile(name, WStringToChsNarrow(BuildStructCsvText(textMeasureHook_.measure, table))))
        return Fail(CannotBeWritten(L"the CSV file " + name, settings_.outputPath));
    return true;
}
