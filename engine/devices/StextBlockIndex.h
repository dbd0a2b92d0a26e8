// The blocks of a text page being built, filed by the bottom edge and the x
// range of their boxes, so that each new line asks only about the blocks it
// could continue, not about every block so far: a page of very many lines
// that each start a block of their own is built in time near linear, however
// wide the lines. The answer is the one of a walk over all blocks in order
// (the first block that LineContinuesBlock accepts). A plain value of one
// thread.
#pragma once

#include "engine/devices/Fitz.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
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

// A line continues a block only if its left edge lies within half the
// block's width of the block's left edge. Each block is filed once, by that
// stretch of x: on the level of columns at least as wide as the stretch, in
// the one or two columns the stretch crosses, ordered there by bottom edge.
// A line asks, on every level in use, the one column its left edge stands in
// for the bottom edges of its window. A block thus costs one or two entries
// however wide it is, and a line visits only the blocks whose stretch lies
// near its left edge and whose bottom is near its top.
class StextBlockIndex {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The lowest block number whose box, as last given to File, the line
    // `l` of style size `size` continues; kNone when there is none.
    std::size_t FirstFor(const fz_rect& l, float size) const
    {
        // A left edge or top that is not finite continues no block (its
        // distance to any edge is infinite or not a number), nor does a size
        // not above zero (the window of bottom edges is empty).
        if (!std::isfinite(l.x0) || !std::isfinite(l.y0) || !(size > 0))
            return kNone;
        // The bottom edges the exact test can accept, widened beyond the
        // rounding of its float arithmetic.
        const double top = l.y0;
        const double s = size;
        const double slack = 1e-5 * (std::fabs(top) + 2 * s) + 1e-30;
        const double lowest = top - 0.5 * s - slack;
        const double highest = top + 1.5 * s + slack;
        std::size_t best = kNone;
        for (int level = lowestLevel_; level <= highestLevel_; ++level) {
            const std::set<Entry>& entries = levels_[static_cast<std::size_t>(level)];
            if (entries.empty())
                continue;
            const double column = std::floor(l.x0 / ColumnWidth(level));
            for (auto it = entries.lower_bound(Entry{column, lowest, 0});
                 it != entries.end() && it->column == column && it->bottom <= highest; ++it) {
                if (it->id < best && LineContinuesBlock(l, boxes_[it->id], size))
                    best = it->id;
            }
        }
        return best;
    }

    // Block number `id` now has box `box`: a new block takes the next
    // number (the count so far).
    void File(std::size_t id, const fz_rect& box)
    {
        if (id == boxes_.size()) {
            boxes_.push_back(box);
            filed_.push_back(Filed{});
        }
        boxes_[id] = box;
        const Filed next = FilingOf(box);
        Filed& filed = filed_[id];
        if (next == filed)
            return;
        const auto block = static_cast<std::uint32_t>(id);
        if (filed.level >= 0) {
            std::set<Entry>& entries = levels_[static_cast<std::size_t>(filed.level)];
            for (int k = 0; k < filed.columns; ++k)
                entries.erase(Entry{filed.column + k, filed.bottom, block});
        }
        filed = next;
        if (filed.level < 0)
            return;
        std::set<Entry>& entries = levels_[static_cast<std::size_t>(filed.level)];
        for (int k = 0; k < filed.columns; ++k)
            entries.insert(Entry{filed.column + k, filed.bottom, block});
        lowestLevel_ = std::min(lowestLevel_, static_cast<int>(filed.level));
        highestLevel_ = std::max(highestLevel_, static_cast<int>(filed.level));
    }

private:
    // Level k holds columns 2^(k + kFinestPower) pt wide; the widest level
    // takes a stretch of any float width.
    static constexpr int kFinestPower = -10;
    static constexpr int kLevels = 150;
    // Farther than any float from any float's half (the largest float is
    // about 3.4e38).
    static constexpr double kFarthest = 3.5e38;

    struct Entry {
        double column;
        double bottom;
        std::uint32_t id;
        bool operator<(const Entry& o) const
        {
            if (column != o.column)
                return column < o.column;
            if (bottom != o.bottom)
                return bottom < o.bottom;
            return id < o.id;
        }
    };

    struct Filed {
        int level = -1;  // not filed: the block continues no line
        int columns = 0;
        double column = 0;
        double bottom = 0;
        bool operator==(const Filed&) const = default;
    };

    static double ColumnWidth(int level) { return std::ldexp(1.0, level + kFinestPower); }

    static Filed FilingOf(const fz_rect& b)
    {
        Filed filed;
        // A block whose width is not above zero, or whose left edge or
        // bottom is not finite, continues no line.
        const float width = b.x1 - b.x0;
        if (!(width > 0) || !std::isfinite(b.x0) || !std::isfinite(b.y1))
            return filed;
        // The left edges the exact test can accept: within half the width
        // of the block's left edge, widened beyond its rounding. A width
        // too large for a float accepts any edge whose distance is not.
        const double left = b.x0;
        const double half = std::isfinite(width) ? 0.5 * (static_cast<double>(b.x1) - left) : kFarthest;
        const double margin = 1e-5 * half + 1e-12 * std::fabs(left) + 1e-30;
        const double from = left - half - margin;
        const double to = left + half + margin;
        int level = 0;
        std::frexp(to - from, &level);  // to - from < 2^level
        level = std::clamp(level - kFinestPower, 0, kLevels - 1);
        double first = std::floor(from / ColumnWidth(level));
        double last = std::floor(to / ColumnWidth(level));
        while (last - first > 1 && level < kLevels - 1) {
            ++level;
            first = std::floor(from / ColumnWidth(level));
            last = std::floor(to / ColumnWidth(level));
        }
        filed.level = level;
        filed.column = first;
        filed.columns = static_cast<int>(last - first) + 1;
        filed.bottom = b.y1;
        return filed;
    }

    std::vector<fz_rect> boxes_;
    std::vector<Filed> filed_;
    std::set<Entry> levels_[kLevels];
    int lowestLevel_ = kLevels;
    int highestLevel_ = -1;
};
