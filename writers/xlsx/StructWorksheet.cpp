// The worksheet part of one assembled table and its relationships part.
#include "model/FileHelpers.h"
#include "model/Numbers.h"
#include "writers/xlsx/SpreadsheetText.h"
#include "writers/common/WriteFailureText.h"
#include "writers/xlsx/StructExcelWriter.h"
#include "writers/xlsx/XlsxPackageFolder.h"

#include <algorithm>

using nsPDFData::CShowCell;
using nsPDFData::CTable;
using nsPDFData::CTextWord;

namespace {

// Column widths count in the sheet's character units, row heights in points. A column with no
// measurable piece still gets the minimum, and the maximum does not bind the last column.
constexpr float kMinColumnWidth = 8.38f;
constexpr float kMaxColumnWidth = 25.14f;
constexpr float kMinRowHeight = 13.5f;
constexpr float kMaxRowHeight = 27.0f;

constexpr const wchar_t* kWorksheetHead =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    L"\n<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
    L" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
// Expects sheetData to be closed already. The rId1 in pageSetup is looked up in the sheet's own
// relationships part, so it must match the Id in kWorksheetRels.
constexpr const wchar_t* kWorksheetTail =
    L"\n\t<phoneticPr fontId=\"1\" type=\"noConversion\"/>"
    L"\n\t<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    L"\n\t<pageSetup paperSize=\"9\" orientation=\"portrait\" horizontalDpi=\"200\" verticalDpi=\"200\""
    L" r:id=\"rId1\"/>"
    L"\n</worksheet>";
constexpr const wchar_t* kWorksheetRels =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    L"\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    L"\n\t<Relationship Id=\"rId1\""
    L" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/printerSettings\""
    L" Target=\"../printerSettings/printerSettings1.bin\"/>"
    L"\n</Relationships>";

// Grid slots hold one-based indexes into table.cells: 1 is the first cell, while zero, negative
// values and anything past the end give null. The pointer is good only while table.cells is left
// unchanged.
const CShowCell* SlotCell(const CTable& table, int index)
{
    if (index < 1 || static_cast<std::size_t>(index) > table.cells.size())
        return nullptr;
    return &table.cells[static_cast<std::size_t>(index) - 1];
}

// Both arguments are zero-based, so column 0 and row 0 give A1.
std::wstring CellReference(std::size_t column, std::size_t row)
{
    return StructColumnLetters(static_cast<std::uint32_t>(column)) + DecimalWString(static_cast<int>(row + 1));
}

// The sheet width of a column whose widest piece is `widest` points wide.
float ColumnWidthOf(float widest, bool last)
{
    // Seven points count as one width unit: a piece 140 points wide gives 20.
    float width = widest / 7.0f;
    if (width < kMinColumnWidth)
        width = kMinColumnWidth;
    // The last column grows by a fifth and has no upper limit. With 210 points the width is 30,
    // which becomes 36 in the last column but 25.14 in any other.
    if (last)
        width = width * 1.2f;
    else if (width > kMaxColumnWidth)
        width = kMaxColumnWidth;
    return width;
}

float ColumnWidth(const CTable& table, std::size_t column, bool last)
{
    float width = 0.0f;
    // Rows may be shorter than the table is wide, and slots without a source piece do not count
    // towards the width.
    for (const auto& row : table.grid) {
        if (column >= row.size())
            continue;
        const CShowCell* cell = SlotCell(table, row[column].index);
        if (cell && cell->source)
            width = std::max(width, cell->source->width);
    }
    return ColumnWidthOf(width, last);
}

float RowHeight(const CTable& table, const std::vector<nsPDFData::CExcelCell>& row)
{
    float height = 0.0f;
    for (const nsPDFData::CExcelCell& slot : row) {
        const CShowCell* cell = SlotCell(table, slot.index);
        if (cell && cell->source)
            height = std::max(height, cell->source->height);
    }
    // An empty row measures 0 and so gets 13.5; a piece 40 points high is held to 27.
    return std::clamp(height, kMinRowHeight, kMaxRowHeight);
}

// The single word of a one-word piece, when the piece is nothing else.
const CTextWord* SingleWord(const nsPDFData::CTextLine& piece)
{
    if (piece.children.size() != 1)
        return nullptr;
    // The cast gives null when the only child is some other kind of object, so callers need just
    // one null check.
    return dynamic_cast<const CTextWord*>(piece.children.front());
}

}  // namespace

