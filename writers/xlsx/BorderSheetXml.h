// The worksheet text of the border-table spreadsheet writer: rows, cells,
// merges, column widths, hyperlinks and page setup of one sheet, and the
// sheet's relationships. Pure string builders; hyperlink targets are escaped
// here, every other value is a literal or a number.
#pragma once

#include <string>
#include <utility>
#include <vector>

// (cell reference, target) in the order found; the target is the address a
// reader opens, not yet escaped.
using BorderHyperlinks = std::vector<std::pair<std::wstring, std::wstring>>;

// What one sheet collects while its pages are added.
struct BorderSheetState {
    int rowCount = 0;              // the last row's number
    int mergeCount = 0;
    std::wstring mergesText;       // mergeCell elements
    std::wstring rowsText;         // row elements with their cells
    std::vector<float> columnWidths;  // points, per column index
    BorderHyperlinks hyperlinks;
};

// A1 reference of a 1-based row and column: B3.
std::wstring CellReference(int row, int column);

// An open row element: r, spans "1:" + columns, ht, customHeight.
std::wstring MakeRowXml(int columns, int row, float height);
// A cell element: empty with its format for value -1, a number with the
// number text, else a shared-string cell.
std::wstring MakeCellXml(int row, int column, int format, int value, bool isNumber, const std::wstring& numberText);
std::wstring AppendCellsToRow(std::wstring row, const std::wstring& cells);
std::wstring MakeMergeCell(int firstRow, int lastRow, int firstColumn, int lastColumn);
std::wstring MakeMergeCellXml(const std::wstring& first, const std::wstring& last);
std::wstring MakeMergeCellsXml(const std::wstring& merges, int count);
std::wstring MakeDimensionXml(const std::wstring& lastCell);
// The selected sheet with rows shows its first cell selected.
std::wstring MakeSheetViewsXml(bool hasRows, bool selected);
std::wstring MakeSheetFormatPrXml();
// Widths in points become character widths (points / 5.5); no widths, no
// element.
std::wstring MakeColsFromWidths(const std::vector<float>& widths);
std::wstring MakeColXml(int column, float width);
std::wstring MakeColsXml(const std::wstring& cols);
std::wstring MakeSheetDataXml(const std::wstring& rows);
std::wstring MakePhoneticPrXml();
std::wstring MakeHyperlinksXml(const BorderHyperlinks& hyperlinks);
std::wstring MakeHyperlinkXml(int number, const std::wstring& cellReference);
// Hyperlinks take rId1 to rId H; the printer settings rId H + 1.
std::wstring MakePageSetupXml(int hyperlinkCount);
std::wstring MakeSheetRelsXml(const BorderHyperlinks& hyperlinks);
std::wstring MakeHyperlinkRelationship(const std::wstring& target, int number);

// Everything inside the worksheet root of a sheet. `selected` marks the
// workbook's first sheet, the one a reader opens on.
std::wstring MakeBorderSheetXml(const BorderSheetState& sheet, bool selected);
