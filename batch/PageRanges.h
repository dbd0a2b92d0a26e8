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
