// Page sizes held as runs that repeat: every question answered from the runs
// is the answer of the pages written out one by one, and a billion pages of
// shared blocks cost what the blocks hold.
#include "model/PageSizeRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Size = PageSizeRuns::Size;
using Piece = PageSizeRuns::Piece;

// Blocks of runs and of earlier blocks, at random, with every page written
// out beside them.
struct Built {
    PageSizeRuns runs;
    std::vector<Size> pages;
};

Built BuildAtRandom(unsigned seed)
{
    std::mt19937 random(seed);
    const Size sizes[] = {{612, 792}, {300, 400}, {792, 612}, {100, 1000}};
    Built built;
    std::vector<std::pair<Piece, std::vector<Size>>> made;  // pieces to build on, with their pages
    for (int block = 0; block < 6; ++block) {
        std::vector<Piece> pieces;
        std::vector<Size> pages;
        const int parts = 1 + static_cast<int>(random() % 4);
        for (int part = 0; part < parts; ++part) {
            const long long count = 1 + static_cast<long long>(random() % 3);
            if (!made.empty() && random() % 2 == 0) {
                const auto& [inner, innerPages] = made[random() % made.size()];
                if (inner.count == 0)
                    continue;
                // A piece of `count` repeats of an earlier piece: its pages that many times.
                for (long long r = 0; r < count; ++r) {
                    PageSizeRuns::Append(pieces, inner);
                    pages.insert(pages.end(), innerPages.begin(), innerPages.end());
                }
            } else {
                const Size size = sizes[random() % 4];
                PageSizeRuns::Append(pieces, Piece{count, -1, size});
                pages.insert(pages.end(), static_cast<std::size_t>(count), size);
            }
        }
        made.emplace_back(built.runs.Fold(std::move(pieces)), std::move(pages));
    }
    built.runs.SetPages(made.back().first);
    built.pages = made.back().second;
    return built;
}

}  // namespace

TEST(PageSizeRuns, EveryAnswerIsThatOfThePagesWrittenOut)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const Built built = BuildAtRandom(seed);
        const std::vector<Size>& pages = built.pages;
        const auto count = static_cast<long long>(pages.size());
        ASSERT_EQ(built.runs.Pages(), count);
        double width = 0, height = 0;
        for (long long p = 0; p <= count; ++p) {
            const PageSizeRuns::Totals before = built.runs.Before(p);
            EXPECT_EQ(before.pages, p);
            EXPECT_DOUBLE_EQ(before.width, width) << p;
            EXPECT_DOUBLE_EQ(before.height, height) << p;
            if (p == count)
                break;
            EXPECT_EQ(built.runs.At(p), pages[static_cast<std::size_t>(p)]) << p;
            width += pages[static_cast<std::size_t>(p)].width;
            height += pages[static_cast<std::size_t>(p)].height;
        }
        for (long long first = 0; first < count; ++first) {
            float widest = 0, tallest = 0;
            for (long long end = first + 1; end <= count; ++end) {
                widest = std::max(widest, pages[static_cast<std::size_t>(end - 1)].width);
                tallest = std::max(tallest, pages[static_cast<std::size_t>(end - 1)].height);
                const PageSizeRuns::Totals between = built.runs.Between(first, end);
                ASSERT_EQ(between.widest, widest) << first << ".." << end;
                ASSERT_EQ(between.tallest, tallest) << first << ".." << end;
            }
        }
        // The runs, each from its first page until the next.
        const std::vector<PageSizeRuns::Run> runs = built.runs.FirstRuns(pages.size());
        std::size_t run = 0;
        for (long long p = 0; p < count; ++p) {
            if (run + 1 < runs.size() && runs[run + 1].firstPage == p)
                ++run;
            EXPECT_EQ(runs[run].size, pages[static_cast<std::size_t>(p)]) << p;
        }
    }
}

TEST(PageSizeRuns, ABillionPagesOfSharedBlocksCostTheBlocks)
{
    // Two sizes in turn, the pair repeated ten times, that ten times... nine levels.
    PageSizeRuns runs;
    std::vector<Piece> leaf;
    PageSizeRuns::Append(leaf, Piece{1, -1, {612, 792}});
    PageSizeRuns::Append(leaf, Piece{1, -1, {300, 400}});
    Piece piece = runs.Fold(std::move(leaf));
    for (int level = 0; level < 9; ++level) {
        std::vector<Piece> pieces;
        for (int i = 0; i < 10; ++i)
            PageSizeRuns::Append(pieces, piece);
        piece = runs.Fold(std::move(pieces));
    }
    runs.SetPages(piece);
    EXPECT_EQ(runs.Pages(), 2000000000LL);
    EXPECT_EQ(runs.BlockCount(), 1u);  // ten repeats of one block join into one piece
    EXPECT_EQ(runs.PieceCount(), 3u);
    EXPECT_EQ(runs.At(1999999998), (Size{612, 792}));
    EXPECT_EQ(runs.At(1999999999), (Size{300, 400}));
    const PageSizeRuns::Totals all = runs.Before(2000000000LL);
    EXPECT_DOUBLE_EQ(all.height, 1e9 * (792 + 400));
    const PageSizeRuns::Totals last = runs.Between(1999999999, 2000000000LL);
    EXPECT_EQ(last.widest, 300.0f);
    EXPECT_EQ(last.tallest, 400.0f);
    EXPECT_EQ(runs.FirstRuns(5).size(), 5u);
}
