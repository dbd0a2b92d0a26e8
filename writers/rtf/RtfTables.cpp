// Tables as RTF rows: every cell's properties followed at once by its text.
// A cell over several columns is one wide cell; over several rows, one cell
// per row joined by vertical-merge marks.
#include "writers/rtf/RtfTables.h"

#include "model/Numbers.h"
#include "model/PageRecords.h"
#include "writers/common/TableTextSize.h"
#include "writers/rtf/RtfFlow.h"
#include "writers/rtf/RtfOcrFlow.h"
#include "writers/rtf/RtfText.h"
#include "writers/rtf/RtfWriter.h"

#include <algorithm>
#include <optional>

using nsPDFData::CLogicTable;
using nsPDFData::CTextLine;

namespace {

// The colour-table numbers of a cell's four sides and of its fill.
struct RtfCellColours {
    int left = 1;
    int top = 1;
    int right = 1;
    int bottom = 1;
    int fill = 1;
};

// A negative height is exact, a positive one a minimum: a row holding text
// grows when the output font wraps it onto one more line.
std::string MakeRtfRowHead(int index, float height, float left, bool inFrame, bool holdsText)
{
    std::string head = "\n\\trowd\\irow" + RtfNumber(index) + "\\trgaph0\\trrh" + (holdsText ? "" : "-") +
                       RtfNumber(PointsToTwips(height)) + "\\trql";
    if (!inFrame)
        head += "\\trleft" + RtfNumber(PointsToTwips(left));
    return head;
}

std::string MakeRtfCellMergeMark(bool verticalMerge, bool first)
{
    if (!verticalMerge)
        return std::string();
    return first ? "\n\\clvmgf" : "\n\\clvmrg";
}

// Like every helper of the writer, the cell's pieces take the shared write
// state first: OCR documents write border widths in plain twips and end a
// cell with one more space.
std::string MakeRtfCellBorders(const RtfWriteState& state, const CellBorders& borders, const RtfCellColours& colours)
{
    auto width = [&state](float points) { return RtfNumber(RtfTwips(state, points)); };
    std::string text = "\n\\clvertalt";
    if (borders.leftAlpha != 0.0)
        text += "\\clbrdrl\\brdrs\\brdrcf" + RtfNumber(colours.left) + "\\brdrw" + width(borders.leftWidth) + "\n";
    if (borders.topAlpha != 0.0)
        text += "\\clbrdrt\\brdrs\\brdrcf" + RtfNumber(colours.top) + "\\brdrw" + width(borders.topWidth) + "\n";
    if (borders.rightAlpha != 0.0)
        text += "\\clbrdrr\\brdrs\\brdrcf" + RtfNumber(colours.right) + "\\brdrw" + width(borders.rightWidth) + "\n";
    if (borders.bottomAlpha != 0.0)
        text += "\\clbrdrb\\brdrs\\brdrcf" + RtfNumber(colours.bottom) + "\\brdrw" + width(borders.bottomWidth);
    return text;
}

std::string MakeRtfCellShading(int fillColour)
{
    return "\n\\clcbpat" + RtfNumber(fillColour);
}

std::string MakeRtfCellBody(const RtfWriteState& state, float rightEdge, const std::string& content)
{
    return "\n\\cltxlrtb\\cellx" + RtfNumber(PointsToTwips(rightEdge)) + " " + content +
           (state.ocr ? " \\cell" : "\\cell");
}

std::string MakeRtfCellText(const RtfWriteState& state, bool first, const std::string& content, float rightEdge,
                            bool verticalMerge, const RtfCellColours& colours, double fillAlpha,
                            const CellBorders& borders)
{
    std::string text = MakeRtfCellMergeMark(verticalMerge, first);
    text += MakeRtfCellBorders(state, borders, colours);
    if (static_cast<float>(fillAlpha) != 0.0f)
        text += MakeRtfCellShading(colours.fill);
    return text + MakeRtfCellBody(state, rightEdge, content);
}

// A cell without text still opens a paragraph of its own in the table, at
// the table's text size: otherwise it would take the paragraph properties in
// force before it, such as the exact line height of a spacer above the table,
// and its row would grow to that height.
std::string EmptyCellParagraph(std::optional<float> textSize)
{
    std::string text = "\\pard\\intbl";
    if (textSize)
        text += "\\fs" + RtfNumber(TruncateToInt(2.0f * *textSize));
    return text;
}

struct CellSpan {
    int firstRow = 1;
    int lastRow = 1;
    int firstColumn = 1;
    int lastColumn = 1;
};

// The rows of one table while it is written: a head per row and the texts of
// the RTF cells in each slot of the grid, row by row.
class RtfTableGrid {
public:
    explicit RtfTableGrid(const RtfWriteState& state) : state_(state) {}

