#include "writers/docx/DocxPageBody.h"

#include "engine/model/TextPage.h"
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

std::wstring DrawingsXml(const nsPDFData::CTextPage& page, const std::vector<RectF>& textBoxes,
                         std::vector<PackageRelationship>& relationships, const std::wstring& packageFolder)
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

    std::wstring xml;
    for (const Drawing& drawing : drawings) {
        if (drawing.path) {
            xml += BuildDocxVectorShapeXml(*drawing.path);
        } else {
            const RectF box{drawing.image->x, drawing.image->y, drawing.image->width, drawing.image->height};
            xml += BuildDocxPictureXml(packageFolder, *drawing.image, relationships, OverlapsAnyRect(textBoxes, box));
        }
    }
    return xml;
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

std::wstring BuildDocxPageBody(std::vector<PackageRelationship>& relationships, const nsPDFData::CTextPage& page,
                               const std::wstring& packageFolder, bool lastPage, int position)
{
    std::wstring body = DrawingsXml(page, TextBoxes(page), relationships, packageFolder);

    for (const OutOfFlowItem* item : page.outOfFlow)
        if (item)
            body += BuildDocxOutOfFlowItemXml(position, relationships, *item);

    std::size_t index = 0;
    for (const nsPDFData::CTextBase* entry : page.blocks) {
        ++index;
        const nsPDFData::CTextLine* block = AsLine(entry);
        if (!block)
            continue;
        const bool notFirstOfPage = index > 1;
        if (block->isSpacer) {
            body += BuildDocxSpacerSection(block->lineHeight, block->leftIndent, notFirstOfPage, page.width,
                                           page.height);
        } else {
            const bool lastOfDocument = lastPage && index == page.blocks.size();
            body += BuildDocxBlock(!lastOfDocument, position, *block, notFirstOfPage, relationships, page.width,
                                   page.height);
        }
    }
    if (page.blocks.empty())
        body += BuildDocxPageEnd(position, page.width, page.height, !lastPage);
    return body;
}
