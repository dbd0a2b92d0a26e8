/*
 * Moves the text lying in one table cell out of the area's line copies and arranges it as the
 * cell's content. A scratch list carries the data: blocks are gathered into it by box overlap and
 * word centres, neighbours in word order are merged or dropped, and what remains is sorted by y
 * and joined into visual lines. The steps depend on that order, since the last one deletes the
 * blocks and leaves the list empty. Blocks hold columns, columns hold raw lines and raw lines hold
 * words. The order field of a word records whether it went into the cell or was dropped.
 */
#include "analysis/tables/CellFilling.h"

#include "analysis/layout/LayoutTree.h"
#include "analysis/layout/LineAssembly.h"

#include <algorithm>
#include <cmath>

using nsPDFData::CLogicTable;
using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextLineCopy;
using nsPDFData::CTextWord;

namespace {

RectF Intersection(const RectF& a, const RectF& b)
{
    RectF overlap;
    RectIntersection(a, b, overlap);
    return overlap;
}

// Deciding by the centre puts a word that crosses a cell edge on exactly one side. With the edge
// at 100, a word at x 80 and 30 wide has its centre at 95 and lies before it; at x 90 the centre
// is 105 and it lies beyond.
float CentreX(const CTextBase& word)
{
    return word.x + word.width * 0.5f;
}

// An empty line of the given kind that shares (never owns) the words later
// moved into it, like every other line of the area's copies.
CTextLineCopy* NewEmptyCopy(int kind, int firstWordOrder)
{
    CTextLine prototype(kind);
    prototype.firstWordOrder = firstWordOrder;
    return new CTextLineCopy(prototype);
}

template <typename Visit>
void ForEachRawLine(CTextLine& block, Visit&& visit)
{
    for (CTextBase* columnBase : block.childLines) {
        if (CTextLine* column = pwlayout::AsLine(columnBase)) {
            for (CTextBase* raw : column->childLines) {
                if (CTextLine* rawLine = pwlayout::AsLine(raw))
                    visit(*rawLine);
            }
        }
    }
}

// Calls `test` on each word centre of a one-column block's first column;
// true at the first that passes. False for blocks of two or more columns.
template <typename Test>
bool AnyWordCentre(CTextLine& block, Test&& test)
{
    if (block.childLines.size() != 1)
        return false;
    CTextLine* column = pwlayout::FirstColumn(&block);
    if (column == nullptr)
        return false;
    for (CTextBase* raw : column->childLines) {
        CTextLine* rawLine = pwlayout::AsLine(raw);
        if (rawLine == nullptr)
            continue;
        for (const CTextBase* word : rawLine->children) {
            if (test(CentreX(*word)))
                return true;
        }
    }
    return false;
}

void DeleteLine(CTextBase* line)
{
    delete line;
}

}  // namespace

// Rows and columns count from 1 while the line arrays count from 0, so a cell spanning columns 2
// to 3 runs from columnLines[1] to columnLines[3]. The first row and column must be at least 1,
// and the last ones must be valid indexes into the line arrays.
RectF CellBox(const LogicTableCell& cell, const CLogicTable& table)
{
    const float x0 = table.columnLines[cell.firstColumn - 1];
    const float x1 = table.columnLines[cell.lastColumn];
    const float y0 = table.rowLines[cell.firstRow - 1];
    const float y1 = table.rowLines[cell.lastRow];
    return RectF{x0, y0, x1 - x0, y1 - y0};
}

bool HasWordBeforeCellRight(CTextLine& block, const RectF& cellBox)
{
    const float right = cellBox.x + cellBox.width;
    return AnyWordCentre(block, [right](float centre) { return centre <= right; });
}

bool HasWordBeyondCellRight(CTextLine& block, const RectF& cellBox)
{
    const float right = cellBox.x + cellBox.width;
    return AnyWordCentre(block, [right](float centre) { return centre > right; });
}

