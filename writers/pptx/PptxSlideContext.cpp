/*
 * Keeps the numbers that tie a slide's markup to its relationships. Adding a link or picture
 * appends a record and returns the number the markup uses at once, so records may only be
 * appended: removing or moving one would break ids already written.
 */
#include "writers/pptx/PptxSlideContext.h"

#include "writers/common/LinkTargets.h"
#include "writers/pptx/PptxUnits.h"

int SlideContext::NextShapeId()
{
    // Id 1 belongs to the shape tree.
    if (nextShapeId < 2)
        nextShapeId = 2;
    return nextShapeId++;
}

std::optional<int> SlideContext::AddLink(LinkKind kind, const std::wstring& target)
{
    if (IsExternalLink(kind)) {
        relationships.push_back(PackageRelationship{RelationshipKindOf(kind), target});
        return LastRelationshipNumber(*this);
    }
    // Page jumps are resolved completely before a record is added, so a failed one uses no number.
    if (kind != LinkKind::Anchor || !slideOfPdfPage)
        return std::nullopt;
    const std::optional<int> pdfPage = LinkTargetPdfPage(target);
    if (!pdfPage)
        return std::nullopt;
    const std::optional<int> slide = slideOfPdfPage->PositionOf(*pdfPage);
    if (!slide)
        return std::nullopt;
    relationships.push_back(PackageRelationship{REL_KIND_SLIDE_JUMP, IntText(*slide)});
    return LastRelationshipNumber(*this);
}

int SlideContext::AddImage(const std::wstring& target)
{
    relationships.push_back(PackageRelationship{REL_KIND_IMAGE, target});
    return LastRelationshipNumber(*this);
}

int LastRelationshipNumber(const SlideContext& context)
{
    // Numbering starts at 2, so three records end at 4.
    return static_cast<int>(context.relationships.size()) + 1;
}

std::wstring HyperlinkClickElement(LinkKind kind, int number)
{
    std::wstring element = L"<a:hlinkClick r:id=\"rId" + IntText(number);
    if (kind == LinkKind::Anchor)
        return element + L"\" action=\"ppaction://hlinksldjump\"/>";
    return element + L"\"/>";
}
