/*
 * Settles what overlaps on a page at three levels: blocks by height, columns by width, then lines
 * within a column. Each pass sorts its list first and then looks at neighbouring pairs, so it
 * relies on that order while it runs. Merging takes the union box and moves the children before
 * one of the pair is deleted. Lines take two passes: the first removes, merges or joins strong
 * overlaps, the second hands runs that still touch to DistributeLinesVertically, which rewrites
 * line and word positions from measured heights. The font-size helpers count words by whole size
 * and write one size back.
 */
#include "analysis/layout/Blocks.h"

#include "analysis/layout/LayoutTree.h"
#include "analysis/layout/LineAssembly.h"

#include <algorithm>
#include <cmath>

using nsPDFData::CLogicTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextPage;
using nsPDFData::CTextWord;
using namespace pwlayout;

namespace {

// A word's size as a whole number, truncated toward zero; absurd sizes from
// damaged files are clamped so that the conversion stays defined.
int WholeSize(float size)
{
    // The negated test also catches NaN, for which every comparison is false, so it gives 0 as
    // well; 10.9 gives 10.
    if (!(std::fabs(size) < 1.0e6f))
        return 0;
    return static_cast<int>(size);
}

void CountLineSizes(const CTextLine& rawLine, SizeCounts& counts)
{
    for (const CTextBase* child : rawLine.children)
        if (const auto* word = dynamic_cast<const CTextWord*>(child))
            ++counts[WholeSize(word->style.size)];
}

RectF UnionOf(const CTextBase& a, const CTextBase& b)
{
    RectF box;
    RectUnion(a.Box(), b.Box(), box);
    return box;
}

bool IsWordLine(const CTextBase* object)
{
    return object != nullptr && object->kind == nsPDFData::TEXT_KIND_RAW_LINE && AsLine(object) != nullptr;
}

// Pass 1 of ResolveOverlappingLines over one column.
void ResolveColumnOverlaps(CTextPage& page, CTextLine& column, std::vector<CTextWord*>& dropped)
{
    auto& lines = column.childLines;
    lines.sort(CompareByY);
    if (lines.size() < 2)
        return;
    auto l1 = lines.begin();
    auto l2 = std::next(l1);
    // After a merge or a removal the surviving line meets the next one, so one line can absorb
    // several. Otherwise the pair moves down by one.
    while (l2 != lines.end()) {
        CTextBase* a = *l1;
        CTextBase* b = *l2;
        RectF overlap;
        RectIntersection(b->Box(), a->Box(), overlap);
        const float minH = std::min(a->height, b->height);
        const float maxH = std::max(a->height, b->height);
        const float minW = std::min(a->width, b->width);
        // With heights 10 and 12 the limit is 2, so an overlap of 1.5 leaves both lines in place
        // for pass 2.
        if (!(overlap.height > 0.2 * minH)) {
            l1 = l2++;
        } else if (IsTable(a)) {
            // The table leaves the list before the column's box is recomputed, so that the box
            // covers just what remains. The line that was b becomes the new l1.
            l1 = lines.erase(l1);
            l2 = std::next(l1);
            MoveOutOfFlow(page, a);
            RecomputeLineBox(column);
        } else if (IsTable(b)) {
            l2 = lines.erase(l2);
            MoveOutOfFlow(page, b);
            RecomputeLineBox(column);
        } else if (!(overlap.height > 0.8 * minH) || !IsWordLine(a) || !IsWordLine(b)) {
            // An overlap of a fifth to four fifths of the smaller height is left for pass 2 to
            // space out, as is a deeper one unless both are raw lines.
            l1 = l2++;
        } else if (overlap.width > 0.5 * minW && MergeRawLines(*AsLine(a), *AsLine(b), 0, &dropped)) {
            delete b;
            l2 = lines.erase(l2);
        } else if (overlap.width > 0.8f * minW) {
            // Lines that share this much width but did not merge are not side by side, so joining
            // them would mix their words; they stay for pass 2.
            l1 = l2++;
        } else if (minH > 0 && maxH / minH > 2.5f) {
            // Heights 30 and 10 give a ratio of 3, so the line of height 10 leaves the flow and
            // the taller one keeps its place.
            if (b->height < a->height) {
                l1 = lines.erase(l1);
                l2 = std::next(l1);
                MoveOutOfFlow(page, a);
            } else {
                l2 = lines.erase(l2);
                MoveOutOfFlow(page, b);
            }
            RecomputeLineBox(column);
        } else {
            CTextLine* into = AsLine(a);
            CTextLine* from = AsLine(b);
            const RectF box = UnionOf(*a, *b);
            // Two pieces side by side: with into at x 200 and from at x 50 the words of from go in
            // front, otherwise behind. The splice empties from, so deleting b does not take the
            // words with it.
            into->children.splice(into->x > from->x ? into->children.begin() : into->children.end(), from->children);
            into->SetBox(box);
            delete b;
            l2 = lines.erase(l2);
        }
    }
}

// Pass 2 of ResolveOverlappingLines: runs of touching lines are spread evenly.
void SpreadTouchingLines(CTextLine& column, TextMeasureCallback measure)
{
    auto& lines = column.childLines;
    lines.sort(CompareByY);
    if (lines.size() < 2)
        return;
    std::vector<CTextLine*> run;
    float top = -100.0f;
    auto join = [&](CTextBase* object) {
        CTextLine* line = AsLine(object);
        // The line below a table is offered twice, as n and then as l of the next pair; the search
        // keeps it from being placed twice.
        if (line != nullptr && std::find(run.begin(), run.end(), line) == run.end())
            run.push_back(line);
    };
    auto spread = [&](float bottom) {
        if (run.size() >= 2)
            DistributeLinesVertically(run, top, bottom, measure);
        run.clear();
        top = -100.0f;
    };
    for (auto it = lines.begin(); std::next(it) != lines.end(); ++it) {
        CTextBase* l = *it;
        CTextBase* n = *std::next(it);
        RectF overlap;
        RectIntersection(n->Box(), l->Box(), overlap);
        const float lineBottom = l->y + l->height;
        if (overlap.height < 0) {
            // A real gap ends the run at l. A gap of exactly zero does not get here and counts as
            // touching.
            if (!run.empty()) {
                join(l);
                spread(lineBottom);
            }
        } else if (IsTable(l)) {
            // A run below a table starts from the table's bottom, not from the top of its own
            // first line.
            top = lineBottom;
            join(n);
        } else if (IsTable(n)) {
            join(l);
            spread(lineBottom);
        } else {
            // Only an empty run takes its top from l; after a table the top set there must stay.
            if (run.empty())
                top = l->y;
            join(l);
        }
    }
    // The loop adds only the upper line of an ordinary pair, so the column's last line joins an
    // open run here.
    if (!run.empty()) {
        CTextBase* last = lines.back();
        join(last);
        spread(last->y + last->height);
    }
}

// Where the text of a line ends below (or starts above): the edge most of
// its words share. An operator or delimiter of a formula font comes in a box
// that reaches far below the text (or above it), and the line's box with it;
// a run placed by that edge squeezes its lines closer than the page sets
// them. A line without words (a table) has its box's edge.
float TextEdge(CTextLine& line, bool bottom)
{
    std::vector<float> edges;
    ForEachWord(line, [&](CTextWord& word) { edges.push_back(bottom ? word.y + word.height : word.y); });
    if (edges.empty())
        return bottom ? line.y + line.height : line.y;
    // Of two middle values the one nearer the line's middle.
    const auto middle = edges.begin() + (bottom ? (edges.size() - 1) / 2 : edges.size() / 2);
    // Bottoms of 112, 112 and 130 give 112, so one deep bracket does not move the edge.
    std::nth_element(edges.begin(), middle, edges.end());
    return *middle;
}

}  // namespace

