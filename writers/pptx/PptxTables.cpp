/*
 * Turns a text container's lines into slide paragraphs, and a logic table into one a:tbl.
 * WriteTextBodyContent walks the children, joins lines that stand at the same height and fills
 * vertical gaps with spacer paragraphs; cell text runs through the same walker. WriteTableXml
 * works in two passes: AddTableCell first puts finished a:tc elements into the slots of a
 * TableXmlBuilder, then the slots are strung together row by row. Rows and columns count from 1,
 * so row r lies between rowLines[r - 1] and rowLines[r].
 */
#include "writers/pptx/PptxTables.h"

#include "model/Numbers.h"
#include "model/TextPage.h"
#include "writers/common/ColorHex.h"
#include "writers/common/StyleNames.h"
#include "writers/common/TableTextSize.h"
#include "writers/common/XmlBuilders.h"
#include "writers/pptx/PptxParagraphs.h"
#include "writers/pptx/PptxSlideContext.h"
#include "writers/pptx/PptxUnits.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using nsPDFData::CLogicTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;

// The gap arithmetic in WriteTextBodyContent divides by a literal 10, so that number must change
// together with this one.
constexpr float kSpacerHeight = 10.0f;
// No slide is taller than 4032 pt, so more spacer paragraphs than fill that
// would only push text off the slide; damaged geometry could ask for millions.
constexpr int kMaxSpacerParagraphs = 404;

std::wstring EmuOfDifference(float later, float earlier)
{
    return PointsToEmuString(static_cast<float>(later - earlier));
}

struct SideValues {
    double red, green, blue, alpha;
    int dash;
    float width;
};

SideValues Side(const CellBorders& b, int side)
{
    switch (side) {
    case 0: return {b.leftRed, b.leftGreen, b.leftBlue, b.leftAlpha, b.leftStyle, b.leftWidth};
    case 1: return {b.rightRed, b.rightGreen, b.rightBlue, b.rightAlpha, b.rightStyle, b.rightWidth};
    case 2: return {b.topRed, b.topGreen, b.topBlue, b.topAlpha, b.topStyle, b.topWidth};
    default: return {b.bottomRed, b.bottomGreen, b.bottomBlue, b.bottomAlpha, b.bottomStyle, b.bottomWidth};
    }
}

std::wstring UpperHex(double red, double green, double blue)
{
    auto byte = [](double value) { return static_cast<float>(ClampInt(TruncateToInt(value), 0, 255)); };
    return RgbToUpperHex(byte(red), byte(green), byte(blue));
}

// The cells' text of a table written where a table cannot stand (inside a
// cell, or without a grid): each cell's paragraphs, in the table's cell order.
std::wstring TableAsText(SlideContext& context, const CLogicTable& table)
{
    std::wstring text;
    std::wstring piece;
    for (const LogicTableCell* cell : table.cells) {
        const auto* content = cell ? dynamic_cast<const CTextLine*>(cell->content) : nullptr;
        // No table list is passed, so tables nested deeper come back here and end as text too.
        if (content)
            text += WriteTextBodyContent(context, piece, *content, content->y, content->x, nullptr);
    }
    return text;
}

// A line shares the height of the line before it when it ends no lower, or
// when the two overlap by at least half the smaller of their heights: no line
// spacing could set it apart without moving it off its place.
bool SharesHeight(const CTextBase& before, const CTextLine& line)
{
    const float beforeBottom = before.y + before.height;
    const float bottom = line.y + line.height;
    if (bottom <= beforeBottom)
        return true;
    const float overlap = std::min(bottom, beforeBottom) - std::max(line.y, before.y);
    return overlap >= 0.5f * std::min(line.height, before.height);
}

// The size an empty cell's paragraph takes: the table's text size, and in a
// table without words that of the spacer paragraphs; never more than the
// lowest row the cell covers, which a larger empty line would make taller.
float EmptyCellSize(std::optional<float> tableSize, const CLogicTable& table, int firstRow, int lastRow)
{
    float size = tableSize.value_or(kSpacerHeight);
    // Rows must lie within the grid, since both lines are read unchecked. A size of 12 over rows
    // of 20 and 8 pt becomes 8.
    for (int r = firstRow; r <= lastRow; ++r)
        size = std::min(size, static_cast<float>(table.rowLines[r] - table.rowLines[r - 1]));
    return size;
}

}  // namespace

