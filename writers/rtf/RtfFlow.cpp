// Normal pages: every block a section, multi-column blocks as column
// sections, paragraphs with the spacing and indents layout gave them.
#include "writers/rtf/RtfFlow.h"

#include "model/Numbers.h"
#include "model/TextPage.h"
#include "writers/common/ReadingOrder.h"
#include "writers/rtf/RtfRuns.h"
#include "writers/rtf/RtfTables.h"
#include "writers/rtf/RtfText.h"
#include "writers/rtf/RtfWriter.h"

#include <utility>

using nsPDFData::CLogicTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;

namespace {

// Properties of a paragraph that holds nothing and should take no room: an
// exact line of 0.7 point.
constexpr const char* kFlatParagraph = "\\sl-14\\slmult0";

std::string Tw(float points)
{
    return RtfNumber(PointsToTwips(points));
}

std::vector<const CTextLine*> Columns(const CTextLine& block)
{
    std::vector<const CTextLine*> columns;
    for (const CTextBase* child : block.childLines)
        if (const auto* column = dynamic_cast<const CTextLine*>(child))
            columns.push_back(column);
    return columns;
}

// The entries of a paragraph: its lines and tables; a raw line or a table
// standing where a paragraph is expected is an entry of its own.
std::vector<const CTextBase*> ParagraphEntries(const CTextLine& paragraph)
{
    if (paragraph.kind == nsPDFData::TEXT_KIND_RAW_LINE || paragraph.kind == nsPDFData::TEXT_KIND_TABLE)
        return {&paragraph};
    std::vector<const CTextBase*> entries;
    for (const CTextBase* child : paragraph.childLines)
        if (dynamic_cast<const CTextLine*>(child))
            entries.push_back(child);
    return entries;
}

}  // namespace

std::string FormatSectionHeader(int pageNumber, float pageWidth, float pageHeight)
{
    if (pageNumber < 2)
        return "\\sectd\\sbknone";
    return "\\sect\\sectd\\sbkpage\\paperw" + Tw(pageWidth) + "\\paperh" + Tw(pageHeight);
}

std::string FormatOcrSectionHeader(int pageNumber, float pageWidth, float pageHeight)
{
    if (pageNumber < 2)
        return "\\sectd\\sbknone";
    return "\\sect\\sectd\\sbkpage\\paperw" + RtfNumber(PlainTwips(pageWidth)) + "\\paperh" +
           RtfNumber(PlainTwips(pageHeight));
}

std::string FormatColumnCount(int count)
{
    return "\\cols" + RtfNumber(count);
}

std::string FormatColumnDefinition(int index, float width, float spaceBefore)
{
    std::string text;
    if (index > 1)
        text += "\\colsr" + Tw(spaceBefore);
    return text + "\\colno" + RtfNumber(index) + "\\colw" + Tw(width);
}

std::string FormatOcrColumnDefinition(int index, float width)
{
    return "\\colno" + RtfNumber(index) + "\\colw" + RtfNumber(PlainTwips(width));
}

std::string FormatSingleColumnReset(int pageNumber, int columnCount, float pageWidth, bool& columnsOpen)
{
    if (pageNumber > 1 && columnsOpen && columnCount < 2) {
        columnsOpen = false;
        return "\\cols1\\colno1\\colw" + Tw(pageWidth);
    }
    return std::string();
}

std::string LineSpacingMultiplier(int mode)
{
    switch (mode) {
    case 1: return std::string();
    case 2: return "\\slmult0";
    default: return "\\slmult1";
    }
}

std::string FormatParagraphProperties(const CTextLine& paragraph, bool inTable, bool rightToLeft)
{
    std::string text = inTable ? "\\intbl\\pard" : "\\pard";
    // A right-to-left paragraph's \\li is the indent where its lines start,
    // at the right: swapped, the lines stand where the page has them. The
    // first-line offset, measured at the left, has no meaning at the start.
    if (rightToLeft)
        text += "\\rtlpar";
    const float left = rightToLeft ? paragraph.rightIndent : paragraph.leftIndent;
    const float right = rightToLeft ? paragraph.leftIndent : paragraph.rightIndent;
    if (left != 0.0f)
        text += "\\li" + Tw(left);
    if (right != 0.0f)
        text += "\\ri" + Tw(right);
    if (paragraph.spaceAfter != 0.0f)
        text += "\\sa" + Tw(paragraph.spaceAfter);
    if (paragraph.spaceBefore != 0.0f)
        text += "\\sb" + Tw(paragraph.spaceBefore);
    if (paragraph.firstLineIndent != 0.0f && !rightToLeft)
        text += "\\fi" + Tw(paragraph.firstLineIndent);
    const std::string multiplier = LineSpacingMultiplier(paragraph.lineSpacingMode);
    if (!multiplier.empty())
        text += (paragraph.lineSpacingMode == 3 ? "\\sl" : "\\sl-") + Tw(paragraph.lineHeight) + multiplier;
    return text;
}

std::string FormatSpacerParagraph(const CTextLine& paragraph, bool inTable)
{
    return FormatParagraphProperties(paragraph, inTable) + "\\par";
}