    // The row heads and the empty slots of the table's grid, which has at
    // least one row and one column.
    void Begin(const CLogicTable& table, bool inFrame);
    // The cell cut to the grid; none for a cell wholly outside it.
    std::optional<CellSpan> SpanInGrid(const LogicTableCell& cell) const;
    // The cell's RTF cells, one per row it covers, each as wide as its
    // columns; an empty content text gives an empty paragraph.
    void PlaceCell(const LogicTableCell& cell, const std::string& content, const RtfCellColours& colours,
                   double fillAlpha, float xOrigin);
    // The rows' text; the row heads are emptied.
    std::string Assemble(int columnCount);

private:
    const RtfWriteState& state_;
    const std::vector<float>* columnLines_ = nullptr;
    int rowCount_ = 0;
    int columnCount_ = 0;
    std::vector<std::string> rowHeads_;
    std::vector<std::string> cellTexts_;
    std::vector<bool> claimed_;
    std::string emptyCell_;
};

void RtfTableGrid::Begin(const CLogicTable& table, bool inFrame)
{
    rowCount_ = static_cast<int>(table.rowLines.size()) - 1;
    columnCount_ = static_cast<int>(table.columnLines.size()) - 1;
    columnLines_ = &table.columnLines;
    const std::vector<bool> holdingText = RowsHoldingText(table);
    rowHeads_.clear();
    for (int i = 0; i < rowCount_; ++i)
        rowHeads_.push_back(MakeRtfRowHead(i, table.rowLines[i + 1] - table.rowLines[i], table.x, inFrame,
                                           holdingText[static_cast<std::size_t>(i)]));
    cellTexts_.assign(static_cast<std::size_t>(rowCount_) * columnCount_, std::string());
    claimed_.assign(cellTexts_.size(), false);
    emptyCell_ = EmptyCellParagraph(TableTextSize(table));
}

// Cells reaching outside the grid are cut to it.
std::optional<CellSpan> RtfTableGrid::SpanInGrid(const LogicTableCell& cell) const
{
    const CellSpan span{std::max(1, cell.firstRow), std::min(rowCount_, cell.lastRow), std::max(1, cell.firstColumn),
                        std::min(columnCount_, cell.lastColumn)};
    if (span.firstRow > span.lastRow || span.firstColumn > span.lastColumn)
        return std::nullopt;
    return span;
}

void RtfTableGrid::PlaceCell(const LogicTableCell& cell, const std::string& content, const RtfCellColours& colours,
                             double fillAlpha, float xOrigin)
{
    const std::optional<CellSpan> span = SpanInGrid(cell);
    if (!span)
        return;
    const std::string& text = content.empty() ? emptyCell_ : content;
    const bool verticalMerge = span->lastRow > span->firstRow;
    bool first = true;
    for (int r = span->firstRow; r <= span->lastRow; ++r) {
        const std::size_t rowStart = static_cast<std::size_t>(r - 1) * columnCount_;
        // The first cell to claim a slot keeps it.
        if (claimed_[rowStart + span->firstColumn - 1])
            continue;
        int end = span->firstColumn;
        while (end < span->lastColumn && !claimed_[rowStart + end])
            ++end;
        for (int c = span->firstColumn; c <= end; ++c)
            claimed_[rowStart + c - 1] = true;
        // Only the first of the merged cells holds the text: readers
        // keep the text of the cells merged into it, hidden under the
        // merged cell but still found, copied and read out.
        cellTexts_[rowStart + span->firstColumn - 1] +=
            MakeRtfCellText(state_, first, first ? text : emptyCell_, (*columnLines_)[end] - xOrigin, verticalMerge,
                            colours, fillAlpha, cell.borders);
        first = false;
    }
}

std::string RtfTableGrid::Assemble(int columnCount)
{
    std::string text;
    for (std::size_t i = 0; i < rowHeads_.size(); ++i) {
        text += rowHeads_[i];
        for (int c = 0; c < columnCount; ++c)
            text += cellTexts_[i * static_cast<std::size_t>(columnCount) + c];
        text += "\\row";
    }
    rowHeads_.clear();
    return text;
}

}  // namespace

