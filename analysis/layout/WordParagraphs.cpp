#include "analysis/layout/WordParagraphs.h"

#include "analysis/BoxGrid.h"
#include "analysis/layout/LayoutTree.h"
#include "analysis/layout/LineAssembly.h"
#include "analysis/layout/WordParagraphRules.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

using nsPDFData::CLogicTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextLineCopy;
using nsPDFData::CTextPage;
using nsPDFData::CTextWord;
using namespace pwlayout;
using namespace wordparagraphs;

namespace {

using LineList = std::list<CTextBase*>;

// A paragraph or spacer of the container's own family: inside table cells
// (line copies) the words stay shared, so the paragraph must be a copy too
// and follow the column's ownership.
CTextLine* NewParagraph(bool asCopy, bool ownsChildren)
{
    if (!asCopy) {
        auto* paragraph = new CTextLine(nsPDFData::TEXT_KIND_CONTAINER);
        paragraph->firstWordOrder = -1;
        return paragraph;
    }
    const CTextLine prototype(nsPDFData::TEXT_KIND_CONTAINER);
    auto* paragraph = new CTextLineCopy(prototype);
    paragraph->firstWordOrder = -1;
    paragraph->ownsChildren = ownsChildren;
    return paragraph;
}

bool IsCopy(const CTextBase* line)
{
    return dynamic_cast<const CTextLineCopy*>(line) != nullptr;
}

float LineEnd(const CTextBase& line)
{
    return line.x + line.width;
}

bool StartsListLike(const CTextWord* word)
{
    if (word == nullptr || word->text.empty())
        return false;
    const wchar_t c = word->text.front();
    return c == L'&' || c == L'-' || c == L'.' || c == L'<' || c == L'>' || c == L'\u2022';
}

// The gap below `r` to what follows it, for the test that a paragraph does
// not run over a gap clearly larger than the one below.
bool GapBelow(const std::vector<CTextLine*>& lines, size_t r, float gap, float nextTop, float& below)
{
    const float bottom = lines[r]->y + lines[r]->height;
    if (r + 1 < lines.size()) {
        below = lines[r + 1]->y - bottom;
        return true;
    }
    if (nextTop <= 0)
        return false;
    below = nextTop - bottom;
    if (gap < below)
        below = gap + 0.1f;
    return true;
}

bool EndsItem(const CTextWord* last)
{
    if (last == nullptr || last->text.empty())
        return false;
    const wchar_t c = last->text.back();
    return c == L'\u201C' || c == L'$' || c == L'%' || c == L'&' || c == L'\u00B7';
}

bool StartsItem(const CTextWord* first)
{
    if (first == nullptr || first->text.empty())
        return false;
    const wchar_t c = first->text.front();
    if (c == L'$' || c == L'%' || c == L'\u00B7' || c == L'\u2026')
        return true;
    return first->text.find(L'\u2022') != std::wstring::npos;
}

// The end of a line with the space after its last word, kept within the bound.
float EndWithSpace(CTextLine& line, float rightBound, TextMeasureCallback measure, CTextWord*& last)
{
    last = LastWord(line);
    if (last == nullptr)
        return LineEnd(line);
    const float right = last->x + last->width;
    float space = MeasureSpaceExtent(*last, measure).width;
    if (right + space > rightBound)
        space = std::max(0.0f, rightBound - right);
    return right + space;
}

}  // namespace

