/*
 * Checks the rectangle helpers, the edge-box join and the sort predicates against small
 * hand-worked values. RectF holds x, y, width and height while Edges holds two corners, so the
 * same four numbers mean different boxes in the two tables. Results are compared exactly, which
 * works because these whole numbers fit a float without rounding.
 */
#include "model/Geometry.h"
#include "model/PdfData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(Rectangles, UnionAndIntersection)
{
    struct Case {
        RectF a, b, unite, intersect;
    };
    // An intersection runs from the larger start to the smaller end even when the boxes are apart.
    // In the last row that is y from 30 to 10, a height of -20, so a caller has to test for sizes
    // of zero or less.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 15, 15}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {20, 0, 10, 10}, {0, 0, 30, 10}, {20, 0, -10, 10}},  // 10 pt apart: width -10
        {{0, 0, 10, 10}, {10, 0, 10, 10}, {0, 0, 20, 10}, {10, 0, 0, 10}},     // touching: width 0
        {{2, 2, 4, 4}, {0, 0, 10, 10}, {0, 0, 10, 10}, {2, 2, 4, 4}},
        {{0, 0, 10, 10}, {0, 30, 10, 5}, {0, 0, 10, 35}, {0, 30, 10, -20}},
    };
    for (const Case& c : cases) {
        // Starts with values no case expects, so a field left unwritten shows up.
        RectF out{99, 99, 99, 99};
        RectUnion(c.a, c.b, out);
        EXPECT_EQ(out, c.unite);
        RectIntersection(c.a, c.b, out);
        EXPECT_EQ(out, c.intersect);
    }
}

TEST(Rectangles, OutputMayBeAnInput)
{
    RectF box{0, 0, 10, 10};
    // The inputs must be read before the output is written. Were y set to -5 first, box would seem
    // to end at 5 and the height would come out as 10, not 15.
    RectUnion(box, RectF{5, -5, 10, 10}, box);
    EXPECT_EQ(box, (RectF{0, -5, 15, 15}));
    RectIntersection(RectF{5, 0, 20, 20}, box, box);
    EXPECT_EQ(box, (RectF{5, 0, 10, 10}));
}

// Any box type given by its edges joins alike.
struct Edges {
    float x0, y0, x1, y1;
    bool operator==(const Edges&) const = default;
};

TEST(Rectangles, EdgeBoxesJoinWithoutTheVoidOnes)
{
    struct Case {
        const char* name;
        Edges a, b, joined;
    };
    const Case cases[] = {
        {"overlapping", {0, 0, 10, 10}, {5, -5, 20, 8}, {0, -5, 20, 10}},
        {"apart", {0, 0, 1, 1}, {30, 40, 31, 41}, {0, 0, 31, 41}},
        {"first void", {3, 3, 3, 9}, {5, 5, 6, 6}, {5, 5, 6, 6}},
        {"second void", {5, 5, 6, 6}, {0, 0, 100, 0}, {5, 5, 6, 6}},
        {"inverted counts as void", {9, 9, 1, 1}, {2, 2, 4, 4}, {2, 2, 4, 4}},
        {"both void gives the second", {0, 0, 0, 0}, {7, 7, 2, 2}, {7, 7, 2, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinEdgeBoxes(c.a, c.b), c.joined) << c.name;
        EXPECT_EQ(IsVoidBox(c.joined), IsVoidBox(c.a) && IsVoidBox(c.b)) << c.name;
    }
}

TEST(SortPredicates, OrderAscendingAndKeepTiesStable)
{
    nsPDFData::CTextWord a, b, c;
    a.x = 30; a.y = 1;
    b.x = 10; b.y = 1;
    c.x = 30; c.y = 0;
    std::vector<nsPDFData::CTextBase*> items{&a, &b, &c};
    // a and c tie at x 30 and keep their order behind b. The sort by y then puts c first and
    // leaves b before a, the order this pass gave them.
    std::stable_sort(items.begin(), items.end(), CompareByX);
    EXPECT_EQ(items, (std::vector<nsPDFData::CTextBase*>{&b, &a, &c}));
    std::stable_sort(items.begin(), items.end(), CompareByY);
    EXPECT_EQ(items, (std::vector<nsPDFData::CTextBase*>{&c, &b, &a}));
    EXPECT_TRUE(CompareFloats(1.0f, 2.0f));
    // Equal values must compare false, since std::sort and std::stable_sort need a strict
    // ordering.
    EXPECT_FALSE(CompareFloats(2.0f, 2.0f));
}
