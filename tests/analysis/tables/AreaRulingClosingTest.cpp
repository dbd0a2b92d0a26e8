/*
 * Builds small PageArea objects by hand, runs CloseAreaRulings on them and checks the two ruling
 * lists it leaves behind. The cases cover which rulings are dropped, which closing lines are added
 * and when only the order changes. Where boxes are compared, the expected vector fixes the order
 * of the list as well. Border pointers refer to rulings held in the same lists, so dropping a
 * border must also clear its pointer.
 */
#include "analysis/tables/AreaRulingClosing.h"

#include "analysis/tables/Rulings.h"

#include <gtest/gtest.h>

namespace {

RectF Box(const ShapeSegment* s)
{
    return RulingBox(*s);
}

std::vector<RectF> Boxes(const RulingList& rulings)
{
    std::vector<RectF> boxes;
    for (const ShapeSegment* s : rulings)
        boxes.push_back(Box(s));
    return boxes;
}

ShapeSegment* AddRuling(RulingList& list, float x, float y, float w, float h)
{
    // The list stores raw pointers, so release() lets go of the ruling; otherwise it would be
    // destroyed at the end of this statement.
    list.push_back(NewRulingFromRect(x, y, w, h).release());
    return list.back();
}

// An area 100 x 40 at the origin with its four borders.
struct FramedArea {
    FramedArea()
    {
        area.topBorder = AddRuling(area.horizontalRulings, 0, 0, 100, 1);
        area.bottomBorder = AddRuling(area.horizontalRulings, 0, 40, 100, 1);
        area.leftBorder = AddRuling(area.verticalRulings, 0, 0, 1, 40);
        area.rightBorder = AddRuling(area.verticalRulings, 100, 0, 1, 40);
    }
    PageArea area;
};

}  // namespace

TEST(CloseAreaRulings, WithoutCrossingRulingsTheOtherDirectionGoes)
{
    {
        SCOPED_TRACE("no vertical rulings");
        PageArea area;
        area.topBorder = AddRuling(area.horizontalRulings, 0, 0, 100, 1);
        AddRuling(area.horizontalRulings, 0, 20, 100, 1);
        area.bottomBorder = AddRuling(area.horizontalRulings, 0, 40, 100, 1);
        CloseAreaRulings(area);
        EXPECT_EQ(Boxes(area.horizontalRulings), (std::vector<RectF>{{0, 40, 100, 1}}));
        // The deleted top border leaves no dangling pointer behind.
        EXPECT_EQ(area.topBorder, nullptr);
        // Pointer equality shows that the surviving ruling is the original object, not an equal
        // copy.
        EXPECT_EQ(area.bottomBorder, area.horizontalRulings.front());
    }
    {
        SCOPED_TRACE("no horizontal rulings");
        PageArea area;
        area.leftBorder = AddRuling(area.verticalRulings, 0, 0, 1, 40);
        AddRuling(area.verticalRulings, 50, 0, 1, 40);
        area.rightBorder = AddRuling(area.verticalRulings, 100, 0, 1, 40);
        CloseAreaRulings(area);
        EXPECT_EQ(Boxes(area.verticalRulings), (std::vector<RectF>{{100, 0, 1, 40}}));
        EXPECT_EQ(area.leftBorder, nullptr);
    }
}

TEST(CloseAreaRulings, AStubMetAtOneEndStaysFromTwelvePointsAndIsClosed)
{
    {
        SCOPED_TRACE("11.9 pt");
        FramedArea f;
        // The stub touches the left border at x 0 and its right end is free; it is removed, which
        // leaves just the four borders.
        AddRuling(f.area.horizontalRulings, 0, 20, 11.9f, 1);
        CloseAreaRulings(f.area);
        EXPECT_EQ(f.area.horizontalRulings.size(), 2u);
        EXPECT_EQ(f.area.verticalRulings.size(), 2u);
    }
    {
        SCOPED_TRACE("12 pt");
        FramedArea f;
        AddRuling(f.area.horizontalRulings, 0, 20, 12, 1);
        CloseAreaRulings(f.area);
        EXPECT_EQ(f.area.horizontalRulings.size(), 3u);
        // The stub's free end at x 12 is closed by a new vertical ruling from the top border down
        // to y 20.
        EXPECT_EQ(Boxes(f.area.verticalRulings),
                  (std::vector<RectF>{{0, 0, 1, 40}, {12, 0, 1, 20}, {100, 0, 1, 40}}));
    }
}

TEST(CloseAreaRulings, EndsWithinFivePointsAreMet)
{
    struct Case {
        const char* name;
        float gap;
        size_t rows;
    };
    for (const Case& c : {Case{"5 pt", 5.0f, 3}, Case{"5.1 pt", 5.1f, 2}}) {
        SCOPED_TRACE(c.name);
        FramedArea f;
        // The row line runs from 5 to 95 or from 5.1 to 94.9, equally short of both side borders.
        // Only the first counts as meeting them, and it needs no closing line.
        AddRuling(f.area.horizontalRulings, c.gap, 20, 100 - 2 * c.gap, 1);
        CloseAreaRulings(f.area);
        EXPECT_EQ(f.area.horizontalRulings.size(), c.rows);
        EXPECT_EQ(f.area.verticalRulings.size(), 2u);
    }
}

TEST(CloseAreaRulings, ACompleteGridOnlyGetsSorted)
{
    FramedArea f;
    AddRuling(f.area.verticalRulings, 50, 0, 1, 40);
    AddRuling(f.area.horizontalRulings, 0, 20, 100, 1);
    CloseAreaRulings(f.area);
    EXPECT_EQ(Boxes(f.area.horizontalRulings),
              (std::vector<RectF>{{0, 0, 100, 1}, {0, 20, 100, 1}, {0, 40, 100, 1}}));
    EXPECT_EQ(Boxes(f.area.verticalRulings), (std::vector<RectF>{{0, 0, 1, 40}, {50, 0, 1, 40}, {100, 0, 1, 40}}));
}

TEST(CloseAreaRulings, AFreeEndWithNothingToCloseAgainstStaysOpen)
{
    // The row line's right end and the column line's top end have no ruling
    // beyond them to run a closing line to.
    PageArea area;
    // The two rulings meet at (0, 40), so each is held at one end.
    AddRuling(area.verticalRulings, 0, 0, 1, 40);
    AddRuling(area.horizontalRulings, 0, 40, 50, 1);
    CloseAreaRulings(area);
    EXPECT_EQ(Boxes(area.horizontalRulings), (std::vector<RectF>{{0, 40, 50, 1}}));
    EXPECT_EQ(Boxes(area.verticalRulings), (std::vector<RectF>{{0, 0, 1, 40}}));
}

TEST(CloseAreaRulings, RulingsAfterTheBottomBorderAreNotExamined)
{
    FramedArea f;
    // Sorts after the bottom border and touches nothing.
    AddRuling(f.area.horizontalRulings, 200, 60, 50, 1);
    CloseAreaRulings(f.area);
    // A line free at both ends is dropped in the 5.1 pt case, but this one lies beyond the border
    // at y 40 and is kept.
    EXPECT_EQ(f.area.horizontalRulings.size(), 3u);
}
