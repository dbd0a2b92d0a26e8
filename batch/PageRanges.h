// The page-range texts of documents ("1,3-5,8", "All Pages"): the test the
// user's text must pass and its expansion into the pages a job converts.
// Pure functions: safe from any thread; nothing fails.
#pragma once

#include "model/PageList.h"

#include <string>
#include <vector>

// True for an empty text, for "all pages" in any letter case, and for groups
// of one number or two numbers joined by '-', separated by ',', whose numbers
// rise strictly from left to right and lie within 1..pageCount.
bool IsPageRangeValid(const std::wstring& range, int pageCount);

// Empties `pages` and fills it with the 1-based page numbers of the text, in
// order. Meant for texts that passed IsPageRangeValid; of other texts only
// the pages within 1..pageCount are listed.
void ParsePageRange(int pageCount, const std::wstring& range, std::vector<int>& pages);
// The same pages held as runs: "all pages" of any count costs one run.
void ParsePageRange(int pageCount, const std::wstring& range, PageList& pages);

// Pages noted one at a time, kept as runs of consecutive pages so that what
// a file's message names costs its runs, never its pages: the first
// kShownRuns runs are kept, the pages after them only counted.
class PageRuns {
public:
    static constexpr size_t kShownRuns = 64;

    // Notes `page`; a page right after the last one noted extends its run.
    void Add(int page);
    bool Empty() const { return Count() == 0; }
    // The pages noted.
    long long Count() const { return static_cast<long long>(kept_.size()) + more_; }
    // The pages the kept runs hold, as the user writes a range: "3",
    // "3-5,9"; and, past the kept runs, " and N more".
    std::wstring Text() const;
    // The first page noted; 0 when none.
    int First() const { return kept_.empty() ? 0 : kept_.Runs().front().first; }

private:
    PageList kept_;       // the pages of the kept runs
    long long more_ = 0;  // pages noted past the kept runs
};
