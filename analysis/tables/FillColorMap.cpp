#include "analysis/tables/FillColorMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How far apart two components of equal colours may lie.
constexpr double kEqualWithin = 1e-10;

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

std::uint32_t FillColorTable::Add(const FillColor& colour)
{
    colours_.push_back(colour);
    const auto number = static_cast<std::uint32_t>(colours_.size());
    const Key key{colour.red, colour.green, colour.blue, colour.alpha};
    if (std::all_of(key.begin(), key.end(), [](double v) { return std::isfinite(v); }))
        numbers_.emplace(key, number);
    return number;
}

std::uint32_t FillColorTable::FirstEqual(const Key& wanted) const
{
    if (!std::all_of(wanted.begin(), wanted.end(), [](double v) { return std::isfinite(v); }))
        return 0;
    // No two colours of the table are equal (see Add): one held exactly is
    // the only one equal.
    if (const auto exact = numbers_.find(wanted); exact != numbers_.end())
        return exact->second;
    Key key{};
    return FirstNear(wanted, key, 0);
}

// The smallest number among the colours held that agree with `key` in the
// components before `component` and lie within the tolerance of `wanted` in
// the others, or 0. Each component's values within reach are walked one
// distinct value after the other: the colours of a page seldom lie that
// close, so a walk costs a few lookups of the index however many colours
// share the components before it.
std::uint32_t FillColorTable::FirstNear(const Key& wanted, Key& key, std::size_t component) const
{
    constexpr double kEnd = std::numeric_limits<double>::infinity();
    // Wider than the tolerance, so that rounding keeps no equal value out;
    // each value found is then tested as RgbaEquals tests it.
    const double reach = 2.0 * kEqualWithin;
    Key from = key;
    from[component] = wanted[component] - reach;
    std::fill(from.begin() + static_cast<std::ptrdiff_t>(component) + 1, from.end(), -kEnd);
    std::uint32_t first = 0;
    auto it = numbers_.lower_bound(from);
    while (it != numbers_.end()) {
        const Key& held = it->first;
        if (!std::equal(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(component), key.begin()) ||
            !(held[component] <= wanted[component] + reach))
            break;
        key[component] = held[component];
        if (std::fabs(held[component] - wanted[component]) < kEqualWithin) {
            const std::uint32_t number =
                component + 1 == key.size() ? it->second : FirstNear(wanted, key, component + 1);
            if (number != 0 && (first == 0 || number < first))
                first = number;
        }
        Key past = key;
        std::fill(past.begin() + static_cast<std::ptrdiff_t>(component) + 1, past.end(), kEnd);
        it = numbers_.upper_bound(past);
    }
    return first;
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
    return static_cast<int>(colourTable.FirstEqual({r, g, b, alpha}));
}

bool RgbaEquals(const FillColor& a, const FillColor& b)
{
    return std::fabs(a.red - b.red) < kEqualWithin && std::fabs(a.green - b.green) < kEqualWithin &&
           std::fabs(a.blue - b.blue) < kEqualWithin && std::fabs(a.alpha - b.alpha) < kEqualWithin;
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
