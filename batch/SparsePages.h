// Per-page state of a document record held only for the pages that have
// some: a document may declare more pages than any memory could give one
// entry each, so a page without its own value reads the record's default.
// Indexes are 0-based (page - 1), below size(), the document's page count.
// No locks: the record's users guard these as they guard the record (see
// DocumentItem.h). Nothing fails except allocation, which grows only with
// the pages that hold a value.
#pragma once

#include "model/PageRecords.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// One value per page, held only where it differs from the default: the
// rotations (default 0) and the undetected bits (default set).
template <typename T>
class SparsePageValues {
public:
    explicit SparsePageValues(T fallback) : fallback_(fallback) {}

    // Writes through to the record, as an element of a vector would.
    class Reference {
    public:
        operator T() const { return owner_.Get(index_); }
        Reference& operator=(T value)
        {
            owner_.Set(index_, value);
            return *this;
        }
        Reference& operator=(const Reference& other) { return *this = static_cast<T>(other); }

    private:
        friend class SparsePageValues;
        Reference(SparsePageValues& owner, std::size_t index) : owner_(owner), index_(index) {}
        SparsePageValues& owner_;
        std::size_t index_;
    };

    std::size_t size() const { return pages_; }
    // The page count; the values of pages past it go.
    void Resize(std::size_t pages)
    {
        pages_ = pages;
        values_.erase(values_.lower_bound(pages), values_.end());
    }
    T Get(std::size_t index) const
    {
        const auto found = values_.find(index);
        return found != values_.end() ? found->second : fallback_;
    }
    void Set(std::size_t index, T value)
    {
        if (index >= pages_)
            return;
        if (value == fallback_)
            values_.erase(index);
        else
            values_[index] = value;
    }
    // Every page takes `value`: the default changes, no page holds its own.
    void SetAll(T value)
    {
        values_.clear();
        fallback_ = value;
    }
    T operator[](std::size_t index) const { return Get(index); }
    Reference operator[](std::size_t index) { return Reference(*this, index); }
    // The pages that hold a value of their own.
    std::size_t HeldCount() const { return values_.size(); }
    // Those values, by index, and the value of every other page: for
    // walking what is held, never each page.
    const std::map<std::size_t, T>& HeldValues() const { return values_; }
    T Fallback() const { return fallback_; }

private:
    std::map<std::size_t, T> values_;
    T fallback_;
    std::size_t pages_ = 0;
};

// The area lists of the pages. A page holds a list of its own once an area
// of it is added, changed or asked for to be changed; until then it reads the
// shared table areas, which "apply to all pages" sets: copies of one page's
// table areas that every page without its own list reads as its own.
class PageAreaLists {
public:
    using AreaList = std::vector<std::unique_ptr<PageArea>>;
    // Fits a copy of a shared area to the page it was copied to; false when
    // nothing of it lies on that page, and the copy is not made.
    using FitToPage = std::function<bool(PageArea&)>;

    std::size_t size() const { return pages_; }
    // The page count; the lists of pages past it go.
    void Resize(std::size_t pages);
    // The page's own list, made when it has none, with copies of the shared
    // table areas for it: what a caller changes belongs to this page alone.
    AreaList& operator[](std::size_t index);
    // The page's own list, or null when the page reads the shared areas (or
    // lies past the count).
    const AreaList* Find(std::size_t index) const;
    // The page's own list, made as operator[] makes it, unless it would be
    // empty: then null, and nothing is stored. Asking a page with no area
    // for its areas costs nothing, on any of billions of pages.
    AreaList* ListWithAreas(std::size_t index);
    // Copies of every area of the page, own or shared, numbered for it.
    AreaList CopyAreas(std::size_t index) const;
    // Every area goes: the pages' lists and the shared ones.
    void Clear();
    // The table areas of the page at `model` become the shared table areas
    // (copies); every other page loses the table areas of its own list and
    // takes copies of them, each fitted to its page by `fit` (none: whole),
    // as every copy made of them later is; image areas stay. Costs what the
    // pages with lists of their own hold, never a copy per page of the
    // document.
    void ShareTablesOf(std::size_t model, FitToPage fit = {});
    const AreaList& SharedTables() const { return shared_; }
    // The pages that hold a list of their own, for walking what is held.
    std::map<std::size_t, AreaList>& HeldLists() { return lists_; }
    const std::map<std::size_t, AreaList>& HeldLists() const { return lists_; }

private:
    // Copies of the shared areas for the page at `index`, each fitted to it.
    void AppendSharedCopies(std::size_t index, AreaList& to) const;

    std::map<std::size_t, AreaList> lists_;
    AreaList shared_;  // table areas, numbered for the page they were copied from
    FitToPage fit_;    // fits a copy of them to its page
    std::size_t pages_ = 0;
};
