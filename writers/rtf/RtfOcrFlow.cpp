// OCR pages: every recognised line placed at its recognised height by empty
// paragraphs of exact height, with exact line spacing, a character scale
// that fits it into the room it had, and a tab stop at its left edge.
#include "writers/rtf/RtfOcrFlow.h"

#include "model/Numbers.h"
#include "model/TextPage.h"
#include "writers/rtf/RtfFlow.h"
#include "writers/rtf/RtfRuns.h"
#include "writers/rtf/RtfTables.h"
#include "writers/rtf/RtfText.h"
#include "writers/rtf/RtfWriter.h"

#include <algorithm>
#include <cmath>
#include <utility>

using nsPDFData::CLogicTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;

namespace {

// A negative \sl sets an exact line height in twips, so 200 twips make an empty paragraph exactly
// ten points high. The \pard comes from the caller.
constexpr const char* kTenPoints = "\\sl-200\\slmult0\\par";

// Truncates toward zero, so a negative value gives a negative fraction and a carried remainder
// keeps its sign.
float Fraction(float value)
{
    return value - std::trunc(value);
}

// The fraction of a point lost when `points` is written in whole twips.
float LostFraction(float points)
{
    // 12.33 points are 246.6 twips; the 0.6 twip left over is returned as 0.03 points. The result
    // stays below a twentieth of a point either way.
    return Fraction(points * 20.0f) / 20.0f;
}

// A paragraph container is written by its lines.
void AppendOcrEntries(const CTextBase* object, std::vector<const CTextLine*>& entries)
{
    const auto* line = dynamic_cast<const CTextLine*>(object);
    if (!line)
        return;
    // Only a container without children of its own is opened up, recursively and in order. One
    // that has children, or has neither children nor lines, is kept as a single entry.
    if (line->kind == nsPDFData::TEXT_KIND_CONTAINER && line->children.empty() && !line->childLines.empty()) {
        for (const CTextBase* inner : line->childLines)
            AppendOcrEntries(inner, entries);
        return;
    }
    entries.push_back(line);
}

std::vector<const CTextLine*> OcrEntries(const CTextLine& container)
{
    std::vector<const CTextLine*> entries;
    // A raw line or a table given directly is its own only entry; anything else is represented by
    // its child lines.
    if (container.kind == nsPDFData::TEXT_KIND_RAW_LINE || container.kind == nsPDFData::TEXT_KIND_TABLE) {
        entries.push_back(&container);
        return entries;
    }
    for (const CTextBase* child : container.childLines)
        AppendOcrEntries(child, entries);
    return entries;
}

}  // namespace

// Chooses between an exact height and a multiple. Words lower than the distance keep their own
// height, and the caller fills the rest: distance 14 and tallest 12 give 12. A font larger than
// the distance gets a multiple, where 12 points (240 twips) mean one line: distance 10, tallest 15
// and size 12 give 8, two thirds of a line. Otherwise the distance itself is the exact height.
OcrLineHeightResult OcrLineHeight(float distance, float tallest, float size)
{
    OcrLineHeightResult result;
    if (tallest < distance) {
        result.spacing = distance - tallest == 4.0f ? 0.0f : tallest;
    } else if (size > distance && tallest > 0.0f) {
        result.spacing = distance / tallest * 12.0f;
        result.multiple = true;
    } else {
        result.spacing = distance;
    }
    return result;
}

int OcrFitScale(float room, float width)
{
    // The negated tests also send a zero or NaN width, or a NaN room, to 100, so the division
    // below has a positive divisor. The lower bound of 1 covers a room that is zero or negative.
    if (!(width > 0.0f) || !(room < width))
        return 100;
    return std::clamp(TruncateToInt(room / width * 100.0f), 1, 100);
}

