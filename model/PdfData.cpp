#include "model/PdfData.h"

namespace nsPDFData {

void CTextBase::SetBox(const RectF& box)
{
    x = box.x;
    y = box.y;
    width = box.width;
    height = box.height;
}

CTextLine::~CTextLine()
{
    for (CTextBase* child : children)
        delete child;
    for (CTextBase* line : childLines)
        delete line;
    for (RectF* record : ownedObjects)
        delete record;
}

CTextLineCopy::CTextLineCopy(const CTextLine& source) : CTextLine(source.kind)
{
    SetBox(source.Box());
    firstWordOrder = source.firstWordOrder;
    isSpacer = source.isSpacer;
    needsFitting = source.needsFitting;
    wordsSpread = source.wordsSpread;
    if (source.kind == TEXT_KIND_RAW_LINE) {
        children = source.children;
    } else if (source.kind == TEXT_KIND_LINE || source.kind == TEXT_KIND_BLOCK) {
        for (const CTextBase* line : source.childLines) {
            // Only containers can be copied as lines; a stray word in a column
            // has nothing to copy and is passed over.
            if (const auto* sourceLine = dynamic_cast<const CTextLine*>(line))
                childLines.push_back(new CTextLineCopy(*sourceLine));
        }
    }
}

CTextLineCopy::~CTextLineCopy()
{
    if (!ownsChildren) {
        // The words belong to the source line: forget them before the base
        // destructor would delete them.
        children.clear();
        return;
    }
    for (CTextBase* line : childLines) {
        if (auto* copy = dynamic_cast<CTextLineCopy*>(line))
            copy->ownsChildren = true;
    }
}

}  // namespace nsPDFData