void WrapTablesAsBlocks(CTextPage& page, bool unifyFontSize)
{
    for (PageArea* area : page.tables) {
        // The table is detached first because it must outlive its area, which goes next.
        CLogicTable* table = area != nullptr ? area->DetachTable() : nullptr;
        DeleteArea(area);
        if (table == nullptr)
            continue;
        if (unifyFontSize)
            UnifyTableFontSize(*table);
        table->firstWordOrder = 65535;
        auto* column = new CTextLine(nsPDFData::TEXT_KIND_LINE);
        column->childLines.push_back(table);
        column->SetBox(table->Box());
        column->firstWordOrder = 65535;
        auto* block = new CTextLine(nsPDFData::TEXT_KIND_BLOCK);
        block->childLines.push_back(column);
        block->SetBox(table->Box());
        block->firstWordOrder = 65535;
        page.blocks.push_back(block);
    }
    page.tables.clear();
}

void UnifyTableFontSize(CLogicTable& table)
{
    SizeCounts counts;
    for (LogicTableCell* cell : table.cells) {
        CTextLine* content = cell != nullptr ? AsLine(cell->content) : nullptr;
        if (content == nullptr)
            continue;
        for (CTextBase* child : content->childLines)
            if (CTextLine* line = AsLine(child))
                CountLineSizes(*line, counts);
    }
    // Sizes are counted truncated: words of 10.5, 10 and 12 count as two of 10 and one of 12, and
    // all three end up at 10.
    const int size = MostFrequentSize(counts);
    for (LogicTableCell* cell : table.cells) {
        CTextLine* content = cell != nullptr ? AsLine(cell->content) : nullptr;
        if (content != nullptr && !content->childLines.empty())
            SetWordSizeInLineRange(*content, content->childLines.begin(), content->childLines.end(), size);
    }
}