namespace wordparagraphs {

NeighbourLines NeighboursOf(const std::vector<CTextLine*>& lines, size_t i, const LineNeighbourMap* pageNeighbours)
{
    if (pageNeighbours != nullptr) {
        const auto found = pageNeighbours->find(lines[i]);
        if (found != pageNeighbours->end())
            return found->second;
    }
    NeighbourLines neighbours;
    if (i > 0 && !IsTable(lines[i - 1]))
        neighbours.above = lines[i - 1];
    if (i + 1 < lines.size() && !IsTable(lines[i + 1]))
        neighbours.below = lines[i + 1];
    return neighbours;
}

void RepairLineHeight(std::vector<CTextLine*>& lines, size_t i, float nextTop, TextMeasureCallback measure)
{
    CTextLine& line = *lines[i];
    if (IsTable(&line))
        return;
    const float m = LineTextHeight(line, measure);
    if (!(line.height < 0.4f * m))
        return;
    float height = m;
    const bool hasBelow = i + 1 < lines.size() || nextTop != -1;
    if (hasBelow) {
        const float below = i + 1 < lines.size() ? lines[i + 1]->y : nextTop;
        height = std::min(height, below - line.y - 1);
    }
    line.height = height;
    if (CTextWord* first = FirstWord(&line))
        first->height = height;
}

float HeightRatio(CTextLine& line, TextMeasureCallback measure)
{
    const float m = LineTextHeight(line, measure);
    return m > 0 ? line.height / m : 1.0f;
}

bool Continues(const std::vector<CTextLine*>& lines, size_t s, size_t p, size_t r, float nextTop, float r0,
               float& g1, TextMeasureCallback measure)
{
    CTextLine& P = *lines[p];
    CTextLine& R = *lines[r];
    const float g = R.y - (P.y + P.height);
    const float low = std::min(R.height, P.height);
    const bool similar = std::fabs(R.height - P.height) < 0.1f * R.height;
    if (similar ? g > 1.1f * low : std::fabs(g) > 0.3f * low)
        return false;
    float below = 0;
    if (GapBelow(lines, r, g, nextTop, below) && g > below && std::fabs(std::fabs(g) - std::fabs(below)) > 2 &&
        1.1f * below < g)
        return false;
    if (p > s) {
        if (std::fabs(P.x - R.x) > 2)
            return false;
        if (std::fabs(g) > 0.3f * low && std::fabs(std::fabs(g) - g1) > 0.3f * g1)
            return false;
    }
    const CTextWord* last = LastWord(P);
    const CTextWord* first = FirstWord(&R);
    if (last != nullptr && first != nullptr && last->style.fontName != first->style.fontName)
        return false;
    if (std::fabs(r0 - HeightRatio(R, measure)) > 0.3f)
        return false;
    if (StartsListLike(first))
        return false;
    if (p == s)
        g1 = g;
    return true;
}

bool SplitsTwoLines(CTextLine& first, CTextLine& second)
{
    if (IsTable(&first) || IsTable(&second))
        return false;
    if (second.x > first.x + 3)
        return true;
    const std::vector<CTextWord*> words = WordsOf(second);
    if (words.empty())
        return false;
    const CTextWord& head = *words.front();
    float textStart = 0;
    if (head.text.size() == 1) {
        if (words.size() == 1)
            return true;
        const CTextWord& next = *words[1];
        textStart = next.charBoxes.empty() ? next.x : next.charBoxes.front().x;
    } else {
        textStart = head.charBoxes.size() >= 2 ? head.charBoxes[1].x + head.charBoxes[1].width
                                               : head.x + head.width;
    }
    return std::fabs(textStart - first.x) <= 2;
}

EarlyEndScan::Verdict EarlyEndScan::Step(std::vector<CTextLine*>& lines, size_t i, float rightBound,
                                         FittedFontList& fittedFonts, TextMeasureCallback measure,
                                         const LineNeighbourMap* pageNeighbours)
{
    CTextLine& line = *lines[i];
    CTextLine& next = *lines[i + 1];
    bool nextHasTab = false;
    const float ratio =
        AnalyseWordGaps(measure, next, nextHasTab, 0.0f, fittedFonts, NeighboursOf(lines, i + 1, pageNeighbours));
    CTextWord* last = nullptr;
    const float end = EndWithSpace(line, rightBound, measure, last);
    CTextWord* nextFirst = FirstWord(&next);
    if (EndsItem(last) || StartsItem(nextFirst))
        return Verdict::kEndsAtLine;
    if (nextFirst != nullptr && last != nullptr) {
        const float reach = end + ratio * MeasureWordExtent(*nextFirst, measure).width;
        if (reach < smallestReach_) {
            smallestReach_ = reach;
            if (widestEnd_ > smallestReach_ - 0.5f)
                return Verdict::kEndsAtLine;
        }
    }
    CTextWord* nextLast = nullptr;
    for (const float lineEnd : {end, EndWithSpace(next, rightBound, measure, nextLast)}) {
        if (lineEnd > widestEnd_) {
            widestEnd_ = lineEnd;
            if (widestEnd_ > smallestReach_ - 0.5f)
                return Verdict::kEndsAtLine;
        }
    }
    return nextHasTab ? Verdict::kEndsAfterNext : Verdict::kGoesOn;
}

}  // namespace wordparagraphs

