// The page's filled rectangles rasterised at one cell per square point, so
// that a table cell can tell which fill lies behind it. Values the caller
// owns; one thread per page; nothing fails (a page too large for a map, or
// one without filled rectangles, simply gets none).
#pragma once

#include "model/PageRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// A colour as a path group stores it: four doubles 0..255.
struct FillColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;

    bool operator==(const FillColor&) const = default;
};

// The fill colours of a page, numbered from 1 in the order they were added.
// FindFillColor finds one through an ordered index rather than a walk of the
// table, which would make a page drawn as thousands of small coloured
// rectangles quadratic.
class FillColorTable {
public:
    std::size_t size() const { return colours_.size(); }
    bool empty() const { return colours_.empty(); }
    // Colour k of the table at index k - 1.
    const FillColor& operator[](std::size_t index) const { return colours_[index]; }
    // Appends `colour`, to which no colour of the table is equal
    // (FindFillColor gave 0); its number.
    std::uint32_t Add(const FillColor& colour);

private:
    friend int FindFillColor(const FillColorTable& colourTable, double r, double g, double b, double alpha);
    using Key = std::array<double, 4>;
    std::uint32_t FirstEqual(const Key& wanted) const;
    std::uint32_t FirstNear(const Key& wanted, Key& key, std::size_t component) const;

    std::vector<FillColor> colours_;
    // The colours whose components are all finite, by value; any other
    // equals no colour and is left out.
    std::map<Key, std::uint32_t> numbers_;
};

// Cell (x, y) at y * width + x; 0 = no fill, k = entry k of the colour table
// (1-based). Indexes are 32 bits wide, so any number of colours fits.
struct FillColorMap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> cells;

    // The value at (x, y); 0 outside the map.
    std::uint32_t At(int x, int y) const;
};

// Pages beyond this many square points get no map (no fill colours): the map
// would cost more memory than any real page deserves.
inline constexpr std::int64_t kMaxFillMapCells = std::int64_t{1} << 25;

// The map size for a page extent in points: trunc(extent) + 1, or 0 when the
// extent is negative, not a number or too large.
int FillMapExtent(float extent);

// Rasterises the filled rectangles (later painting wins) into a new map of
// width x height cells, adding their colours to `colourTable`. Leaves
// `filledRects` sorted by box y. Null when there are no rectangles or the size
// is not usable.
std::unique_ptr<FillColorMap> BuildFillColorMap(FillColorTable& colourTable,
                                                std::vector<PathGroup*>& filledRects, int width,
                                                int height);

// The 1-based index of the first colour that RgbaEquals (r, g, b, alpha), or
// 0. A colour with a component that is not a finite number (a damaged file)
// equals none, not even itself.
int FindFillColor(const FillColorTable& colourTable, double r, double g, double b, double alpha);

// Each of the four components differs by less than 1e-10.
bool RgbaEquals(const FillColor& a, const FillColor& b);

// Ascending by box y; for stable sorts.
bool ComparePathGroupsByY(const PathGroup* a, const PathGroup* b);
