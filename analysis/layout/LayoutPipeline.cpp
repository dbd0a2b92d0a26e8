#include "analysis/layout/LayoutPipeline.h"

#include "analysis/layout/Blocks.h"
#include "analysis/layout/ColumnSections.h"
#include "analysis/layout/LayoutTree.h"
#include "analysis/layout/LineAssembly.h"
#include "analysis/layout/ReflowLayout.h"
#include "analysis/layout/UprightPage.h"
#include "analysis/layout/WordParagraphs.h"
#include "model/OutputFormat.h"

#include <algorithm>

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextPage;
using namespace pwlayout;

namespace {

// A page without text keeps only its tables, each as a block of its own.
bool LayoutPageWithoutBlocks(CTextPage& page, bool unifyFontSize)
{
    if (!page.blocks.empty())
        return false;
    if (!page.tables.empty())
        WrapTablesAsBlocks(page, unifyFontSize);
    return true;
}

void CleanUpBlocks(CTextPage& page)
{
    MergeOverlappingBlocks(page);
    for (CTextBase* object : page.blocks)
        if (CTextLine* block = AsLine(object))
            MergeOverlappingColumns(*block);
    ResolveOverlappingLines(page);
}

// Sorts one column of a flow block and drops lines without text; a table
// outside the block's first column cannot flow and leaves for the out-of-flow
// items.
void TidyFlowColumn(CTextPage& page, CTextLine& column, bool firstColumn)
{
    auto& lines = column.childLines;
    lines.sort(CompareByY);
    for (auto it = lines.begin(); it != lines.end();) {
        CTextBase* line = *it;
        if (IsTable(line)) {
            if (firstColumn) {
                ++it;
            } else {
                it = lines.erase(it);
                MoveOutOfFlow(page, line);
            }
        } else if (!HoldsWords(line)) {
            delete line;
            it = lines.erase(it);
        } else {
            ++it;
        }
    }
}

void TidyFlowBlocks(CTextPage& page)
{
    TidyBlocks(page, [&page](CTextLine& column, bool firstColumn) { TidyFlowColumn(page, column, firstColumn); });
}

// Recognised words come in boxes drawn tight around their glyphs, which show
// no baseline: a shift marked while their lines were spread would be noise,
// so no word of a recognised page is raised or lowered.
void ClearBaselineShifts(CTextLine& line)
{
    ForEachWord(line, [](nsPDFData::CTextWord& word) { word.baselineShift = 0.0f; });
    for (CTextBase* child : line.childLines)
        if (CTextLine* childLine = AsLine(child))
            ClearBaselineShifts(*childLine);
}

CTextLine* NewColumn()
{
    auto* column = new CTextLine(nsPDFData::TEXT_KIND_LINE);
    column->firstWordOrder = -1;
    return column;
}

// Splits a column at its first table so that the table ends alone in a
// column; the lines after it go to a further column, which the caller's walk
// reaches next.
void IsolateFirstTable(std::list<CTextBase*>& columns, std::list<CTextBase*>::iterator current)
{
    CTextLine& column = *AsLine(*current);
    auto& lines = column.childLines;
    if (lines.size() < 2)
        return;
    const auto table = std::find_if(lines.begin(), lines.end(), [](CTextBase* line) { return IsTable(line); });
    if (table == lines.end())
        return;
    const auto insertAt = std::next(current);
    const auto after = std::next(table);
    if (table != lines.begin()) {
        CTextLine* own = NewColumn();
        own->childLines.splice(own->childLines.end(), lines, table);
        RecomputeLineBox(*own);
        columns.insert(insertAt, own);
    }
    if (after != lines.end()) {
        CTextLine* rest = NewColumn();
        rest->childLines.splice(rest->childLines.end(), lines, after, lines.end());
        RecomputeLineBox(*rest);
        columns.insert(insertAt, rest);
    }
    RecomputeLineBox(column);
}

void IsolateTables(CTextPage& page)
{
    page.blocks.sort(CompareByY);
    for (CTextBase* object : page.blocks) {
        CTextLine* block = AsLine(object);
        if (block == nullptr)
            continue;
        auto& columns = block->childLines;
        columns.sort(CompareByX);
        for (auto c = columns.begin(); c != columns.end(); ++c) {
            CTextLine* column = AsLine(*c);
            if (column == nullptr)
                continue;
            column->childLines.sort(CompareByY);
            IsolateFirstTable(columns, c);
        }
    }
}

// On boxed pages a table out of the flow is written as a column of its own.
void WrapOutOfFlowTables(CTextPage& page)
{
    for (OutOfFlowItem* item : page.outOfFlow) {
        if (item == nullptr || !IsTable(item->item))
            continue;
        CTextLine* column = NewColumn();
        column->childLines.push_back(item->item);
        column->SetBox(item->item->Box());
        item->item = column;
    }
}

// Each step below is long on a page of very many items: the question is
// asked between them, and inside the longest.
void LayoutBoxedSteps(CTextPage& page, bool assembleLines, LayoutStop stopped)
{
    if (LayoutPageWithoutBlocks(page, false) || LayoutStopAsked(stopped))
        return;
    if (assembleLines)
        AssembleLines(page);
    if (LayoutStopAsked(stopped))
        return;
    WrapTablesAsBlocks(page, false);
    CleanUpBlocks(page);
    if (LayoutStopAsked(stopped))
        return;
    MergeBlocksByColumnGaps(page, stopped);
    if (LayoutStopAsked(stopped))
        return;
    IsolateTables(page);
    WrapOutOfFlowTables(page);
}

// The flow steps up to the column sections; false when stopped.
bool LayoutFlowSteps(CTextPage& page, bool unifyFontSize, LayoutStop stopped)
{
    if (LayoutStopAsked(stopped))
        return false;
    AssembleLines(page);
    if (LayoutStopAsked(stopped))
        return false;
    WrapTablesAsBlocks(page, unifyFontSize);
    CleanUpBlocks(page);
    if (LayoutStopAsked(stopped))
        return false;
    BuildColumnSections(page, stopped);
    return !LayoutStopAsked(stopped);
}

}  // namespace

