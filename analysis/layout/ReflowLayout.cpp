/*
 * Lays out a page for reflowing text, then cuts each column's lines into paragraphs.
 * LayoutReflowPage runs first: it assembles lines, merges blocks and columns, resolves overlapping
 * lines, builds sections and tidies, changing the page tree in place and deleting what it absorbs.
 * BuildReflowParagraphs then takes the lines out of each column and puts them back inside
 * containers. Its tests slide a window of three lines down the column and compare right ends, word
 * widths, sizes, links and vertical gaps to tell a wrapped line from a deliberate break. All of
 * this works on raw pointers, so each merge or regrouping must hand its objects to one owner.
 */
#include "analysis/layout/ReflowLayout.h"

#include "analysis/layout/Blocks.h"
#include "analysis/layout/ColumnSections.h"
#include "analysis/layout/LayoutTree.h"
#include "analysis/layout/LineAssembly.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextPage;
using nsPDFData::CTextWord;
using namespace pwlayout;

namespace {

// Stands in for the width of a space on this line: the white between its last two words, or 0 when
// it has fewer than two.
float GapBeforeLastWord(CTextLine& line)
{
    const std::vector<CTextWord*> words = WordsOf(line);
    if (words.size() < 2)
        return 0.0f;
    const CTextWord& before = *words[words.size() - 2];
    return words.back()->x - Right(before);
}

// A line without words, or with a single word under four characters (a bullet or a number, say),
// gives too little to judge a wrap by.
bool IsShortLine(CTextLine& line)
{
    const std::vector<CTextWord*> words = WordsOf(line);
    return words.size() < 2 && (words.empty() || words.front()->text.size() < 4);
}

bool SameLink(const CTextWord* a, const CTextWord* b)
{
    // Two missing words count as the same link, one missing word as a different one.
    if (a == nullptr || b == nullptr)
        return a == b;
    // The link kind of `a` picks what is compared: the number for an anchor, the target otherwise.
    if (a->linkKind == LinkKind::Anchor)
        return a->anchorNumber == b->anchorNumber;
    return a->linkTarget == b->linkTarget;
}

float FirstWordWidth(CTextLine& line)
{
    const CTextWord* first = FirstWord(&line);
    return first != nullptr ? first->width : 0.0f;
}

float SizeOf(const CTextWord* word)
{
    // A missing word has size 0, so against text of normal size it fails the 0.6 tolerance in
    // RunsOn.
    return word != nullptr ? word->style.size : 0.0f;
}

// The line `after` could have started on `line`: its first word fits after it.
bool HadRoomFor(CTextLine& line, CTextLine& after, float widest)
{
    // A line ending at 200 with a gap of 3, followed by a word 40 wide, needs 243. With a widest
    // line of 300 the word would have fitted, so the break was deliberate; with 240 it had to
    // wrap.
    return Right(line) + GapBeforeLastWord(line) + FirstWordWidth(after) < widest;
}

// Line `after` runs on from `line` in size and link.
bool RunsOn(CTextLine& line, CTextLine& after, bool checkLink)
{
    const CTextWord* last = LastWord(line);
    const CTextWord* first = FirstWord(&after);
    if (std::fabs(SizeOf(last) - SizeOf(first)) > 0.6f)
        return false;
    return !checkLink || SameLink(last, first);
}

float VerticalGap(const CTextBase& a, const CTextBase& b)
{
    // Absolute, so an overlap counts like a gap: under a line at y 100 with height 12, lines at
    // 110 and at 114 are both 2 away.
    return std::fabs(b.y - (a.y + a.height));
}

// A ratio of gaps; a zero divisor is infinite, but 0 / 0 passes.
float GapRatio(float larger, float smaller)
{
    // Infinity exceeds the callers' limit of 4, so lines that touch on one side and stand apart on
    // the other fail, while lines that touch on both sides pass.
    if (smaller == 0)
        return larger == 0 ? 0.0f : std::numeric_limits<float>::infinity();
    return larger / smaller;
}

// C's second word must not begin left of B's start.
bool SecondWordLeftOf(CTextLine& b, CTextLine& c)
{
    const std::vector<CTextWord*> words = WordsOf(c);
    return words.size() >= 2 && words[1]->x < b.x;
}

// A one-word line C indented against B passes only for a CJK start within
// two and a half characters.
bool OneWordIndentFails(CTextLine& b, CTextLine& c)
{
    const std::vector<CTextWord*> words = WordsOf(c);
    if (words.size() != 1 || std::fabs(c.x - b.x) <= 4)
        return false;
    const CTextWord& word = *words.front();
    // Words starting below U+3001, Latin text among them, fail here, as does an empty word.
    if (word.text.empty() || word.text.front() < L'\u3001')
        return true;
    // Without character boxes the whole word's width stands for one character, which allows a
    // wider indent.
    const float charWidth = word.charBoxes.empty() ? word.width : word.charBoxes.front().width;
    // With a character 12 wide, an indent up to 30 passes. A line starting left of `b` gives a
    // negative difference and passes too.
    return c.x - b.x > 2.5f * charWidth;
}

// Empties the column and hands its lines to the caller, who must put each one back under some
// owner. Objects that are not lines are deleted here.
std::vector<CTextLine*> TakeLines(CTextLine& column)
{
    std::vector<CTextLine*> lines;
    for (CTextBase* object : column.childLines) {
        if (CTextLine* line = AsLine(object))
            lines.push_back(line);
        else
            delete object;
    }
    column.childLines.clear();
    return lines;
}

// Wraps lines `first` to `last`, both included, in a new container that the column receives. The
// container's order is that of the first line's first word, or -1 if that line has none.
void AppendParagraph(CTextLine& column, const std::vector<CTextLine*>& lines, size_t first, size_t last)
{
    auto* paragraph = new CTextLine(nsPDFData::TEXT_KIND_CONTAINER);
    paragraph->firstWordOrder = -1;
    for (size_t k = first; k <= last; ++k)
        paragraph->childLines.push_back(lines[k]);
    if (const CTextWord* word = FirstWord(lines[first]))
        paragraph->firstWordOrder = word->order;
    RecomputeLineBox(*paragraph);
    column.childLines.push_back(paragraph);
}

void BuildColumnReflowParagraphs(CTextLine& column)
{
    const float columnRight = Right(column);
    const std::vector<CTextLine*> lines = TakeLines(column);
    for (CTextLine* line : lines)
        MarkBaselineShifts(*line);
    const size_t n = lines.size();
    const auto at = [&](size_t k) { return k < n ? lines[k] : nullptr; };
    // Each line ends up in exactly one paragraph: `last` starts at `i`, so a line that joins
    // nothing becomes a paragraph of its own and the loop still advances.
    for (size_t i = 0; i < n;) {
        CTextLine* p = lines[i];
        CTextLine* next = at(i + 1);
        const ReflowStart start = StartsReflowParagraph(*p, next, at(i + 2));
        size_t last = i;
        if (start.starts) {
            last = i + 2;
            while (last + 1 < n && ContinuesReflowParagraph(*lines[last - 1], *lines[last], *lines[last + 1]))
                ++last;
        } else if (next != nullptr && start.keepPair && JoinsTwoLineParagraph(*p, *next, columnRight)) {
            // Also reached at the end of a column, where no third line exists and `keepPair` has
            // its default of true.
            last = i + 1;
        }
        AppendParagraph(column, lines, i, last);
        i = last + 1;
    }
}

// True when the block's words (at least one) share one font name; `largest`
// receives their largest size.
bool OneFontName(CTextLine& block, std::wstring& name, float& largest)
{
    CTextLine* column = FirstColumn(&block);
    if (column == nullptr)
        return false;
    bool any = false;
    for (CTextBase* object : column->childLines) {
        CTextLine* raw = AsLine(object);
        if (raw == nullptr || IsTable(raw))
            return false;
        for (CTextWord* word : WordsOf(*raw)) {
            if (any && word->style.fontName != name)
                return false;
            name = word->style.fontName;
            largest = any ? std::max(largest, word->style.size) : word->style.size;
            any = true;
        }
    }
    // False for a block without words; `name` and `largest` hold a usable result only when this
    // returns true.
    return any;
}

bool HoldsAtMostOneLine(CTextLine& block)
{
    // Blocks with no column or no line pass as well; OneFontName turns those away afterwards.
    if (block.childLines.size() > 1)
        return false;
    const CTextLine* column = FirstColumn(&block);
    return column == nullptr || column->childLines.size() <= 1;
}

void SetVertical(CTextBase& object, float y, float height)
{
    object.y = y;
    object.height = height;
}

// Sorts a column's lines and deletes those without words (tables stay).
void TidyReflowColumn(CTextLine& column, bool /*firstColumn*/)
{
    auto& lines = column.childLines;
    lines.sort(CompareByY);
    for (auto l = lines.begin(); l != lines.end();) {
        if (IsTable(*l) || HoldsWords(*l)) {
            ++l;
        } else {
            // The list holds plain pointers, so the line is deleted before its node is erased;
            // erase then gives the next position, which is why only the other branch advances.
            delete *l;
            l = lines.erase(l);
        }
    }
}

bool IsWordLine(const CTextBase* object)
{
    return object != nullptr && object->kind == nsPDFData::TEXT_KIND_RAW_LINE && AsLine(object) != nullptr;
}

// Pass 1 over one column: lines lying on one another are merged (repeats
// dropped) or joined; nothing leaves the flow, tables are passed over.
void JoinReflowOverlaps(CTextLine& column, std::vector<CTextWord*>& dropped)
{
    auto& lines = column.childLines;
    lines.sort(CompareByY);
    MergeNeighbours(lines, [&dropped](CTextLine& a, CTextLine& b) {
        RectF overlap;
        RectIntersection(b.Box(), a.Box(), overlap);
        const float minH = std::min(a.height, b.height);
        const float minW = std::min(a.width, b.width);
        if (!(overlap.height > 0.2 * minH) || IsTable(&a) || IsTable(&b))
            return PairMerge::Keep;
        // Joining takes far more than a touch: heights 10 and 12 must share over 8 points. Lines
        // that overlap less stay apart here and are left to SpreadReflowRuns.
        if (!(overlap.height > 0.8 * minH) || !IsWordLine(&a) || !IsWordLine(&b))
            return PairMerge::Keep;
        // Lines sharing over half the narrower width are first tried as repeats or interleaved
        // text. Only if MergeRawLines accepts them is `b` deleted here; otherwise the checks below
        // decide.
        if (overlap.width > 0.5 * minW && MergeRawLines(a, b, 0, &dropped)) {
            delete &b;
            return PairMerge::IntoFirst;
        }
        // Lines that nearly cover each other but could not be merged stay separate, since putting
        // one's words before or after the other's would give a false reading order.
        if (overlap.width > 0.8f * minW)
            return PairMerge::Keep;
        RectF box;
        RectUnion(a.Box(), b.Box(), box);
        // The words of `b` go before or after those of `a` according to which line starts further
        // left. Splicing empties the list of `b`, so deleting it leaves the moved words alone.
        a.children.splice(a.x > b.x ? a.children.begin() : a.children.end(), b.children);
        a.SetBox(box);
        delete &b;
        return PairMerge::IntoFirst;
    });
}

// Pass 2 over one column: every run of lines that touch or overlap is spread
// evenly over the height it covers.
void SpreadReflowRuns(CTextLine& column, TextMeasureCallback measure)
{
    auto& lines = column.childLines;
    lines.sort(CompareByY);
    std::vector<CTextLine*> run;
    float top = 0;
    // Closes a run with its lowest line, whose bottom edge ends the height to share out, and
    // empties it for the next.
    const auto spread = [&](CTextLine* last) {
        run.push_back(last);
        DistributeLinesVertically(run, top, last->y + last->height, measure);
        run.clear();
    };
    for (auto it = lines.begin(); it != lines.end() && std::next(it) != lines.end(); ++it) {
        CTextLine* l = AsLine(*it);
        CTextLine* n = AsLine(*std::next(it));
        if (l == nullptr || n == nullptr)
            continue;
        RectF overlap;
        RectIntersection(n->Box(), l->Box(), overlap);
        // Zero means the lines just touch. A line is added when it meets the next one, so the last
        // of a run is added by `spread`: for lines at 100-112, 110-122 and 130-142, the first two
        // are spread over 100 to 122.
        if (overlap.height >= 0) {
            if (run.empty())
                top = l->y;
            run.push_back(l);
        } else if (!run.empty()) {
            spread(l);
        }
    }
    // A run that reaches the end of the column meets no gap to close it, so the last line does.
    if (!run.empty())
        if (CTextLine* last = AsLine(lines.back()))
            spread(last);
}

}  // namespace

