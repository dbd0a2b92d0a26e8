#include "batch/ConversionJob.h"
#include "batch/PageRanges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RangeCase {
    std::wstring text;
    int pageCount;
    bool valid;
    std::vector<int> pages;  // what ParsePageRange gives, valid or not
};

const std::vector<RangeCase> kCases = {
    {L"", 3, true, {1, 2, 3}},
    {L"All Pages", 3, true, {1, 2, 3}},
    {L"all pages", 2, true, {1, 2}},
    {L"ALL PAGES", 1, true, {1}},
    {L"aLl PaGeS", 0, true, {}},
    {L"", 0, true, {}},
    {L"1,3-5", 5, true, {1, 3, 4, 5}},
    {L"1,3-5", 9, true, {1, 3, 4, 5}},
    {L"3-5,7", 7, true, {3, 4, 5, 7}},
    {L"4", 6, true, {4}},
    {L"3-4", 4, true, {3, 4}},
    {L"3-5", 4, false, {3, 4}},             // past the last page: only pages that exist
    {L"1,2-3,4-5-6", 6, false, {1, 2, 3, 4, 5, 6}},  // two '-' in one group
    {L"5-3", 6, false, {3}},                // not rising inside a group
    {L"2-2", 6, false, {2}},
    {L"3,3", 6, false, {3, 3}},             // not rising between groups
    {L"0", 6, false, {}},                   // below 1
    {L"1, 3", 6, false, {1, 3}},            // a space
    {L"1.5", 6, false, {1}},                // a dot
    {L"a", 6, false, {}},
    {L",1", 6, false, {1}},                 // an empty group reads as 0, no page
    {L"1,", 6, false, {1}},
    {L"1,,2", 6, false, {1, 2}},
    {L"1", 0, false, {}},                   // nothing is valid for an empty document
    {L"99999999999999999999", 5, false, {}},  // digits past the integer range stay out of range
    {L"1-2000000000", 5, false, {1, 2, 3, 4, 5}},  // a huge range costs only the pages that exist
};

TEST(PageRanges, ValidityAndExpansionFollowTheTable)
{
    for (const RangeCase& c : kCases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " / " + std::to_string(c.pageCount));
        EXPECT_EQ(IsPageRangeValid(c.text, c.pageCount), c.valid);
        std::vector<int> pages = {42};  // the output is emptied first
        ParsePageRange(c.pageCount, c.text, pages);
        EXPECT_EQ(pages, c.pages);

        // Held as runs, the list reads page for page as the numbers do.
        PageList list = {42};
        ParsePageRange(c.pageCount, c.text, list);
        EXPECT_EQ(list, c.pages);
        ASSERT_EQ(list.size(), c.pages.size());
        EXPECT_EQ(list.empty(), c.pages.empty());
        for (size_t i = 0; i < c.pages.size(); ++i) {
            EXPECT_EQ(list[i], c.pages[i]) << i;
            EXPECT_TRUE(list.Contains(c.pages[i]));
        }
        EXPECT_EQ(list.ToVector(), c.pages);
    }
}

// Pages noted one by one read back as the runs a message names; past the
// runs kept, the pages are only counted, so that alternating pages of a
// huge document cost a bounded text.
TEST(PageRanges, PageRunsNameRunsOfConsecutivePagesAndCountThosePastTheKeptRuns)
{
    struct Case {
        const char* name;
        std::vector<int> pages;
        std::wstring text;
    };
    std::vector<int> alternating;
    for (int page = 1; page <= 2 * static_cast<int>(PageRuns::kShownRuns) + 10; page += 2)
        alternating.push_back(page);
    std::wstring kept;
    for (size_t i = 0; i < PageRuns::kShownRuns; ++i)
        kept += (i ? L"," : L"") + std::to_wstring(2 * i + 1);
    const Case cases[] = {
        {"none", {}, L""},
        {"one page", {7}, L"7"},
        {"a run", {2, 3, 4, 5}, L"2-5"},
        {"runs and single pages", {1, 3, 4, 5, 9, 10, 12}, L"1,3-5,9-10,12"},
        {"a page noted again starts a run", {4, 4, 5}, L"4,4-5"},
        {"the largest page number", {2147483646, 2147483647}, L"2147483646-2147483647"},
        {"more runs than are kept", alternating, kept + L" and 5 more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRuns runs;
        for (int page : c.pages)
            runs.Add(page);
        EXPECT_EQ(runs.Text(), c.text);
        EXPECT_EQ(runs.Count(), static_cast<long long>(c.pages.size()));
        EXPECT_EQ(runs.Empty(), c.pages.empty());
    }
    // A run of a hundred million pages is one run.
    PageRuns many;
    for (int page = 2; page <= 100000001; ++page)
        many.Add(page);
    EXPECT_EQ(many.Text(), L"2-100000001");
    EXPECT_EQ(many.Count(), 100000000);
}

TEST(PageRanges, PagesOfAHugeDocumentAreHeldAsRuns)
{
    constexpr int kBillion = 1000000000;
    struct Case {
        std::wstring text;
        std::vector<PageList::Run> runs;
        size_t size;
    };
    const std::vector<Case> cases = {
        {L"All Pages", {{1, kBillion}}, static_cast<size_t>(kBillion)},
        {L"", {{1, kBillion}}, static_cast<size_t>(kBillion)},
        {L"1,3-999999999,1000000000", {{1, 1}, {3, kBillion}}, static_cast<size_t>(kBillion) - 1},
        {L"2-4,6", {{2, 4}, {6, 6}}, 4},
        {L"1-2000000000", {{1, kBillion}}, static_cast<size_t>(kBillion)},  // no page past the count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        PageList pages;
        ParsePageRange(kBillion, c.text, pages);
        EXPECT_EQ(pages.Runs(), c.runs);
        ASSERT_EQ(pages.size(), c.size);
        EXPECT_EQ(pages[0], c.runs.front().first);
        EXPECT_EQ(pages[c.size - 1], c.runs.back().last);
        EXPECT_EQ(*pages.begin(), c.runs.front().first);
    }
    PageList gaps;
    ParsePageRange(kBillion, L"1,3-999999999,1000000000", gaps);
    EXPECT_EQ(gaps[1], 3);
    EXPECT_EQ(gaps[500000000], 500000002);
    EXPECT_FALSE(gaps.Contains(2));
    EXPECT_TRUE(gaps.Contains(kBillion));

    // A job holding them is copied whole at the cost of its runs.
    ConversionJob job;
    ParsePageRange(kBillion, L"All Pages", job.pageList);
    const ConversionJob copy = job;
    EXPECT_EQ(copy.pageList.Runs().size(), 1u);
    EXPECT_EQ(copy, job);
}

}  // namespace