namespace {

// Whether line k still belongs to the paragraph as grown so far, growing it
// as far as k when it can; asked for each next line in turn.
using GrowsTo = std::function<bool(size_t k)>;

// Cuts the paragraph starting at s after a line that ends a list item or
// ends early; a line with a tab closes the paragraph after it. The paragraph
// as grown is asked for one more line as the cut looks at it, so it grows no
// further than the cut: a paragraph reaching to line e ends at the first cut
// in [s, e], or at e. Returns the new end.
size_t CutAtEarlyEnds(std::vector<CTextLine*>& lines, size_t s, const GrowsTo& grownTo, float rightBound,
                      FittedFontList& fittedFonts, TextMeasureCallback measure,
                      const LineNeighbourMap* pageNeighbours)
{
    EarlyEndScan scan;
    size_t i = s;
    for (; grownTo(i + 1); ++i) {
        switch (scan.Step(lines, i, rightBound, fittedFonts, measure, pageNeighbours)) {
        case EarlyEndScan::Verdict::kEndsAtLine:
            return i;
        case EarlyEndScan::Verdict::kEndsAfterNext:
            return i + 1;
        case EarlyEndScan::Verdict::kGoesOn:
            break;
        }
    }
    return i;
}

// The last line of the paragraph starting at s. The paragraph grows a line
// at a time as the early-end cut asks for it, so that a column of short
// paragraphs costs its length, not its length times its paragraphs. Growing
// reads line boxes, fonts and first letters and repairs line heights; the
// word-gap analysis of the cut changes only word gaps: the two may take
// turns, and the paragraph comes out as when grown whole first. A line
// looked at by a paragraph cut before it is repaired again as the next
// paragraph grows, to the same height.
size_t GrowParagraph(std::vector<CTextLine*>& lines, size_t s, float rightBound, float nextTop,
                     FittedFontList& fittedFonts, TextMeasureCallback measure, const LineNeighbourMap* pageNeighbours)
{
    if (IsTable(lines[s]))
        return s;
    bool firstHasTab = false;
    AnalyseWordGaps(measure, *lines[s], firstHasTab, 0.0f, fittedFonts, NeighboursOf(lines, s, pageNeighbours));
    if (firstHasTab)
        return s;
    const float r0 = HeightRatio(*lines[s], measure);
    float g1 = 0;
    size_t e = s;
    bool ended = false;
    const GrowsTo grownTo = [&](size_t k) {
        while (!ended && e < k) {
            const size_t r = e + 1;
            if (r >= lines.size() || IsTable(lines[r])) {
                ended = true;
                break;
            }
            RepairLineHeight(lines, r, nextTop, measure);
            if (!Continues(lines, s, e, r, nextTop, r0, g1, measure)) {
                ended = true;
                break;
            }
            e = r;
        }
        return e >= k;
    };
    e = CutAtEarlyEnds(lines, s, grownTo, rightBound, fittedFonts, measure, pageNeighbours);
    if (e == s + 1 && SplitsTwoLines(*lines[s], *lines[e]))
        e = s;
    return e;
}

struct LineStats {
    float averageGap = 0;
    float pitch = 0;
};

LineStats MeasurePitch(const std::vector<CTextLine*>& lines, float nextTop)
{
    LineStats stats;
    const size_t n = lines.size();
    if (n > 1) {
        float gaps = 0;
        for (size_t k = 0; k + 1 < n; ++k)
            gaps += lines[k + 1]->y - (lines[k]->y + lines[k]->height);
        stats.averageGap = gaps / static_cast<float>(n - 1);
    }
    const CTextLine& first = *lines.front();
    const CTextLine& last = *lines.back();
    stats.pitch = last.y + last.height - first.y + stats.averageGap;
    stats.pitch = std::min(stats.pitch, nextTop - first.y);
    return stats;
}

// Line spacing of a paragraph of one text line; returns its bottom.
float SpaceSingleLine(CTextLine& paragraph, CTextLine& line, float pitch, float pageHeight,
                      TextMeasureCallback measure)
{
    const float m = LineTextHeight(line, measure);
    line.naturalHeight = m;
    if (pageHeight != -1 && line.y + line.height > pageHeight - 1)
        line.height = pageHeight - 1 - line.y;
    const float h = line.height;
    if (std::fabs(h - m) < 0.1f) {
        paragraph.lineSpacingMode = 1;
        paragraph.lineHeight = 12.0f;
        return line.y + m;
    }
    if (h < 0.8f * m) {
        const double multiple = std::trunc(static_cast<double>(h) / m * 240.0 + 1e-3) / 240.0;
        paragraph.lineSpacingMode = 3;
        paragraph.lineHeight = static_cast<float>(12.0 * multiple);
        return static_cast<float>(line.y + m * multiple);
    }
    paragraph.lineSpacingMode = 2;
    paragraph.lineHeight = TruncToTwip(pitch);
    return line.y + paragraph.lineHeight;
}

// Line spacing and indents of a paragraph of two or more lines; returns its bottom.
float SpaceLines(CTextLine& paragraph, const std::vector<CTextLine*>& lines, float pitch, float left, float right,
                 float& maxRight, float pageHeight, TextMeasureCallback measure)
{
    const CTextLine& first = *lines.front();
    double natural = 0;
    for (CTextLine* line : lines) {
        line->naturalHeight = LineTextHeight(*line, measure);
        natural += line->naturalHeight;
    }
    if (pageHeight != -1)
        pitch = std::min(pitch, pageHeight - 1 - first.y);
    float bottom = 0;
    const double excess = pitch - natural;
    if (excess > 0 && excess < 0.1 * static_cast<double>(lines.size())) {
        paragraph.lineSpacingMode = 1;
        paragraph.lineHeight = 12.0f;
        bottom = static_cast<float>(first.y + natural);
    } else {
        const double multiple = natural > 0 ? std::trunc(pitch / natural * 240.0 + 1e-3) / 240.0 : 1.0;
        paragraph.lineSpacingMode = 3;
        paragraph.lineHeight = static_cast<float>(12.0 * multiple);
        bottom = static_cast<float>(first.y + multiple * natural);
    }
    float smallestX = first.x;
    maxRight = -10000.0f;
    for (size_t k = 0; k < lines.size(); ++k) {
        CTextLine& line = *lines[k];
        smallestX = std::min(smallestX, line.x);
        CTextWord* last = LastWord(line);
        const float space = k + 1 < lines.size() && last != nullptr ? MeasureSpaceExtent(*last, measure).width : 0.0f;
        const float end = std::min(line.x + line.width + space, right);
        line.width = end - line.x;
        maxRight = std::max(maxRight, end);
    }
    paragraph.leftIndent = smallestX - left;
    paragraph.firstLineIndent = lines[0]->x - lines[1]->x;
    if (paragraph.firstLineIndent < 0)
        paragraph.leftIndent += -paragraph.firstLineIndent;
    paragraph.rightIndent = right - maxRight;
    return bottom;
}

std::vector<CTextLine*> LinesOf(CTextLine& container)
{
    std::vector<CTextLine*> lines;
    for (CTextBase* object : container.childLines)
        if (CTextLine* line = AsLine(object))
            lines.push_back(line);
    return lines;
}

// Lays out the paragraphs of one column (or cell) top to bottom. Returns the
// lowest bottom; `extent` receives the largest line end (at least `left`).
float SpaceColumnParagraphs(CTextLine& column, float left, float top, float right, float lastNextTop, float& extent,
                            float pageHeight, FittedFontList& fittedFonts, TextMeasureCallback measure)
{
    std::vector<LineList::iterator> positions;
    for (auto it = column.childLines.begin(); it != column.childLines.end(); ++it)
        positions.push_back(it);
    float runningTop = top;
    float lowest = top;
    extent = left;
    for (size_t i = 0; i < positions.size(); ++i) {
        CTextLine* paragraph = AsLine(*positions[i]);
        if (paragraph == nullptr || paragraph->childLines.empty())
            continue;
        const float nextY = i + 1 < positions.size() ? (*positions[i + 1])->y : lastNextTop;
        float maxRight = left;
        runningTop = SetParagraphSpacing(*paragraph, column.childLines, positions[i], left, runningTop, right, nextY,
                                         maxRight, pageHeight, fittedFonts, measure);
        extent = std::max(extent, maxRight);
        lowest = std::max(lowest, runningTop);
    }
    return lowest;
}

void FitParagraphLines(CTextLine& paragraph, float left, const FittedFontList& fittedFonts,
                       TextMeasureCallback measure)
{
    const std::vector<CTextLine*> lines = LinesOf(paragraph);
    for (size_t k = 0; k < lines.size(); ++k)
        FitLineWords(LineEnd(*lines[k]), *lines[k], k + 1 == lines.size(), fittedFonts, left, measure);
}

// Spacing of every column of one block; returns the new running page bottom.
float LayoutBlockColumns(CTextPage& page, CTextLine& block, float top, float nextTop, bool hasNext, float pageBottom,
                         FittedFontList& fittedFonts, const LineNeighbourMap& neighbours, LayoutStop stopped)
{
    const std::vector<CTextLine*> columns = LinesOf(block);
    const bool multiColumn = columns.size() > 1;
    float widestExtent = block.x;
    for (size_t j = 0; j < columns.size(); ++j) {
        CTextLine& column = *columns[j];
        const bool lastColumn = j + 1 == columns.size();
        const float left = j == 0 ? 0.0f : column.x;
        const float right = lastColumn ? page.width : columns[j + 1]->x;
        BuildColumnParagraphs(page.measure, column, right, hasNext ? nextTop : -1.0f, fittedFonts, &neighbours,
                              stopped);
        if (LayoutStopAsked(stopped))
            return pageBottom;
        float extent = left;
        const float bottom = SpaceColumnParagraphs(column, left, top, right, nextTop, extent, page.height,
                                                   fittedFonts, page.measure);
        const float slack = lastColumn ? 0.0f : right - extent;
        for (CTextBase* object : column.childLines) {
            CTextLine* paragraph = AsLine(object);
            if (paragraph == nullptr || paragraph->isSpacer)
                continue;
            if (multiColumn)
                paragraph->rightIndent -= slack;
            else if (paragraph->rightIndent < 0)
                paragraph->rightIndent = 0;
            if (paragraph->childLines.size() == 1)
                paragraph->rightIndent = 0;
        }
        const float columnTop = column.y;
        column.x = left;
        column.width = lastColumn ? page.width - left : extent - left;
        column.height = bottom - columnTop;
        widestExtent = std::max(widestExtent, extent);
        pageBottom = std::max(pageBottom, bottom);
    }
    block.width = widestExtent - block.x;
    block.height = pageBottom - block.y;
    return pageBottom;
}

}  // namespace