std::string WriteRtfNestedTableParagraphs(RtfWriteState& state, const CLogicTable& table, bool inFrame)
{
    std::string text;
    for (const LogicTableCell* cell : table.cells) {
        const auto* content = cell ? dynamic_cast<const CTextLine*>(cell->content) : nullptr;
        if (content)
            text += state.writer->WriteParagraphs(true, inFrame, *content) + "\\par";
    }
    return text;
}

namespace {

std::string CellContent(RtfWriteState& state, const CLogicTable& table, const nsPDFData::CTextBase* cellContent,
                        const CellSpan& span, float topBorder, bool inFrame, int* lastTopBorder)
{
    const auto* content = dynamic_cast<const CTextLine*>(cellContent);
    if (!content)
        return std::string();
    if (!state.ocr)
        return state.writer->WriteParagraphs(true, inFrame, *content);
    const std::vector<float>& rows = table.rowLines;
    const std::vector<float>& columns = table.columnLines;
    const float left = columns[span.firstColumn - 1];
    const std::string text =
        state.writer->WriteOcrParagraphs(*content, nullptr, 1, 0, rows[span.firstRow - 1] + topBorder, left,
                                         (columns[span.lastColumn] - left) - content->width, 1, true,
                                         rows[span.lastRow]);
    if (lastTopBorder)
        *lastTopBorder = TruncateToInt(topBorder);
    return text;
}

std::string WriteTableCommon(RtfWriteState& state, const CLogicTable& table, bool inFrame, float xOrigin,
                             int* lastTopBorder)
{
    const int rowCount = static_cast<int>(table.rowLines.size()) - 1;
    const int columnCount = static_cast<int>(table.columnLines.size()) - 1;
    // Without a grid there are no rows to write; the text stays as paragraphs.
    if (rowCount < 1 || columnCount < 1)
        return WriteRtfNestedTableParagraphs(state, table, inFrame) + "\\pard";

    // The grid serves this one table: a table inside a cell is written as
    // paragraphs of the cell, never through a grid of its own.
    RtfTableGrid grid(state);
    grid.Begin(table, inFrame);
    for (const LogicTableCell* source : table.cells) {
        if (!source)
            continue;
        CellBorders borders;
        CopyCellBorders(source->borders, borders);
        RtfCellColours colours;
        colours.left = RegisterRtfColour(state, false, borders.leftRed, borders.leftGreen, borders.leftBlue) + 1;
        colours.top = RegisterRtfColour(state, false, borders.topRed, borders.topGreen, borders.topBlue) + 1;
        colours.right = RegisterRtfColour(state, false, borders.rightRed, borders.rightGreen, borders.rightBlue) + 1;
        colours.bottom =
            RegisterRtfColour(state, false, borders.bottomRed, borders.bottomGreen, borders.bottomBlue) + 1;
        colours.fill = RegisterRtfColour(state, false, source->fillRed, source->fillGreen, source->fillBlue) + 1;

        // A cell wholly outside the grid has no place.
        const std::optional<CellSpan> span = grid.SpanInGrid(*source);
        if (!span)
            continue;
        const std::string content =
            CellContent(state, table, source->content, *span, borders.topWidth, inFrame, lastTopBorder);
        grid.PlaceCell(*source, content, colours, source->fillAlpha, xOrigin);
    }
    return grid.Assemble(columnCount) + "\\pard";
}

}  // namespace

std::string CRtfWriter::WriteTable(const CLogicTable& table, bool inFrame, float xOrigin, float /*yOrigin*/)
{
    RtfWriteState& state = state_;
    return WriteTableCommon(state, table, inFrame, xOrigin, nullptr);
}

std::string CRtfWriter::WriteOcrTable(const CLogicTable& table, bool inFrame, float xOrigin, float /*yOrigin*/,
                                      int& lastTopBorder)
{
    RtfWriteState& state = state_;
    return WriteTableCommon(state, table, inFrame, xOrigin, &lastTopBorder);
}
