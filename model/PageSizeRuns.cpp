/*
 * Stores page sizes as a tree of repeated pieces and answers questions by walking down it, not by
 * visiting pages. Fold turns a list of pieces into a block with running sums and a tree of maxima,
 * and SetPages then names the top piece and caches its totals. The queries start at that piece,
 * strip whole repeats by division, find the child piece by binary search and go on inside it. A
 * block must be folded before a piece can name it, since its stored totals are read from then on.
 */
#include "model/PageSizeRuns.h"

#include <algorithm>

namespace {

// The piece of `pagesBefore` (rising, one entry past the last piece) that
// holds the page at `offset`.
std::size_t PieceHolding(const std::vector<long long>& pagesBefore, long long offset)
{
    // The first entry above `offset` lies one past the piece wanted. With entries 0, 3, 5, offset
    // 3 finds the 5 at index 2 and gives piece 1. The offset must be at least 0 and below the last
    // entry, or the index falls outside the pieces.
    return static_cast<std::size_t>(std::upper_bound(pagesBefore.begin(), pagesBefore.end(), offset) -
                                    pagesBefore.begin()) - 1;
}

}  // namespace

PageSizeRuns::PageSizeRuns(long long count, Size size)
{
    SetPages(Piece{count, -1, size});
}

void PageSizeRuns::Append(std::vector<Piece>& pieces, const Piece& piece)
{
    // An empty piece would repeat an entry in a block's page sums without holding a page.
    if (piece.count <= 0)
        return;
    if (!pieces.empty()) {
        Piece& last = pieces.back();
        // Size is compared only for runs; a piece that names a block takes its sizes from there.
        if (last.block == piece.block && (piece.block >= 0 || last.size == piece.size)) {
            last.count += piece.count;
            return;
        }
    }
    pieces.push_back(piece);
}

PageSizeRuns::Piece PageSizeRuns::Fold(std::vector<Piece> pieces)
{
    if (pieces.empty())
        return {};
    // A lone piece adds no nesting level, so the blocks built below have at least two pieces.
    if (pieces.size() == 1)
        return pieces.front();
    Block block;
    const std::size_t n = pieces.size();
    block.pagesBefore.reserve(n + 1);
    block.widthBefore.reserve(n + 1);
    block.heightBefore.reserve(n + 1);
    // The leaves stand at n..2n-1 and node i is the larger of nodes 2i and 2i+1, with the root at
    // 1 and slot 0 unused. For three pieces the leaves are 3, 4, 5, node 2 covers 4 and 5, and
    // node 1 covers 2 and 3.
    block.widest.assign(2 * n, 0.0f);
    block.tallest.assign(2 * n, 0.0f);
    Totals sum;
    for (std::size_t i = 0; i < n; ++i) {
        // Pushed before the piece is added, so entry i sums the pieces before i: runs of 3 and 2
        // pages give 0, 3 and, after the loop, 5.
        block.pagesBefore.push_back(sum.pages);
        block.widthBefore.push_back(sum.width);
        block.heightBefore.push_back(sum.height);
        const Totals part = PieceTotals(pieces[i]);
        sum.pages += part.pages;
        sum.width += part.width;
        sum.height += part.height;
        sum.widest = std::max(sum.widest, part.widest);
        sum.tallest = std::max(sum.tallest, part.tallest);
        block.widest[n + i] = part.widest;
        block.tallest[n + i] = part.tallest;
    }
    block.pagesBefore.push_back(sum.pages);
    block.widthBefore.push_back(sum.width);
    block.heightBefore.push_back(sum.height);
    // Runs downwards because a parent needs both its children filled in first.
    for (std::size_t i = n - 1; i >= 1; --i) {
        block.widest[i] = std::max(block.widest[2 * i], block.widest[2 * i + 1]);
        block.tallest[i] = std::max(block.tallest[2 * i], block.tallest[2 * i + 1]);
    }
    block.totals = sum;
    block.pieces = std::move(pieces);
    blocks_.push_back(std::move(block));
    return Piece{1, static_cast<int>(blocks_.size() - 1), {}};
}

void PageSizeRuns::SetPages(const Piece& top)
{
    top_ = top;
    total_ = PieceTotals(top);
}

void PageSizeRuns::AppendPages(long long count, Size size)
{
    std::vector<Piece> pieces;
    // While the top is a plain run, more pages of its size just lengthen it. Once the top is a
    // block, added pages wrap it in a further block, one level deeper, even when they match the
    // last page's size.
    Append(pieces, top_);
    Append(pieces, Piece{count, -1, size});
    SetPages(Fold(std::move(pieces)));
}

