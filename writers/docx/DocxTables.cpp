/*
 * Builds the w:tbl of a table in two phases that meet in a DocxTableBuilder. While cells are
 * added, each finished w:tc goes into a slot of a row-by-column grid, and a cell in the first
 * column also makes the shell of its row. Once the cells are in, the assembly step joins table
 * properties, column grid, row shells and slots into one string. The rows and columns of a cell
 * count from 1, the slots from 0. Grid lines are positions in points, and a table needs one more
 * of them than it has rows or columns.
 */
#include "writers/docx/DocxTables.h"

#include "model/Numbers.h"
#include "model/PageRecords.h"
#include "writers/common/ColorHex.h"
#include "writers/common/StyleNames.h"
#include "writers/common/XmlBuilders.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

std::wstring EmptyElement(const std::wstring& name, const std::wstring& attributes)
{
    return InsertBeforeMarker(MakeXmlEmptyElement(name), attributes, L"/");
}

std::wstring ElementPair(const std::wstring& name, const std::wstring& children)
{
    return InsertBeforeMarker(MakeXmlElementPair(name), children, L"</");
}

std::wstring TwipsAttribute(const std::wstring& name, float points)
{
    return MakeXmlIntAttribute(name, PointsToTwips(points));
}

// Row r lies between lines r - 1 and r, so the last row must itself be a valid index into the
// lines: three rows need four lines, as 3 < 4 passes and 3 < 3 does not. Columns work alike.
// AddDocxTableCell indexes lines and slots on the strength of this check.
bool CellInsideGrid(const LogicTableCell& cell, const DocxTableBuilder& builder, std::size_t rowLineCount,
                    std::size_t columnLineCount)
{
    // A cell outside the grid would write past the slots; the table builders
    // never make one, but a damaged table must not take the page down.
    return cell.firstRow >= 1 && cell.firstRow <= cell.lastRow && cell.lastRow <= builder.rows &&
           cell.firstColumn >= 1 && cell.firstColumn <= cell.lastColumn && cell.lastColumn <= builder.columns &&
           static_cast<std::size_t>(cell.lastRow) < rowLineCount &&
           static_cast<std::size_t>(cell.lastColumn) < columnLineCount;
}

DocxCellSide Side(double red, double green, double blue, double alpha, int style, float width)
{
    return DocxCellSide{width, style,
                        RgbToUpperHex(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue)),
                        alpha};
}

}  // namespace

// Negative counts become 0. `rows` and `columns` must stay declared ahead of the vectors in the
// class: members are set up in declaration order, and the vectors take their sizes from these two.
DocxTableBuilder::DocxTableBuilder(int rowCount, int columnCount, std::vector<bool> growing)
    : rows(rowCount > 0 ? rowCount : 0),
      columns(columnCount > 0 ? columnCount : 0),
      rowXml(static_cast<std::size_t>(rows)),
      cellXml(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns)),
      growingRows(std::move(growing))
{
    // A list that is too short leaves the remaining rows at an exact height, and one too long is
    // cut, so each row has its flag.
    growingRows.resize(static_cast<std::size_t>(rows), false);
}

void DocxTableBuilder::AddCell(const LogicTableCell& cell, const std::vector<float>& rowLines,
                               const std::vector<float>& columnLines, const std::wstring& content)
{
    AddDocxTableCell(cell, *this, content, rowLines, columnLines);
}

std::wstring DocxTableBuilder::TableXml(const std::vector<float>& columnLines, bool noIndent) const
{
    return AssembleDocxTable(*this, noIndent, columnLines);
}

void AddDocxTableCell(const LogicTableCell& cell, DocxTableBuilder& builder, const std::wstring& content,
                      std::vector<float> rowLines, std::vector<float> columnLines)
{
    if (!CellInsideGrid(cell, builder, rowLines.size(), columnLines.size()))
        return;
    const bool verticalMerge = cell.lastRow > cell.firstRow;
    const bool horizontalMerge = cell.lastColumn > cell.firstColumn;
    const CellBorders& borders = cell.borders;

    DocxCellBody body;
    // With column lines at 0, 50, 120 and 200, a cell over columns 2 to 3 is 200 - 50 = 150 points
    // wide.
    body.width = horizontalMerge ? columnLines[cell.lastColumn] - columnLines[cell.firstColumn - 1]
                                 : columnLines[cell.firstColumn] - columnLines[cell.firstColumn - 1];
    body.left = Side(borders.leftRed, borders.leftGreen, borders.leftBlue, borders.leftAlpha, borders.leftStyle,
                     borders.leftWidth);
    body.right = Side(borders.rightRed, borders.rightGreen, borders.rightBlue, borders.rightAlpha,
                      borders.rightStyle, borders.rightWidth);
    body.top = Side(borders.topRed, borders.topGreen, borders.topBlue, borders.topAlpha, borders.topStyle,
                    borders.topWidth);
    body.bottom = Side(borders.bottomRed, borders.bottomGreen, borders.bottomBlue, borders.bottomAlpha,
                       borders.bottomStyle, borders.bottomWidth);
    body.verticalMerge = verticalMerge;
    body.gridSpan = cell.lastColumn - cell.firstColumn + 1;
    body.horizontalMerge = horizontalMerge;
    body.content = content;
    body.fillAlpha = static_cast<float>(cell.fillAlpha);
    body.fillColor = RgbToUpperHex(static_cast<float>(cell.fillRed), static_cast<float>(cell.fillGreen),
                                   static_cast<float>(cell.fillBlue));

    // A vertically merged cell is written once for each row it spans, because the format has no
    // row span: the rows below the first hold continuation cells. Columns covered by a horizontal
    // merge get no w:tc here, since the span of the first one accounts for them.
    for (int row = cell.firstRow; row <= cell.lastRow; ++row) {
        // The row's shell is made by the cell that starts in column 1. A row that gets no shell is
        // left out of the assembled table, along with the cells in its other columns.
        if (cell.firstColumn == 1)
            BuildDocxTableRowXml(builder, rowLines, row - 1);
        body.first = row == cell.firstRow;
        // With 4 columns, row 2 and column 3 give slot 1 * 4 + 2 = 6. A later cell starting at the
        // same place replaces the earlier one.
        const std::size_t slot = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(builder.columns) +
                                 static_cast<std::size_t>(cell.firstColumn - 1);
        builder.cellXml[slot] = ElementPair(L"w:tc", BuildTableCellBodyXml(body));
    }
}