// Takes over a small gap left pending by FormatOcrVerticalGap, so it changes the run state and
// must be called once per paragraph, in document order.
std::string FormatOcrParagraphProperties(RtfWriteState& state, bool multiple, float spacing, float indent,
                                         int scale, float origin, bool inTable, const std::vector<int>& tabStops)
{
    std::string text = inTable ? "\\intbl\\pard" : "\\pard";
    text += "\\charscalex" + RtfNumber(scale);
    // A line above the one before it has no room; a negative number would
    // break the control word.
    const int n = std::max(0, PlainTwips(spacing));
    text += multiple ? "\\sl" + RtfNumber(n) + "\\slmult1" : "\\sl-" + RtfNumber(n) + "\\slmult0";
    RtfRunState& runs = state.runState;
    // The pending gap becomes space before this paragraph and is cleared at once; otherwise the
    // next paragraph would add it again.
    if (runs.spacePending) {
        text += "\\sb" + RtfNumber(PlainTwips(runs.pendingSpace));
        runs.spacePending = false;
        runs.pendingSpace = 0.0f;
    }
    // The left edge is reached by a tab only when it lies at least one whole point from the
    // origin: 36.5 points give \tx730 and a \tab, 0.8 gives neither. The stops of the line's own
    // tabs are written in both cases.
    const float d = indent - origin;
    if (std::trunc(d) > 0.0f)
        text += "\\tx" + RtfNumber(PlainTwips(d)) + FormatTabStops(tabStops) + " \\tab";
    else
        text += FormatTabStops(tabStops);
    return text;
}

// Splits the gap into ten-point paragraphs and a remainder: 27.5 points give two of them and one
// of 7.5 points (\sl-150). The carried fraction is only read here; callers store the new one
// afterwards.
std::string FormatOcrVerticalGap(RtfWriteState& writeState, float target, float current, float carried, bool inTable)
{
    RtfRunState& state = writeState.runState;
    const std::string pre = inTable ? "\\intbl" : "";
    std::string text;
    // The code below sets the pending flag anew on every path, so an earlier gap still waiting has
    // to be written now or its height would be lost.
    if (state.spacePending && PlainTwips(state.pendingSpace) > 0) {
        text += "\\pard" + pre + "\\sl-" + RtfNumber(PlainTwips(state.pendingSpace)) + "\\slmult0\\par";
        state.spacePending = false;
        state.pendingSpace = 0.0f;
    }
    const float gap = target - current + carried;
    const int tens = TruncateToInt(gap) / 10;
    for (int i = 0; i < tens; ++i)
        text += pre + "\\pard" + kTenPoints;
    if (gap > 0.0f) {
        const float rest = gap - 10.0f * static_cast<float>(tens);
        // A remainder under four points gets no paragraph of its own but waits to become the next
        // paragraph's space before: 23 points give two ten-point paragraphs and leave 3 pending. A
        // gap of zero or less writes nothing here and leaves nothing pending.
        if (rest < 4.0f) {
            state.spacePending = true;
            state.pendingSpace = rest;
        } else {
            text += "\\pard" + pre + "\\sl-" + RtfNumber(PlainTwips(rest)) + "\\slmult0\\par";
            state.spacePending = false;
        }
    } else {
        state.spacePending = false;
    }
    return text;
}

// Unlike FormatOcrVerticalGap, this leaves no remainder pending: whatever rounds to at least one
// twip gets its own paragraph. The height alone decides whether anything is written; the carried
// fraction is added after that test.
std::string FormatOcrVerticalFill(RtfWriteState& state, float height, float carried)
{
    if (!(height > 0.0f)) {
        state.runState.spacePending = false;
        return std::string();
    }
    const float total = height + carried;
    const int tens = TruncateToInt(total) / 10;
    std::string text;
    for (int i = 0; i < tens; ++i)
        text += std::string("\\pard") + kTenPoints;
    const int rest = PlainTwips(total - 10.0f * static_cast<float>(tens));
    if (rest > 0)
        text += "\\pard\\sl-" + RtfNumber(rest) + "\\slmult0\\par";
    return text;
}

namespace {

// With both ends measured from the same line top, the gap is the distance to the next line less
// the height this one already takes, plus the carried fraction.
std::string FormatOcrGapBelow(RtfWriteState& state, float lineY, float distance, float spacing, float carried,
                              bool inTable)
{
    return FormatOcrVerticalGap(state, lineY + distance, lineY + spacing, carried, inTable);
}

// Writes a pending gap as a paragraph of its own before a table, and clears it even when it rounds
// to zero twips, so that it is not still waiting when the rows are written.
std::string FormatOcrPendingSpace(RtfRunState& runs)
{
    std::string text;
    if (runs.spacePending) {
        const int value = PlainTwips(runs.pendingSpace);
        if (value > 0)
            text = "\\pard\\sl-" + RtfNumber(value) + "\\slmult0\\par";
    }
    runs.spacePending = false;
    runs.pendingSpace = 0.0f;
    return text;
}

}  // namespace

