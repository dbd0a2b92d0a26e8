// A grid over boxes, so that a question "which boxes may touch this one?"
// asked for every item of a page costs about what the nearby boxes cost, not
// a pass over all of them. It only narrows the search: each box whose closed
// extent meets the asked box's closed extent is visited (once), and some
// others may be, so the caller applies its own exact test. A box with a
// non-finite or negative extent, or one too far out to file, is visited for
// every question; a question with such a box visits every box. Visits go in
// the order the boxes were added whenever the answer depends on that order
// (ForEachNear sorts the few candidates it found). A plain value of one
// thread.
//
// A box is filed once, in the one or two columns and one or two rows it
// crosses on the level of columns and the level of rows at least as wide
// and as tall as it is: columns and rows double in size from one level to
// the next, on each axis apart, so a line as wide as a page and a few points
// tall is filed among the rows of its height, not in one cell with every
// other line, nor in thousands of cells of the finest level. A question asks,
// on every pair of levels in use, the rows it crosses there for the cells in
// its range of columns that hold boxes: a wide box thus costs what a narrow
// one does, to file and to ask about.
#pragma once

#include "model/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class BoxGrid {
public:
    // `cellSize` in points: about the size of the boxes asked about.
    explicit BoxGrid(float cellSize = 32.0f) : cellSize_(cellSize) {}

    std::size_t Size() const { return stamps_.size(); }

    // Files box number Size() (ids count from 0 in the order of adding).
    void Add(const RectF& box)
    {
        const std::uint32_t id = static_cast<std::uint32_t>(stamps_.size());
        stamps_.push_back(0);
        CellRange range;
        if (!RangeOf(box, range)) {
            everywhere_.push_back(id);
            return;
        }
        const int xLevel = LevelOf(range.x0, range.x1);
        const int yLevel = LevelOf(range.y0, range.y1);
        Level& level = LevelFor(xLevel, yLevel);
        for (std::int64_t y = range.y0 >> yLevel; y <= range.y1 >> yLevel; ++y)
            for (std::int64_t x = range.x0 >> xLevel; x <= range.x1 >> xLevel; ++x)
                level.cells[Key(x, y)].push_back(id);
    }

    // Calls `visit(id)` for every box that may meet `box`, in the order the
    // boxes were added; stops at the first visit that returns true, and
    // returns whether one did.
    template <class Visit>
    bool ForEachNear(const RectF& box, Visit&& visit)
    {
        CellRange range;
        if (!RangeOf(box, range)) {
            for (std::uint32_t id = 0; id < stamps_.size(); ++id)
                if (visit(static_cast<std::size_t>(id)))
                    return true;
            return false;
        }
        if (++stamp_ == 0) {
            std::fill(stamps_.begin(), stamps_.end(), 0);
            stamp_ = 1;
        }
        found_.clear();
        const auto take = [this](std::uint32_t id) {
            if (stamps_[id] != stamp_) {
                stamps_[id] = stamp_;
                found_.push_back(id);
            }
        };
        for (const std::uint32_t id : everywhere_)
            take(id);
        for (const Level& level : levels_) {
            const int xLevel = level.xLevel;
            const int yLevel = level.yLevel;
            const auto& cells = level.cells;
            const std::int64_t x0 = range.x0 >> xLevel;
            const std::int64_t x1 = range.x1 >> xLevel;
            const std::int64_t y1 = range.y1 >> yLevel;
            // Rows without boxes are skipped: the next filled cell tells the
            // next row to look at.
            auto cell = cells.lower_bound(Key(x0, range.y0 >> yLevel));
            while (cell != cells.end() && cell->first <= Key(x1, y1)) {
                const std::int64_t y = RowOf(cell->first);
                if (ColumnOf(cell->first) > x1) {
                    cell = cells.lower_bound(Key(x0, y + 1));
                    continue;
                }
                if (ColumnOf(cell->first) < x0) {
                    cell = cells.lower_bound(Key(x0, y));
                    continue;
                }
                for (const std::uint32_t id : cell->second)
                    take(id);
                ++cell;
            }
        }
        std::sort(found_.begin(), found_.end());
        // A visit may ask the grid again: walk a copy.
        const std::vector<std::uint32_t> found = found_;
        for (const std::uint32_t id : found)
            if (visit(static_cast<std::size_t>(id)))
                return true;
        return false;
    }

private:
    // Cell numbers of the finest level stay far inside 32 bits, and so do
    // the levels above it.
    static constexpr double kFarthestCell = 1 << 30;

    // A range of cells of the finest level.
    struct CellRange {
        std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };

    // The cells of one pair of levels that hold boxes, row by row.
    struct Level {
        int xLevel = 0;
        int yLevel = 0;
        std::map<std::uint64_t, std::vector<std::uint32_t>> cells;
    };

    // The finest cells the closed box covers; false for a box not to be
    // filed.
    bool RangeOf(const RectF& box, CellRange& range) const
    {
        const float right = box.x + box.width;
        const float bottom = box.y + box.height;
        if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(right) || !std::isfinite(bottom) ||
            !(box.width >= 0.0f) || !(box.height >= 0.0f))
            return false;
        const double x0 = std::floor(static_cast<double>(box.x) / cellSize_);
        const double y0 = std::floor(static_cast<double>(box.y) / cellSize_);
        const double x1 = std::floor(static_cast<double>(right) / cellSize_);
        const double y1 = std::floor(static_cast<double>(bottom) / cellSize_);
        if (!(std::fabs(x0) <= kFarthestCell) || !(std::fabs(y0) <= kFarthestCell) ||
            !(std::fabs(x1) <= kFarthestCell) || !(std::fabs(y1) <= kFarthestCell) || !(x0 <= x1) || !(y0 <= y1))
            return false;
        range = CellRange{static_cast<std::int64_t>(x0), static_cast<std::int64_t>(y0), static_cast<std::int64_t>(x1),
                          static_cast<std::int64_t>(y1)};
        return true;
    }

    Level& LevelFor(int xLevel, int yLevel)
    {
        for (Level& level : levels_)
            if (level.xLevel == xLevel && level.yLevel == yLevel)
                return level;
        levels_.push_back(Level{xLevel, yLevel, {}});
        return levels_.back();
    }

    // The level whose cells are 2^level finest cells wide on which the
    // finest cells `from` to `to` cross one or two cells. A shift rounds
    // towards minus infinity, as the finest cells do.
    static int LevelOf(std::int64_t from, std::int64_t to)
    {
        int level = 0;
        while ((to >> level) - (from >> level) > 1)
            ++level;
        return level;
    }

    // Cells ordered by row, then column: numbers of either sign map to keys
    // in their order.
    static std::uint64_t Key(std::int64_t x, std::int64_t y)
    {
        return (static_cast<std::uint64_t>(y + kBias) << 32) | static_cast<std::uint64_t>(x + kBias);
    }
    static std::int64_t RowOf(std::uint64_t key) { return static_cast<std::int64_t>(key >> 32) - kBias; }
    static std::int64_t ColumnOf(std::uint64_t key) { return static_cast<std::int64_t>(key & 0xffffffffu) - kBias; }
    static constexpr std::int64_t kBias = std::int64_t{1} << 31;

    float cellSize_;
    std::vector<Level> levels_;  // the pairs of levels that hold boxes, in order of first use
    std::vector<std::uint32_t> everywhere_;
    std::vector<std::uint32_t> stamps_;  // per box: the question that last found it
    std::uint32_t stamp_ = 0;
    std::vector<std::uint32_t> found_;
};
