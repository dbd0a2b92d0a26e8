/*
 * Steps from a page's blocks down to columns, lines and words, and runs the closing sweep that
 * sorts and prunes that tree. The lookups build on one another and pass a missing level on as
 * null, so they can be chained without checks in between. In the sweep the caller's callback
 * empties columns, and TidyBlocks deletes what is left empty.
 */
#include "analysis/layout/LayoutTree.h"

namespace pwlayout {

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

bool HoldsWords(const CTextBase* object)
{
    if (object == nullptr)
        return false;
    if (object->kind == nsPDFData::TEXT_KIND_WORD)
        return true;
    const CTextLine* line = AsLine(object);
    // A table counts as holding no words, whatever its cells contain.
    if (line == nullptr || IsTable(line))
        return false;
    for (const CTextBase* child : line->children)
        if (HoldsWords(child))
            return true;
    for (const CTextBase* child : line->childLines)
        if (HoldsWords(child))
            return true;
    return false;
}

CTextLine* FirstColumn(CTextBase* block)
{
    CTextLine* line = AsLine(block);
    if (line == nullptr || line->childLines.empty())
        return nullptr;
    return AsLine(line->childLines.front());
}

CTextLine* FirstRawLine(CTextBase* block)
{
    CTextLine* column = FirstColumn(block);
    if (column == nullptr || column->childLines.empty())
        return nullptr;
    return AsLine(column->childLines.front());
}

CTextWord* FirstWord(CTextBase* object)
{
    CTextLine* line = AsLine(object);
    if (line == nullptr || IsTable(line) || line->children.empty())
        return nullptr;
    // Only the front child is tried: a line starting with something else gives null even if words
    // follow.
    return AsWord(line->children.front());
}

CTextBase* FirstLineOf(const CTextLine& column)
{
    return column.childLines.empty() ? nullptr : column.childLines.front();
}

bool IsTableBlock(CTextBase* block)
{
    CTextLine* column = FirstColumn(block);
    return column != nullptr && IsTable(FirstLineOf(*column));
}

void MoveOutOfFlow(nsPDFData::CTextPage& page, CTextBase* object)
{
    auto* item = new OutOfFlowItem;
    item->item = object;
    // The box is copied, so later moves of the object do not reach the item.
    item->x = object->x;
    item->y = object->y;
    item->width = object->width;
    item->height = object->height;
    item->angle = 0;
    page.outOfFlow.push_back(item);
}

void TidyBlocks(nsPDFData::CTextPage& page, const std::function<void(CTextLine& column, bool firstColumn)>& tidyColumn)
{
    auto& blocks = page.blocks;
    blocks.sort(CompareByY);
    for (auto b = blocks.begin(); b != blocks.end();) {
        CTextLine* block = AsLine(*b);
        if (block == nullptr) {
            ++b;
            continue;
        }
        auto& columns = block->childLines;
        columns.sort(CompareByX);
        bool firstColumn = true;
        for (auto c = columns.begin(); c != columns.end();) {
            CTextLine* column = AsLine(*c);
            // The callback may empty the column but must not take it out of the block, since `c`
            // still points at it.
            if (column != nullptr)
                tidyColumn(*column, firstColumn);
            // Goes by position, not survival: when the leftmost column is deleted, the next is
            // still told it is not the first.
            firstColumn = false;
            if (column != nullptr && column->childLines.empty()) {
                delete column;
                c = columns.erase(c);
            } else {
                ++c;
            }
        }
        if (columns.empty()) {
            delete block;
            b = blocks.erase(b);
        } else {
            ++b;
        }
    }
}

}  // namespace pwlayout