std::wstring EmptyCellParagraph(float size)
{
    // DrawingML's font sizes: 1..4000 pt in hundredths.
    const int hundredths = std::isfinite(size) ? ClampInt(TruncateToInt(size * 100.0f), 100, 400000) : 100;
    return L"<a:p><a:pPr/><a:endParaRPr lang=\"en-US\" sz=\"" + IntText(hundredths) + L"\" dirty=\"0\"/></a:p>";
}

bool IsWritableTable(const CLogicTable& table)
{
    return table.rowLines.size() >= 2 && table.columnLines.size() >= 2;
}

TableBox TableFrameBox(const CLogicTable& table)
{
    if (!IsWritableTable(table))
        return TableBox{table.x, table.y, table.width, table.height};
    return TableBox{table.columnLines.front(), table.rowLines.front(),
                    static_cast<float>(table.columnLines.back() - table.columnLines.front()),
                    static_cast<float>(table.rowLines.back() - table.rowLines.front())};
}

std::wstring& WriteTextBodyContent(SlideContext& context, std::wstring& out, const CTextLine& container, float top,
                                   float left, std::vector<const CLogicTable*>* tables,
                                   const std::function<void(std::wstring&)>* handOn)
{
    out.clear();
    float reference = top;
    // The line of the last paragraph that reaches lowest. It outlives the flush, as the next gap
    // needs its bottom, and is set whenever `pending` holds a line.
    const CTextBase* previous = nullptr;
    // The paragraph not yet written: its lines and its line spacing. Lines
    // that share the height of the one before join it.
    std::vector<const CTextLine*> pending;
    float pendingHeight = 0.0f;
    std::wstring piece;
    // A paragraph waits until the next one, a table's text or the end of the children, because
    // lines that join it may still raise its height. With `handOn` set, the function returns just
    // the text not yet handed on.
    auto flush = [&] {
        if (!pending.empty())
            out += WriteLineParagraph(context, piece, pending, left, pendingHeight);
        pending.clear();
        if (handOn && out.size() >= kSlideHandOnChars)
            (*handOn)(out);
    };
    for (const CTextBase* child : container.childLines) {
        if (!child)
            continue;
        if (child->kind == nsPDFData::TEXT_KIND_TABLE) {
            const auto* table = dynamic_cast<const CLogicTable*>(child);
            if (!table)
                continue;
            // A table with its own frame takes no part in the flow: the next gap still runs from
            // the line above it. If that line ends at 100 and the next starts at 200, ten spacers
            // keep the place free.
            if (tables && IsWritableTable(*table)) {
                tables->push_back(table);
            } else {
                flush();
                out += TableAsText(context, *table);
            }
            continue;
        }
        const auto* line = dynamic_cast<const CTextLine*>(child);
        if (!line)
            continue;
        if (!pending.empty() && SharesHeight(*previous, *line)) {
            // Set on a paragraph of its own such a line would get no height
            // at all and vanish; beside the other it keeps its place.
            const float lower = line->y + line->height - (previous->y + previous->height);
            // With the paragraph's bottom at 112 and this line's at 117, the height grows by 5 and
            // later gaps are measured from 117. A line that ends no lower changes neither.
            if (lower > 0.0f) {
                pendingHeight += lower;
                previous = line;
            }
            pending.push_back(line);
            continue;
        }
        flush();
        if (previous)
            reference = previous->y + previous->height;
        const float gap = line->y - reference;
        float height = 0.0f;
        if (gap >= 0.0f) {
            const int spacers = std::min(TruncateToInt(gap) / 10, kMaxSpacerParagraphs);
            if (spacers > 0)
                out += WriteSpacerParagraphs(piece, kSpacerHeight, spacers);
            height = gap - kSpacerHeight * static_cast<float>(spacers) + line->height;
        } else {
            // An overlap is taken off the height: with the reference at 112, a line from 108 to
            // 124 gets 12 instead of 16.
            height = line->y + line->height - reference;
        }
        pending.push_back(line);
        pendingHeight = height;
        previous = line;
    }
    flush();
    return out;
}

std::wstring& WriteCellTextBody(SlideContext& context, std::wstring& out, const LogicTableCell& cell, float left,
                                float top, const std::wstring& emptyParagraph)
{
    const auto* content = dynamic_cast<const CTextLine*>(cell.content);
    if (!content) {
        out = emptyParagraph;
        return out;
    }
    // Content whose children yield no paragraphs comes back as an empty text; WriteCellProperties
    // puts the empty paragraph in for that case.
    return WriteTextBodyContent(context, out, *content, top, left, nullptr);
}

