/*
 * Stores page areas sparsely: a page gets an entry in the map once it is opened for change, and
 * until then its areas are cloned from the shared tables on demand. An existing entry, even an
 * empty one, is read instead of the shared tables. Reading through the const methods adds no
 * entry.
 */
#include "batch/SparsePages.h"

#include <algorithm>

namespace {

int PageOfIndex(std::size_t index)
{
    return static_cast<int>(index) + 1;
}

}  // namespace

void PageAreaLists::Resize(std::size_t pages)
{
    pages_ = pages;
    // Keys count from 0, so with 3 pages the entries 0 to 2 stay and those from 3 on go.
    lists_.erase(lists_.lower_bound(pages), lists_.end());
}

PageAreaLists::AreaList& PageAreaLists::operator[](std::size_t index)
{
    const auto found = lists_.find(index);
    if (found != lists_.end())
        return found->second;
    AreaList own;
    AppendSharedCopies(index, own);
    return lists_.emplace(index, std::move(own)).first->second;
}

PageAreaLists::AreaList* PageAreaLists::ListWithAreas(std::size_t index)
{
    const auto found = lists_.find(index);
    if (found != lists_.end())
        return &found->second;
    if (index >= pages_)
        return nullptr;
    AreaList own;
    AppendSharedCopies(index, own);
    // An empty result is not stored, so asking about a page without areas leaves the map as it
    // was.
    if (own.empty())
        return nullptr;
    return &lists_.emplace(index, std::move(own)).first->second;
}

void PageAreaLists::AppendSharedCopies(std::size_t index, AreaList& to) const
{
    to.reserve(to.size() + shared_.size());
    for (const auto& area : shared_) {
        std::unique_ptr<PageArea> copy = area->CloneToPage(PageOfIndex(index));
        // The fit function sees the clone, already on its target page, and a refused clone is
        // dropped; without a function every clone is kept.
        if (!fit_ || fit_(*copy))
            to.push_back(std::move(copy));
    }
}

const PageAreaLists::AreaList* PageAreaLists::Find(std::size_t index) const
{
    const auto found = lists_.find(index);
    return found != lists_.end() ? &found->second : nullptr;
}

PageAreaLists::AreaList PageAreaLists::CopyAreas(std::size_t index) const
{
    AreaList copies;
    if (index >= pages_)
        return copies;
    if (const AreaList* own = Find(index)) {
        for (const auto& area : *own)
            copies.push_back(area->CloneToPage(area->page));
    } else {
        AppendSharedCopies(index, copies);
    }
    return copies;
}

void PageAreaLists::Clear()
{
    lists_.clear();
    shared_.clear();
}

void PageAreaLists::ShareTablesOf(std::size_t model, FitToPage fit)
{
    if (model >= pages_)
        return;
    // Gathered apart from shared_, which the second branch still reads.
    AreaList tables;
    if (const AreaList* own = Find(model)) {
        for (const auto& area : *own) {
            if (area->areaKind == AREA_TABLE)
                tables.push_back(area->CloneToPage(area->page));
        }
    } else {
        // The model reads the shared tables itself: they stay what every page reads.
        for (const auto& area : shared_)
            tables.push_back(area->CloneToPage(PageOfIndex(model)));
    }
    shared_ = std::move(tables);
    fit_ = std::move(fit);
    for (auto& [index, areas] : lists_) {
        if (index == model)
            continue;
        // Only tables are replaced; a page's other areas stay. Pages without an entry need no
        // update, since they read shared_ when asked.
        std::erase_if(areas, [](const std::unique_ptr<PageArea>& area) { return area->areaKind == AREA_TABLE; });
        AppendSharedCopies(index, areas);
    }
}
