/*
 * PagePositions is fed pages with the positions they were written at, singly or as stretches, and
 * is then asked where a page went. The first position told for a page stands, and a page with none
 * gives an empty optional. The tests also bound the heap it holds, so entries must cover runs of
 * pages rather than single ones. Stretches and single pages are two ways to fill the same table
 * and must lead to the same answers.
 */
#include "writers/common/HeldPageLinks.h"

#include "tests/support/HeapInUse.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

using Writes = std::vector<std::pair<int, int>>;  // PDF page, position, in the order written
using Lookups = std::vector<std::pair<int, std::optional<int>>>;

}  // namespace

TEST(PagePositions, EachPageTakesItsFirstPosition)
{
    struct Case {
        const char* name;
        Writes writes;
        Lookups expected;
    };
    // A run may join pages only while page and position both step by one: pages 1 and 2 at
    // positions 1 and 5 must not answer 2 for page 2. Page 2147483647 is the largest int, so
    // computing one past a run's last page would overflow there.
    const Case cases[] = {
        {"pages in order share their places", {{1, 1}, {2, 2}, {3, 3}}, {{1, 1}, {3, 3}, {0, {}}, {4, {}}}},
        {"a failed page leaves a gap", {{4, 1}, {5, 2}, {7, 4}, {8, 5}}, {{5, 2}, {6, {}}, {7, 4}, {8, 5}, {9, {}}}},
        {"a range and a page before it", {{8, 1}, {9, 2}, {3, 3}}, {{3, 3}, {8, 1}, {9, 2}, {4, {}}}},
        {"a page listed twice keeps its first place",
         {{2, 1}, {3, 2}, {2, 3}, {3, 4}, {4, 5}},
         {{2, 1}, {3, 2}, {4, 5}}},
        {"a page again inside an earlier run", {{1, 1}, {2, 2}, {3, 3}, {2, 4}}, {{2, 2}, {3, 3}}},
        {"pages not made from a PDF page are left out", {{0, 1}, {-3, 2}, {1, 3}}, {{0, {}}, {-3, {}}, {1, 3}}},
        {"places that do not follow each other", {{1, 1}, {2, 5}}, {{1, 1}, {2, 5}}},
        {"the last page a document can have", {{2147483646, 1}, {2147483647, 2}}, {{2147483647, 2}, {1, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PagePositions positions;
        for (const auto& [page, position] : c.writes)
            positions.PageWritten(page, position);
        for (const auto& [page, position] : c.expected)
            EXPECT_EQ(positions.PositionOf(page), position) << "page " << page;
        // The page written last in each case had a position until now, so an empty answer shows
        // that Clear forgot it.
        positions.Clear();
        EXPECT_EQ(positions.PositionOf(c.writes.back().first), std::nullopt) << "cleared";
    }
}

// A document of millions of pages, written in order: what the table keeps
// does not grow with the pages, which a page tree of a few kilobytes can
// make as many as it likes.
TEST(PagePositions, PagesInOrderCostNothingEach)
{
    // Taken before the table exists, so that the difference below includes everything the table
    // holds; the table must still be alive at the second reading.
    const std::optional<std::size_t> before = pwtest::HeapBytesInUse();
    if (!before)
        GTEST_SKIP() << "the sanitizers' allocator counts no heap in use";
    constexpr int kPages = 1'000'000;
    PagePositions positions;
    for (int page = 1; page <= kPages; ++page)
        positions.PageWritten(page, page);
    // The limit of 65536 bytes for a million pages is about 0.07 bytes a page, which no table with
    // an entry per page can meet. The lookup afterwards shows that the pages were not simply
    // dropped.
    const std::size_t grown = *pwtest::HeapBytesInUse() - *before;
    EXPECT_LT(grown, 64u * 1024) << "bytes held for " << kPages << " pages";
    EXPECT_EQ(positions.PositionOf(kPages / 2), kPages / 2);
}

// Stretches of pages told at once land where the same pages told one by one
// land, and a stretch of a whole huge document costs one entry.
TEST(PagePositions, StretchesOfPagesTakeThePlacesOfTheirPages)
{
    struct Stretch {
        int firstPage;
        int firstPosition;
        int count;
    };
    struct Case {
        const char* name;
        std::vector<Stretch> stretches;
        Lookups expected;
    };
    // In the overlapping case pages 2 to 4 take positions 1 to 3. The second stretch offers pages
    // 3 to 5 the positions 4 to 6, but only page 5 is new, so it gets 6 while 3 and 4 stay at 2
    // and 3. A count of zero places nothing.
    const Case cases[] = {
        {"stretches in order", {{1, 1, 3}, {4, 4, 2}, {9, 6, 2}}, {{1, 1}, {5, 5}, {6, {}}, {10, 7}, {11, {}}}},
        {"a stretch before an earlier one", {{8, 1, 2}, {3, 3, 2}}, {{3, 3}, {4, 4}, {9, 2}, {5, {}}}},
        {"a stretch over pages already placed keeps their first places", {{2, 1, 3}, {3, 4, 3}},
         {{2, 1}, {4, 3}, {5, 6}, {6, {}}}},
        {"a stretch of one page and of none", {{5, 1, 1}, {6, 2, 0}}, {{5, 1}, {6, {}}}},
        {"a billion pages", {{1, 1, 1000000000}}, {{1, 1}, {999999999, 999999999}, {1000000001, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PagePositions stretched;
        PagePositions oneByOne;
        for (const Stretch& s : c.stretches) {
            stretched.PagesWritten(s.firstPage, s.firstPosition, s.count);
            // The billion-page stretch is left out of the single-page table, as a loop over it
            // would take far too long; the check below skips that table for the same reason.
            for (int i = 0; i < s.count && s.count < 1000; ++i)
                oneByOne.PageWritten(s.firstPage + i, s.firstPosition + i);
        }
        for (const auto& [page, position] : c.expected) {
            EXPECT_EQ(stretched.PositionOf(page), position) << "page " << page;
            if (c.stretches.front().count < 1000) {
                EXPECT_EQ(oneByOne.PositionOf(page), position) << "page " << page << " told one by one";
            }
        }
    }
}
