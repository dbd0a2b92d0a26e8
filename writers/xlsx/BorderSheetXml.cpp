/*
 * Turns the collected state of one sheet into worksheet XML and into the relationships that go
 * with it. MakeBorderSheetXml joins the parts in the order the schema asks for; rows, cells and
 * merges are built earlier, by the table and text code, and arrive as finished strings. An element
 * that takes content is first made empty, and the content is then put in before its closing tag.
 * Hyperlink ids are not stored: the sheet and its relationships both derive them from the position
 * in the same list, so the list must not change between the two.
 */
#include "writers/xlsx/BorderSheetXml.h"

#include "model/Numbers.h"
#include "model/XmlEscape.h"
#include "writers/xlsx/BorderXmlElements.h"
#include "writers/xlsx/SpreadsheetText.h"

#include <algorithm>

namespace {

const wchar_t kRelationshipsNamespace[] = L"http://schemas.openxmlformats.org/package/2006/relationships";
const wchar_t kRelationshipTypes[] = L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The marker is the first closing tag, so the element must still be empty and have a separate
// closing tag; with a child already inside, the content could land in the child.
std::wstring Inserted(std::wstring element, const std::wstring& content)
{
    InsertBeforeFirstMarker(element, content, L"</");
    return element;
}

}  // namespace

std::wstring CellReference(int row, int column)
{
    // ColumnLetters counts from 0, so column 2 passes 1 and row 3 gives B3. The clamp keeps a
    // column of 0 or less from wrapping to a huge unsigned value; it gives A. The row is not
    // clamped.
    return ColumnLetters(static_cast<std::uint32_t>(std::max(column, 1) - 1)) + DecimalWString(row);
}

std::wstring MakeRowXml(int columns, int row, float height)
{
    return MakeXmlElementAttrList(false, L"row", {L"r", L"spans", L"ht", L"customHeight"},
                                  {DecimalWString(row), L"1:" + DecimalWString(columns), FloatToWString(height), L"1"},
                                  4);
}

std::wstring MakeCellXml(int row, int column, int format, int value, bool isNumber, const std::wstring& numberText)
{
    const std::wstring reference = CellReference(row, column);
    const std::wstring style = DecimalWString(format);
    // Tested before isNumber because PlaceCell passes the anchor's number to every slot of a
    // merged area: the covered slots come with -1 and must stay empty but styled.
    if (value == -1)
        return MakeXmlElementAttr2(true, L"c", {L"r", reference}, {L"s", style});
    if (isNumber)
        return Inserted(MakeXmlElementAttr2(false, L"c", {L"r", reference}, {L"s", style}),
                        WrapXmlContent(L"v", numberText));
    // Type s makes the reader take v as an index into the shared strings; without it the index
    // itself would show as a number.
    return Inserted(MakeXmlElementAttr3(false, L"c", {L"r", reference}, {L"s", style}, {L"t", L"s"}),
                    WrapXmlContent(L"v", DecimalWString(value)));
}

std::wstring AppendCellsToRow(std::wstring row, const std::wstring& cells)
{
    // Give a row all its cells in one call: once a cell with a value is inside, the first closing
    // tag belongs to that cell and no longer to the row.
    InsertBeforeFirstMarker(row, cells, L"</");
    return row;
}

std::wstring MakeMergeCell(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    return MakeMergeCellXml(CellReference(firstRow, firstColumn), CellReference(lastRow, lastColumn));
}

std::wstring MakeMergeCellXml(const std::wstring& first, const std::wstring& last)
{
    return MakeXmlElementAttr1(true, L"mergeCell", L"ref", first + L":" + last);
}

std::wstring MakeMergeCellsXml(const std::wstring& merges, int count)
{
    return Inserted(MakeXmlElementAttr1(false, L"mergeCells", L"count", DecimalWString(count)), merges);
}

std::wstring MakeDimensionXml(const std::wstring& lastCell)
{
    return MakeXmlElementAttr1(true, L"dimension", L"ref", lastCell.empty() ? L"A1" : L"A1:" + lastCell);
}

std::wstring MakeSheetViewsXml(bool hasRows, bool selected)
{
    std::wstring view;
    if (hasRows) {
        view = selected ? MakeXmlElementAttr2(false, L"sheetView", {L"tabSelected", L"1"}, {L"workbookViewId", L"0"})
                        : MakeXmlElementAttr1(false, L"sheetView", L"workbookViewId", L"0");
        view = Inserted(view, MakeXmlElementAttr2(true, L"selection", {L"activeCell", L"A1"}, {L"sqref", L"A1"}));
    } else {
        view = MakeXmlElementAttr1(false, L"sheetView", L"workbookViewId", L"0");
    }
    return WrapXmlContent(L"sheetViews", view);
}

std::wstring MakeSheetFormatPrXml()
{
    return MakeXmlElementAttr1(true, L"sheetFormatPr", L"defaultRowHeight", L"13.5");
}