std::string CRtfWriter::WriteOcrBlock(int blockCount, int blockIndex, const CTextLine& block,
                                      const CTextBase* nextBlock)
{
    RtfWriteState& state = state_;
    // Starting value for the lowest edge of the block; the last entry of each column may push it
    // further down.
    state.blockBottom = block.y + block.height;
    std::vector<const CTextLine*> columns;
    for (const CTextBase* child : block.childLines)
        if (const auto* column = dynamic_cast<const CTextLine*>(child))
            columns.push_back(column);
    const int count = static_cast<int>(columns.size());
    // The reset has to come before OpenRtfColumns: it looks at the flag left by the previous
    // block, which the next call then sets for this one.
    const std::string reset = FormatSingleColumnReset(state.pageNumber, count, state.pageWidth, state.columnsOpen);
    std::string definitions = OpenRtfColumns(state, count);
    // The first block is measured from the page's top edge, later ones from their own top, because
    // the gap down to them was written with the block before.
    const float top = blockCount > 1 && blockIndex != 0 ? block.y : 0.0f;
    std::string texts;
    for (int i = 0; i < count; ++i) {
        const CTextLine& column = *columns[i];
        // Each column reaches to the next one's left edge, the last to the page's edge, and the
        // first also takes the left margin. On a 600-point page, columns at 50 (200 wide) and 320
        // (230 wide) become 50+200+70 = 320 and 230+50 = 280, together the full page.
        const float right = i + 1 < count ? columns[i + 1]->x : state.pageWidth;
        const float freeWidth = right - (column.x + column.width);
        const float width = column.width + freeWidth + (i == 0 ? column.x : 0.0f);
        if (state.columnsOpen)
            definitions += FormatOcrColumnDefinition(i + 1, width);
        // The first column's width includes the left margin, so its positions count from the page
        // edge; later columns count from their own left edge.
        const float xOrigin = state.columnsOpen && i > 0 ? column.x : 0.0f;
        texts += WriteOcrParagraphs(column, nextBlock, blockCount, blockIndex, top, xOrigin, freeWidth, i + 1, false,
                                    state.pageHeight);
        if (state.columnsOpen && i + 1 < count)
            texts += "\\column";
    }
    std::string filler;
    // Columns end at different heights, so their last entries only record their lower edge in
    // blockBottom. The gap from the lowest of them to the next block is written once here, in a
    // one-column section that continues on the same page.
    if (state.columnsOpen && state.nextLine) {
        const float gap = state.nextLine->y - state.blockBottom;
        if (std::trunc(gap) > 0.0f) {
            filler = "\\sect\\sectd\\sbknone\\cols1\\colno1\\colw" + RtfNumber(PointsToTwips(state.pageWidth)) +
                     FormatOcrVerticalFill(state, gap, state.carriedFraction);
            state.carriedFraction = LostFraction(gap);
        }
    }
    state.blockBottom = 0.0f;
    return reset + definitions + texts + filler;
}

