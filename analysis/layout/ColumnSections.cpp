/*
 * Turns the columns of each block into a list of horizontal gaps and merges blocks whose gaps line
 * up. ComputeColumnGaps must run first on a block, because both page-level passes compare the gap
 * lists it leaves in ownedObjects. BuildColumnSections walks the blocks from top to bottom, grows
 * a Section while JoinSection accepts the next block, and hands the finished run to
 * MergeSectionBlocks, which builds one new block. MergeBlocksByColumnGaps works on neighbouring
 * pairs instead and moves the lines of the block with fewer gaps into the other. Lines and words
 * change owner by moving pointers between lists, so an emptied column or block is deleted only
 * after its contents have moved.
 */
#include "analysis/layout/ColumnSections.h"

#include "analysis/layout/LayoutTree.h"
#include "analysis/layout/LineAssembly.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextPage;
using namespace pwlayout;

namespace {

using BlockList = std::list<CTextBase*>;

// Serves as the border between two columns: a gap from 290 to 310 gives 300, and the left margin
// gap from -10 to 72 gives 31.
float Midpoint(const RectF& gap)
{
    return gap.x + 0.5f * gap.width;
}

float OverlapWidth(const RectF& a, const RectF& b)
{
    RectF overlap;
    RectIntersection(a, b, overlap);
    return overlap.width;
}

float OverlapHeight(const CTextBase& a, const CTextBase& b)
{
    RectF overlap;
    RectIntersection(a.Box(), b.Box(), overlap);
    return overlap.height;
}

bool StartsWithTable(const CTextLine& column)
{
    return IsTable(FirstLineOf(column));
}

// The vertical overlap of two lines when the first could give its words to
// the second; 0 otherwise, so that a table is always placed by position and
// never emptied into a text line.
float WordOverlap(const CTextBase& from, const CTextBase& into)
{
    // MoveWords dereferences both AsLine results unchecked, so an overlap above 0 is what entitles
    // PlaceLine to call it.
    const bool rawLines = from.kind == nsPDFData::TEXT_KIND_RAW_LINE && into.kind == nsPDFData::TEXT_KIND_RAW_LINE &&
                          AsLine(&from) != nullptr && AsLine(&into) != nullptr;
    return rawLines ? OverlapHeight(from, into) : 0.0f;
}

void MoveWords(CTextBase& from, CTextBase& into)
{
    CTextLine* source = AsLine(&from);
    CTextLine* target = AsLine(&into);
    RectF box;
    RectUnion(into.Box(), from.Box(), box);
    // Has to run while each line still holds its own words; after the splice the two sets can no
    // longer be told apart.
    SettleShiftsBeforeJoining(*target, *source);
    // The splice moves the words without copying and leaves the source line empty but still in its
    // own column.
    target->children.splice(target->children.end(), source->children);
    target->SetBox(box);
}

// Places one source line R in the target column. True when R was inserted
// (it leaves the source), false when its words went into a target line.
bool PlaceLine(CTextBase* r, CTextLine& target)
{
    // Needs at least one target line and lines sorted by y, since the walk dereferences begin()
    // and stops at the first place that suits. The caller ensures both.
    auto& lines = target.childLines;
    auto h = lines.begin();
    // Looks at two adjacent target lines at a time, hl and the one below it, ml, and steps down
    // until r is merged or inserted.
    while (true) {
        auto m = std::next(h);
        CTextBase* hl = *h;
        const float dH = WordOverlap(*r, *hl);
        // With no line below to compare against, a merge asks for more than 0.6 of the smaller
        // height: for heights 10 and 12 the overlap must exceed 6. Otherwise r becomes a line of
        // its own, before hl only if it ends above hl's top.
        if (m == lines.end()) {
            if (dH > 0.6 * std::min(r->height, hl->height)) {
                MoveWords(*r, *hl);
                return false;
            }
            if (hl->y > r->y + r->height)
                lines.insert(h, r);
            else
                lines.push_back(r);
            return true;
        }
        CTextBase* ml = *m;
        const float dM = WordOverlap(*r, *ml);
        if (dH > 0.3f * std::min(r->height, hl->height)) {
            // When r touches both lines, its words go to the one it overlaps more; a tie goes to
            // the upper line.
            MoveWords(*r, dH < dM ? *ml : *hl);
            return false;
        }
        if (dM > 0.3f * std::min(r->height, ml->height)) {
            // An overlap with ml above 0.6 settles the matter at once. Between 0.3 and 0.6 the
            // walk moves down first, so that ml is weighed against the line after it; if ml is the
            // last line, the 0.6 test above then fails and r is appended.
            if (dM > 0.6 * std::min(r->height, ml->height)) {
                MoveWords(*r, *ml);
                return false;
            }
            h = m;
            continue;
        }
        // Without a merge, r goes before the first of the two lines whose bottom lies below a
        // point 40% down r. With r at y 100 and height 10 the point is 104: a line ending at 95
        // stays above r, one ending at 122 comes after it.
        const float j = r->y + 0.4f * r->height;
        if (hl->y + hl->height > j) {
            lines.insert(h, r);
            return true;
        }
        if (ml->y + ml->height > j) {
            lines.insert(m, r);
            return true;
        }
        h = m;
    }
}

// Merges `source`'s lines into `target`, also when the target is empty, so
// that the caller may delete the source without losing text.
void AbsorbColumn(CTextLine& source, CTextLine& target)
{
    // MergeColumnLines returns at once when either side is empty, which would leave the lines
    // behind in the source.
    if (target.childLines.empty()) {
        AppendAll(target.childLines, source.childLines);
        RecomputeLineBox(target);
    } else {
        MergeColumnLines(source, target);
    }
}

// Distance along x from a box to the range [left, right]; 0 when they meet.
float DistanceToRange(const CTextBase& box, float left, float right)
{
    if (box.x + box.width < left)
        return left - (box.x + box.width);
    if (box.x > right)
        return box.x - right;
    return 0.0f;
}

// The interval (0-based) of a section column that a block column goes to:
// the first it fits, else the nearest.
size_t IntervalFor(const CTextLine& column, const std::vector<RectF>& gaps, size_t intervals)
{
    size_t nearest = 0;
    float best = INFINITY;
    // Reads gaps[i + 1], so the list must hold one gap more than there are intervals.
    for (size_t i = 0; i < intervals; ++i) {
        const float left = Midpoint(gaps[i]);
        const float right = Midpoint(gaps[i + 1]);
        // The right edge may pass the border by less than 2: with borders 31 and 300, a column
        // from 72 to 301 still fits.
        if (column.x > left && right + 2 > column.x + column.width)
            return i;
        const float distance = DistanceToRange(column, left, right);
        // The strict comparison keeps the leftmost interval on a tie. With borders 31, 300 and
        // 560, a column from 280 to 320 fits neither interval and is at distance 0 from both, so
        // it goes to the first.
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

// A run of consecutive blocks that may become one. It holds list iterators, which stay valid while
// other blocks are inserted or erased, but not once its own members are merged.
struct Section {
    BlockList::iterator start;
    std::vector<BlockList::iterator> members;  // empty while the section is new
    // What the gaps of all members have in common: each join replaces the list by its
    // intersections with the new block's gaps.
    std::vector<RectF> gaps;
    OrderRange range;
};

// Merging erases the members from the list, so the caller must start a new Section before it
// touches this one again.
void CloseSection(BlockList& blocks, Section& section)
{
    // A section closed before a second block was tried has no members yet, only its start.
    if (section.members.empty())
        section.members.push_back(section.start);
    if (section.members.size() >= 2) {
        // The half-open range covers exactly the members, because blocks are offered to a section
        // one after another without skipping.
        MergeSectionBlocks(blocks, section.members.front(), std::next(section.members.back()), section.gaps);
    } else if (CTextLine* block = AsLine(*section.members.front())) {
        if (!BlockContainsTable(*block))
            JoinSingleLineColumns(*block);
    }
}

// Whether block B joins the section; on joining, the section takes B.
bool JoinSection(Section& section, BlockList::iterator b)
{
    const CTextLine& block = *AsLine(*b);
    const std::vector<RectF> blockGaps = CopyRectList(block.ownedObjects);
    std::vector<std::pair<size_t, size_t>> matches;
    // Pairs come out ordered by section gap, then by block gap, so the intersections built from
    // them also run from left to right.
    for (size_t i = 0; i < section.gaps.size(); ++i)
        for (size_t j = 0; j < blockGaps.size(); ++j)
            if (OverlapWidth(section.gaps[i], blockGaps[j]) > 0)
                matches.emplace_back(i, j);
    const size_t most = std::max(section.gaps.size(), blockGaps.size());
    const OrderRange blockRange = BlockOrderRange(block);
    std::vector<RectF> candidates = IntersectRectPairs(section.gaps, blockGaps, matches);
    bool joins = false;
    // Requires as many matches as the longer list has gaps, and at least two columns. A heading
    // that spans a two-column section has only the left and right margin gaps, so it gives 2
    // matches against 3 and ends the section.
    if (matches.size() == most && most > 2) {
        std::vector<CTextLine*> members;
        for (BlockList::iterator member : section.members)
            members.push_back(AsLine(*member));
        // Overlapping order ranges mean the text runs down the columns. If the section holds ids
        // 1-10 and 41-50 and the block 11-20 and 51-60, then 11 < 50 and 60 > 1, and it joins. A
        // block that starts after the section's last id must instead continue it column by column.
        joins = (blockRange.smallest < section.range.largest && blockRange.largest > section.range.smallest) ||
                ColumnsContinueOrder(matches.size(), members, candidates, block);
    } else {
        // Two gaps on each side means one column above another; these join on position alone,
        // without a look at the reading order.
        joins = matches.size() == 2 && section.gaps.size() == 2 && blockGaps.size() == 2;
    }
    // A refused block changes nothing in the section, which the caller then closes as it stands.
    if (joins) {
        section.members.push_back(b);
        section.gaps = std::move(candidates);
        section.range.smallest = std::min(section.range.smallest, blockRange.smallest);
        section.range.largest = std::max(section.range.largest, blockRange.largest);
    }
    return joins;
}

// Each gap of the larger list must meet exactly one of the smaller. With larger gaps -10 to 72,
// 290 to 310 and 540 to 712, a block holding only the left column (gaps -10 to 72 and 290 to 712)
// passes, while a heading from 72 to 540 fails because nothing meets the middle gap.
bool GapsCorrespond(const std::vector<RectF>& larger, const std::vector<RectF>& smaller)
{
    for (const RectF& gap : larger) {
        int met = 0;
        for (const RectF& other : smaller)
            if (OverlapWidth(gap, other) > 0)
                ++met;
        if (met != 1)
            return false;
    }
    return true;
}

// Moves the lines of every column of `smaller` into the first column of
// `larger` that overlaps it horizontally, or else the nearest one.
void MergeBlockColumns(CTextLine& smaller, CTextLine& larger)
{
    if (larger.childLines.empty()) {
        AppendAll(larger.childLines, smaller.childLines);
        return;
    }
    for (CTextBase* object : smaller.childLines) {
        CTextLine* column = AsLine(object);
        if (column == nullptr)
            continue;
        CTextLine* target = nullptr;
        float best = INFINITY;
        for (CTextBase* candidate : larger.childLines) {
            CTextLine* line = AsLine(candidate);
            if (line == nullptr)
                continue;
            if (OverlapWidth(column->Box(), line->Box()) > 0) {
                target = line;
                break;
            }
            const float distance = DistanceToRange(*column, line->x, line->x + line->width);
            if (distance < best) {
                best = distance;
                target = line;
            }
        }
        // Lines are only added at the end, neither sorted nor merged by overlap;
        // RecomputeAppendedBlockBox depends on that.
        if (target != nullptr)
            AppendAll(target->childLines, column->childLines);
    }
}

// The last line of each column of a block that holds lines, in order.
using ColumnEnds = std::vector<std::pair<const CTextLine*, BlockList::iterator>>;

ColumnEnds LastLinesOf(CTextLine& block)
{
    ColumnEnds ends;
    for (CTextBase* object : block.childLines) {
        CTextLine* column = AsLine(object);
        // Tables and empty columns get no entry and are therefore measured in full later.
        if (column != nullptr && !IsTable(column) && !column->childLines.empty())
            ends.emplace_back(column, std::prev(column->childLines.end()));
    }
    return ends;
}

// RecomputeLineBox of a block whose boxes it set last, since when lines were
// only appended to its columns, after `ends` (LastLinesOf then), and the
// columns kept their order: the lines before are as they were measured, so
// each such column folds only the appended lines' boxes into the one it
// holds, which the whole fold gives too. A block merged into so costs what
// was merged into it, not all it holds.
RectF RecomputeAppendedBlockBox(CTextLine& block, const ColumnEnds& ends)
{
    auto end = ends.begin();
    return FoldChildLineBoxes(block, block.childLines.begin(), kEmptyBox, [&](CTextLine& column) {
        // The entries are in column order, so one iterator advancing in step with the columns
        // finds them all; a column that is not next in line has no entry.
        if (end == ends.end() || end->first != &column)
            return RecomputeLineBox(column);
        const BlockList::iterator last = (end++)->second;
        // The fold begins after the remembered line and starts from the box the column already
        // has. The iterator is still good because appending to a std::list invalidates none.
        return FoldChildLineBoxes(column, std::next(last), column.Box(),
                                  [](CTextLine& line) { return RecomputeLineBox(line); });
    });
}

}  // namespace

void ClearRectList(std::vector<RectF*>& list)
{
    for (RectF* rect : list)
        delete rect;
    list.clear();
}

void AppendRectCopy(std::vector<RectF*>& list, const RectF& rect)
{
    list.push_back(new RectF(rect));
}

// The indices are used unchecked, so each pair must be valid for its own list; the result has one
// rectangle per pair, in the same order.
std::vector<RectF> IntersectRectPairs(const std::vector<RectF>& first, const std::vector<RectF>& second,
                                      const std::vector<std::pair<size_t, size_t>>& pairs)
{
    std::vector<RectF> result;
    for (const auto& [i, j] : pairs) {
        RectF overlap;
        RectIntersection(first[i], second[j], overlap);
        result.push_back(overlap);
    }
    return result;
}

std::vector<RectF> CopyRectList(const std::vector<RectF*>& list)
{
    std::vector<RectF> copies;
    copies.reserve(list.size());
    for (const RectF* rect : list)
        copies.push_back(*rect);
    return copies;
}

void ComputeColumnGaps(CTextLine& block, float pageWidth)
{
    auto& columns = block.childLines;
    // Leaves without touching the gaps the block already has.
    if (columns.empty())
        return;
    ClearRectList(block.ownedObjects);
    columns.sort(CompareByX);
    // N columns give N + 1 gaps, counting both margins, so that each column lies between two of
    // them. A first column at x 72 gives a left gap from -10 to 72.
    AppendRectCopy(block.ownedObjects, RectF{-10.0f, 0.0f, columns.front()->x + 10.0f, 0.0f});
    auto p = columns.begin();
    for (auto c = std::next(p); c != columns.end();) {
        CTextLine* previous = AsLine(*p);
        CTextLine* current = AsLine(*c);
        const float g = (*c)->x - ((*p)->x + (*p)->width);
        if (g <= 1 && previous != nullptr && current != nullptr && !StartsWithTable(*previous) &&
            !StartsWithTable(*current)) {
            // p stays on the widened column, so the next one is measured against its new right
            // edge and a chain of touching columns collapses into one.
            AbsorbColumn(*current, *previous);
            delete current;
            c = columns.erase(c);
        } else {
            // Columns that overlap but may not be joined get a gap of width 0, which keeps the
            // count at one more than the columns.
            AppendRectCopy(block.ownedObjects, RectF{(*p)->x + (*p)->width, 0.0f, std::max(g, 0.0f), 0.0f});
            p = c++;
        }
    }
    const float lastRight = columns.back()->x + columns.back()->width;
    // Runs 100 past the page edge: a last column ending at 540 on a page 612 wide gives a gap from
    // 540 to 712. A column ending beyond even that gets width 0.
    AppendRectCopy(block.ownedObjects, RectF{lastRight, 0.0f, std::max(pageWidth - lastRight + 100.0f, 0.0f), 0.0f});
}

CTextLine& MergeColumnLines(CTextLine& source, CTextLine& target)
{
    if (source.childLines.empty() || target.childLines.empty())
        return target;
    // PlaceLine relies on the order of the target, and each line it inserts keeps that order for
    // the next.
    source.childLines.sort(CompareByY);
    target.childLines.sort(CompareByY);
    for (auto r = source.childLines.begin(); r != source.childLines.end();) {
        // An inserted line now belongs to the target, so it is erased here without being deleted.
        // A line that gave its words away stays behind in the source, empty.
        if (PlaceLine(*r, target))
            r = source.childLines.erase(r);
        else
            ++r;
    }
    RecomputeLineBox(target);
    return target;
}

void MergeColumnsInto(std::vector<CTextLine*> columns, CTextLine& target)
{
    if (columns.empty())
        return;
    // The list is taken by value, so sorting it does not disturb the caller's.
    std::stable_sort(columns.begin(), columns.end(), CompareByX);
    // The leftmost column is appended whole, below what earlier blocks left in the target. Further
    // columns of the same block stand beside it, so their lines are merged by overlap.
    if (columns.front() != &target)
        AppendAll(target.childLines, columns.front()->childLines);
    for (size_t i = 1; i < columns.size(); ++i)
        if (columns[i] != &target)
            AbsorbColumn(*columns[i], target);
}

void JoinSingleLineColumns(CTextLine& block)
{
    auto& columns = block.childLines;
    if (columns.size() < 2)
        return;
    // Checks every column before changing one, so a block that does not qualify is left untouched.
    // The second loop relies on this when it uses AsLine without a check.
    for (CTextBase* object : columns) {
        const CTextLine* column = AsLine(object);
        if (column == nullptr || column->childLines.size() >= 2)
            return;
        if (!column->childLines.empty() && column->childLines.front()->kind != nsPDFData::TEXT_KIND_RAW_LINE)
            return;
    }
    CTextLine* firstColumn = nullptr;
    CTextLine* firstLine = nullptr;
    for (auto it = columns.begin(); it != columns.end();) {
        CTextLine* column = AsLine(*it);
        // Empty columns are passed over and stay in the block.
        if (column->childLines.empty()) {
            ++it;
            continue;
        }
        CTextLine* line = AsLine(column->childLines.front());
        if (firstLine == nullptr) {
            firstColumn = column;
            firstLine = line;
            ++it;
            continue;
        }
        RectF box;
        RectUnion(firstLine->Box(), line->Box(), box);
        SettleShiftsBeforeJoining(*firstLine, *line);
        // Columns are visited in list order, which ComputeColumnGaps made left to right, so the
        // words are joined in that order too.
        firstLine->children.splice(firstLine->children.end(), line->children);
        firstLine->SetBox(box);
        RectUnion(firstColumn->Box(), box, box);
        firstColumn->SetBox(box);
        delete column;
        it = columns.erase(it);
    }
}

BlockList::iterator MergeSectionBlocks(BlockList& blocks, BlockList::iterator first, BlockList::iterator end,
                                       const std::vector<RectF>& sectionGaps)
{
    // A section always has two gaps or more; one column keeps the text safe
    // should it not.
    const size_t intervals = sectionGaps.size() >= 2 ? sectionGaps.size() - 1 : 1;
    std::vector<RectF> gaps = sectionGaps;
    // Fills up to the two borders that a single interval needs; IntervalFor falls back to interval
    // 0 when nothing fits.
    while (gaps.size() < intervals + 1)
        gaps.push_back(RectF{-INFINITY, 0.0f, 0.0f, 0.0f});
    auto* merged = new CTextLine(nsPDFData::TEXT_KIND_BLOCK);
    const CTextLine* firstBlock = AsLine(*first);
    merged->firstWordOrder = firstBlock != nullptr ? firstBlock->firstWordOrder : -1;
    std::vector<CTextLine*> targets;
    // Each interval gets a column, even if no text reaches it, so targets[i] always stands for
    // interval i.
    for (size_t i = 0; i < intervals; ++i) {
        auto* column = new CTextLine(nsPDFData::TEXT_KIND_LINE);
        column->firstWordOrder = -1;
        merged->childLines.push_back(column);
        targets.push_back(column);
    }
    // Going through the blocks from top to bottom puts the upper block's lines ahead of the lower
    // one's in each column.
    for (auto it = first; it != end; ++it) {
        CTextLine* block = AsLine(*it);
        if (block == nullptr)
            continue;
        std::vector<std::vector<CTextLine*>> perInterval(intervals);
        for (CTextBase* object : block->childLines)
            if (CTextLine* column = AsLine(object))
                perInterval[IntervalFor(*column, gaps, intervals)].push_back(column);
        for (size_t i = 0; i < intervals; ++i)
            MergeColumnsInto(perInterval[i], *targets[i]);
    }
    // Waits until every block has handed over its lines. Deleting the objects leaves the list
    // nodes intact, so the range can still be erased afterwards.
    for (auto it = first; it != end; ++it)
        delete *it;
    const auto position = blocks.erase(first, end);
    RecomputeLineBox(*merged);
    // The new block takes the place of the run, which keeps the page's blocks in vertical order.
    return blocks.insert(position, merged);
}

bool BlockContainsTable(const CTextLine& block)
{
    for (const CTextBase* object : block.childLines)
        if (const CTextLine* column = AsLine(object))
            for (const CTextBase* line : column->childLines)
                if (IsTable(line))
                    return true;
    return false;
}

bool ColumnsContinueOrder(size_t intervals, const std::vector<CTextLine*>& sectionBlocks,
                          const std::vector<RectF>& sectionGaps, const CTextLine& block)
{
    bool anyInterval = false;
    // JoinSection passes the number of gaps here; starting at 1, the loop visits one interval
    // fewer, each between gaps i - 1 and i.
    for (size_t i = 1; i < intervals && i < sectionGaps.size(); ++i) {
        const float left = Midpoint(sectionGaps[i - 1]);
        const float right = Midpoint(sectionGaps[i]);
        // A column that touches or crosses a border counts for no interval and has no say in the
        // result.
        auto inside = [&](const CTextBase* column) { return column->x > left && column->x + column->width < right; };
        bool sectionHas = false;
        int a = -1;
        for (const CTextLine* member : sectionBlocks)
            for (const CTextBase* object : member->childLines)
                if (const CTextLine* column = AsLine(object); column != nullptr && inside(column)) {
                    sectionHas = true;
                    a = std::max(a, ColumnOrderRange(*column).largest);
                }
        if (!sectionHas)
            continue;
        bool blockHas = false;
        int c = 65535;
        for (const CTextBase* object : block.childLines)
            if (const CTextLine* column = AsLine(object); column != nullptr && inside(column)) {
                blockHas = true;
                c = std::min(c, ColumnOrderRange(*column).smallest);
            }
        if (!blockHas)
            continue;
        // A single interval that does not continue refuses the block: if the section's column ends
        // at 10, the block's must start at 11, and 21 fails.
        if (c != a + 1)
            return false;
        anyInterval = true;
    }
    return anyInterval;
}

void BuildColumnSections(CTextPage& page, LayoutStop stopped)
{
    BlockList& blocks = page.blocks;
    // The gaps must be ready for all blocks before the walk, since a section copies them as soon
    // as a second block is tried.
    for (CTextBase* object : blocks)
        if (CTextLine* block = AsLine(object))
            ComputeColumnGaps(*block, page.width);
    blocks.sort(CompareByY);
    if (blocks.empty())
        return;
    // Only the block shape takes part; anything else is left where it is.
    auto usable = [](CTextBase* object) { return AsLine(object) != nullptr; };
    if (blocks.size() == 1) {
        if (usable(blocks.front()))
            JoinSingleLineColumns(*AsLine(blocks.front()));
        return;
    }
    Section section{blocks.begin(), {}, {}, {}};
    auto b = std::next(blocks.begin());
    while (b != blocks.end()) {
        // An open section only names blocks still in the list: leaving it
        // unclosed leaves the page whole.
        if (LayoutStopAsked(stopped))
            return;
        CTextLine* first = AsLine(*section.start);
        CTextLine* block = AsLine(*b);
        // A block with a table cannot open a section, so the next candidate becomes the start.
        if (first == nullptr || block == nullptr || BlockContainsTable(*first)) {
            section = Section{b, {}, {}, {}};
            ++b;
        } else if (BlockContainsTable(*block)) {
            // A table block is left alone: the run above it is closed, and a new section starts
            // after it.
            CloseSection(blocks, section);
            section = Section{std::next(b), {}, {}, {}};
            // Stops here because std::next must not be applied to end().
            if (section.start == blocks.end())
                return;
            b = std::next(section.start);
        } else {
            // The start becomes a member only now, when there is a plain block to compare it with;
            // until then its gaps and order range are not needed.
            if (section.members.empty()) {
                section.members.push_back(section.start);
                section.range = BlockOrderRange(*first);
                section.gaps = CopyRectList(first->ownedObjects);
            }
            if (!JoinSection(section, b)) {
                // The refused block is not part of the closed run, so b survives the merge and
                // opens the next section.
                CloseSection(blocks, section);
                section = Section{b, {}, {}, {}};
            }
            ++b;
        }
    }
    // Closes the run that reached the end of the page. The start is valid here because every close
    // inside the loop is followed by a new section.
    if (usable(*section.start) && !BlockContainsTable(*AsLine(*section.start)))
        CloseSection(blocks, section);
}

void MergeBlocksByColumnGaps(CTextPage& page, LayoutStop stopped)
{
    BlockList& blocks = page.blocks;
    for (CTextBase* object : blocks)
        if (CTextLine* block = AsLine(object))
            ComputeColumnGaps(*block, page.width);
    if (LayoutStopAsked(stopped))
        return;
    blocks.sort(CompareByY);
    // Once stopped, the remaining pairs are kept as they are.
    bool halted = false;
    // The block that took the last merge, when its boxes are still as that
    // merge recomputed them: the next merge into it only appends lines to
    // its columns, and only those are measured.
    const CTextLine* recomputed = nullptr;
    MergeNeighbours(blocks, [&page, &halted, &recomputed, stopped](CTextLine& first, CTextLine& second) {
        // Once set, halted stays set, so the remaining pairs are refused without asking again.
        if (halted || (halted = LayoutStopAsked(stopped)))
            return PairMerge::Keep;
        // With equally many gaps the first block survives.
        const bool firstLarger = first.ownedObjects.size() >= second.ownedObjects.size();
        CTextLine& larger = firstLarger ? first : second;
        CTextLine& smaller = firstLarger ? second : first;
        if (!GapsCorrespond(CopyRectList(larger.ownedObjects), CopyRectList(smaller.ownedObjects)))
            return PairMerge::Keep;
        std::optional<ColumnEnds> ends;
        // Must be taken before the merge, while the last line of each column is still the last one
        // measured.
        if (recomputed == &larger && !IsTable(&larger) && !larger.childLines.empty())
            ends = LastLinesOf(larger);
        MergeBlockColumns(smaller, larger);
        // Forgets the block before it is deleted, so that no later pair is compared with a
        // dangling pointer.
        if (recomputed == &smaller)
            recomputed = nullptr;
        delete &smaller;
        if (ends)
            RecomputeAppendedBlockBox(larger, *ends);
        else
            RecomputeLineBox(larger);
        // Columns joined by their gaps change: the next merge measures all again.
        const std::size_t columns = larger.childLines.size();
        // Works from the column boxes just recomputed; columns widened by the merge may now touch
        // and be joined.
        ComputeColumnGaps(larger, page.width);
        recomputed = larger.childLines.size() == columns ? &larger : nullptr;
        return firstLarger ? PairMerge::IntoFirst : PairMerge::IntoSecond;
    });
}