// Styles 0 and 1 are used for slots without content, so the first format gets 2. A new format is
// appended and numbered from the grown size, which agrees with position plus 2 on later lookups.
// Reordering or removing entries in formats_ would break ids already written into sheets.
int CStructExcelWriter::CellStyleId(const nsPDFData::CCellFmt& format)
{
    for (std::size_t p = 0; p < formats_.size(); ++p) {
        if (nsPDFData::CellFormatsEqual(formats_[p], format))
            return static_cast<int>(p) + 2;
    }
    formats_.push_back(format);
    return static_cast<int>(formats_.size()) + 1;
}

// Building the text also changes the writer: each filled cell may add to formats_ and goes through
// AddSharedString.
std::wstring CStructExcelWriter::BuildWorksheetXml(int sheetNumber, const CTable& table)
{
    if (table.cells.empty())
        return EmptyWorksheetXml();
    const int columns = table.ColumnCount();
    std::vector<float> widths;
    // All widths are measured before any row is written, because the cols element has to come
    // ahead of sheetData.
    for (int j = 0; j < columns; ++j)
        widths.push_back(ColumnWidth(table, static_cast<std::size_t>(j), j == columns - 1));
    std::wstring xml = WorksheetHeadXml(sheetNumber, columns, table.grid.size(), widths);
    for (std::size_t r = 0; r < table.grid.size(); ++r) {
        const float rowY = r < table.rowPositions.size() ? table.rowPositions[r] : 0.0f;
        xml += WorksheetRowXml(table, table.grid[r], r, columns, table.columnPositions, rowY);
    }
    return xml + WorksheetTailXml();
}

// Here sheetData is self-closing, so the bare tail constant follows; WorksheetTailXml would add a
// second closing tag.
std::wstring EmptyWorksheetXml()
{
    return std::wstring(kWorksheetHead) +
           L"\n\t<dimension ref=\"A1\"/>"
           L"\n\t<sheetViews>"
           L"\n\t\t<sheetView workbookViewId=\"0\"/>"
           L"\n\t</sheetViews>"
           L"\n\t<sheetFormatPr defaultRowHeight=\"13.5\"/><sheetData/>" +
           kWorksheetTail;
}

// Leaves sheetData open for the rows; WorksheetTailXml closes it.
std::wstring WorksheetHeadXml(int sheetNumber, int columns, std::size_t rows, const std::vector<float>& widths)
{
    std::wstring xml = kWorksheetHead;
    // Three columns and five rows give A1:C5. Raising the count to at least 1 keeps the
    // subtraction from going negative before the unsigned cast.
    xml += L"\n\t<dimension ref=\"A1:" +
           StructColumnLetters(static_cast<std::uint32_t>(std::max(columns, 1) - 1)) +
           DecimalWString(static_cast<int>(rows)) + L"\"/>";
    xml += L"\n\t<sheetViews>";
    // Only the first sheet is selected; several selected sheets open grouped.
    xml += sheetNumber == 1 ? L"\n\t\t<sheetView tabSelected=\"1\" workbookViewId=\"0\">"
                            : L"\n\t\t<sheetView workbookViewId=\"0\">";
    xml += L"\n\t\t\t<selection activeCell=\"A1\" sqref=\"A1\"/>"
           L"\n\t\t</sheetView>"
           L"\n\t</sheetViews>"
           L"\n\t<sheetFormatPr defaultRowHeight=\"13.5\"/>"
           L"\n\t<cols>";
    // Column numbers in the file start at 1, and each entry covers a single column as min equals
    // max.
    for (std::size_t j = 0; j < widths.size(); ++j) {
        const std::wstring number = DecimalWString(static_cast<int>(j) + 1);
        xml += L"\n\t\t<col min=\"" + number + L"\" max=\"" + number + L"\" width=\"" + FloatToWString(widths[j]) +
               L"\" customWidth=\"1\"/>";
    }
    xml += L"\n\t</cols>"
           L"\n\t<sheetData>";
    return xml;
}