bool IsLeaderLine(CTextLine& rawLine)
{
    int count = 0;
    // `count` holds repeats of `previous`, and more than six make a leader. As `previous` starts
    // as a full stop, seven leading full stops are enough, while eight hyphens are needed there.
    // The count runs on across words, so stops set as separate words add up too.
    wchar_t previous = L'.';
    for (const CTextWord* word : WordsOf(rawLine)) {
        for (const wchar_t c : word->text) {
            const bool leader = c == L'-' || c == L'.' || c == L'_' || c == L'\u00B7';
            if (!leader) {
                count = 0;
            } else if (c == previous) {
                if (++count > 6)
                    return true;
            } else {
                previous = c;
                count = 0;
            }
        }
    }
    return false;
}

ReflowStart StartsReflowParagraph(CTextLine& a, CTextLine* b, CTextLine* c)
{
    ReflowStart result;
    if (b == nullptr || c == nullptr || IsShortLine(a) || IsShortLine(*b))
        return result;
    const float widest = std::max({Right(a), Right(*b), Right(*c)});
    if (HadRoomFor(a, *b, widest) || !RunsOn(a, *b, true))
        return result;
    if (HadRoomFor(*b, *c, widest) || !RunsOn(*b, *c, false))
        return result;
    if (SecondWordLeftOf(*b, *c) || OneWordIndentFails(*b, *c))
        return result;
    // Checked before the gaps, so that `keepPair` is cleared only when `b` and `c` have passed as
    // running text.
    if (!SameLink(LastWord(*b), FirstWord(c)))
        return result;
    const float above = VerticalGap(a, *b);
    const float below = VerticalGap(*b, *c);
    if (below < above) {
        // The second line is clearly nearer the third, so it must not be paired with the first:
        // gaps of 14 above and 7 below fail, as 7 is under 8.4 and over 6. Gaps of 6 or less are
        // judged by the ratio alone: 8 and 3 pass, 10 and 2 do not.
        if ((below < 0.6f * above && below > 6) || GapRatio(above, below) > 4) {
            result.keepPair = false;
            return result;
        }
    } else if ((above < 0.6f * below && above > 6) || GapRatio(below, above) > 4) {
        // Here the first two lines are the closer ones, so `keepPair` stays true and they may
        // still form a paragraph of two.
        return result;
    }
    result.starts = !IsLeaderLine(a) && !IsLeaderLine(*b) && !IsLeaderLine(*c);
    return result;
}