// Moves words by splicing pointers from the old raw lines to new ones, so no word is copied. Only
// the first column is looked at. The block may come back without any child line, which the caller
// has to check.
CTextLineCopy* SplitBlockAtCellRight(const RectF& cellBox, CTextLine& block)
{
    CTextLine* column = pwlayout::FirstColumn(&block);
    if (column == nullptr)
        return nullptr;
    const float right = cellBox.x + cellBox.width;
    CTextLineCopy* newBlock = NewEmptyCopy(nsPDFData::TEXT_KIND_BLOCK, block.firstWordOrder);
    CTextLineCopy* newColumn = NewEmptyCopy(nsPDFData::TEXT_KIND_LINE, column->firstWordOrder);
    newBlock->childLines.push_back(newColumn);

    for (auto it = column->childLines.begin(); it != column->childLines.end();) {
        CTextLine* raw = pwlayout::AsLine(*it);
        if (raw == nullptr) {
            ++it;
            continue;
        }
        CTextLineCopy* newRaw = nullptr;
        // Stops at the first word beyond the edge; a word after it stays in the old line even if
        // its centre lies further left. The new raw line is made only once a word qualifies, so
        // the new column gets no empty lines.
        while (!raw->children.empty() && CentreX(*raw->children.front()) <= right) {
            if (newRaw == nullptr) {
                newRaw = NewEmptyCopy(nsPDFData::TEXT_KIND_RAW_LINE, raw->firstWordOrder);
                newColumn->childLines.push_back(newRaw);
            }
            newRaw->children.push_back(raw->children.front());
            raw->children.pop_front();
        }
        if (raw->children.empty()) {
            DeleteLine(raw);
            it = column->childLines.erase(it);
        } else {
            ++it;
        }
    }
    if (column->childLines.empty()) {
        block.childLines.remove(column);
        DeleteLine(column);
    }
    if (newColumn->childLines.empty()) {
        delete newBlock;
        return nullptr;
    }
    // Only the new block's box is refreshed here. The old block keeps its former box until the
    // caller recomputes it, as GatherCellText does.
    RecomputeLineBox(*newBlock);
    return newBlock;
}

void GatherCellText(const LogicTableCell& cell, const CLogicTable& table, LineCopyList& lines,
                    LineCopyList& scratch)
{
    const RectF box = CellBox(cell, table);
    const float top = box.y;
    const float bottom = box.y + box.height;
    for (auto it = lines.begin(); it != lines.end();) {
        CTextLineCopy* block = *it;
        if (top > block->y + block->height) {
            ++it;
            continue;
        }
        // The list is sorted by y, so every later block starts below the cell too and the walk can
        // end. A block wholly above the cell is merely skipped, because later ones may still reach
        // it.
        if (block->y > bottom)
            break;
        const RectF overlap = Intersection(block->Box(), box);
        // A block 12 high and 200 wide must overlap the cell by more than 6 in height and more
        // than 20 in width. Blocks of several columns fail the word test and stay in the list.
        const bool candidate = overlap.height > block->height * 0.5f && overlap.width > block->width * 0.1f &&
                               HasWordBeforeCellRight(*block, box);
        if (!candidate) {
            ++it;
            continue;
        }
        if (HasWordBeyondCellRight(*block, box)) {
            // The left part goes to the cell while the rest stays in the list, where a call for
            // another cell can find it. When the split gives null, the whole block is taken below.
            if (CTextLineCopy* left = SplitBlockAtCellRight(box, *block)) {
                scratch.push_back(left);
                if (!block->childLines.empty()) {
                    RecomputeLineBox(*block);
                    ++it;
                } else {
                    DeleteLine(block);
                    it = lines.erase(it);
                }
                continue;
            }
        }
        scratch.push_back(block);
        it = lines.erase(it);
    }
}