std::wstring WorksheetTailXml()
{
    return std::wstring(L"\n\t</sheetData>") + kWorksheetTail;
}

const wchar_t* StructWorksheetRels()
{
    return kWorksheetRels;
}

// Gives code outside this file the same width rule that the sheets use.
float StructColumnWidth(float widest, bool last)
{
    return ColumnWidthOf(widest, last);
}

std::wstring CStructExcelWriter::WorksheetRowXml(const CTable& table, const std::vector<nsPDFData::CExcelCell>& row,
                                                 std::size_t r, int columns, const std::vector<float>& columnPositions,
                                                 float rowY)
{
    const std::wstring spans = L"1:" + DecimalWString(columns);
    std::wstring xml = L"\n\t\t<row r=\"" + DecimalWString(static_cast<int>(r + 1)) + L"\" spans=\"" + spans +
                       L"\" ht=\"" + FloatToWString(RowHeight(table, row)) + L"\" customHeight=\"1\">";
    for (std::size_t c = 0; c < row.size(); ++c) {
        const std::wstring reference = CellReference(c, r);
        const CShowCell* cell = SlotCell(table, row[c].index);
        // Slots without a source piece still get a cell element, with style 0 when a merged
        // neighbour covers them and style 1 otherwise. They register no format and no shared
        // string.
        if (!cell || !cell->source) {
            const bool covered = row[c].index == nsPDFData::STRUCT_SLOT_COVERED;
            xml += L"\n\t\t\t<c r=\"" + reference + (covered ? L"\" s=\"0\"/>" : L"\" s=\"1\"/>");
            continue;
        }
        const int style = CellStyleId(cell->format);
        std::wstring numberText;
        bool numeric = false;
        // Only a piece made of one word can become a number. The check works on a copy, so the
        // word in the table keeps its text.
        if (const CTextWord* word = SingleWord(*cell->source)) {
            numberText = word->text;
            numeric = NormalizeNumberText(numberText);
        }
        const float columnX = c < columnPositions.size() ? columnPositions[c] : 0.0f;
        // This is called for numeric cells too, with the number text passed along, though their
        // returned index is not written.
        const std::wstring index = AddSharedString(*cell, columnX, rowY, numeric ? &numberText : nullptr);
        // With t="s" the value is an index into the shared strings; without it the value is the
        // number itself. A 5 thus means either string 5 or the number five.
        xml += L"\n\t\t\t<c r=\"" + reference + L"\" s=\"" + DecimalWString(style) +
               (numeric ? L"\">" : L"\" t=\"s\">") + L"\n\t\t\t\t<v>" + (numeric ? numberText : index) +
               L"</v>\n\t\t\t</c>";
    }
    return xml + L"\n\t\t</row>";
}

// Needs the xl/worksheets/_rels folder to exist, which MakeXlsxPackageFolder creates. If the sheet
// cannot be written, the relationships part is not attempted.
bool CStructExcelWriter::WriteWorksheet(int sheetNumber, const CTable& table)
{
    const std::wstring number = DecimalWString(sheetNumber);
    const std::wstring sheet = JoinPath(packageFolder_, L"xl/worksheets/sheet" + number + L".xml");
    const std::wstring rels = JoinPath(packageFolder_, L"xl/worksheets/_rels/sheet" + number + L".xml.rels");
    if (!WriteUtf8File(sheet, BuildWorksheetXml(sheetNumber, table)) || !WriteUtf8File(rels, kWorksheetRels))
        return Fail(CannotBeWritten(L"sheet " + number, outputPath_));
    return true;
}