LineNeighbourMap FindLineNeighbours(const CTextPage& page)
{
    std::vector<const CTextLine*> lines;
    for (const CTextBase* block : page.blocks) {
        if (block->kind != nsPDFData::TEXT_KIND_BLOCK)
            continue;
        for (const CTextBase* column : static_cast<const CTextLine*>(block)->childLines)
            if (const auto* holder = dynamic_cast<const CTextLine*>(column))
                for (const CTextBase* child : holder->childLines)
                    if (const auto* line = dynamic_cast<const CTextLine*>(child); line != nullptr && !IsTable(line))
                        lines.push_back(line);
    }
    const auto centre = [](const CTextLine* line) { return line->y + line->height / 2; };
    // A neighbour overlaps the line across and lies within twice the taller
    // one's height above or below: each line is filed, and asks, with its box
    // grown by twice its height (and a point for rounding) up and down, so
    // that a page of many lines compares each only with those around it. The
    // grid hands them over in page order, which keeps the first of equals.
    const auto reachBox = [](const CTextLine* line) {
        if (!(line->height >= 0))
            return RectF{0, 0, -1, -1};  // asked by and asking every line
        const float grow = 2 * line->height + 1.0f + 1e-5f * (std::fabs(line->y) + std::fabs(line->height));
        return RectF{line->x, line->y - grow, line->width, line->height + 2 * grow};
    };
    BoxGrid grid;
    for (const CTextLine* line : lines)
        grid.Add(reachBox(line));
    LineNeighbourMap neighbours;
    for (const CTextLine* line : lines) {
        NeighbourLines& found = neighbours[line];
        grid.ForEachNear(reachBox(line), [&](std::size_t id) {
            const CTextLine* other = lines[id];
            if (other == line || std::min(LineEnd(*line), LineEnd(*other)) <= std::max(line->x, other->x))
                return false;
            const float reach = 2 * std::max(line->height, other->height);
            if (centre(other) < centre(line)) {
                if (line->y - (other->y + other->height) <= reach &&
                    (found.above == nullptr || centre(other) > centre(found.above)))
                    found.above = other;
            } else if (centre(other) > centre(line)) {
                if (other->y - (line->y + line->height) <= reach &&
                    (found.below == nullptr || centre(other) < centre(found.below)))
                    found.below = other;
            }
            return false;
        });
    }
    return neighbours;
}

