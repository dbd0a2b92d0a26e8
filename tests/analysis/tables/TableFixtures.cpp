/*
 * Builds page-model objects by hand for the table tests and reads a few results back. Drawn
 * content starts from single strokes, which are gathered into path groups whose box is the union
 * of their segments' boxes. Text is a tree of block, column, raw line and words, with order ids
 * that run on across the page. The builders return raw pointers or append them to the page's
 * lists, and the readers walk the same tree levels.
 */
#include "TableFixtures.h"

#include "analysis/layout/LayoutTree.h"
#include "analysis/layout/LineAssembly.h"

#include <algorithm>
#include <cmath>

namespace tabletest {

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

// Start and end may come in either order, since the box takes the smaller coordinates. A line from
// (0, 20) to (100, 20) with width 0.5 gets the box (0, 20, 100.5, 0.5). Both control points rest
// on the start point, as the segment is straight.
ShapeSegment* NewStroke(float x0, float y0, float x1, float y1, float lineWidth, Rgb colour)
{
    auto* s = new ShapeSegment;
    s->startX = s->control1X = s->control2X = x0;
    s->startY = s->control1Y = s->control2Y = y0;
    s->endX = x1;
    s->endY = y1;
    s->red = colour.red;
    s->green = colour.green;
    s->blue = colour.blue;
    s->alpha = 255.0;
    s->lineWidth = lineWidth;
    s->x = std::min(x0, x1);
    s->y = std::min(y0, y1);
    s->width = std::fabs(x1 - x0) + lineWidth;
    s->height = std::fabs(y1 - y0) + lineWidth;
    // region begins as a copy of the segment's own box, but it is a separate value: moving a
    // ruling changes region and leaves x and y alone.
    s->region.x = s->x;
    s->region.y = s->y;
    s->region.width = s->width;
    s->region.height = s->height;
    return s;
}

namespace {

// Needs at least one segment. The union starts from the first segment's box, not from an empty
// one, so the origin isn't drawn into the result.
void BoxFromSegments(PathGroup& group)
{
    const ShapeSegment* first = group.segments.front();
    RectF box{first->x, first->y, first->width, first->height};
    for (const ShapeSegment* s : group.segments)
        RectUnion(box, RectF{s->x, s->y, s->width, s->height}, box);
    group.x = box.x;
    group.y = box.y;
    group.width = box.width;
    group.height = box.height;
}

// The four sides run end to end: along the top, down the right, back along the bottom and up the
// left. The group's box includes the line width, and fill, colour and sequence are left for the
// caller to set.
PathGroup* NewOutline(float x, float y, float w, float h, float lineWidth)
{
    auto* group = new PathGroup;
    group->segments = {NewStroke(x, y, x + w, y, lineWidth), NewStroke(x + w, y, x + w, y + h, lineWidth),
                       NewStroke(x + w, y + h, x, y + h, lineWidth), NewStroke(x, y + h, x, y, lineWidth)};
    BoxFromSegments(*group);
    return group;
}

// One more than the highest order id on the page, or 0 without words. It looks at every word, so
// blocks need not have been added in ascending order.
int NextOrder(const nsPDFData::CTextPage& page)
{
    int next = 0;
    for (const CTextBase* block : page.blocks) {
        const auto* b = pwlayout::AsLine(block);
        for (const CTextBase* column : b->childLines) {
            for (const CTextBase* raw : pwlayout::AsLine(column)->childLines) {
                for (const CTextBase* word : pwlayout::AsLine(raw)->children)
                    next = std::max(next, static_cast<const CTextWord*>(word)->order + 1);
            }
        }
    }
    return next;
}

}  // namespace

PathGroup* NewLineGroup(float x0, float y0, float x1, float y1, float lineWidth, Rgb colour, int sequence)
{
    auto* group = new PathGroup;
    group->filled = false;
    // The group's alpha is 0 because nothing is filled; the stroke inside keeps its own alpha of
    // 255.
    group->alpha = 0.0;
    group->red = colour.red;
    group->green = colour.green;
    group->blue = colour.blue;
    group->sequence = sequence;
    group->segments.push_back(NewStroke(x0, y0, x1, y1, lineWidth, colour));
    BoxFromSegments(*group);
    return group;
}

PathGroup* NewFilledRect(float x, float y, float w, float h, Rgb colour, int sequence)
{
    PathGroup* group = NewOutline(x, y, w, h, 1.0f);
    // The sides only describe the shape, so none of them may count as a drawn line.
    for (ShapeSegment* s : group->segments)
        s->stroked = false;
    group->filled = true;
    group->alpha = 255.0;
    group->red = colour.red;
    group->green = colour.green;
    group->blue = colour.blue;
    group->sequence = sequence;
    // The outline was made with a line width of 1, so a 100 by 20 rectangle would have a group box
    // of 101 by 21. This puts the exact size back; the segments keep their wider boxes.
    group->x = x;
    group->y = y;
    group->width = w;
    group->height = h;
    return group;
}

PathGroup* NewStrokedRectangle(float x, float y, float w, float h)
{
    // A line width of 0 keeps the group's box at exactly w by h.
    PathGroup* group = NewOutline(x, y, w, h, 0.0f);
    group->filled = false;
    group->alpha = 0.0;
    return group;
}

PathGroup* NewCurve(float x, float y, float w, float h)
{
    auto* group = new PathGroup;
    group->filled = false;
    ShapeSegment* s = NewStroke(x, y, x + w, y + h, 0.5f);
    s->curved = true;
    // Only the first control point moves, to the top right corner; the second stays on the start
    // point. All the points lie within the box, so the box computed for the straight diagonal
    // still holds.
    s->control1X = x + w;
    s->control1Y = y;
    group->segments.push_back(s);
    BoxFromSegments(*group);
    return group;
}

void AddGrid(nsPDFData::CTextPage& page, const std::vector<float>& rows, const std::vector<float>& columns,
             float lineWidth)
{
    // Sequence numbers continue after the groups already on the page, rows before columns. With 2
    // groups present, three rows get 2 to 4 and the first column gets 5.
    int sequence = static_cast<int>(page.pathGroups.size());
    for (float y : rows)
        page.pathGroups.push_back(
            NewLineGroup(columns.front(), y, columns.back(), y, lineWidth, {}, sequence++));
    for (float x : columns)
        page.pathGroups.push_back(NewLineGroup(x, rows.front(), x, rows.back(), lineWidth, {}, sequence++));
}

CTextLine* AddTextLine(nsPDFData::CTextPage& page, float x, float y, const std::vector<std::wstring>& words)
{
    // Has to be read before the new block joins the page. Words then take consecutive ids, and
    // "ab" and "c" from x = 0 start at 0 and 13.
    int order = NextOrder(page);
    auto* block = new CTextLine(nsPDFData::TEXT_KIND_BLOCK);
    auto* column = new CTextLine(nsPDFData::TEXT_KIND_LINE);
    auto* raw = new CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
    block->childLines.push_back(column);
    column->childLines.push_back(raw);
    float left = x;
    for (const std::wstring& text : words) {
        auto* word = new CTextWord;
        word->text = text;
        word->x = left;
        word->y = y;
        word->width = 5.0f * static_cast<float>(text.size());
        word->height = 10.0f;
        word->order = order++;
        raw->children.push_back(word);
        left += word->width + 3.0f;
    }
    // All three levels carry the first word's id, so `words` must not be empty.
    raw->firstWordOrder = column->firstWordOrder = block->firstWordOrder =
        static_cast<CTextWord*>(raw->children.front())->order;
    // Runs once the words have their positions, as the boxes derive from them. The caller gets the
    // raw line back, not the block that the page holds.
    RecomputeLineBox(*block);
    page.blocks.push_back(block);
    return raw;
}

const LogicTableCell* CellAt(const nsPDFData::CLogicTable& table, int row, int column)
{
    for (const LogicTableCell* cell : table.cells) {
        if (cell->firstRow == row && cell->firstColumn == column)
            return cell;
    }
    return nullptr;
}

// Counts the direct child lines only and doesn't descend further.
size_t ContentLineCount(const LogicTableCell& cell)
{
    const CTextLine* content = pwlayout::AsLine(cell.content);
    return content == nullptr ? 0 : content->childLines.size();
}

std::unique_ptr<nsPDFData::CTextPage> NewPage(float width, float height)
{
    auto page = std::make_unique<nsPDFData::CTextPage>();
    page->width = width;
    page->height = height;
    return page;
}

// Follows the tree, not the order ids or the positions on the page.
std::vector<std::wstring> FlowWords(const nsPDFData::CTextPage& page)
{
    std::vector<std::wstring> words;
    for (const CTextBase* block : page.blocks) {
        for (const CTextBase* column : pwlayout::AsLine(block)->childLines) {
            for (const CTextBase* raw : pwlayout::AsLine(column)->childLines) {
                for (const CTextBase* word : pwlayout::AsLine(raw)->children)
                    words.push_back(static_cast<const CTextWord*>(word)->text);
            }
        }
    }
    return words;
}

}  // namespace tabletest