void LayoutFlowPage(CTextPage& page, LayoutStop stopped)
{
    if (LayoutPageWithoutBlocks(page, false))
        return;
    if (!LayoutFlowSteps(page, false, stopped))
        return;
    TidyFlowBlocks(page);
}

void LayoutBoxedPage(CTextPage& page, LayoutStop stopped)
{
    LayoutBoxedSteps(page, true, stopped);
}

void LayoutOcrFlowPage(CTextPage& page, LayoutStop stopped)
{
    if (LayoutPageWithoutBlocks(page, true))
        return;
    if (!LayoutFlowSteps(page, true, stopped))
        return;
    page.blocks.sort(CompareByY);
    SmoothLineFontSizes(page);
    for (CTextBase* object : page.blocks)
        if (CTextLine* block = AsLine(object))
            ClearBaselineShifts(*block);
}

void LayoutOcrBoxedPage(CTextPage& page, LayoutStop stopped)
{
    if (LayoutPageWithoutBlocks(page, false))
        return;
    LayoutBoxedSteps(page, false, stopped);
    if (LayoutStopAsked(stopped))
        return;
    page.blocks.sort(CompareByY);
    SmoothLineFontSizes(page);
}

void SmoothLineFontSizes(CTextPage& page)
{
    for (CTextBase* object : page.blocks) {
        CTextLine* block = AsLine(object);
        if (block == nullptr)
            continue;
        block->childLines.sort(CompareByX);
        for (CTextBase* columnObject : block->childLines) {
            CTextLine* column = AsLine(columnObject);
            if (column == nullptr || column->childLines.empty())
                continue;
            auto& lines = column->childLines;
            lines.sort(CompareByY);
            auto runStart = lines.begin();
            int hi = 0;
            int lo = 512;
            for (auto it = lines.begin(); it != lines.end(); ++it) {
                const CTextLine* line = AsLine(*it);
                const int size = line != nullptr ? MostCommonWordSize(*line) : 0;
                const int runHi = hi;
                hi = std::max(hi, size);
                lo = std::min(lo, size);
                if (hi - lo > 2.1) {
                    SetWordSizeInLineRange(*column, runStart, it, runHi);
                    runStart = it;
                    hi = lo = size;
                }
            }
            SetWordSizeInLineRange(*column, runStart, lines.end(), hi);
        }
    }
}

void RunFormatLayout(CTextPage& page, int format, bool ocrPage, int wordLayoutMode, LayoutStop stopped)
{
    const FormatLayout layout = FormatTraitsOf(format).layout;
    if (ocrPage) {
        if (layout == FormatLayout::Flow)
            LayoutOcrFlowPage(page, stopped);
        else if (layout == FormatLayout::Boxed)
            LayoutOcrBoxedPage(page, stopped);
        return;
    }
    switch (layout) {
    case FormatLayout::Flow:
        if (wordLayoutMode == 1 || wordLayoutMode == 2) {
            LayoutFlowPage(page, stopped);
            if (!LayoutStopAsked(stopped))
                BuildWordParagraphs(page, stopped);
        }
        break;
    case FormatLayout::Text:
        // Plain text, too, reads a page turned upside down in its own order.
        if (ReadsUpsideDown(page))
            TurnUpsideDownPage(page);
        LayoutFlowPage(page, stopped);
        break;
    case FormatLayout::Boxed:
        LayoutBoxedPage(page, stopped);
        break;
    case FormatLayout::Reflow:
        // A book reads a page turned upside down in its own reading order.
        if (ReadsUpsideDown(page))
            TurnUpsideDownPage(page);
        LayoutReflowPage(page);
        if (!LayoutStopAsked(stopped))
            BuildReflowParagraphs(page);
        break;
    case FormatLayout::None:
        break;
    }
}