void BuildWordParagraphs(CTextPage& page, LayoutStop stopped)
{
    FittedFontList fittedFonts;
    const LineNeighbourMap neighbours = FindLineNeighbours(page);
    std::vector<LineList::iterator> blocks;
    for (auto it = page.blocks.begin(); it != page.blocks.end(); ++it)
        if ((*it)->kind == nsPDFData::TEXT_KIND_BLOCK)
            blocks.push_back(it);
    float pageBottom = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        CTextLine& block = *AsLine(*blocks[i]);
        const bool hasNext = i + 1 < blocks.size();
        const float nextTop = hasNext ? (*blocks[i + 1])->y : page.height;
        const float gap = block.y - pageBottom;
        float top = pageBottom;
        if (gap > 4)
            top = block.y - InsertSpacerParagraphs(page.blocks, blocks[i], gap, false);
        pageBottom =
            LayoutBlockColumns(page, block, top, nextTop, hasNext, pageBottom, fittedFonts, neighbours, stopped);
        if (LayoutStopAsked(stopped))
            return;
    }
    for (const LineList::iterator& it : blocks)
        for (CTextLine* column : LinesOf(*AsLine(*it)))
            for (CTextLine* paragraph : LinesOf(*column))
                FitParagraphLines(*paragraph, column->x, fittedFonts, page.measure);
    for (OutOfFlowItem* item : page.outOfFlow)
        if (item != nullptr)
            LayoutOutOfFlowParagraph(*item, fittedFonts, page.measure);
}