void MergeOverlappingBlocks(CTextPage& page)
{
    page.blocks.sort(CompareByY);
    MergeNeighbours(page.blocks, [](CTextLine& first, CTextLine& second) {
        RectF overlap;
        RectIntersection(second.Box(), first.Box(), overlap);
        if (!(overlap.height > 1.0f))
            return PairMerge::Keep;
        const RectF box = UnionOf(first, second);
        if (IsTableBlock(&first)) {
            // A table joins the text beside it, never the other way round.
            AppendAll(second.childLines, first.childLines);
            second.SetBox(box);
            delete &first;
            // The result names the survivor; it must match the deletion above, or the list would
            // keep a dangling pointer.
            return PairMerge::IntoSecond;
        }
        AppendAll(first.childLines, second.childLines);
        first.SetBox(box);
        delete &second;
        return PairMerge::IntoFirst;
    });
}

void MergeOverlappingColumns(CTextLine& block)
{
    block.childLines.sort(CompareByX);
    MergeNeighbours(block.childLines, [](CTextLine& first, CTextLine& second) {
        RectF overlap;
        RectIntersection(second.Box(), first.Box(), overlap);
        if (!(overlap.width > 0))
            return PairMerge::Keep;
        const RectF box = UnionOf(first, second);
        // The lines of second go behind those of first whatever their y; ResolveColumnOverlaps
        // sorts the column again before comparing.
        AppendAll(first.childLines, second.childLines);
        first.SetBox(box);
        delete &second;
        return PairMerge::IntoFirst;
    });
}

void ResolveBlockOverlaps(CTextPage& page, const ColumnJoin& join, const ColumnSpread& spread)
{
    // Repeats dropped while merging belong to no line copy at this stage.
    std::vector<CTextWord*> dropped;
    for (CTextBase* object : page.blocks) {
        CTextLine* block = AsLine(object);
        if (block == nullptr)
            continue;
        for (CTextBase* column : block->childLines)
            if (CTextLine* line = AsLine(column))
                join(*line, dropped);
        for (CTextBase* column : block->childLines)
            if (CTextLine* line = AsLine(column))
                spread(*line);
        RecomputeLineBox(*block);
    }
    // This function owns the dropped words, so a join callback must neither delete them nor add
    // one twice.
    for (CTextWord* word : dropped)
        delete word;
}

void ResolveOverlappingLines(CTextPage& page)
{
    const auto join = [&page](CTextLine& column, std::vector<CTextWord*>& dropped) {
        ResolveColumnOverlaps(page, column, dropped);
    };
    ResolveBlockOverlaps(page, join, [&page](CTextLine& column) { SpreadTouchingLines(column, page.measure); });
}

