/*
 * Builds the body text of one page as a single string: drawings first, then the blocks in page
 * order, each with the gap text before it. Paths and images are merged into one list sorted by
 * stacking order, out-of-flow boxes are added behind them, and the whole list goes into the
 * paragraph that opens the body. The block loop then carries the running bottom edge and the
 * section flags from block to block. A page on which no block has a column gets the page end
 * instead.
 */
#include "writers/docx/DocxOcrPageBody.h"

#include "model/TextPage.h"
#include "writers/docx/DocxDrawings.h"
#include "writers/docx/DocxOcrPageEnd.h"
#include "writers/docx/DocxOcrSections.h"
#include "writers/docx/DocxPageBody.h"

#include <algorithm>

namespace {

// Null for a null object as well as for one of another kind, so one test by the caller covers
// both.
nsPDFData::CTextLine* AsLine(nsPDFData::CTextBase* object)
{
    return dynamic_cast<nsPDFData::CTextLine*>(object);
}

// The boxes of every line of every column of every block.
std::vector<RectF> LineBoxes(const nsPDFData::CTextPage& page)
{
    std::vector<RectF> boxes;
    for (nsPDFData::CTextBase* block : page.blocks)
        if (const nsPDFData::CTextLine* blockLine = AsLine(block))
            for (nsPDFData::CTextBase* column : blockLine->childLines)
                if (const nsPDFData::CTextLine* columnLine = AsLine(column))
                    for (const nsPDFData::CTextBase* line : columnLine->childLines)
                        boxes.push_back(line->Box());
    return boxes;
}

// A white fill without outline goes below everything else: it is a page or
// panel background, not a drawing.
bool IsWhiteBackground(const PathGroup& group)
{
    // The first segment speaks for the whole group: a stroke on a later one is not looked at, and
    // a group without segments is no background.
    return group.filled && !group.segments.empty() && group.segments.front() &&
           !group.segments.front()->stroked && static_cast<int>(group.red) == 255 &&
           static_cast<int>(group.green) == 255 && static_cast<int>(group.blue) == 255;
}

// One entry of the merged list. Either `path` or `image` is set, never both; they point into the
// page, which must outlive the list.
struct OcrDrawing {
    int z = 0;
    const PathGroup* path = nullptr;
    const ImageRecord* image = nullptr;
};

std::vector<std::wstring> Drawings(const nsPDFData::CTextPage& page, std::vector<PackageRelationship>& relationships,
                                   const std::wstring& packageFolder)
{
    std::vector<OcrDrawing> items;
    // A background's own sequence is ignored: one with sequence 40 gets 1 and so sorts below an
    // image with sequence 12.
    for (const PathGroup* group : page.pathGroups)
        if (group)
            items.push_back(OcrDrawing{IsWhiteBackground(*group) ? 1 : group->sequence, group, nullptr});
    for (const ImageRecord* image : page.images)
        if (image)
            items.push_back(OcrDrawing{image->sequence, nullptr, image});
    // Stable, so that on equal z paths stay below images and each kind keeps the page's order.
    std::stable_sort(items.begin(), items.end(), [](const OcrDrawing& a, const OcrDrawing& b) { return a.z < b.z; });

    const std::vector<RectF> lineBoxes = LineBoxes(page);
    std::vector<std::wstring> drawings;
    for (const OcrDrawing& item : items) {
        if (item.path) {
            const RectF box{item.path->x, item.path->y, item.path->width, item.path->height};
            drawings.push_back(BuildOcrVmlShape(*item.path, OverlapsAnyRect(lineBoxes, box)));
        } else {
            const RectF box{item.image->x, item.image->y, item.image->width, item.image->height};
            drawings.push_back(
                BuildDocxPictureShape(*item.image, relationships, packageFolder, OverlapsAnyRect(lineBoxes, box)));
        }
    }
    return drawings;
}

}  // namespace

std::wstring BuildDocxOcrPageBody(TextMeasureCallback measure, const nsPDFData::CTextPage& page, std::vector<PackageRelationship>& relationships,
                                  const std::wstring& packageFolder, bool firstPage, bool lastPage, int position,
                                  int /*wordLayoutMode*/)
{
    std::vector<std::wstring> drawings = Drawings(page, relationships, packageFolder);
    // Added after the sort, these boxes follow every path and image in the list, whatever their z.
    for (OutOfFlowItem* item : page.outOfFlow)
        if (item)
            drawings.push_back(BuildOcrOutOfFlowBox(measure, relationships, position, *item));
    // The page's bookmark comes with its first block or its page end.
    std::wstring body = WrapDrawingsInParagraph(drawings);

    // A block without columns writes nothing, so the page's first section and
    // the document's last one are those of the blocks that have columns.
    std::vector<nsPDFData::CTextLine*> blocks;
    for (nsPDFData::CTextBase* entry : page.blocks)
        if (nsPDFData::CTextLine* block = AsLine(entry))
            if (std::any_of(block->childLines.begin(), block->childLines.end(),
                            [](nsPDFData::CTextBase* column) { return AsLine(column) != nullptr; }))
                blocks.push_back(block);

    // Not assigned in this loop: BuildOcrBlock receives it, and the next round reads it as the
    // previous block's bottom.
    float bottomSoFar = 0.0f;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        nsPDFData::CTextLine& block = *blocks[k];
        // False only for the first block of a page other than the first.
        bool continuous = k > 0 || firstPage;
        bool firstBlock = k == 0;
        // With three blocks on the last page only k = 2 is final; on earlier pages no block is.
        const bool final = lastPage && k + 1 == blocks.size();
        const float previousBottom = k == 0 ? 0.0f : bottomSoFar;
        const OcrBlockGap gap =
            BuildOcrBlockGap(position, previousBottom, block, continuous, firstBlock, page.width, page.height);
        body += gap.text;
        // The gap has taken the place of the page's first section, so the block must follow it as
        // a continuous one.
        if (gap.emitted) {
            continuous = true;
            firstBlock = false;
        }
        // The last block has the page's bottom edge as its limit.
        const float nextTop = k + 1 < blocks.size() ? blocks[k + 1]->y : page.height;
        body += BuildOcrBlock(measure, continuous, !final, block, block.y - gap.offset, nextTop, bottomSoFar, firstBlock,
                              position, relationships, page.width, page.height);
    }
    if (blocks.empty())
        body += BuildOcrPageEnd(position, page.width, page.height, !lastPage);
    return body;
}