void BuildColumnParagraphs(TextMeasureCallback measure, CTextLine& column, float rightBound, float nextTop,
                           FittedFontList& fittedFonts, const LineNeighbourMap* neighbours, LayoutStop stopped)
{
    std::vector<CTextLine*> lines;
    for (CTextBase* object : column.childLines) {
        if (CTextLine* line = AsLine(object)) {
            MarkBaselineShifts(*line);
            lines.push_back(line);
        } else {
            delete object;  // a stray word in a column has no line to stand in
        }
    }
    column.childLines.clear();
    const auto* columnCopy = dynamic_cast<const CTextLineCopy*>(&column);
    for (size_t s = 0; s < lines.size();) {
        // Each paragraph start asks: a column may hold very many. Stopped,
        // the lines left stay owned, in one last paragraph.
        const bool stop = LayoutStopAsked(stopped);
        RepairLineHeight(lines, s, nextTop, measure);
        const size_t e =
            stop ? lines.size() - 1 : GrowParagraph(lines, s, rightBound, nextTop, fittedFonts, measure, neighbours);
        CTextLine* paragraph = NewParagraph(columnCopy != nullptr, columnCopy != nullptr && columnCopy->ownsChildren);
        for (size_t k = s; k <= e; ++k)
            paragraph->childLines.push_back(lines[k]);
        if (CTextWord* first = FirstWord(lines[s]))
            paragraph->firstWordOrder = first->order;
        RecomputeLineBox(*paragraph);
        column.childLines.push_back(paragraph);
        s = e + 1;
    }
}