std::string CRtfWriter::WriteBlock(const CTextLine& block)
{
    RtfWriteState& state = state_;
    state.blockBottom = block.y + block.height;
    const std::vector<const CTextLine*> columns = Columns(block);
    const int count = static_cast<int>(columns.size());
    const std::string reset = FormatSingleColumnReset(state.pageNumber, count, state.pageWidth, state.columnsOpen);
    std::string definitions = OpenRtfColumns(state, count);
    std::string texts;
    float previousRight = 0.0f;
    for (int i = 0; i < count; ++i) {
        const CTextLine& column = *columns[i];
        const float gap = column.x - previousRight;
        if (state.columnsOpen)
            definitions += FormatColumnDefinition(i + 1, column.width, gap);
        texts += WriteParagraphs(false, false, column);
        if (state.columnsOpen && i + 1 < count)
            texts += "\\column";
        previousRight = column.x + column.width;
    }
    return reset + definitions + texts;
}

std::string CRtfWriter::WriteTextFlow(int number, const nsPDFData::CTextPage& page)
{
    std::string text;
    bool first = true;
    for (const CTextBase* entry : page.blocks) {
        const std::string header =
            first ? FormatSectionHeader(number, page.width, page.height) : std::string("\\sect\\sectd\\sbknone");
        first = false;
        text += header;
        const auto* block = dynamic_cast<const CTextLine*>(entry);
        if (!block)
            continue;
        text += block->isSpacer ? FormatSpacerParagraph(*block, false) : WriteBlock(*block);
    }
    return text;
}

std::string OpenRtfColumns(RtfWriteState& state, int count)
{
    state.columnsOpen = count >= 2;
    return state.columnsOpen ? FormatColumnCount(count) : std::string();
}

std::string CRtfWriter::WriteParagraphs(bool inTable, bool inFrame, const CTextLine& container)
{
    std::vector<const CTextLine*> children;
    if (container.kind == nsPDFData::TEXT_KIND_RAW_LINE || container.kind == nsPDFData::TEXT_KIND_TABLE)
        children.push_back(&container);
    else
        for (const CTextBase* child : container.childLines)
            if (const auto* line = dynamic_cast<const CTextLine*>(child))
                children.push_back(line);
    std::string text;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const CTextLine& child = *children[i];
        if (child.isSpacer)
            text += FormatSpacerParagraph(child, inTable);
        else
            text += WriteParagraph(inTable, inFrame, child, i + 1 == children.size());
    }
    return text;
}

std::string CRtfWriter::WriteParagraph(bool inTable, bool inFrame, const CTextLine& paragraph, bool lastChild)
{
    RtfWriteState& state = state_;
    const std::vector<const CTextBase*> entries = ParagraphEntries(paragraph);
    std::vector<const CTextLine*> lines;
    for (const CTextBase* entry : entries)
        if (entry->kind != nsPDFData::TEXT_KIND_TABLE)
            lines.push_back(static_cast<const CTextLine*>(entry));
    const bool rightToLeft = IsRightToLeftParagraph(lines);
    std::string text = FormatParagraphProperties(paragraph, inTable, rightToLeft);
    std::size_t lastLine = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->kind != nsPDFData::TEXT_KIND_TABLE)
            lastLine = i;
    // The lines' tab stops go where the properties end, before the first
    // run: a reader applies no stop that comes after text. A table's cells
    // keep their own stops; after a table ("\pard") the lines that follow
    // get theirs where they start.
    std::vector<int>& stops = state.runState.tabStops;
    std::vector<int> outerStops = std::exchange(stops, {});
    std::size_t stopsAt = text.size();
    const auto placeStops = [&] {
        text.insert(stopsAt, FormatTabStops(std::exchange(stops, {})));
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CTextBase* entry = entries[i];
        if (const auto* table = dynamic_cast<const CLogicTable*>(entry)) {
            placeStops();
            // A table inside a cell cannot be a table of its own here: its
            // cells become paragraphs of the cell.
            if (inTable)
                text += WriteRtfNestedTableParagraphs(state, *table, inFrame);
            else
                text += WriteTable(*table, inFrame, inFrame ? table->x : 0.0f, inFrame ? table->y : 0.0f) + "\\pard";
            // A table that ends the paragraph is followed by the paragraph
            // that a section break or the next paragraph closes; written
            // empty, a reader sets it a line of its default size high, and a
            // page with a table or two near its foot overflows onto the next.
            if (!inTable && !inFrame && (lastLine == entries.size() || lastLine < i))
                text += kFlatParagraph;
            stops.clear();
            stopsAt = text.size();
            continue;
        }
        text += WriteLine(static_cast<const CTextLine&>(*entry), rightToLeft);
        if (!inTable) {
            if (i == lastLine)
                text += "\\par";
        } else if (!lastChild) {
            text += "\\par";
        }
    }
    placeStops();
    stops = std::move(outerStops);
    return text;
}

std::string CRtfWriter::WriteLine(const CTextLine& line, bool rightToLeft)
{
    RtfWriteState& state = state_;
    const std::vector<const nsPDFData::CTextWord*> words = WordsOfLine(line);
    const LineWordOrder order = MakeLineWordOrder(words, rightToLeft);
    std::string text;
    for (std::size_t k = 0; k < order.words.size(); ++k)
        text += WriteWord(static_cast<int>(words.size()), *words[order.words[k]], *words[order.gaps[k]]);
    return text + ResetRtfRunState(state.runState);
}