void DistributeLinesVertically(const std::vector<CTextLine*>& run, float top, float bottom,
                               TextMeasureCallback measure)
{
    if (run.empty())
        return;
    float start = std::max(top, 0.0f);
    std::vector<float> heights;
    float sum = 0.0f;
    for (CTextLine* line : run) {
        const float m = LineTextHeight(*line, measure);
        line->naturalHeight = m;
        heights.push_back(m);
        sum += m;
    }
    // Lines that measure nothing give no proportion to spread by.
    if (!(sum > 0.0f))
        return;
    CTextLine* first = run.front();
    CTextLine* last = run.back();
    bottom = std::min(bottom, TextEdge(*last, true));
    // g is the room per unit of text height. From 100 to 136 with three lines of 10 it is 36 / 30
    // = 1.2, which puts the lines at 100, 112 and 124.
    float g = (bottom - start) / sum;
    // A first line whose box is taller than its text would start the run too high. With g 1.2,
    // height 10 and text ending at 114, start becomes 102 and g is taken again over the shorter
    // span.
    if (g > 1 && first->height > heights.front()) {
        start = TextEdge(*first, true) - g * heights.front();
        g = (bottom - start) / sum;
    }
    // When the run is tight and the last box is taller than its text, the end is measured from the
    // top of that text instead. This can lift g above 1, so the loop below tests g again.
    if (g <= 1 && last->height > heights.back())
        g = (TextEdge(*last, false) + heights.back() - start) / sum;
    float pos = start;
    for (size_t i = 0; i < run.size(); ++i) {
        CTextLine* line = run[i];
        const float m = heights[i];
        line->y = pos;
        line->height = g * m;
        pos += g * m;
        float scale = g;
        // Spare room goes between the lines and the text keeps its measured height; only a g of 1
        // or less shrinks lines and words.
        if (g > 1) {
            line->height = m;
            scale = 1.0f;
        }
        // Moving the words loses what their boxes tell of their baselines.
        if (!IsTable(line)) {
            MarkBaselineShifts(*line);
            line->wordsSpread = true;
        }
        // The shift is the whole slot, and the limit then pulls words back up. With slot 12 and
        // limit 122, a word of height 10 at y 111 goes to 123 and back to 112.
        ScaleLineWords(*line, g * m, scale, line->y + line->height);
    }
}

void ScaleLineWords(CTextLine& line, float shift, float scale, float bottomLimit)
{
    ForEachWord(line, [&](CTextWord& word) {
        word.y += shift;
        // Scaling starts from the measured height, not the current one, so repeated calls do not
        // compound the scale.
        word.height = word.measuredHeight * scale;
        if (word.y + word.height > bottomLimit)
            word.y = bottomLimit - word.height;
    });
}

int MostFrequentSize(const SizeCounts& sizeCounts)
{
    int best = 0;
    int bestCount = 0;
    for (const auto& [size, count] : sizeCounts) {
        // The map runs from small to large and the test is strict, so 10 and 12 with four words
        // each give 10.
        if (count > bestCount) {
            best = size;
            bestCount = count;
        }
    }
    return best;
}

int MostCommonWordSize(const CTextLine& rawLine)
{
    SizeCounts counts;
    CountLineSizes(rawLine, counts);
    return MostFrequentSize(counts);
}

void SetLineWordSize(CTextLine& rawLine, int size)
{
    ForEachWord(rawLine, [&](CTextWord& word) { word.style.size = static_cast<float>(size); });
}

void SetWordSizeInLineRange(CTextLine& column, std::list<CTextBase*>::iterator first,
                            std::list<CTextBase*>::iterator last, int size)
{
    // An empty range inside the column still changes the line it points at; only the column's end,
    // which must not be dereferenced, changes nothing.
    if (first == last) {
        if (first != column.childLines.end())
            if (CTextLine* line = AsLine(*first))
                SetLineWordSize(*line, size);
        return;
    }
    for (auto it = first; it != last; ++it)
        if (CTextLine* line = AsLine(*it))
            SetLineWordSize(*line, size);
}