std::string CRtfWriter::WriteOcrParagraph(bool inTable, const CTextLine& line, const CTextLine& container,
                                          float distance, float xOrigin, float freeWidth, int columnIndex,
                                          bool lastChild)
{
    RtfWriteState& state = state_;
    // The runs are built first because line height, scale and tab stops all depend on what they
    // measured, though their text goes after the properties.
    const RtfOcrLine runs = WriteOcrLine(line, xOrigin);
    OcrLineHeightResult height = OcrLineHeight(distance, runs.tallest, runs.tallestSize);
    height.spacing += state.carriedFraction;
    const float room = inTable ? freeWidth * 0.8f + container.width : freeWidth * 0.7f + line.width;
    const int scale = OcrFitScale(room, runs.width);
    float indent = line.x;
    if (state.columnsOpen && columnIndex != 1)
        indent = line.x - container.x;
    // This must run before the gap below is formatted: it uses up the space pending from above,
    // while the gap call may leave new space pending for the next paragraph.
    std::string text = FormatOcrParagraphProperties(state, height.multiple, height.spacing, indent, scale,
                                                    inTable ? xOrigin : 0.0f, inTable, runs.tabStops);
    state.carriedFraction = LostFraction(height.spacing);

    std::string gap;
    if (state.nextLine) {
        // A multiple is not a height in points, so the whole distance counts as used and only the
        // carried fraction remains for the gap.
        float spacing = height.spacing;
        if (height.multiple)
            spacing = distance;
        if (state.columnsOpen && lastChild) {
            state.blockBottom = std::max(state.blockBottom, line.y + spacing);
        } else {
            gap = FormatOcrGapBelow(state, line.y, distance, spacing, state.carriedFraction, inTable);
            state.carriedFraction = LostFraction((line.y + distance) - (line.y + spacing));
        }
    }
    text += runs.runs;
    // In RTF the end of a cell also ends its last paragraph; a \par here would add an empty line
    // to the cell.
    if (!(inTable && lastChild))
        text += "\\par" + gap;
    // Closes groups still open and clears the run state, so the next line begins at run 1 and
    // writes its formatting in full.
    return text + ResetRtfRunState(state.runState);
}

// Does for a table what WriteOcrParagraph does below a line, with the table's height in place of
// the line spacing: at the end of a column it only lowers blockBottom, elsewhere it writes the gap
// and stores the new fraction.
std::string CRtfWriter::WriteOcrGapAfterTable(const CTextBase& /*next*/, float distance, float tableHeight,
                                              const CTextBase& tableLine, bool lastChild)
{
    RtfWriteState& state = state_;
    if (state.columnsOpen && lastChild) {
        state.blockBottom = std::max(state.blockBottom, tableLine.y + tableHeight);
        return std::string();
    }
    std::string text = FormatOcrGapBelow(state, tableLine.y, distance, tableHeight, state.carriedFraction, false);
    state.carriedFraction = LostFraction((tableLine.y + distance) - (tableLine.y + tableHeight));
    return text;
}

// Each block opens a section: the first carries the page's size, the others use \sbknone to
// continue on the same page.
std::string CRtfWriter::WriteOcrTextFlow(int number, const nsPDFData::CTextPage& page)
{
    std::vector<const CTextBase*> blocks(page.blocks.begin(), page.blocks.end());
    const int count = static_cast<int>(blocks.size());
    std::string text;
    for (int k = 0; k < count; ++k) {
        text += k == 0 ? FormatOcrSectionHeader(number, page.width, page.height)
                       : std::string("\\sect\\sectd\\sbknone");
        const auto* block = dynamic_cast<const CTextLine*>(blocks[k]);
        if (block)
            text += WriteOcrBlock(count, k, *block, k + 1 < count ? blocks[k + 1] : nullptr);
    }
    return text;
}