void DiscardMergedBlock(CTextLineCopy* block)
{
    ForEachRawLine(*block, [](CTextLine& raw) {
        pwlayout::ForEachWord(raw, [](CTextWord& word) { word.order = kWordDropped; });
    });
    delete block;
}

void MarkLineWordsMoved(CTextLine& rawLine)
{
    pwlayout::ForEachWord(rawLine, [](CTextWord& word) { word.order = kWordMovedToCell; });
}

namespace {

// N continues C on the same line: barely apart or touching, to its right,
// and next in the content stream.
bool ContinuesOnLine(const CTextLineCopy& c, const CTextLineCopy& n, const RectF& overlap,
                     const OrderRange& cRange, const OrderRange& nRange)
{
    // The smaller of the two limits counts: widths 40 and 100 allow an overlap below 8, while
    // widths 80 and 100 would give 16 but are held below 10. If C's orders end at 7, N's must
    // begin at 8.
    const float narrower = std::min(c.width, n.width);
    return overlap.width < narrower * 0.2f && overlap.width < 10.0f && n.x > c.x &&
           cRange.largest + 1 == nRange.smallest;
}

// Moves the words of N's first raw line into C's; both become one line.
void JoinFirstRawLines(CTextLineCopy& c, CTextLineCopy& n)
{
    CTextLine* cRaw = pwlayout::FirstRawLine(&c);
    CTextLine* nRaw = pwlayout::FirstRawLine(&n);
    if (cRaw == nullptr || nRaw == nullptr)
        return;
    auto& target = cRaw->children;
    // The splice empties N's raw line but leaves its box as it was, so the union below still
    // covers both parts.
    target.splice(cRaw->x > nRaw->x ? target.begin() : target.end(), nRaw->children);
    RectF joined;
    RectUnion(cRaw->Box(), nRaw->Box(), joined);
    cRaw->SetBox(joined);
    pwlayout::FirstColumn(&c)->SetBox(joined);
    c.SetBox(joined);
}

}  // namespace

// Compares each block only with its successor in word order. Throughout the loop, `next` directly
// follows `current` and `range` belongs to `current`; every branch that erases or advances must
// restore both. After a merge the survivor stays current and is tested against the following
// block.
void MergeCellBlocks(LineCopyList& scratch)
{
    scratch.sort([](const CTextLineCopy* a, const CTextLineCopy* b) { return CompareByFirstWordOrder(a, b); });
    if (scratch.empty())
        return;
    auto current = scratch.begin();
    OrderRange range = BlockOrderRange(**current);
    auto next = std::next(current);
    const auto advance = [&]() {
        current = next;
        range = BlockOrderRange(**current);
        next = std::next(current);
    };
    while (next != scratch.end()) {
        CTextLineCopy* c = *current;
        CTextLineCopy* n = *next;
        const RectF overlap = Intersection(n->Box(), c->Box());
        // Blocks 10 and 12 high must share more than 8 in height to count as lying on one line.
        if (overlap.height <= std::min(c->height, n->height) * 0.8f) {
            advance();
            continue;
        }
        if (overlap.width > 0.0f) {
            if (MergeSingleLineBlocks(*c, *n, kWordDropped)) {
                DiscardMergedBlock(n);
                next = scratch.erase(next);
                RecomputeLineBox(*c);
                range = BlockOrderRange(*c);
                continue;
            }
            const ContainmentResult containment = TestTextContainment(*c, *n);
            if (containment.found) {
                // The block whose text is contained in the other goes. If that is the current one,
                // its successor takes its place, and the range has to be read again.
                if (containment.secondContainsFirst) {
                    DiscardMergedBlock(c);
                    scratch.erase(current);
                    current = next;
                    range = BlockOrderRange(**current);
                    next = std::next(current);
                } else {
                    DiscardMergedBlock(n);
                    next = scratch.erase(next);
                    range = BlockOrderRange(*c);
                }
                continue;
            }
        }
        // Read before the join, which takes the words out of N's first raw line.
        const OrderRange nRange = BlockOrderRange(*n);
        if (ContinuesOnLine(*c, *n, overlap, range, nRange)) {
            JoinFirstRawLines(*c, *n);
            // The joined words have already left N, so only words still in it are marked as
            // dropped.
            DiscardMergedBlock(n);
            next = scratch.erase(next);
            // The ranges adjoin, so 3 to 7 followed by 8 to 12 becomes 3 to 12 without another
            // walk.
            range.largest = nRange.largest;
            continue;
        }
        advance();
    }
}

