/*
 * Lookup tables check how dash numbers become border and outline names, and how colours become
 * highlight names. Highlight rules are tried in order and the first that holds wins, so moving a
 * rule can change the answer where ranges overlap. The range check is tested on its own, with its
 * cut towards zero at the edges.
 */
#include "writers/common/StyleNames.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(StyleNames, DashTypesMapToBorderAndOutlineNames)
{
    struct Case {
        int dash;
        const wchar_t* border;
        const wchar_t* outline;
    };
    // Numbers outside 0 to 4, negative ones included, fall back to the solid line.
    const Case cases[] = {
        {0, L"single", L"solid"}, {1, L"dashSmallGap", L"sysDash"}, {2, L"dotted", L"dot"},
        {3, L"dotDash", L"sysDashDot"}, {4, L"dotDotDash", L"sysDashDotDot"},
        {5, L"single", L"solid"}, {7, L"single", L"solid"}, {-1, L"single", L"solid"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetWordBorderStyle(c.dash), c.border) << c.dash;
        EXPECT_EQ(GetDrawingDashStyle(c.dash), c.outline) << c.dash;
    }
}

TEST(StyleNames, IsIntInRangeTruncatesBeforeComparing)
{
    struct Case {
        // The upper bound comes before the lower one, as in the call below.
        double value, high, low;
        bool inside;
    };
    // Both bounds are inclusive after the cut: 40.9 becomes 40 and -0.5 becomes 0, both inside.
    // 1e300 and NaN have no int value, and converting them is undefined in C++, so they must be
    // turned away before any cast.
    const Case cases[] = {
        {40.9, 40, 0, true}, {41.0, 40, 0, false}, {-0.5, 40, 0, true}, {-1.0, 40, 0, false},
        {150, 151, 150, true}, {1e300, 255, 0, false}, {std::nan(""), 255, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsIntInRange(c.value, c.high, c.low), c.inside) << c.value;
}

TEST(StyleNames, HighlightNamesFollowRuleOrder)
{
    struct Case {
        double r, g, b;
        const wchar_t* name;
    };
    // A near grey allows some distance between neighbouring channels: {45, 60, 45}, 15 apart, is
    // dark grey, but {45, 70, 45}, 25 apart, goes on to the colour boxes. {10, 30, 40} is still
    // black although red and blue are 30 apart.
    const Case cases[] = {
        // Exact greys: the dark range wins the overlap at 150 and 151.
        {0, 0, 0, L"black"}, {40, 40, 40, L"black"}, {40.9, 40.9, 40.9, L"black"}, {41, 41, 41, L"darkGray"},
        {150, 150, 150, L"darkGray"}, {151, 151, 151, L"darkGray"}, {152, 152, 152, L"lightGray"},
        {240, 240, 240, L"lightGray"}, {241, 241, 241, L"yellow"}, {255, 255, 255, L"yellow"},
        // Near greys: red against blue is not compared.
        {45, 60, 45, L"darkGray"}, {10, 30, 40, L"black"}, {200, 210, 190, L"lightGray"},
        {30, 50, 70, L"darkCyan"}, {45, 70, 45, L"darkCyan"},
        // One case per colour box, each where no earlier box holds it.
        {60, 100, 100, L"darkCyan"}, {100, 220, 230, L"cyan"}, {30, 45, 30, L"darkGreen"},
        {80, 150, 60, L"darkGreen"}, {200, 200, 100, L"green"}, {150, 20, 150, L"darkMagenta"},
        {250, 120, 120, L"magenta"}, {230, 100, 50, L"red"}, {120, 20, 20, L"darkRed"},
        {230, 230, 100, L"yellow"}, {120, 120, 20, L"darkYellow"}, {180, 160, 100, L"darkYellow"},
        {20, 20, 200, L"blue"}, {10, 20, 100, L"darkBlue"},
        // Nothing holds: the fallback.
        {0, 0, 40, L"yellow"}, {-5, -5, -5, L"yellow"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetHighlightColorName(c.r, c.g, c.b), c.name) << c.r << ", " << c.g << ", " << c.b;
}