// Walks the entries from top to bottom, giving each the distance from its top to the next entry's
// top. The last one is measured to the next block, or to `bottom` when there is none.
std::string CRtfWriter::WriteOcrParagraphs(const CTextLine& container, const CTextBase* nextBlock, int blockCount,
                                           int blockIndex, float top, float xOrigin, float freeWidth, int columnIndex,
                                           bool inTable, float bottom)
{
    RtfWriteState& state = state_;
    const std::vector<const CTextLine*> children = OcrEntries(container);
    std::string text;
    for (std::size_t j = 0; j < children.size(); ++j) {
        const CTextLine& line = *children[j];
        const bool last = j + 1 == children.size();
        // A reference, so the assignments below set the state's field, which WriteOcrParagraph
        // reads for this line and WriteOcrBlock reads again after its last column.
        const CTextBase*& nextLine = state.nextLine;
        if (!last)
            nextLine = children[j + 1];
        else
            nextLine = blockIndex + 1 == blockCount ? nullptr : nextBlock;
        const float distance = (nextLine ? nextLine->y : bottom) - line.y;
        std::string prefix;
        // Only the first entry needs a gap above it; the later ones are placed by the gap written
        // below their predecessor.
        if (j == 0) {
            prefix = FormatOcrVerticalGap(state, line.y, top, state.carriedFraction, inTable);
            state.carriedFraction = LostFraction(line.y - top);
        }
        std::string written;
        if (const auto* table = dynamic_cast<const CLogicTable*>(&line)) {
            if (inTable) {
                // A table inside a cell: its cells as paragraphs of the cell.
                written = WriteRtfNestedTableParagraphs(state, *table, false);
            } else {
                written = FormatOcrPendingSpace(state.runState);
                // The cells' own lines pass through the next-line field; the
                // gap below the table is measured to this column's next line.
                const CTextBase* below = nextLine;
                int border = 0;
                written += WriteOcrTable(*table, false, 0.0f, 0.0f, border);
                nextLine = below;
                // The table's bottom border adds to the height already used. With nothing below, a
                // paragraph of 14 twips (0.7 points) without \intbl follows instead, which ends
                // the table.
                if (nextLine)
                    written += WriteOcrGapAfterTable(*nextLine, distance, table->height + static_cast<float>(border),
                                                     line, last);
                else
                    written += "\\pard\\sl-14\\slmult0\\par";
            }
        } else {
            written = WriteOcrParagraph(inTable, line, container, distance, xOrigin, freeWidth, columnIndex, last);
        }
        text += prefix + written;
    }
    return text;
}

// Relies on the run state being reset after the previous line, since runs are numbered from 1.
// Only words are counted, because the run whose number equals the count closes the groups;
// counting other children would leave them open.
RtfOcrLine CRtfWriter::WriteOcrLine(const CTextLine& line, float xOrigin)
{
    RtfWriteState& state = state_;
    std::vector<const nsPDFData::CTextWord*> words;
    for (const CTextBase* child : line.children)
        if (const auto* word = dynamic_cast<const nsPDFData::CTextWord*>(child))
            words.push_back(word);
    RtfOcrLine result;
    state.runState.tabStops.clear();
    if (!words.empty())
        result.firstOffset = words.front()->x - xOrigin;
    for (std::size_t i = 0; i < words.size(); ++i) {
        float width = 0.0f;
        float height = 0.0f;
        float gap = 0.0f;
        // The gap before a word is judged by the width of a space in the previous word's font; the
        // first word stands in for its own predecessor.
        const nsPDFData::CTextWord& previous = i == 0 ? *words[i] : *words[i - 1];
        result.runs +=
            WriteOcrWord(static_cast<int>(words.size()), *words[i], previous, xOrigin, width, height, gap);
        // Adds up the measured widths rather than the recognised ones, as this total is what the
        // character scale must fit into the room.
        result.width += gap + width;
        if (height > result.tallest) {
            result.tallest = height;
            result.tallestSize = words[i]->style.size;
        }
    }
    // Hands the stops over and leaves the state's list empty, so they go into this line's
    // properties and not into a later paragraph's.
    result.tabStops = std::exchange(state.runState.tabStops, {});
    return result;
}

// Places the line within its own frame: positions count from the item's corner, and the item's
// height stands in for the distance to a next line. The rounding remainder is kept in a local, so
// the page's carried fraction stays untouched.
std::string CRtfWriter::WriteOcrFloatingLine(const CTextLine& line, const OutOfFlowItem& item)
{
    RtfWriteState& state = state_;
    const RtfOcrLine runs = WriteOcrLine(line, item.x);
    // Formatted before the properties, so that a remainder under four points becomes this same
    // line's space before.
    std::string text = FormatOcrVerticalGap(state, line.y, item.y, 0.0f, false);
    const float carried = LostFraction(line.y - item.y);
    OcrLineHeightResult height = OcrLineHeight(item.height, runs.tallest, runs.tallestSize);
    height.spacing += carried;
    const float room = (item.width - line.width) * 0.8f + line.width;
    // The first word's offset counts as well, since the text starts that far inside the frame and
    // has to end within it.
    const int scale = OcrFitScale(room, runs.firstOffset + runs.width);
    text += FormatOcrParagraphProperties(state, height.multiple, height.spacing, line.x - item.x, scale, 0.0f, false,
                                         runs.tabStops);
    text += runs.runs + "\\par";
    return text + ResetRtfRunState(state.runState);
}