std::wstring MakeColsFromWidths(const std::vector<float>& widths)
{
    if (widths.empty())
        return std::wstring();
    std::wstring cols;
    // Columns count from 1, widths from 0: a first width of 55 points becomes column 1 with width
    // 10.
    for (std::size_t k = 1; k <= widths.size(); ++k)
        cols += MakeColXml(static_cast<int>(k), widths[k - 1] / 5.5f);
    return MakeColsXml(cols);
}

std::wstring MakeColXml(int column, float width)
{
    const std::wstring number = DecimalWString(column);
    return MakeXmlElementAttrList(true, L"col", {L"min", L"max", L"width", L"customWidth"},
                                  {number, number, FloatToWString(width), L"1"}, 4);
}

std::wstring MakeColsXml(const std::wstring& cols)
{
    return WrapXmlContent(L"cols", cols);
}

std::wstring MakeSheetDataXml(const std::wstring& rows)
{
    return WrapXmlContent(L"sheetData", rows);
}

std::wstring MakePhoneticPrXml()
{
    return MakeXmlElementAttr2(true, L"phoneticPr", {L"fontId", L"1"}, {L"type", L"noConversion"});
}

std::wstring MakeHyperlinksXml(const BorderHyperlinks& hyperlinks)
{
    if (hyperlinks.empty())
        return std::wstring();
    std::wstring links;
    // The number k becomes rId k, and MakeSheetRelsXml gives the same k to the same pair's target.
    for (std::size_t k = 1; k <= hyperlinks.size(); ++k)
        links += MakeHyperlinkXml(static_cast<int>(k), hyperlinks[k - 1].first);
    return WrapXmlContent(L"hyperlinks", links);
}

std::wstring MakeHyperlinkXml(int number, const std::wstring& cellReference)
{
    return MakeXmlElementAttr2(true, L"hyperlink", {L"ref", cellReference}, {L"r:id", L"rId" + DecimalWString(number)});
}

std::wstring MakePageSetupXml(int hyperlinkCount)
{
    // The printer settings id follows the last hyperlink: with 3 links it is rId4, with none rId1,
    // matching the relationship written by MakeSheetRelsXml.
    return MakeXmlElementAttrList(true, L"pageMargins", {L"left", L"right", L"top", L"bottom", L"header", L"footer"},
                                  {L"0.7", L"0.7", L"0.75", L"0.75", L"0.3", L"0.3"}, 6) +
           MakeXmlElementAttrList(true, L"pageSetup",
                                  {L"paperSize", L"orientation", L"horizontalDpi", L"verticalDpi", L"r:id"},
                                  {L"9", L"portrait", L"200", L"200", L"rId" + DecimalWString(hyperlinkCount + 1)},
                                  5);
}

std::wstring MakeSheetRelsXml(const BorderHyperlinks& hyperlinks)
{
    std::wstring relationships;
    for (std::size_t k = 1; k <= hyperlinks.size(); ++k)
        relationships += MakeHyperlinkRelationship(hyperlinks[k - 1].second, static_cast<int>(k));
    relationships += MakeXmlElementAttr3(
        true, L"Relationship", {L"Target", L"../printerSettings/printerSettings1.bin"},
        {L"Type", std::wstring(kRelationshipTypes) + L"printerSettings"},
        {L"Id", L"rId" + DecimalWString(static_cast<int>(hyperlinks.size()) + 1)});
    return Inserted(MakeXmlElementAttr1(false, L"Relationships", L"xmlns", kRelationshipsNamespace), relationships);
}

std::wstring MakeHyperlinkRelationship(const std::wstring& target, int number)
{
    // Targets can hold an ampersand, which would break the attribute if written raw.
    std::wstring escaped;
    AppendXmlAttributeEscaped(target, escaped);
    return MakeXmlElementAttrList(true, L"Relationship", {L"Target", L"Type", L"Id", L"TargetMode"},
                                  {escaped, std::wstring(kRelationshipTypes) + L"hyperlink",
                                   L"rId" + DecimalWString(number), L"External"},
                                  4);
}

std::wstring MakeBorderSheetXml(const BorderSheetState& sheet, bool selected)
{
    // With widths known, the area is at least two by two: 1 row and 1 column give A1:B2. Without
    // widths the reference stays empty and the dimension is A1.
    std::wstring lastCell;
    if (!sheet.columnWidths.empty())
        lastCell = CellReference(std::max(sheet.rowCount, 2), std::max(static_cast<int>(sheet.columnWidths.size()), 2));
    std::wstring text = MakeDimensionXml(lastCell) + MakeSheetViewsXml(!sheet.rowsText.empty(), selected) +
                        MakeSheetFormatPrXml() + MakeColsFromWidths(sheet.columnWidths) +
                        MakeSheetDataXml(sheet.rowsText);
    // The schema wants at least one mergeCell inside mergeCells, so the element is left out at
    // zero.
    if (sheet.mergeCount > 0)
        text += MakeMergeCellsXml(sheet.mergesText, sheet.mergeCount);
    return text + MakePhoneticPrXml() + MakeHyperlinksXml(sheet.hyperlinks) +
           MakePageSetupXml(static_cast<int>(sheet.hyperlinks.size()));
}
