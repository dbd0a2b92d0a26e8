/*
 * Keeps a list of page numbers as runs, so that memory follows the number of runs and not of
 * pages. The constructors and push_back go through AppendRun, which keeps the runs, their start
 * positions and the total size in step; lookup by position relies on that. Iteration walks the
 * runs directly and needs no start positions.
 */
#include "model/PageList.h"

#include <algorithm>

PageList::PageList(std::initializer_list<int> pages)
{
    for (int page : pages)
        push_back(page);
}

PageList::PageList(const std::vector<int>& pages)
{
    for (int page : pages)
        push_back(page);
}

void PageList::push_back(int page)
{
    AppendRun(page, page);
}

void PageList::AppendRun(int first, int last)
{
    if (last < first)
        return;
    // Runs are kept joined, so that two lists of the same pages compare equal.
    if (!runs_.empty() && static_cast<long long>(runs_.back().last) + 1 == first) {
        runs_.back().last = last;
    } else {
        // The size before this run is added is the position of its first page.
        startsAt_.push_back(size_);
        runs_.push_back(Run{first, last});
    }
    size_ += static_cast<std::size_t>(static_cast<long long>(last) - first + 1);
}

void PageList::clear()
{
    runs_.clear();
    startsAt_.clear();
    size_ = 0;
}

int PageList::operator[](std::size_t position) const
{
    // Finds the first run that starts after the position; the one before it holds the page. With
    // runs 5..7 and 10..11 the starts are 0 and 3, so position 4 gives run 1 and page 10 + 1 = 11.
    const auto after = std::upper_bound(startsAt_.begin(), startsAt_.end(), position);
    const std::size_t run = static_cast<std::size_t>(after - startsAt_.begin()) - 1;
    return runs_[run].first + static_cast<int>(position - startsAt_[run]);
}

bool PageList::Contains(int page) const
{
    return std::any_of(runs_.begin(), runs_.end(), [page](const Run& run) { return page >= run.first && page <= run.last; });
}

std::vector<int> PageList::ToVector() const
{
    return std::vector<int>(begin(), end());
}

bool PageList::operator==(const std::vector<int>& pages) const
{
    return size_ == pages.size() && std::equal(begin(), end(), pages.begin());
}

// Past the last run the page is 0, just as the increment leaves it, so a finished walk equals
// end().
PageList::const_iterator::const_iterator(const std::vector<Run>* runs, std::size_t run)
    : runs_(runs), run_(run), page_(run < runs->size() ? (*runs)[run].first : 0)
{
}

PageList::const_iterator& PageList::const_iterator::operator++()
{
    if (page_ != (*runs_)[run_].last) {
        ++page_;
    } else {
        ++run_;
        page_ = run_ < runs_->size() ? (*runs_)[run_].first : 0;
    }
    return *this;
}
