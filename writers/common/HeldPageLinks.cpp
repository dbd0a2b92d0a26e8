/*
 * Records where written pages stand and turns held links into text edits. Pages are kept as runs
 * in which page number and position rise together, so a lookup finds the run and adds an offset.
 * PageWritten and PagesWritten extend the last run or append one, and ascending_ tells PositionOf
 * whether it may search by halving. EditsFor then picks a link's edits by whether its page has a
 * position.
 */
#include "writers/common/HeldPageLinks.h"

#include <algorithm>

void PagePositions::Clear()
{
    runs_.clear();
    ascending_ = true;
}

void PagePositions::PageWritten(int pdfPage, int position)
{
    if (pdfPage < 1 || PositionOf(pdfPage))
        return;
    if (!runs_.empty()) {
        Run& last = runs_.back();
        const long long nextPage = static_cast<long long>(last.firstPage) + last.count;
        const long long nextPosition = static_cast<long long>(last.firstPosition) + last.count;
        if (pdfPage == nextPage && position == nextPosition) {
            ++last.count;
            return;
        }
        // A new page below the last run's end turns this off until Clear: pages 5, 6, then 2 leave
        // runs that are no longer sorted.
        ascending_ = ascending_ && pdfPage >= nextPage;
    }
    runs_.push_back(Run{pdfPage, position, 1});
}

void PagePositions::PagesWritten(int firstPage, int firstPosition, int count)
{
    // While the runs ascend, the last one ends past every page held, so a stretch from there on
    // cannot repeat a page and needs no PositionOf check.
    const bool pastEveryPage =
        firstPage >= 1 && (runs_.empty() || (ascending_ && firstPage >= static_cast<long long>(runs_.back().firstPage) +
                                                                           runs_.back().count));
    if (!pastEveryPage || count < 2) {
        for (int i = 0; i < count; ++i)
            PageWritten(firstPage + i, firstPosition + i);
        return;
    }
    if (!runs_.empty()) {
        Run& last = runs_.back();
        if (firstPage == static_cast<long long>(last.firstPage) + last.count &&
            firstPosition == static_cast<long long>(last.firstPosition) + last.count) {
            last.count += count;
            return;
        }
    }
    runs_.push_back(Run{firstPage, firstPosition, count});
}

std::optional<int> PagePositions::PositionOf(int pdfPage) const
{
    const auto holds = [pdfPage](const Run& run) {
        return pdfPage >= run.firstPage && pdfPage - run.firstPage < run.count;
    };
    const Run* found = nullptr;
    if (ascending_) {
        // Finds the first run starting after the page; only the run just before it can hold the
        // page.
        const auto after = std::upper_bound(runs_.begin(), runs_.end(), pdfPage,
                                            [](int page, const Run& run) { return page < run.firstPage; });
        if (after != runs_.begin() && holds(*(after - 1)))
            found = &*(after - 1);
    } else {
        const auto it = std::find_if(runs_.begin(), runs_.end(), holds);
        if (it != runs_.end())
            found = &*it;
    }
    if (!found)
        return std::nullopt;
    // A run of 4 pages from page 10 at position 3 puts page 12 at 5.
    return found->firstPosition + (pdfPage - found->firstPage);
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
