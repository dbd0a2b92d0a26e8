/*
 * Frees what a page owns and nests a raw line inside a new line and block for it.
 * AppendRawLineAsBlock only works out the box, then passes the line to WrapRawLineAsBlock, which
 * builds the nesting.
 */
#include "model/TextPage.h"

#include "model/FileHelpers.h"
#include "model/Geometry.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace nsPDFData {

CTextPage::~CTextPage()
{
    if (!imagePath.empty()) {
        // With an error code, remove() reports failure instead of throwing, which would end the
        // process from a destructor.
        std::error_code ignored;
        std::filesystem::remove(WidePathToFilesystem(imagePath), ignored);
    }
    for (PageArea* area : tables)
        DeleteArea(area);
    for (CTextBase* block : blocks)
        delete block;
    for (PathGroup* group : pathGroups)
        FreePathGroup(group);
    for (ImageRecord* record : images)
        DeleteImageRecord(record);
    for (OutOfFlowItem* item : outOfFlow)
        delete item;
}

void AppendRawLineAsBlock(std::unique_ptr<CTextLine> rawLine, CTextPage& page)
{
    // Must come before the wrap, which copies this box to both outer levels.
    rawLine->SetBox(UnionOfChildBoxes(*rawLine));
    WrapRawLineAsBlock(std::move(rawLine), page);
}

void WrapRawLineAsBlock(std::unique_ptr<CTextLine> rawLine, CTextPage& page)
{
    const RectF box = rawLine->Box();
    auto line = std::make_unique<CTextLine>(TEXT_KIND_LINE);
    auto block = std::make_unique<CTextLine>(TEXT_KIND_BLOCK);
    line->SetBox(box);
    block->SetBox(box);
    line->childLines.push_back(rawLine.release());
    block->childLines.push_back(line.release());
    page.blocks.push_back(block.release());
}

}  // namespace nsPDFData