PageSizeRuns::Totals PageSizeRuns::PieceTotals(const Piece& piece) const
{
    Totals t;
    if (piece.count <= 0)
        return t;
    const auto count = static_cast<double>(piece.count);
    if (piece.block < 0) {
        t.pages = piece.count;
        t.width = count * piece.size.width;
        t.height = count * piece.size.height;
        t.widest = piece.size.width;
        t.tallest = piece.size.height;
        return t;
    }
    // The block's totals were finished when it was folded, so no descent is needed. Repeats
    // multiply the sums but leave the largest sizes alone.
    const Totals& inner = blocks_[static_cast<std::size_t>(piece.block)].totals;
    t.pages = piece.count * inner.pages;
    t.width = count * inner.width;
    t.height = count * inner.height;
    t.widest = inner.widest;
    t.tallest = inner.tallest;
    return t;
}

PageSizeRuns::Size PageSizeRuns::At(long long page) const
{
    if (page < 0 || page >= total_.pages)
        return {};
    Piece piece = top_;
    long long offset = page;
    while (piece.block >= 0) {
        const Block& block = blocks_[static_cast<std::size_t>(piece.block)];
        // Drops the whole repeats before the page. In a block of 3 and 2 pages standing four
        // times, page 13 becomes offset 3, which is the first page of the second piece.
        offset %= block.totals.pages;
        const std::size_t i = PieceHolding(block.pagesBefore, offset);
        offset -= block.pagesBefore[i];
        piece = block.pieces[i];
    }
    return piece.size;
}

PageSizeRuns::Totals PageSizeRuns::PieceBefore(Piece piece, long long pages) const
{
    Totals sum;
    while (pages > 0) {
        if (piece.block < 0) {
            sum.pages += pages;
            sum.width += static_cast<double>(pages) * piece.size.width;
            sum.height += static_cast<double>(pages) * piece.size.height;
            break;
        }
        const Block& block = blocks_[static_cast<std::size_t>(piece.block)];
        // Whole repeats are added from the totals at once. For the first 13 pages of a repeated
        // 5-page block, two repeats give 10, and the 3 left are summed below.
        const long long repeats = pages / block.totals.pages;
        sum.pages += repeats * block.totals.pages;
        sum.width += static_cast<double>(repeats) * block.totals.width;
        sum.height += static_cast<double>(repeats) * block.totals.height;
        pages -= repeats * block.totals.pages;
        if (pages == 0)
            break;
        // Pieces before i count in full; what remains is a number of pages inside piece i,
        // possibly 0, which ends the loop.
        const std::size_t i = PieceHolding(block.pagesBefore, pages);
        sum.pages += block.pagesBefore[i];
        sum.width += block.widthBefore[i];
        sum.height += block.heightBefore[i];
        pages -= block.pagesBefore[i];
        piece = block.pieces[i];
    }
    return sum;
}

PageSizeRuns::Totals PageSizeRuns::Before(long long page) const
{
    return PieceBefore(top_, std::clamp(page, 0LL, total_.pages));
}

void PageSizeRuns::WidestOf(const Block& block, std::size_t first, std::size_t end, float& widest,
                            float& tallest) const
{
    const std::size_t n = block.pieces.size();
    // Climbs from the leaves with `r` exclusive. An odd `l` is a right child whose parent would
    // reach outside the range, so it is taken by itself; likewise the node before an odd `r`. For
    // pieces 1..3 of four, leaf 5 is taken, then node 3 for the other two. An empty range changes
    // nothing.
    for (std::size_t l = first + n, r = end + n; l < r; l >>= 1, r >>= 1) {
        if (l & 1) {
            widest = std::max(widest, block.widest[l]);
            tallest = std::max(tallest, block.tallest[l]);
            ++l;
        }
        if (r & 1) {
            --r;
            widest = std::max(widest, block.widest[r]);
            tallest = std::max(tallest, block.tallest[r]);
        }
    }
}

