// The blocks of a text page being built, filed by the bottom edge and the x
// range of their boxes, so that each new line asks only about the blocks it
// could continue, not about every block so far: a page of very many lines
// that each start a block of their own is built in time near linear. The
// answer is the one of a walk over all blocks in order (the first block
// that LineContinuesBlock accepts). A plain value of one thread.
#pragma once

#include "engine/devices/Fitz.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// Whether a line of the given style size continues the block with box `b`:
// it starts close under the block's bottom, meets its x range and starts
// near its left edge.
inline bool LineContinuesBlock(const fz_rect& l, const fz_rect& b, float size)
{
    const float dy = l.y0 - b.y1;
    return dy > -size * 1.5f && dy < size * 0.5f && l.x0 <= b.x1 && l.x1 >= b.x0 &&
           std::fabs(l.x0 - b.x0) < (b.x1 - b.x0) / 2;
}

class StextBlockIndex {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The lowest block number whose box, as last given to File, the line
    // `l` of style size `size` continues; kNone when there is none.
    std::size_t FirstFor(const fz_rect& l, float size)
    {
        Range range;
        if (!QueryRange(l, size, range)) {
            for (std::size_t i = 0; i < boxes_.size(); ++i)
                if (LineContinuesBlock(l, boxes_[i], size))
                    return i;
            return kNone;
        }
        std::size_t best = kNone;
        const auto consider = [&](std::uint32_t id) {
            if (id < best && LineContinuesBlock(l, boxes_[id], size))
                best = id;
        };
        for (const std::uint32_t id : unfiled_)
            consider(id);
        for (std::int64_t x = range.x0; x <= range.x1; ++x) {
            const auto end = cells_.upper_bound(Key(x, range.y1));
            for (auto cell = cells_.lower_bound(Key(x, range.y0)); cell != end; ++cell)
                for (const std::uint32_t id : cell->second)
                    consider(id);
        }
        return best;
    }

    // Block number `id` now has box `box`: a new block takes the next
    // number (the count so far); a block's box only grows.
    void File(std::size_t id, const fz_rect& box)
    {
        if (id == boxes_.size()) {
            boxes_.push_back(box);
            filed_.push_back(Filed{});
        }
        boxes_[id] = box;
        Filed& filed = filed_[id];
        if (filed.unfiled)
            return;
        Range range;
        if (!BlockRange(box, range)) {
            // Asked about by every line from now on; the entries it left in
            // cells before stay and are only visited in vain.
            filed.unfiled = true;
            unfiled_.push_back(static_cast<std::uint32_t>(id));
            return;
        }
        if (filed.any && filed.range.x0 == range.x0 && filed.range.x1 == range.x1 &&
            filed.range.y0 == range.y0)
            return;
        for (std::int64_t x = range.x0; x <= range.x1; ++x)
            cells_[Key(x, range.y0)].push_back(static_cast<std::uint32_t>(id));
        filed.any = true;
        filed.range = range;
    }

private:
    // Cells are wider than tall: a block is filed by one row (its bottom
    // edge) and by every column its x range crosses.
    static constexpr double kCellWidth = 16.0;
    static constexpr double kCellHeight = 4.0;
    // A block crossing more columns than this is asked about by every line;
    // a line crossing more walks every block. A column's rows are one run of
    // the ordered cells, so a tall question costs what its column holds.
    static constexpr std::int64_t kMostColumns = 4096;
    static constexpr double kFarthestCell = 1 << 30;

    struct Range {
        std::int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    };
    struct Filed {
        bool any = false;
        bool unfiled = false;
        Range range;
    };

    static bool CellOf(double v, double cell, std::int64_t& out)
    {
        const double c = std::floor(v / cell);
        if (!(std::fabs(c) <= kFarthestCell))
            return false;
        out = static_cast<std::int64_t>(c);
        return true;
    }

    static bool BlockRange(const fz_rect& b, Range& range)
    {
        if (!(b.x0 <= b.x1) || !CellOf(b.x0, kCellWidth, range.x0) || !CellOf(b.x1, kCellWidth, range.x1) ||
            !CellOf(b.y1, kCellHeight, range.y0))
            return false;
        range.y1 = range.y0;
        return range.x1 - range.x0 < kMostColumns;
    }

    // The cells a block must be filed in to be accepted: the line's x range,
    // and the rows of bottom edges from half a size above the line's top to
    // one and a half below, widened for the rounding of the exact test.
    static bool QueryRange(const fz_rect& l, float size, Range& range)
    {
        if (!std::isfinite(size) || !(l.x0 <= l.x1))
            return false;
        const double s = std::fabs(static_cast<double>(size));
        const double slack = 1e-5 * (std::fabs(static_cast<double>(l.y0)) + 2 * s) + 1e-6;
        const double lo = static_cast<double>(l.y0) - 0.5 * s - slack;
        const double hi = static_cast<double>(l.y0) + 1.5 * s + slack;
        if (!CellOf(l.x0, kCellWidth, range.x0) || !CellOf(l.x1, kCellWidth, range.x1) ||
            !CellOf(lo, kCellHeight, range.y0) || !CellOf(hi, kCellHeight, range.y1))
            return false;
        return range.x1 - range.x0 < kMostColumns;
    }

    // Ordered by column, then row: the rows of one column are one run.
    static std::uint64_t Key(std::int64_t x, std::int64_t y)
    {
        const auto bias = [](std::int64_t v) { return static_cast<std::uint64_t>(v + (std::int64_t{1} << 31)); };
        return (bias(x) << 32) | bias(y);
    }

    std::vector<fz_rect> boxes_;
    std::vector<Filed> filed_;
    std::vector<std::uint32_t> unfiled_;
    std::map<std::uint64_t, std::vector<std::uint32_t>> cells_;
};