float SetParagraphSpacing(CTextLine& paragraph, LineList& container, LineList::iterator position, float left,
                          float top, float right, float nextTop, float& maxRight, float pageHeight,
                          FittedFontList& fittedFonts, TextMeasureCallback measure)
{
    std::vector<CTextLine*> lines = LinesOf(paragraph);
    if (lines.empty())
        return top;
    CTextLine& first = *lines.front();
    const float g = first.y - top;
    float rest = 0;
    paragraph.spaceBefore = 0;
    if (g > 4) {
        rest = InsertSpacerParagraphs(container, position, g, IsCopy(&paragraph));
        first.y -= rest;
        first.height += rest;
    } else if (g < 0) {
        paragraph.y -= g;
        paragraph.height += g;
        first.y -= g;
        first.height += g;
    } else {
        paragraph.spaceBefore = TruncToTwip(g);
        rest = g - paragraph.spaceBefore;
        first.y -= rest;
        first.height += rest;
    }
    const LineStats stats = MeasurePitch(lines, nextTop);
    if (lines.size() >= 2)
        return SpaceLines(paragraph, lines, stats.pitch, left, right, maxRight, pageHeight, measure);

    paragraph.leftIndent = first.x - left;
    paragraph.rightIndent = 0;
    paragraph.firstLineIndent = 0;
    maxRight = right;
    if (auto* table = dynamic_cast<CLogicTable*>(&first)) {
        paragraph.lineSpacingMode = 2;
        paragraph.lineHeight = table->height;
        table->height -= rest;
        return LayoutTableCellParagraphs(*table, fittedFonts, measure);
    }
    const float bottom = SpaceSingleLine(paragraph, first, stats.pitch, pageHeight, measure);
    if (LineEnd(first) > right)
        first.width = right - first.x;
    return bottom;
}

float InsertSpacerParagraphs(LineList& container, LineList::iterator before, float gap, bool asCopies)
{
    // Spacers stand in the gap above `before`, one below the other, so that
    // their boxes say where the white space is.
    float y = before != container.end() ? (*before)->y - gap : 0.0f;
    const auto insert = [&](float height) {
        CTextLine* spacer = NewParagraph(asCopies, false);
        spacer->isSpacer = true;
        spacer->lineSpacingMode = 2;
        spacer->lineHeight = height;
        spacer->y = y;
        spacer->height = height;
        y += height;
        container.insert(before, spacer);
    };
    // No page is higher than 14400 points, so a larger gap comes from a
    // damaged position: it gets a page's worth of spacers, not millions (and
    // beyond about 1.3e8 points the subtraction below would not even change
    // the gap).
    constexpr float kLargestPageSide = 14400.0f;
    gap = std::min(gap, kLargestPageSide);
    while (gap >= 20) {
        insert(10.0f);
        gap -= 10;
    }
    const float last = TruncToTwip(gap);
    insert(last);
    return gap - last;
}

