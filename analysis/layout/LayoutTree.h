// Small navigation helpers over the block tree of a page (block -> columns ->
// lines -> words) shared by the layout steps and the table analysis. They only
// look at or move pointers the page already owns; nothing here allocates
// except MoveOutOfFlow (one item). Same thread rules as the page.
#pragma once

#include "model/Geometry.h"
#include "model/TextPage.h"

#include <functional>
#include <list>
#include <vector>

namespace pwlayout {

// The box of a recomputation that found nothing to cover.
inline constexpr RectF kEmptyBox{0.0f, 0.0f, -1.0f, 0.0f};

// A box counts as empty from a width of -0.9 down, which tolerates the float
// noise of boxes that were moved after being emptied.
inline bool IsEmptyBox(const RectF& box)
{
    return box.width <= -0.9f;
}

inline nsPDFData::CTextLine* AsLine(nsPDFData::CTextBase* object)
{
    return dynamic_cast<nsPDFData::CTextLine*>(object);
}

inline const nsPDFData::CTextLine* AsLine(const nsPDFData::CTextBase* object)
{
    return dynamic_cast<const nsPDFData::CTextLine*>(object);
}

inline nsPDFData::CTextWord* AsWord(nsPDFData::CTextBase* object)
{
    return dynamic_cast<nsPDFData::CTextWord*>(object);
}

inline bool IsTable(const nsPDFData::CTextBase* object)
{
    return object != nullptr && object->kind == nsPDFData::TEXT_KIND_TABLE;
}

// A line that carries words (a raw line or the line of an out-of-flow holder).
inline bool HasWords(const nsPDFData::CTextBase* object)
{
    const nsPDFData::CTextLine* line = AsLine(object);
    return line != nullptr && !IsTable(line) && !line->children.empty();
}

// True when the object is a word or a line with a word anywhere below it.
bool HoldsWords(const nsPDFData::CTextBase* object);

// The first column of a block, or null.
nsPDFData::CTextLine* FirstColumn(nsPDFData::CTextBase* block);
// The first line of the first column of a block (a raw line or a table), or null.
nsPDFData::CTextLine* FirstRawLine(nsPDFData::CTextBase* block);
// The first word of a raw line, or null (also for tables and empty lines).
nsPDFData::CTextWord* FirstWord(nsPDFData::CTextBase* line);
// The first child line of a column, or null.
nsPDFData::CTextBase* FirstLineOf(const nsPDFData::CTextLine& column);

// True when a block's first column starts with a table.
bool IsTableBlock(nsPDFData::CTextBase* block);

// Hands `object` to the page's out-of-flow items with its box and angle 0.
// The caller has already taken it out of its container.
void MoveOutOfFlow(nsPDFData::CTextPage& page, nsPDFData::CTextBase* object);

// Moves every element of `from` to the end of `to` (pointer moves only).
inline void AppendAll(std::list<nsPDFData::CTextBase*>& to, std::list<nsPDFData::CTextBase*>& from)
{
    to.splice(to.end(), from);
}

// Folds the boxes of `line`'s child lines from `from` on into `box`, which
// covers nothing yet when it is empty, stores the result as the line's box
// and returns it: a table child counts with its stored box, a child holding
// lines or words with `measure(child)`, an empty child or an empty box not
// at all. RecomputeLineBox folds a line's children from the first.
template <typename Measure>
RectF FoldChildLineBoxes(nsPDFData::CTextLine& line, std::list<nsPDFData::CTextBase*>::iterator from, RectF box,
                         Measure&& measure)
{
    bool covered = !IsEmptyBox(box);
    for (auto it = from; it != line.childLines.end(); ++it) {
        nsPDFData::CTextLine* child = AsLine(*it);
        if (child == nullptr)
            continue;
        RectF part;
        if (IsTable(child))
            part = child->Box();
        else if (!child->childLines.empty() || !child->children.empty())
            part = measure(*child);
        else
            continue;
        if (IsEmptyBox(part))
            continue;
        if (covered)
            RectUnion(box, part, box);
        else
            box = part;
        covered = true;
    }
    line.SetBox(box);
    return box;
}

// What a merge step did with a neighbouring pair: nothing, or it moved the
// second's content into the first (or the first's into the second) and
// deleted the one it emptied.
enum class PairMerge { Keep, IntoFirst, IntoSecond };

// Walks the neighbouring pairs of a list the caller has sorted; `merge`
// decides per pair of lines (pairs with a non-line pass unmerged). A survivor
// is compared with the next element again, so runs of mergeable neighbours
// end as one.
template <typename Merge>
void MergeNeighbours(std::list<nsPDFData::CTextBase*>& list, Merge&& merge)
{
    if (list.size() < 2)
        return;
    auto a = list.begin();
    auto b = std::next(a);
    while (b != list.end()) {
        nsPDFData::CTextLine* first = AsLine(*a);
        nsPDFData::CTextLine* second = AsLine(*b);
        const PairMerge result = first != nullptr && second != nullptr ? merge(*first, *second) : PairMerge::Keep;
        if (result == PairMerge::IntoFirst) {
            b = list.erase(b);
        } else if (result == PairMerge::IntoSecond) {
            a = list.erase(a);
            b = std::next(a);
        } else {
            a = b++;
        }
    }
}

// The last sweep of the flow and reflow pipelines: blocks sorted by y, each
// block's columns by x; `tidyColumn` then sorts and prunes one column (told
// whether it is its block's first); columns left empty, then blocks left
// without columns, are deleted.
void TidyBlocks(nsPDFData::CTextPage& page,
                const std::function<void(nsPDFData::CTextLine& column, bool firstColumn)>& tidyColumn);

// Calls `visit` for every word of a raw line.
template <typename Visit>
void ForEachWord(nsPDFData::CTextLine& line, Visit&& visit)
{
    for (nsPDFData::CTextBase* child : line.children)
        if (nsPDFData::CTextWord* word = AsWord(child))
            visit(*word);
}

// The words of a raw line, in order.
inline std::vector<nsPDFData::CTextWord*> WordsOf(nsPDFData::CTextLine& line)
{
    std::vector<nsPDFData::CTextWord*> words;
    ForEachWord(line, [&](nsPDFData::CTextWord& word) { words.push_back(&word); });
    return words;
}

// The last word of a raw line, or null.
inline nsPDFData::CTextWord* LastWord(nsPDFData::CTextLine& line)
{
    nsPDFData::CTextWord* last = nullptr;
    ForEachWord(line, [&](nsPDFData::CTextWord& word) { last = &word; });
    return last;
}

}  // namespace pwlayout