// `a` and `b` are already in the paragraph, so the gap between them is the measure for the gap
// down to `c`.
bool ContinuesReflowParagraph(CTextLine& a, CTextLine& b, CTextLine& c)
{
    if (IsShortLine(a))
        return false;
    const float widest = std::max({Right(a), Right(b), Right(c)});
    if (HadRoomFor(b, c, widest) || !RunsOn(b, c, true))
        return false;
    if (SecondWordLeftOf(b, c))
        return false;
    const float above = VerticalGap(a, b);
    const float below = VerticalGap(b, c);
    float ratio = 0;
    if (below < above) {
        if (below < 0.6f * above && below > 6)
            return false;
        ratio = GapRatio(above, below);
    } else {
        if (above < 0.6f * below && above > 6)
            return false;
        ratio = GapRatio(below, above);
    }
    // Catches small gaps that the 60 percent tests let through: 2 above and 9 below give 4.5 and
    // end the paragraph.
    return ratio <= 4 && !IsLeaderLine(b);
}

bool JoinsTwoLineParagraph(CTextLine& p, CTextLine& n, float columnRight)
{
    if (IsShortLine(p))
        return false;
    // With only two lines, the second sets the width to fill. If the first ends at 300 and the gap
    // and next word take 33, a second line ending at 340 shows that the word would have fitted.
    if (Right(n) > Right(p) + GapBeforeLastWord(p) + FirstWordWidth(n) || !RunsOn(p, n, true))
        return false;
    // A first line ending more than 60 points short of the column's right edge is taken as a
    // deliberate break.
    if (columnRight > Right(p) + 60)
        return false;
    return !IsLeaderLine(p) && !IsLeaderLine(n);
}