void BuildDocxTableRowXml(DocxTableBuilder& builder, const std::vector<float>& rowLines, int row)
{
    // `row` counts from 0 here, unlike the rows of a cell, and the height also needs the line
    // below it, at row + 1.
    if (row < 0 || row >= builder.rows || static_cast<std::size_t>(row) + 1 >= rowLines.size())
        return;
    const float height = rowLines[row + 1] - rowLines[row];
    builder.rowXml[row] =
        ElementPair(L"w:tr", BuildTableRowPropertiesXml(height, builder.growingRows[static_cast<std::size_t>(row)]));
}

std::wstring BuildTableRowPropertiesXml(float rowHeight, bool atLeast)
{
    // An exact row keeps its height and cuts off content that needs more; an atLeast row grows
    // with its content.
    const std::wstring rule = MakeXmlAttribute(L" w:hRule", atLeast ? L"atLeast" : L"exact");
    const std::wstring height = EmptyElement(L"w:trHeight", TwipsAttribute(L" w:val", rowHeight) + rule);
    return ElementPair(L"w:trPr", height);
}

std::wstring BuildTableCellBodyXml(const DocxCellBody& body)
{
    std::wstring properties =
        EmptyElement(L"w:tcW", TwipsAttribute(L" w:w", body.width) + MakeXmlAttribute(L" w:type", L"dxa"));
    if (body.horizontalMerge)
        properties += BuildGridSpanXml(body.gridSpan);
    if (body.verticalMerge)
        properties += BuildVMergeXml(body.first);
    // The schema's order of the sides: top, left, bottom, right.
    const auto border = [](const wchar_t* name, const DocxCellSide& side) {
        return BuildCellBorderXml(name, side.width, side.color, side.alpha, side.dashStyle);
    };
    properties += ElementPair(L"w:tcBorders", border(L"w:top", body.top) + border(L"w:left", body.left) +
                                                  border(L"w:bottom", body.bottom) + border(L"w:right", body.right));
    // The alpha only switches the shading on or off: 0.2 and 1 write the same full colour.
    if (body.fillAlpha != 0.0f)
        properties += BuildCellShadingXml(body.fillColor);

    // A continuation cell shows nothing of its own, but the format demands a paragraph in every
    // cell, hence the empty one.
    const std::wstring content = body.first ? body.content : ElementPair(L"w:p", L"<w:pPr/>");
    return ElementPair(L"w:tcPr", properties) + content;
}

std::wstring BuildCellBorderXml(const std::wstring& side, float width, const std::wstring& color, double alpha,
                                int dashStyle)
{
    // Border widths are in eighths of a point, cut to a whole number: 0.5 gives 4, 0.1 gives 0. A
    // fully transparent side is still written, with the style nil, which means no border.
    const int eighths = static_cast<int>(width * 8.0f);
    std::wstring attributes = MakeXmlIntAttribute(L"w:space", 0);
    if (alpha != 0.0) {
        attributes += MakeXmlAttribute(L" w:color", color) +
                      MakeXmlAttribute(L" w:val", GetWordBorderStyle(dashStyle)) +
                      MakeXmlIntAttribute(L" w:sz", eighths);
    } else {
        attributes += MakeXmlAttribute(L" w:color", L"auto") + MakeXmlAttribute(L" w:val", L"nil") +
                      MakeXmlIntAttribute(L" w:sz", eighths);
    }
    return EmptyElement(side, attributes);
}

std::wstring BuildGridSpanXml(int span)
{
    return EmptyElement(L"w:gridSpan", MakeXmlIntAttribute(L"w:val", span));
}

