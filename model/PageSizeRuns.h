// The sizes of a document's pages, in order, held as runs of pages of one
// size where a block of runs may stand many times over: a page tree that
// shares its nodes numbers billions of pages in a few objects, and its sizes
// then cost what its distinct nodes hold, never its pages. Every question
// (a page's size, what the pages before one add up to, the largest page of
// a stretch) costs the nesting of the blocks and a halving in each. A plain
// value, copied deep, read from any thread once built; nothing fails but
// allocation.
#pragma once

#include <cstddef>
#include <vector>

class PageSizeRuns {
public:
    struct Size {
        float width = 0.0f;
        float height = 0.0f;

        bool operator==(const Size&) const = default;
    };

    // `count` pages of `size`, or, with a block number, `count` times the
    // pages of that block. A count of 0 is nothing.
    struct Piece {
        long long count = 0;
        int block = -1;  // -1: a run of pages of `size`
        Size size;

        bool operator==(const Piece&) const = default;
    };

    // What a stretch of pages adds up to; the largest width and height are
    // 0 for no page.
    struct Totals {
        long long pages = 0;
        double width = 0.0;   // summed
        double height = 0.0;  // summed
        float widest = 0.0f;
        float tallest = 0.0f;
    };

    PageSizeRuns() = default;
    // `count` pages of one size.
    PageSizeRuns(long long count, Size size);

    // Building, from the innermost blocks out: `pieces` gets `piece` at its
    // end, joined to the last piece when that is the same run or block.
    static void Append(std::vector<Piece>& pieces, const Piece& piece);
    // `pieces` as one piece: the piece itself when there is one, else a new
    // block of them standing once. Blocks only name blocks added before.
    Piece Fold(std::vector<Piece> pieces);
    // The document's pages are `top`, a piece of this value's blocks.
    void SetPages(const Piece& top);
    // `count` more pages of `size` after the last.
    void AppendPages(long long count, Size size);

    long long Pages() const { return total_.pages; }
    // The size of the 0-based page; 0 x 0 past the last.
    Size At(long long page) const;
    // The sums of pages 0..page-1 (their largest are not asked for).
    Totals Before(long long page) const;
    // Pages first..end-1, with their largest width and height.
    Totals Between(long long first, long long end) const;
    const Totals& All() const { return total_; }

    // Every run of pages of one size from the first page, as (first page,
    // size), until `most` runs are given; the pages left past them share
    // the last run's entry. For callers that keep sizes their own way.
    struct Run {
        long long firstPage = 0;
        Size size;
    };
    std::vector<Run> FirstRuns(std::size_t most) const;

    // What the value holds: blocks and their pieces, the top included.
    std::size_t BlockCount() const { return blocks_.size(); }
    std::size_t PieceCount() const;

private:
    struct Block {
        std::vector<Piece> pieces;
        std::vector<long long> pagesBefore;  // by piece, and one past the last
        std::vector<double> widthBefore;
        std::vector<double> heightBefore;
        std::vector<float> widest;   // a tree of halves over the pieces' largest widths
        std::vector<float> tallest;
        Totals totals;
    };

    Totals PieceTotals(const Piece& piece) const;
    // The largest width and height of the pieces first..end-1 of `block`.
    void WidestOf(const Block& block, std::size_t first, std::size_t end, float& widest, float& tallest) const;
    // Sums of the first `pages` pages of `piece`.
    Totals PieceBefore(Piece piece, long long pages) const;
    // Largest of pages first..end-1 of `piece`, which holds them.
    void PieceLargest(const Piece& piece, long long first, long long end, float& widest, float& tallest) const;

    std::vector<Block> blocks_;
    Piece top_;
    Totals total_;
};