// Members are initialised in the order the class declares them, so rows_ and columns_ must stay
// ahead of the vectors sized from them.
TableXmlBuilder::TableXmlBuilder(int rows, int columns)
    : rows_(std::max(rows, 0)),
      columns_(std::max(columns, 0)),
      slots_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_)),
      rowElements_(static_cast<std::size_t>(rows_))
{
}

std::wstring& TableXmlBuilder::Slot(int row, int column)
{
    // In a grid of 4 columns, row 2 and column 3 give index 6. The bounds check sees just that
    // index, not the column, so callers must keep to 1..Columns().
    return slots_.at(static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
                     static_cast<std::size_t>(column - 1));
}

std::wstring& TableXmlBuilder::RowElement(int row)
{
    return rowElements_.at(static_cast<std::size_t>(row - 1));
}

void AddTableCell(TableXmlBuilder& builder, const LogicTableCell& cell, const std::wstring& cellText,
                  const std::wstring& emptyParagraph)
{
    const int r1 = std::max(cell.firstRow, 1);
    const int r2 = std::min(cell.lastRow, builder.Rows());
    const int c1 = std::max(cell.firstColumn, 1);
    const int c2 = std::min(cell.lastColumn, builder.Columns());
    if (r1 > r2 || c1 > c2)
        return;
    // Spans are taken from the clipped range: rows 2 to 5 in a grid of 3 rows give a rowSpan of 2.
    const bool rowMerged = r2 > r1;
    const bool columnMerged = c2 > c1;
    for (int r = r1; r <= r2; ++r) {
        for (int c = c1; c <= c2; ++c) {
            const bool origin = r == r1 && c == c1;
            std::wstring element = MakeXmlElementPair(L"a:tc");
            // In a merge of 2 rows by 3 columns the origin gets rowSpan 2 and gridSpan 3, the rest
            // of its row rowSpan 2 and hMerge, the slot below the origin vMerge and gridSpan 3,
            // and the others vMerge and hMerge.
            if (rowMerged)
                element = InsertBeforeMarker(element, WriteRowSpanAttribute(r2 - r1 + 1, r == r1), L">");
            if (columnMerged)
                element = InsertBeforeMarker(element, WriteGridSpanAttribute(c2 - c1 + 1, c == c1), L">");
            // Borders and fill go to each covered slot, the text to the origin alone.
            element = InsertBeforeMarker(element, WriteCellProperties(cell, cellText, origin, emptyParagraph),
                                         L"</");
            std::wstring& slot = builder.Slot(r, c);
            if (slot.empty())
                slot = std::move(element);
        }
    }
}

std::wstring& WriteTableXml(SlideContext& context, std::wstring& out, const CLogicTable& table)
{
    out.clear();
    if (!IsWritableTable(table))
        return out;
    const int rows = static_cast<int>(table.rowLines.size()) - 1;
    const int columns = static_cast<int>(table.columnLines.size()) - 1;
    TableXmlBuilder builder(rows, columns);
    // Every row stands, whichever cells start in it, so the grid stays whole.
    for (int r = 1; r <= rows; ++r)
        builder.RowElement(r) = WriteTableRowElement(static_cast<float>(table.rowLines[r] - table.rowLines[r - 1]));

    const std::optional<float> textSize = TableTextSize(table);
    std::wstring text;
    for (const LogicTableCell* cell : table.cells) {
        if (!cell)
            continue;
        // The clamped numbers serve for measuring, where they keep the line indexes within bounds;
        // AddTableCell clips the cell's own numbers itself.
        const int r1 = std::clamp(cell->firstRow, 1, rows);
        const int r2 = std::clamp(cell->lastRow, r1, rows);
        const int c1 = std::clamp(cell->firstColumn, 1, columns);
        // The text area begins inside the border, and the first gap is measured from there.
        const float left = table.columnLines[c1 - 1] + cell->borders.leftWidth;
        const float top = table.rowLines[r1 - 1] + cell->borders.topWidth;
        const std::wstring emptyParagraph = EmptyCellParagraph(EmptyCellSize(textSize, table, r1, r2));
        WriteCellTextBody(context, text, *cell, left, top, emptyParagraph);
        AddTableCell(builder, *cell, text, emptyParagraph);
    }

    out = L"<a:tbl>" + WriteTableProperties() + WriteTableGrid(table.columnLines);
    for (int r = 1; r <= rows; ++r) {
        std::wstring cells;
        const std::wstring emptyParagraph = EmptyCellParagraph(EmptyCellSize(textSize, table, r, r));
        for (int c = 1; c <= columns; ++c) {
            const std::wstring& slot = builder.Slot(r, c);
            cells += slot.empty() ? EmptyTableCell(emptyParagraph) : slot;
        }
        out += InsertBeforeMarker(builder.RowElement(r), cells, L"</");
    }
    out += L"</a:tbl>";
    return out;
}