std::wstring BuildVMergeXml(bool restart)
{
    // A w:vMerge without a value continues the cell above; only the top cell of the merge says
    // restart.
    return restart ? EmptyElement(L"w:vMerge", MakeXmlAttribute(L"w:val", L"restart"))
                   : MakeXmlEmptyElement(L"w:vMerge");
}

std::wstring BuildCellShadingXml(const std::wstring& fillColor)
{
    return EmptyElement(L"w:shd", MakeXmlAttribute(L" w:val", L"clear") + MakeXmlAttribute(L" w:color", L"auto") +
                                      MakeXmlAttribute(L" w:fill", fillColor));
}

std::wstring BuildDocxTableGridXml(const std::vector<float>& columnLines)
{
    std::wstring columns;
    // Adding 1 on the left keeps an empty vector from wrapping round, as size() - 1 would. Lines
    // at 0, 50 and 120 give columns of 50 and 70 points, which is 1000 and 1400 twips.
    for (std::size_t i = 0; i + 1 < columnLines.size(); ++i)
        columns += EmptyElement(L"w:gridCol", TwipsAttribute(L"w:w", columnLines[i + 1] - columnLines[i]));
    return ElementPair(L"w:tblGrid", columns);
}

std::wstring BuildTablePropertiesXml(float leftEdge, bool noIndent)
{
    std::wstring properties =
        EmptyElement(L"w:tblW", MakeXmlIntAttribute(L" w:w", 0) + MakeXmlAttribute(L" w:type", L"auto"));
    properties += EmptyElement(L"w:jc", MakeXmlAttribute(L"w:val", L"left"));
    if (!noIndent)
        properties +=
            EmptyElement(L"w:tblInd", TwipsAttribute(L" w:w", leftEdge) + MakeXmlAttribute(L" w:type", L"dxa"));
    properties += EmptyElement(L"w:tblLayout", MakeXmlAttribute(L"w:type", L"fixed"));
    // The schema wants the cell margins before the look.
    properties += BuildTableCellMarginsXml();
    properties += EmptyElement(L"w:tblLook", MakeXmlAttribute(L"w:val", L"01E0"));
    return ElementPair(L"w:tblPr", properties);
}

std::wstring BuildTableCellMarginsXml()
{
    // With zero margins, content starts at the cell's edge; the default left and right margins
    // would otherwise narrow the room for text.
    const std::wstring attributes = MakeXmlAttribute(L" w:type", L"dxa") + MakeXmlIntAttribute(L" w:w", 0);
    std::wstring margins;
    for (const wchar_t* side : {L"w:top", L"w:left", L"w:bottom", L"w:right"})
        margins += EmptyElement(side, attributes);
    return ElementPair(L"w:tblCellMar", margins);
}

std::wstring AssembleDocxTable(const DocxTableBuilder& builder, bool noIndent, std::vector<float> columnLines)
{
    // A table of many thousand cells runs to hundreds of megabytes: it is
    // written once, into a string of its final size, with no partial copies.
    const std::wstring shell = MakeXmlElementPair(L"w:tbl");
    const std::size_t shellEnd = shell.find(L"</");
    if (shellEnd == std::wstring::npos)
        return std::wstring();
    const float leftEdge = columnLines.empty() ? 0.0f : columnLines.front();
    const std::wstring head = BuildTablePropertiesXml(leftEdge, noIndent) + BuildDocxTableGridXml(columnLines);
    // The closing bracket is a needed part of the search text: without it the end tag of w:trPr,
    // which comes first, would match and the cells would land inside the row's properties.
    static const std::wstring kRowEnd = L"</w:tr>";
    // Where each row's cells go; npos: the row is left out.
    std::vector<std::size_t> cellsAt(static_cast<std::size_t>(std::max(builder.rows, 0)), std::wstring::npos);
    std::size_t size = shell.size() + head.size();
    for (int row = 0; row < builder.rows; ++row) {
        const std::wstring& rowXml = builder.rowXml[row];
        if (rowXml.empty())
            continue;
        cellsAt[row] = rowXml.find(kRowEnd);
        if (cellsAt[row] == std::wstring::npos)
            continue;
        // Both passes leave out the same rows by `cellsAt`, so the sum is the exact length of the
        // table and the appends below need no reallocation.
        size += rowXml.size();
        for (int column = 0; column < builder.columns; ++column)
            size += builder.cellXml[static_cast<std::size_t>(row) * builder.columns + column].size();
    }
    std::wstring table;
    table.reserve(size);
    table.append(shell, 0, shellEnd).append(head);
    for (int row = 0; row < builder.rows; ++row) {
        if (cellsAt[row] == std::wstring::npos)
            continue;
        const std::wstring& rowXml = builder.rowXml[row];
        table.append(rowXml, 0, cellsAt[row]);
        for (int column = 0; column < builder.columns; ++column)
            table.append(builder.cellXml[static_cast<std::size_t>(row) * builder.columns + column]);
        table.append(rowXml, cellsAt[row], std::wstring::npos);
    }
    table.append(shell, shellEnd, std::wstring::npos);
    return table;
}
