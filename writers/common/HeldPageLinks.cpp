#include "writers/common/HeldPageLinks.h"

void PagePositions::PageWritten(int pdfPage, int position)
{
    if (pdfPage >= 1)
        positions_.emplace(pdfPage, position);
}

std::optional<int> PagePositions::PositionOf(int pdfPage) const
{
    const auto found = positions_.find(pdfPage);
    if (found == positions_.end())
        return std::nullopt;
    return found->second;
}

std::vector<TextEdit> EditsFor(const HeldPageLink& link, std::optional<int> position)
{
    if (!position)
        return link.toNowhere;
    TextEdit edit = link.toPosition;
    edit.replacement += std::to_string(*position);
    return {std::move(edit)};
}

std::vector<TextEdit> EditsFor(const std::vector<HeldPageLink>& links, const PagePositions& positions)
{
    std::vector<TextEdit> edits;
    for (const HeldPageLink& link : links)
        for (TextEdit& edit : EditsFor(link, positions.PositionOf(link.pdfPage)))
            edits.push_back(std::move(edit));
    return edits;
}
