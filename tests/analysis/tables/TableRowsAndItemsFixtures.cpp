/*
 * Prepares text and table areas for the analysis tests and turns the results into plain values
 * that can be compared. AddParagraph puts a block of several raw lines on a page, CopyPageLines
 * makes the list that the row functions rearrange, and RowTexts flattens that list into nested
 * strings. NewFramedArea and RulingBoxes do the same service for tests that work on rulings.
 */
#include "TableRowsAndItemsFixtures.h"

#include "analysis/layout/LayoutTree.h"
#include "analysis/layout/LineAssembly.h"

#include <algorithm>

namespace areatest {

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

namespace {

// Recurses through both child lists, so it works at any depth of the tree. An object that is
// neither a word nor a line counts as 0, as does a line without words.
int NextOrder(const CTextBase* object)
{
    if (const auto* word = dynamic_cast<const CTextWord*>(object))
        return word->order + 1;
    int next = 0;
    if (const auto* line = dynamic_cast<const CTextLine*>(object)) {
        for (const CTextBase* child : line->children)
            next = std::max(next, NextOrder(child));
        for (const CTextBase* child : line->childLines)
            next = std::max(next, NextOrder(child));
    }
    return next;
}

// Every child must be a word, because the cast is unchecked.
std::wstring JoinWords(const CTextLine& raw)
{
    std::wstring text;
    for (const CTextBase* word : raw.children) {
        if (!text.empty())
            text += L' ';
        text += static_cast<const CTextWord*>(word)->text;
    }
    return text;
}

}  // namespace

CTextLine* AddParagraph(nsPDFData::CTextPage& page, float x, float y, float step,
                        const std::vector<std::vector<std::wstring>>& lines, bool runsOn)
{
    int order = 0;
    for (const CTextBase* block : page.blocks)
        order = std::max(order, NextOrder(block));
    // The jump in ids marks the text as not continuing what came before. On an empty page two
    // one-word lines get ids 100 and 201, against 0 and 1 with `runsOn`.
    if (!runsOn)
        order += 100;
    auto* block = new CTextLine(nsPDFData::TEXT_KIND_BLOCK);
    auto* column = new CTextLine(nsPDFData::TEXT_KIND_LINE);
    block->childLines.push_back(column);
    for (size_t i = 0; i < lines.size(); ++i) {
        auto* raw = new CTextLine(nsPDFData::TEXT_KIND_RAW_LINE);
        float left = x;
        for (const std::wstring& text : lines[i]) {
            auto* word = new CTextWord;
            word->text = text;
            word->x = left;
            word->y = y + step * static_cast<float>(i);
            word->width = 5.0f * static_cast<float>(text.size());
            word->height = 10.0f;
            word->style.size = 10.0f;
            word->order = order++;
            raw->children.push_back(word);
            left += word->width + 3.0f;
        }
        // Each line needs at least one word, and the paragraph at least one line, for the first
        // ids here and below to exist.
        raw->firstWordOrder = static_cast<CTextWord*>(raw->children.front())->order;
        column->childLines.push_back(raw);
        if (!runsOn)
            order += 100;
    }
    block->firstWordOrder = column->firstWordOrder = pwlayout::FirstRawLine(block)->firstWordOrder;
    RecomputeLineBox(*block);
    page.blocks.push_back(block);
    return block;
}

// Uses the same 5 by 10 pt per character as the words built above, so a measured text is exactly
// as wide as its laid-out word. It succeeds for any text; an empty one is 0 wide and still 10
// high.
bool FixedMeasure(const std::wstring& text, const std::wstring&, float, bool, bool, float& width, float& height)
{
    width = 5.0f * static_cast<float>(text.size());
    height = 10.0f;
    return true;
}

// The copies are allocated here and the list holds plain pointers, so the caller must free them,
// for instance with FreeLineCopyList.
LineCopyList CopyPageLines(const nsPDFData::CTextPage& page)
{
    LineCopyList lines;
    for (const CTextBase* block : page.blocks)
        lines.push_back(new nsPDFData::CTextLineCopy(*pwlayout::AsLine(block)));
    return lines;
}

std::vector<std::vector<std::vector<std::wstring>>> RowTexts(const LineCopyList& rows)
{
    std::vector<std::vector<std::vector<std::wstring>>> texts;
    for (const CTextLine* row : rows) {
        // The reference stays valid because `texts` grows again only after this row is finished. A
        // row or item without content still adds an empty entry, so it shows up in a comparison.
        auto& rowTexts = texts.emplace_back();
        for (const CTextBase* item : row->childLines) {
            auto& itemTexts = rowTexts.emplace_back();
            for (const CTextBase* raw : pwlayout::AsLine(item)->childLines)
                itemTexts.push_back(JoinWords(*pwlayout::AsLine(raw)));
        }
    }
    return texts;
}

std::unique_ptr<PageArea> NewFramedArea(float x, float y, float w, float h)
{
    auto area = std::make_unique<PageArea>();
    area->x = x;
    area->y = y;
    area->width = w;
    area->height = h;
    // The bottom and right rulings start at y + h and x + w, so their 1 pt thickness lies outside
    // the area's box. Lists and border pointers share the same four objects, and no table is built
    // here.
    area->topBorder = NewRulingFromRect(x, y, w, 1.0f).release();
    area->bottomBorder = NewRulingFromRect(x, y + h, w, 1.0f).release();
    area->leftBorder = NewRulingFromRect(x, y, 1.0f, h).release();
    area->rightBorder = NewRulingFromRect(x + w, y, 1.0f, h).release();
    area->horizontalRulings = {area->topBorder, area->bottomBorder};
    area->verticalRulings = {area->leftBorder, area->rightBorder};
    return area;
}

// Keeps the order of the list, so comparing two results checks the order of the rulings too.
std::vector<RectF> RulingBoxes(const RulingList& rulings)
{
    std::vector<RectF> boxes;
    for (const ShapeSegment* ruling : rulings)
        boxes.push_back(RulingBox(*ruling));
    return boxes;
}

}  // namespace areatest