std::wstring WriteTableProperties()
{
    return L"<a:tblPr firstRow=\"1\" bandRow=\"1\"><a:tableStyleId>{2D5ABB26-0587-4C30-8999-92F81FD0307C}"
           L"</a:tableStyleId></a:tblPr>";
}

std::wstring WriteTableGrid(const std::vector<float>& columnLines)
{
    std::wstring grid = L"<a:tblGrid>";
    // Lines at 0, 50.5 and 100 give widths of 641350 and 628650. Written as i + 1 against the
    // size, the test also holds for an empty list, where size - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < columnLines.size(); ++i)
        grid += L"<a:gridCol w=\"" + EmuOfDifference(columnLines[i + 1], columnLines[i]) + L"\"/>";
    return grid + L"</a:tblGrid>";
}

std::wstring WriteTableRowElement(float height)
{
    return InsertBeforeMarker(MakeXmlElementPair(L"a:tr "), MakeXmlAttribute(L"h", PointsToEmuString(height)),
                              L">");
}

std::wstring WriteRowSpanAttribute(int span, bool first)
{
    return first ? MakeXmlIntAttribute(L" rowSpan", span) : MakeXmlAttribute(L" vMerge", L"1");
}

std::wstring WriteGridSpanAttribute(int span, bool first)
{
    return first ? MakeXmlIntAttribute(L" gridSpan", span) : MakeXmlAttribute(L" hMerge", L"1");
}

std::wstring WriteCellBorderLine(const std::wstring& name, const CellBorders& borders, int side)
{
    const SideValues values = Side(borders, side);
    // An alpha of zero marks a side without a line; another value is not written out, so such a
    // line comes out opaque.
    if (values.alpha == 0.0)
        return std::wstring();
    // DrawingML line widths lie within 0..1584 pt.
    const int width = ClampInt(PointsToEmu(values.width), 0, 20116800);
    return L"<" + name + L" w=\"" + IntText(width) + L"\"><a:solidFill><a:srgbClr val=\"" +
           UpperHex(values.red, values.green, values.blue) + L"\"/></a:solidFill><a:prstDash val=\"" +
           GetDrawingDashStyle(values.dash) + L"\"/></" + name + L">";
}

std::wstring WriteCellFill(const LogicTableCell& cell)
{
    // A fill close to white is dropped once all three components exceed 225: 226, 226, 226 is left
    // out, while 230, 230, 200 is written.
    if (cell.fillAlpha == 0.0 || (cell.fillRed > 225.0 && cell.fillGreen > 225.0 && cell.fillBlue > 225.0))
        return std::wstring();
    return L"<a:solidFill><a:srgbClr val=\"" + UpperHex(cell.fillRed, cell.fillGreen, cell.fillBlue) +
           L"\"/></a:solidFill>";
}

std::wstring WriteCellProperties(const LogicTableCell& cell, const std::wstring& cellText, bool origin,
                                 const std::wstring& emptyParagraph)
{
    std::wstring text = L"<a:txBody><a:bodyPr /><a:lstStyle />";
    // A text body needs at least one paragraph, so a slot without text still gets the empty one.
    text += origin && !cellText.empty() ? cellText : emptyParagraph;
    text += L"</a:txBody><a:tcPr marL=\"0\" marR=\"0\" marT=\"0\" marB=\"0\">";
    // The schema fixes this order: left, right, top, bottom, then the fill.
    text += WriteCellBorderLine(L"a:lnL", cell.borders, 0) + WriteCellBorderLine(L"a:lnR", cell.borders, 1) +
            WriteCellBorderLine(L"a:lnT", cell.borders, 2) + WriteCellBorderLine(L"a:lnB", cell.borders, 3);
    return text + WriteCellFill(cell) + L"</a:tcPr >";
}

std::wstring EmptyTableCell(const std::wstring& emptyParagraph)
{
    return L"<a:tc><a:txBody><a:bodyPr /><a:lstStyle />" + emptyParagraph +
           L"</a:txBody><a:tcPr marL=\"0\" marR=\"0\" marT=\"0\" marB=\"0\"></a:tcPr ></a:tc>";
}
