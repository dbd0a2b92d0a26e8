// A uniform grid over boxes, so that a question "which boxes may touch this
// one?" asked for every item of a page costs about what the nearby boxes
// cost, not a pass over all of them. It only narrows the search: each box
// whose closed extent meets the asked box's closed extent is visited (once),
// and some others may be, so the caller applies its own exact test. A box
// with a non-finite or negative extent, or one too large to file, is visited
// for every question; a question with such a box visits every box. Visits go
// in the order the boxes were added whenever the answer depends on that
// order (ForEachNear sorts the few candidates it found). A plain value of
// one thread.
#pragma once

#include "model/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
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
        for (std::int64_t y = range.y0; y <= range.y1; ++y)
            for (std::int64_t x = range.x0; x <= range.x1; ++x)
                cells_[Key(x, y)].push_back(id);
    }

    // Calls `visit(id)` for every box that may meet `box`, in the order the
    // boxes were added; stops at the first visit that returns true, and
    // returns whether one did.
    template <class Visit>
    bool ForEachNear(const RectF& box, Visit&& visit)
    {
        CellRange range;
        if (!RangeOf(box, range) || Cells(range) > static_cast<std::int64_t>(stamps_.size()) + 16) {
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
        for (std::int64_t y = range.y0; y <= range.y1; ++y)
            for (std::int64_t x = range.x0; x <= range.x1; ++x) {
                const auto cell = cells_.find(Key(x, y));
                if (cell != cells_.end())
                    for (const std::uint32_t id : cell->second)
                        take(id);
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
    // A box filed in more cells than this goes to every question instead.
    static constexpr std::int64_t kMostCells = 1024;
    // Cell numbers stay far inside 32 bits.
    static constexpr double kFarthestCell = 1 << 30;

    struct CellRange {
        std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };

    static std::int64_t Cells(const CellRange& r) { return (r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1); }

    // The cells the closed box covers; false for a box not to be filed.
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
        if (std::fabs(x0) > kFarthestCell || std::fabs(y0) > kFarthestCell || std::fabs(x1) > kFarthestCell ||
            std::fabs(y1) > kFarthestCell)
            return false;
        range = CellRange{static_cast<std::int64_t>(x0), static_cast<std::int64_t>(y0), static_cast<std::int64_t>(x1),
                          static_cast<std::int64_t>(y1)};
        return Cells(range) <= kMostCells;
    }

    static std::uint64_t Key(std::int64_t x, std::int64_t y)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
               static_cast<std::uint32_t>(y);
    }

    float cellSize_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
    std::vector<std::uint32_t> everywhere_;
    std::vector<std::uint32_t> stamps_;  // per box: the question that last found it
    std::uint32_t stamp_ = 0;
    std::vector<std::uint32_t> found_;
};
