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

struct CellColours {
    int left = 1;
    int top = 1;
    int right = 1;
    int bottom = 1;
    int fill = 1;
};

// A negative height is exact, a positive one a minimum: a row holding text
// grows when the output font wraps it onto one more line.
std::string RowHead(int index, float height, float left, bool inFrame, bool holdsText)
{
    std::string head = "\n\\trowd\\irow" + RtfNumber(index) + "\\trgaph0\\trrh" + (holdsText ? "" : "-") +
                       RtfNumber(PointsToTwips(height)) + "\\trql";
    if (!inFrame)
        head += "\\trleft" + RtfNumber(PointsToTwips(left));
    return head;
}

std::string CellBorderWords(const CellBorders& borders, const CellColours& colours, bool ocr)
{
    auto width = [ocr](float points) { return RtfNumber(ocr ? PlainTwips(points) : PointsToTwips(points)); };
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

std::string CellText(bool first, bool verticalMerge, const CellBorders& borders, const CellColours& colours,
                     double fillAlpha, float rightEdge, const std::string& content, bool ocr)
{
    std::string text;
    if (verticalMerge)
        text += first ? "\n\\clvmgf" : "\n\\clvmrg";
    text += CellBorderWords(borders, colours, ocr);
    if (static_cast<float>(fillAlpha) != 0.0f)
        text += "\n\\clcbpat" + RtfNumber(colours.fill);
    text += "\n\\cltxlrtb\\cellx" + RtfNumber(PointsToTwips(rightEdge)) + " " + content;
    text += ocr ? " \\cell" : "\\cell";
    return text;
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

struct CellSpan {
    int firstRow = 1;
    int lastRow = 1;
    int firstColumn = 1;
    int lastColumn = 1;
};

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

    const std::vector<bool> holdingText = RowsHoldingText(table);
    std::vector<std::string> heads;
    for (int i = 0; i < rowCount; ++i)
        heads.push_back(RowHead(i, table.rowLines[i + 1] - table.rowLines[i], table.x, inFrame,
                                holdingText[static_cast<std::size_t>(i)]));
    std::vector<std::string> slots(static_cast<std::size_t>(rowCount) * columnCount);
    std::vector<bool> claimed(slots.size(), false);
    const std::string emptyCell = EmptyCellParagraph(TableTextSize(table));

    for (const LogicTableCell* source : table.cells) {
        if (!source)
            continue;
        CellBorders borders;
        CopyCellBorders(source->borders, borders);
        CellColours colours;
        colours.left = RegisterRtfColour(state, false, borders.leftRed, borders.leftGreen, borders.leftBlue) + 1;
        colours.top = RegisterRtfColour(state, false, borders.topRed, borders.topGreen, borders.topBlue) + 1;
        colours.right = RegisterRtfColour(state, false, borders.rightRed, borders.rightGreen, borders.rightBlue) + 1;
        colours.bottom =
            RegisterRtfColour(state, false, borders.bottomRed, borders.bottomGreen, borders.bottomBlue) + 1;
        colours.fill = RegisterRtfColour(state, false, source->fillRed, source->fillGreen, source->fillBlue) + 1;

        // Cells reaching outside the grid are cut to it; one wholly outside
        // has no place.
        const int firstRow = std::max(1, source->firstRow);
        const int lastRow = std::min(rowCount, source->lastRow);
        const int firstColumn = std::max(1, source->firstColumn);
        const int lastColumn = std::min(columnCount, source->lastColumn);
        if (firstRow > lastRow || firstColumn > lastColumn)
            continue;

        std::string content = CellContent(state, table, source->content,
                                          CellSpan{firstRow, lastRow, firstColumn, lastColumn}, borders.topWidth,
                                          inFrame, lastTopBorder);
        if (content.empty())
            content = emptyCell;

        const bool verticalMerge = lastRow > firstRow;
        bool first = true;
        for (int r = firstRow; r <= lastRow; ++r) {
            const std::size_t rowStart = static_cast<std::size_t>(r - 1) * columnCount;
            // The first cell to claim a slot keeps it.
            if (claimed[rowStart + firstColumn - 1])
                continue;
            int end = firstColumn;
            while (end < lastColumn && !claimed[rowStart + end])
                ++end;
            for (int c = firstColumn; c <= end; ++c)
                claimed[rowStart + c - 1] = true;
            // Only the first of the merged cells holds the text: readers
            // keep the text of the cells merged into it, hidden under the
            // merged cell but still found, copied and read out.
            slots[rowStart + firstColumn - 1] +=
                CellText(first, verticalMerge, borders, colours, source->fillAlpha,
                         table.columnLines[end] - xOrigin, first ? content : emptyCell, state.ocr);
            first = false;
        }
    }

    std::string text;
    for (int i = 0; i < rowCount; ++i) {
        text += heads[i];
        for (int c = 0; c < columnCount; ++c)
            text += slots[static_cast<std::size_t>(i) * columnCount + c];
        text += "\\row";
    }
    return text + "\\pard";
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