void BuildReflowParagraphs(CTextPage& page)
{
    for (CTextBase* blockObject : page.blocks) {
        CTextLine* block = AsLine(blockObject);
        if (block == nullptr || block->kind != nsPDFData::TEXT_KIND_BLOCK)
            continue;
        for (CTextBase* columnObject : block->childLines)
            if (CTextLine* column = AsLine(columnObject))
                BuildColumnReflowParagraphs(*column);
    }
}

void EqualizeSameFontLineHeights(CTextLine& first, CTextLine& second)
{
    if (!HoldsAtMostOneLine(first) || !HoldsAtMostOneLine(second))
        return;
    std::wstring firstName;
    std::wstring secondName;
    float firstSize = 0;
    float secondSize = 0;
    if (!OneFontName(first, firstName, firstSize) || !OneFontName(second, secondName, secondSize))
        return;
    if (firstName != secondName || std::fabs(firstSize - secondSize) > 0.1f)
        return;
    // At equal heights the second block counts as the taller, so it simply moves to the y of the
    // first.
    CTextLine& taller = second.height < first.height ? first : second;
    const CTextLine& shorter = &taller == &first ? second : first;
    const float y = shorter.y;
    const float height = shorter.height;
    for (CTextBase* columnObject : taller.childLines) {
        CTextLine* column = AsLine(columnObject);
        if (column == nullptr)
            continue;
        for (CTextBase* lineObject : column->childLines) {
            if (CTextLine* raw = AsLine(lineObject)) {
                for (CTextWord* word : WordsOf(*raw))
                    SetVertical(*word, y, height);
                SetVertical(*raw, y, height);
            }
        }
        SetVertical(*column, y, height);
    }
    SetVertical(taller, y, height);
}