float LayoutTableCellParagraphs(CLogicTable& table, FittedFontList& fittedFonts, TextMeasureCallback measure)
{
    const auto position = [](const std::vector<float>& lines, int index, float fallback) {
        return index >= 0 && static_cast<size_t>(index) < lines.size() ? lines[static_cast<size_t>(index)] : fallback;
    };
    for (LogicTableCell* cell : table.cells) {
        CTextLine* content = cell != nullptr ? AsLine(cell->content) : nullptr;
        if (content == nullptr || content->childLines.empty())
            continue;
        const float left = position(table.columnLines, cell->firstColumn - 1, content->x) + cell->borders.leftWidth;
        const float top = position(table.rowLines, cell->firstRow - 1, content->y) + cell->borders.topWidth;
        const float right = position(table.columnLines, cell->lastColumn, LineEnd(*content));
        const float bottom = position(table.rowLines, cell->lastRow, content->y + content->height);
        BuildColumnParagraphs(measure, *content, LineEnd(*content), bottom, fittedFonts);
        float extent = left;
        SpaceColumnParagraphs(*content, left, top, right, bottom, extent, -1.0f, fittedFonts, measure);
        for (CTextLine* paragraph : LinesOf(*content)) {
            if (paragraph->leftIndent > 0)
                for (CTextLine* line : LinesOf(*paragraph))
                    ForEachWord(*line, [&](CTextWord& word) { word.tabPosition += paragraph->leftIndent; });
            FitParagraphLines(*paragraph, paragraph->x, fittedFonts, measure);
        }
    }
    return table.y + table.height;
}

namespace {

// A vertical line whose letters must stay apart (shaped right-to-left words)
// can come out longer than its box on the page; the box then grows along the
// text from where the text starts, so that no word is clipped: downward for
// text read top to bottom (270), upward for text read bottom to top (90), no
// higher than the page's top.
void FitVerticalBoxToLine(OutOfFlowItem& item, CTextLine& line, TextMeasureCallback measure)
{
    const float length = WrittenLineLength(line, measure);
    if (!(length > item.height))
        return;
    if (item.angle == 90)
        item.y = std::max(0.0f, item.y + item.height - length);
    item.height = length;
}

}  // namespace

void LayoutOutOfFlowParagraph(OutOfFlowItem& item, FittedFontList& fittedFonts, TextMeasureCallback measure)
{
    CTextLine* object = AsLine(item.item);
    if (object == nullptr)
        return;
    auto* paragraph = new CTextLine(nsPDFData::TEXT_KIND_CONTAINER);
    auto* column = new CTextLine(nsPDFData::TEXT_KIND_LINE);
    paragraph->SetBox(object->Box());
    column->SetBox(object->Box());
    paragraph->firstWordOrder = column->firstWordOrder = object->firstWordOrder;
    paragraph->childLines.push_back(object);
    column->childLines.push_back(paragraph);
    item.item = column;
    if (auto* table = dynamic_cast<CLogicTable*>(object)) {
        paragraph->lineSpacingMode = 2;
        paragraph->lineHeight = table->height;
        LayoutTableCellParagraphs(*table, fittedFonts, measure);
        return;
    }
    if (item.angle != 90 && item.angle != 270)
        MarkBaselineShifts(*object);
    const float m = LineTextHeight(*object, measure);
    object->naturalHeight = m;
    const float v = item.angle == 90 || item.angle == 270 ? object->width : object->height;
    if (m <= 0 || v - m < 0.1f) {
        paragraph->lineSpacingMode = 1;
        paragraph->lineHeight = 12.0f;
    } else {
        paragraph->lineSpacingMode = 3;
        paragraph->lineHeight = v / m * 12.0f;
    }
    FitOutOfFlowLine(item.angle, *object, measure);
    if (item.angle == 90 || item.angle == 270)
        FitVerticalBoxToLine(item, *object, measure);
}
