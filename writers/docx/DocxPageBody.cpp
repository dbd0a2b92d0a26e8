#include "writers/docx/DocxPageBody.h"

#include "model/TextPage.h"
#include "writers/docx/DocxDrawings.h"
#include "writers/docx/DocxFlow.h"

#include <algorithm>

namespace {

const nsPDFData::CTextLine* AsLine(const nsPDFData::CTextBase* object)
{
    return dynamic_cast<const nsPDFData::CTextLine*>(object);
}

// The boxes two levels below each block: the paragraphs of its columns.
std::vector<RectF> TextBoxes(const nsPDFData::CTextPage& page)
{
    std::vector<RectF> boxes;
    for (const nsPDFData::CTextBase* block : page.blocks) {
        const nsPDFData::CTextLine* blockLine = AsLine(block);
        if (!blockLine)
            continue;
        for (const nsPDFData::CTextBase* column : blockLine->childLines)
            if (const nsPDFData::CTextLine* columnLine = AsLine(column))
                for (const nsPDFData::CTextBase* item : columnLine->childLines)
                    boxes.push_back(item->Box());
    }
    return boxes;
}

struct Drawing {
    int z = 0;
    const PathGroup* path = nullptr;
    const ImageRecord* image = nullptr;
};

// Paths first, then pictures, each in page order; a stable sort by z keeps
// that order among equal numbers.
std::vector<Drawing> SortedDrawings(const nsPDFData::CTextPage& page)
{
    std::vector<Drawing> drawings;
    for (const PathGroup* group : page.pathGroups)
        if (group)
            drawings.push_back(Drawing{group->sequence, group, nullptr});
    for (const ImageRecord* image : page.images)
        if (image)
            drawings.push_back(Drawing{image->sequence, nullptr, image});
    std::stable_sort(drawings.begin(), drawings.end(),
                     [](const Drawing& a, const Drawing& b) { return a.z < b.z; });
    return drawings;
}

bool HasColumns(const nsPDFData::CTextLine& block)
{
    return std::any_of(block.childLines.begin(), block.childLines.end(),
                       [](const nsPDFData::CTextBase* column) { return AsLine(column) != nullptr; });
}

}  // namespace

bool OverlapsAnyRect(const std::vector<RectF>& rects, const RectF& rect)
{
    for (const RectF& other : rects) {
        const float overlapWidth = std::min(other.x + other.width, rect.x + rect.width) - std::max(other.x, rect.x);
        const float overlapHeight =
            std::min(other.y + other.height, rect.y + rect.height) - std::max(other.y, rect.y);
        if (overlapWidth > 0.0f && overlapHeight > 0.0f)
            return true;
    }
    return false;
}

void BuildDocxPageBody(std::wstring& body, std::vector<PackageRelationship>& relationships,
                       const nsPDFData::CTextPage& page, const std::wstring& packageFolder, bool lastPage,
                       int position, const std::function<bool(std::wstring&)>& flush)
{
    const auto handOn = [&] { return !flush || flush(body); };
    const std::vector<RectF> textBoxes = TextBoxes(page);

    // Blocks without columns write nothing; the last block that writes
    // something closes the page (and, on the last page, the document).
    std::vector<const nsPDFData::CTextLine*> blocks;
    for (const nsPDFData::CTextBase* entry : page.blocks)
        if (const nsPDFData::CTextLine* block = AsLine(entry))
            if (block->isSpacer || HasColumns(*block))
                blocks.push_back(block);

    // A page with text carries its bookmark at its start, so that links to it
    // land; a page without text gets it from its page end. The drawings are
    // handed on as they are written: a page may draw thousands.
    body.clear();
    DocxDrawingsParagraph drawings(body, blocks.empty() ? 0 : position);
    const auto add = [&](const std::wstring& drawing) {
        drawings.Add(drawing);
        return body.size() < kHandOnChars || handOn();
    };
    for (const Drawing& drawing : SortedDrawings(page)) {
        if (drawing.path) {
            if (!add(BuildDocxVectorShapeXml(*drawing.path)))
                return;
        } else {
            const ImageRecord& image = *drawing.image;
            const RectF box{image.x, image.y, image.width, image.height};
            if (!add(BuildDocxPictureXml(packageFolder, image, relationships, OverlapsAnyRect(textBoxes, box))))
                return;
        }
    }
    for (const OutOfFlowItem* item : page.outOfFlow)
        if (item && !add(BuildDocxOutOfFlowItemXml(position, relationships, *item)))
            return;
    drawings.End();
    if (!handOn())
        return;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const nsPDFData::CTextLine& block = *blocks[i];
        const bool notFirstOfPage = i > 0;
        if (block.isSpacer) {
            body += BuildDocxSpacerSection(block.lineHeight, block.leftIndent, notFirstOfPage, page.width,
                                           page.height);
        } else {
            const bool lastOfDocument = lastPage && i + 1 == blocks.size();
            if (!AppendDocxBlock(body, !lastOfDocument, position, block, notFirstOfPage, relationships, page.width,
                                 page.height, flush))
                return;
        }
        if (!handOn())
            return;
    }
    if (blocks.empty())
        body += BuildDocxPageEnd(position, page.width, page.height, !lastPage);
}