namespace {

// Appends one visual line (blocks side by side) to the cell's content.
void FinishVisualLine(LogicTableCell& cell, std::vector<CTextLineCopy*>& visual)
{
    // Needs at least one block. The leftmost supplies the column and the raw line that the others'
    // words are appended to, so sorting by x sets the reading order.
    std::stable_sort(visual.begin(), visual.end(),
                     [](const CTextLineCopy* a, const CTextLineCopy* b) { return CompareByX(a, b); });
    CTextLineCopy* first = visual.front();
    CTextLine* column = pwlayout::FirstColumn(first);
    CTextLine* target = nullptr;
    if (column != nullptr) {
        // Must be fetched before the splice below empties the column; the pointer stays valid
        // because only list nodes move.
        target = pwlayout::AsLine(pwlayout::FirstLineOf(*column));
        if (cell.content == nullptr) {
            // The first visual line's column itself becomes the content, and is detached because
            // its block is deleted at the end. Later visual lines only add their raw lines to it.
            first->childLines.remove(column);
            cell.content = column;
        } else if (CTextLine* content = pwlayout::AsLine(cell.content)) {
            content->childLines.splice(content->childLines.end(), column->childLines);
        }
    }
    for (size_t i = 1; i < visual.size(); ++i) {
        CTextLine* raw = pwlayout::FirstRawLine(visual[i]);
        if (target != nullptr && raw != nullptr && raw != target && !raw->children.empty())
            target->children.splice(target->children.end(), raw->children);
    }
    for (CTextLineCopy* block : visual)
        delete block;
    visual.clear();
}

bool OnSameVisualLine(const CTextLineCopy& block, const std::vector<CTextLineCopy*>& visual)
{
    // The block must match every member, not just one: for heights 10 and 20 the shared height has
    // to be at least 4.
    return std::none_of(visual.begin(), visual.end(), [&block](const CTextLineCopy* member) {
        const RectF overlap = Intersection(block.Box(), member->Box());
        return overlap.height < std::min(block.height, member->height) * 0.4f;
    });
}

}  // namespace

void BuildCellContent(LogicTableCell& cell, LineCopyList& scratch)
{
    // With blocks in y order, the first one that does not fit closes the visual line, and earlier
    // lines need no second look.
    scratch.sort([](const CTextLineCopy* a, const CTextLineCopy* b) { return CompareByY(a, b); });
    std::vector<CTextLineCopy*> visual;
    for (CTextLineCopy* block : scratch) {
        if (!visual.empty() && !OnSameVisualLine(*block, visual))
            FinishVisualLine(cell, visual);
        visual.push_back(block);
    }
    // Drops only pointers: each block has either been deleted with its visual line or is still
    // held in `visual`.
    scratch.clear();
    if (!visual.empty())
        FinishVisualLine(cell, visual);

    auto* content = dynamic_cast<CTextLineCopy*>(cell.content);
    if (content == nullptr || content->childLines.empty())
        return;
    for (CTextBase* raw : content->childLines) {
        if (CTextLine* rawLine = pwlayout::AsLine(raw))
            MarkLineWordsMoved(*rawLine);
    }
    // The column's box dates from before other lines and words were spliced in, so it is computed
    // anew.
    RecomputeLineBox(*content);
    // The cell now owns these words; the page lets go of them when it removes
    // the table's text.
    content->ownsChildren = true;
}
