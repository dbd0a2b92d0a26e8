#include "analysis/tables/FillColorMap.h"

#include "TableFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct Rects {
    ~Rects()
    {
        for (PathGroup* g : groups)
            FreePathGroup(g);
    }
    std::vector<PathGroup*> groups;
};

}  // namespace

TEST(FillColorMap, NoRectanglesOrUnusableSizesGiveNoMap)
{
    FillColorTable table;
    Rects none;
    EXPECT_EQ(BuildFillColorMap(table, none.groups, 100, 100), nullptr);

    Rects one;
    one.groups.push_back(tabletest::NewFilledRect(0, 0, 10, 10, {255, 0, 0}));
    EXPECT_EQ(BuildFillColorMap(table, one.groups, 0, 100), nullptr);
    EXPECT_EQ(BuildFillColorMap(table, one.groups, 1 << 16, 1 << 16), nullptr);
}

TEST(FillColorMap, LaterPaintingWinsAndEqualColoursShareAnEntry)
{
    FillColorTable table;
    Rects rects;
    // Listed out of painting order: the blue one is painted last.
    rects.groups.push_back(tabletest::NewFilledRect(10, 10, 20, 20, {0, 0, 255}, 3));
    rects.groups.push_back(tabletest::NewFilledRect(0, 30, 40, 5, {255, 0, 0}, 1));
    rects.groups.push_back(tabletest::NewFilledRect(0, 0, 40, 40, {255, 0, 0}, 2));
    const auto map = BuildFillColorMap(table, rects.groups, 50, 50);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_TRUE(RgbaEquals(table[0], FillColor{255, 0, 0, 255}));
    EXPECT_EQ(map->At(15, 15), 2u);  // blue over red
    EXPECT_EQ(map->At(5, 5), 1u);
    EXPECT_EQ(map->At(45, 5), 0u);
    EXPECT_EQ(map->At(-1, 5), 0u);
    EXPECT_EQ(FindFillColor(table, 0, 0, 255, 255), 2);
    EXPECT_EQ(FindFillColor(table, 0, 255, 0, 255), 0);
    // Left sorted by box y for the cells' walk.
    EXPECT_FLOAT_EQ(rects.groups[0]->y, 0.0f);
    EXPECT_FLOAT_EQ(rects.groups[2]->y, 30.0f);
}

// Colours equal within 1e-10 in every component share the entry of the one
// painted first; colours further apart, or with a component that is not a
// number, get entries of their own.
TEST(FillColorMap, ColoursWithinTheToleranceShareTheFirstOnesEntry)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    FillColorTable table;
    Rects rects;
    const tabletest::Rgb painted[] = {{10, 20, 30}, {10 + 1e-11, 20, 30 - 1e-11}, {10, 20 + 1e-9, 30}, {nan, 0, 0}, {nan, 0, 0}};
    for (int i = 0; i < 5; ++i)
        rects.groups.push_back(tabletest::NewFilledRect(static_cast<float>(10 * i), 0, 10, 10, painted[i], i));
    const auto map = BuildFillColorMap(table, rects.groups, 50, 10);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(map->At(15, 5), 1u) << "1e-11 apart: one colour";
    EXPECT_EQ(table[0], (FillColor{10, 20, 30, 255})) << "the first painted names the entry";
    EXPECT_EQ(map->At(25, 5), 2u) << "1e-9 apart: two colours";
    EXPECT_EQ(map->At(35, 5), 3u);
    EXPECT_EQ(map->At(45, 5), 4u) << "a colour that is not a number equals none";
}

// FindFillColor finds the first colour of the table equal to the one asked,
// however many colours share some of its components.
TEST(FillColorMap, FindFillColorGivesTheFirstEqualColour)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    FillColorTable table;
    for (int blue = 0; blue < 200; ++blue)
        table.Add({0, 0, static_cast<double>(blue), 255});           // 1..200
    EXPECT_EQ(table.Add({0, 1.5e-10, 100, 255}), 201u);                // apart from 101 by 1.5e-10
    EXPECT_EQ(table.Add({inf, 0, 0, 255}), 202u);
    EXPECT_EQ(table.Add({nan, 0, 0, 255}), 203u);
    struct Case {
        const char* what;
        FillColor asked;
        int found;
    };
    const Case cases[] = {
        {"held exactly", {0, 0, 100, 255}, 101},
        {"1e-11 from one", {1e-11, -1e-11, 100 + 1e-11, 255 - 1e-11}, 101},
        {"equal to two: the first", {0, 0.75e-10, 100, 255}, 101},
        {"equal to the second only", {0, 1.4e-10, 100, 255}, 201},
        {"just past the tolerance", {0, 0, 100 + 2e-10, 255}, 0},
        {"negative zero", {-0.0, -0.0, 7, 255}, 8},
        {"another alpha", {0, 0, 100, 254}, 0},
        {"infinite", {inf, 0, 0, 255}, 0},
        {"not a number", {nan, 0, 0, 255}, 0},
        {"-1 for a missing component", {-1, 0, 0, 255}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindFillColor(table, c.asked.red, c.asked.green, c.asked.blue, c.asked.alpha), c.found) << c.what;
}

TEST(FillColorMap, ManyColoursKeepDistinctIndexes)
{
    // More colours than a byte can count: the 257th must not alias the 1st.
    FillColorTable table;
    Rects rects;
    for (int i = 0; i < 300; ++i)
        rects.groups.push_back(tabletest::NewFilledRect(static_cast<float>(i), 0, 1, 5, {double(i % 256), double(i / 256), 0}, i));
    const auto map = BuildFillColorMap(table, rects.groups, 301, 10);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(table.size(), 300u);
    EXPECT_EQ(map->At(0, 0), 1u);
    EXPECT_EQ(map->At(256, 0), 257u);
    EXPECT_EQ(map->At(299, 0), 300u);
}

TEST(FillColorMap, RectanglesReachingOffThePageAreCutAtItsEdges)
{
    FillColorTable table;
    Rects rects;
    rects.groups.push_back(tabletest::NewFilledRect(-50, -5, 100, 10, {255, 0, 0}));
    rects.groups.push_back(tabletest::NewFilledRect(90, 90, 100, 100, {0, 255, 0}, 5));
    // Damaged geometry paints nothing; a giant rectangle paints the page.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    rects.groups.push_back(tabletest::NewFilledRect(nan, 20, 50, nan, {0, 0, 255}));
    rects.groups.push_back(tabletest::NewFilledRect(-1e30f, 30, 2e30f, 1e30f, {0, 0, 255}));
    const auto map = BuildFillColorMap(table, rects.groups, 100, 100);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->At(49, 4), 1u);
    EXPECT_EQ(map->At(50, 4), 0u);
    EXPECT_EQ(map->At(0, 5), 0u);
    // Colours are numbered in painting order: the blue ones come before the
    // green one painted last.
    EXPECT_EQ(map->At(99, 99), 3u);
    EXPECT_EQ(map->At(25, 25), 0u);
    EXPECT_EQ(map->At(0, 30), 2u);
    EXPECT_EQ(map->At(99, 30), 2u);
}
