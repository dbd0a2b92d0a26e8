#include "model/TextPage.h"

#include "model/FileHelpers.h"

#include <filesystem>
#include <system_error>

namespace nsPDFData {

CTextPage::~CTextPage()
{
    if (!imagePath.empty()) {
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

}  // namespace nsPDFData