void PageSizeRuns::PieceLargest(const Piece& whole, long long first, long long end, float& widest,
                                float& tallest) const
{
    // Each stretch splits at most into a tail and a head of two pieces,
    // each of which ends on its piece's edge: the list stays short.
    struct Stretch {
        Piece piece;
        long long first;
        long long end;
    };
    std::vector<Stretch> left{{whole, first, end}};
    while (!left.empty()) {
        Stretch s = left.back();
        left.pop_back();
        while (s.first < s.end) {
            const Totals all = PieceTotals(s.piece);
            // Any part of a run has the run's size, and a piece covered in full has its totals
            // ready.
            if (s.piece.block < 0 || (s.first == 0 && s.end >= all.pages)) {
                widest = std::max(widest, all.widest);
                tallest = std::max(tallest, all.tallest);
                break;
            }
            const Block& block = blocks_[static_cast<std::size_t>(s.piece.block)];
            const long long pages = block.totals.pages;
            const long long firstRepeat = s.first / pages;
            const long long lastRepeat = (s.end - 1) / pages;
            // Three repeats touched means the middle one is whole; with two, one is whole if the
            // stretch starts or ends on a repeat's edge. The block's maxima then settle the
            // answer.
            if (lastRepeat - firstRepeat >= 2 ||
                (lastRepeat > firstRepeat && (s.first % pages == 0 || s.end % pages == 0))) {
                // A whole repeat of the block lies within.
                widest = std::max(widest, block.totals.widest);
                tallest = std::max(tallest, block.totals.tallest);
                break;
            }
            // The stretch crosses one edge between repeats. In a 5-page block, pages 3..6 become
            // pages 0..1, put aside, and pages 3..4, handled next.
            if (lastRepeat > firstRepeat) {
                const Piece once{1, s.piece.block, {}};
                left.push_back({once, 0, s.end - lastRepeat * pages});
                s = {once, s.first % pages, pages};
                continue;
            }
            const long long a = s.first - firstRepeat * pages;
            const long long b = s.end - firstRepeat * pages;
            const std::size_t i = PieceHolding(block.pagesBefore, a);
            // `b` is exclusive, so the last page is looked up; `b` itself could belong to the next
            // piece or lie past the block.
            const std::size_t j = PieceHolding(block.pagesBefore, b - 1);
            if (i == j) {
                s = {block.pieces[i], a - block.pagesBefore[i], b - block.pagesBefore[i]};
                continue;
            }
            // Pieces strictly between i and j are covered in full, so the tree answers for them
            // and only the two end pieces need a descent.
            WidestOf(block, i + 1, j, widest, tallest);
            left.push_back({block.pieces[j], 0, b - block.pagesBefore[j]});
            s = {block.pieces[i], a - block.pagesBefore[i], block.pagesBefore[i + 1] - block.pagesBefore[i]};
        }
    }
}

PageSizeRuns::Totals PageSizeRuns::Between(long long first, long long end) const
{
    first = std::clamp(first, 0LL, total_.pages);
    // Clamped from `first` up, so a reversed stretch becomes an empty one.
    end = std::clamp(end, first, total_.pages);
    const Totals before = Before(first);
    // Before leaves the largest sizes at 0, which is the starting value PieceLargest raises.
    Totals t = Before(end);
    t.pages -= before.pages;
    t.width -= before.width;
    t.height -= before.height;
    PieceLargest(top_, first, end, t.widest, t.tallest);
    return t;
}

std::vector<PageSizeRuns::Run> PageSizeRuns::FirstRuns(std::size_t most) const
{
    std::vector<Run> runs;
    long long at = 0;
    // False once a new run would pass `most`.
    const auto take = [&](long long count, Size size) {
        // Compared with the last run given, so equal sizes meeting across pieces or repeats join.
        // A block of 3 and 2 pages standing twice gives runs at 0, 3, 5 and 8.
        if (runs.empty() || !(runs.back().size == size)) {
            if (runs.size() == most)
                return false;
            runs.push_back({at, size});
        }
        at += count;
        return true;
    };
    struct Frame {
        const Block* block;
        long long repeatsLeft;
        std::size_t next;
    };
    std::vector<Frame> frames;
    const auto enter = [&](const Piece& piece) {
        if (piece.block < 0)
            return take(piece.count, piece.size);
        frames.push_back({&blocks_[static_cast<std::size_t>(piece.block)], piece.count, 0});
        return true;
    };
    // No block holds pages of one size alone (they fold into a run), so
    // every repeat of a block adds a run and the walk ends within `most`.
    bool going = top_.count > 0 && enter(top_);
    while (going && !frames.empty()) {
        Frame& frame = frames.back();
        // The end of one repeat: rewind for the next, or drop the frame so that the enclosing
        // block goes on with its next piece.
        if (frame.next == frame.block->pieces.size()) {
            frame.next = 0;
            if (--frame.repeatsLeft == 0)
                frames.pop_back();
            continue;
        }
        // `next` moves on before `enter` runs, because a pushed frame may move the vector's
        // storage and leave `frame` dangling.
        going = enter(frame.block->pieces[frame.next++]);
    }
    return runs;
}

std::size_t PageSizeRuns::PieceCount() const
{
    // Counts pieces as stored, so repeats add nothing.
    std::size_t count = top_.count > 0 ? 1 : 0;
    for (const Block& block : blocks_)
        count += block.pieces.size();
    return count;
}
