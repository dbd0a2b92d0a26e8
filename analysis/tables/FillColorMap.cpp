#include "analysis/tables/FillColorMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Truncates toward zero and clamps into [low, high]; NaN gives low.
int TruncClamped(double value, int low, int high)
{
    if (!(value > low))
        return low;
    if (value >= high)
        return high;
    return static_cast<int>(value);
}

void Rasterise(FillColorMap& map, const PathGroup& group, std::uint32_t index)
{
    // Width and height keep their own truncation; only what lies off the map
    // is cut away.
    const double left = std::trunc(static_cast<double>(group.x));
    const double top = std::trunc(static_cast<double>(group.y));
    const int x0 = TruncClamped(left, 0, map.width);
    const int y0 = TruncClamped(top, 0, map.height);
    const double n = std::trunc(static_cast<double>(group.width)) - (x0 - std::min(left, static_cast<double>(x0)));
    const double m = std::trunc(static_cast<double>(group.height)) - (y0 - std::min(top, static_cast<double>(y0)));
    const int columns = TruncClamped(n, 0, map.width - x0);
    const int rows = TruncClamped(m, 0, map.height - y0);
    for (int row = y0; row < y0 + rows; ++row) {
        auto first = map.cells.begin() + static_cast<std::ptrdiff_t>(row) * map.width + x0;
        std::fill(first, first + columns, index);
    }
}

}  // namespace

// An ordered key; a NaN component (a damaged file) would break the ordering.
FillColorTable::Key FillColorTable::KeyOf(double r, double g, double b, double alpha)
{
    const auto clean = [](double v) { return std::isnan(v) ? -1.0 : v; };
    return {clean(r), clean(g), clean(b), clean(alpha)};
}

std::uint32_t FillColorTable::Add(const FillColor& colour)
{
    colours_.push_back(colour);
    const auto number = static_cast<std::uint32_t>(colours_.size());
    numbers_.emplace(KeyOf(colour.red, colour.green, colour.blue, colour.alpha), number);
    return number;
}

std::uint32_t FillColorMap::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    return cells[static_cast<size_t>(y) * width + x];
}

std::unique_ptr<FillColorMap> BuildFillColorMap(FillColorTable& colourTable,
                                                std::vector<PathGroup*>& filledRects, int width,
                                                int height)
{
    if (filledRects.empty() || width <= 0 || height <= 0 ||
        static_cast<std::int64_t>(width) * height > kMaxFillMapCells)
        return nullptr;
    auto map = std::make_unique<FillColorMap>();
    map->width = width;
    map->height = height;
    map->cells.assign(static_cast<size_t>(width) * height, 0);

    std::stable_sort(filledRects.begin(), filledRects.end(),
                     [](const PathGroup* a, const PathGroup* b) { return a->sequence < b->sequence; });
    for (const PathGroup* group : filledRects) {
        const int found = FindFillColor(colourTable, group->red, group->green, group->blue, group->alpha);
        const std::uint32_t number =
            found > 0 ? static_cast<std::uint32_t>(found)
                      : colourTable.Add({group->red, group->green, group->blue, group->alpha});
        Rasterise(*map, *group, number);
    }
    std::stable_sort(filledRects.begin(), filledRects.end(), ComparePathGroupsByY);
    return map;
}

int FindFillColor(const FillColorTable& colourTable, double r, double g, double b, double alpha)
{
    const auto found = colourTable.numbers_.find(FillColorTable::KeyOf(r, g, b, alpha));
    return found == colourTable.numbers_.end() ? 0 : static_cast<int>(found->second);
}

bool RgbaEquals(const FillColor& a, const FillColor& b)
{
    constexpr double kEpsilon = 1e-10;
    return std::fabs(a.red - b.red) < kEpsilon && std::fabs(a.green - b.green) < kEpsilon &&
           std::fabs(a.blue - b.blue) < kEpsilon && std::fabs(a.alpha - b.alpha) < kEpsilon;
}

bool ComparePathGroupsByY(const PathGroup* a, const PathGroup* b)
{
    return a->y < b->y;
}

int FillMapExtent(float extent)
{
    if (!(extent >= 0.0f) || extent >= static_cast<float>(std::numeric_limits<int>::max() - 1))
        return 0;
    return static_cast<int>(extent) + 1;
}