void AssembleReflowLines(CTextPage& page)
{
    AssembleLines(page, true);
}

void MergeReflowColumns(CTextLine& block)
{
    MergeOverlappingColumns(block);
    // The neighbour merge compares adjacent columns, so they must stand from left to right.
    block.childLines.sort(CompareByX);
    MergeNeighbours(block.childLines, [](CTextLine& left, CTextLine& right) {
        RectF overlap;
        RectIntersection(left.Box(), right.Box(), overlap);
        // A negative overlap width is a gap: columns 3 points apart give -3 and are joined if they
        // also share over 0.8 of the shorter one's height.
        if (!(overlap.height > 0.8f * std::min(left.height, right.height) && overlap.width > -4))
            return PairMerge::Keep;
        // The appended lines are not in y order; JoinReflowOverlaps sorts the column again before
        // it compares neighbours.
        AppendAll(left.childLines, right.childLines);
        RectF box;
        RectUnion(left.Box(), right.Box(), box);
        left.SetBox(box);
        delete &right;
        return PairMerge::IntoFirst;
    });
}

void LayoutReflowPage(CTextPage& page)
{
    if (page.blocks.empty())
        return;
    AssembleReflowLines(page);
    MergeOverlappingBlocks(page);
    for (CTextBase* object : page.blocks)
        if (CTextLine* block = AsLine(object))
            MergeReflowColumns(*block);
    // Comes after the column merge because it compares lines within one column; lines in columns
    // still apart would not meet.
    ResolveReflowOverlappingLines(page);
    BuildColumnSections(page);
    // Last, so that columns are left sorted by y and without wordless lines, as
    // BuildReflowParagraphs expects.
    TidyBlocks(page, TidyReflowColumn);
}

void ResolveReflowOverlappingLines(CTextPage& page)
{
    // Joining runs before spreading, so that two halves of one line are not pushed apart as if
    // they were two lines.
    ResolveBlockOverlaps(page, JoinReflowOverlaps,
                         [&page](CTextLine& column) { SpreadReflowRuns(column, page.measure); });
}
