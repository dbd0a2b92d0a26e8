// The 1-based page numbers a job converts, in conversion order, held as runs
// of consecutive pages: "all pages" of a document costs one run however many
// pages it declares. Reads as a sequence of numbers (size, index, iteration),
// so whoever walks a job's pages sees each page as before. A plain value:
// copied deep, safe to hand between threads by copy. Nothing fails except
// allocation, which grows only with the number of runs.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <vector>

class PageList {
public:
    // Consecutive pages `first`..`last` (inclusive, first <= last).
    struct Run {
        int first = 0;
        int last = 0;

        bool operator==(const Run&) const = default;
    };

    PageList() = default;
    PageList(std::initializer_list<int> pages);
    PageList(const std::vector<int>& pages);  // NOLINT: a list of numbers reads as one

    // Appends one page; it joins the last run when it follows it.
    void push_back(int page);
    // Appends pages `first`..`last`; nothing when last < first.
    void AppendRun(int first, int last);
    void clear();

    // The number of pages (a page listed twice counts twice).
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The page at `position` (0-based, below size()).
    int operator[](std::size_t position) const;
    // True when the list holds `page`.
    bool Contains(int page) const;
    const std::vector<Run>& Runs() const { return runs_; }
    // Every page as a number: only for lists known to be small.
    std::vector<int> ToVector() const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = int;
        using difference_type = std::ptrdiff_t;
        using pointer = const int*;
        using reference = int;

        const_iterator() = default;
        int operator*() const { return page_; }
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return run_ == other.run_ && page_ == other.page_; }

    private:
        friend class PageList;
        const_iterator(const std::vector<Run>* runs, std::size_t run);
        const std::vector<Run>* runs_ = nullptr;
        std::size_t run_ = 0;
        int page_ = 0;
    };
    const_iterator begin() const { return const_iterator(&runs_, 0); }
    const_iterator end() const { return const_iterator(&runs_, runs_.size()); }

    bool operator==(const PageList& other) const { return size_ == other.size_ && runs_ == other.runs_; }
    bool operator==(const std::vector<int>& pages) const;

private:
    std::vector<Run> runs_;
    // Pages before each run, for finding a position by halving.
    std::vector<std::size_t> startsAt_;
    std::size_t size_ = 0;
};
