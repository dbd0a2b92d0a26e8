/*
 * Checks how strokes become rulings and how a table's area is recorded on them. CollectRulings
 * filters path groups by direction, colour and size, joins strokes that continue each other and
 * fills two lists that point at segments inside the groups, so the groups must outlive the lists;
 * Collected keeps them together. AddCoveredInterval and MarkRulingInsideArea write
 * coveredIntervals and insideTable, the marks that CutTableRulingsFromPathGroups goes by when it
 * removes table lines.
 */
#include "analysis/tables/Rulings.h"

#include "TableFixtures.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using tabletest::NewLineGroup;
using tabletest::Rgb;

// The page's path groups with the two ruling lists collected from them.
struct Collected {
    // The page frame test relies on these defaults: its long strokes are 85% of 600 and of 800.
    explicit Collected(std::vector<PathGroup*> groups, float pageWidth = 600.0f, float pageHeight = 800.0f)
        : groups(std::move(groups))
    {
        // Plain groups would name the parameter here, which the initializer has already moved
        // from.
        result = CollectRulings(this->groups, horizontal, vertical, pageWidth, pageHeight);
    }
    ~Collected()
    {
        for (PathGroup* group : groups)
            FreePathGroup(group);
    }
    // A copy would free the same path groups a second time.
    Collected(const Collected&) = delete;
    Collected& operator=(const Collected&) = delete;

    std::vector<PathGroup*> groups;
    RulingList horizontal;
    RulingList vertical;
    bool result = false;
};

struct StrokeCase {
    const char* name;
    float x0, y0, x1, y1;
    Rgb colour;
    size_t horizontal;
    size_t vertical;
};

}  // namespace

TEST(CollectRulings, ClassifiesStrokesByAngleAndColour)
{
    // The slope limit lies between 3/30, about 5.7 degrees, and 3/28, about 6.1 degrees. A stroke
    // with 251 in each channel is dropped, while a single channel at 250 is enough to keep it.
    const StrokeCase cases[] = {
        {"flat enough: 5.7 degrees", 100, 100, 130, 103, {}, 1, 0},
        {"too steep: 6.1 degrees, not tried as vertical", 100, 100, 128, 103, {}, 0, 0},
        {"upright", 100, 100, 102, 140, {}, 0, 1},
        {"diagonal", 100, 100, 140, 140, {}, 0, 0},
        {"near white is paper", 100, 100, 200, 100, {251, 251, 251}, 0, 0},
        {"one channel at 250 is ink", 100, 100, 200, 100, {250, 255, 255}, 1, 0},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Collected page({NewLineGroup(c.x0, c.y0, c.x1, c.y1, 0.0f, c.colour)});
        EXPECT_TRUE(page.result);
        EXPECT_EQ(page.horizontal.size(), c.horizontal);
        EXPECT_EQ(page.vertical.size(), c.vertical);
    }
}

TEST(CollectRulings, ReportsPagesWithoutPathsAndSkipsFills)
{
    Collected empty({});
    // False stands for a page with no path groups. The second page yields no rulings either, yet
    // returns true.
    EXPECT_FALSE(empty.result);

    PathGroup* fill = tabletest::NewFilledRect(10, 10, 300, 2, {0, 0, 0});
    PathGroup* underline = NewLineGroup(10, 50, 300, 50);
    underline->isDecoration = true;
    Collected page({fill, underline});
    EXPECT_TRUE(page.result);
    EXPECT_TRUE(page.horizontal.empty());
    EXPECT_TRUE(page.vertical.empty());
}

TEST(CollectRulings, SmallRectangleOutlinesAreNotRulings)
{
    Collected small({tabletest::NewStrokedRectangle(100, 100, 15, 15)});
    EXPECT_TRUE(small.horizontal.empty());
    EXPECT_TRUE(small.vertical.empty());

    // Sides of 15 pt are kept here, so the size of the whole outline decides, not the length of
    // the single side.
    Collected tall({tabletest::NewStrokedRectangle(100, 100, 15, 40)});
    EXPECT_EQ(tall.horizontal.size(), 2u);
    EXPECT_EQ(tall.vertical.size(), 2u);
}

TEST(CollectRulings, JoinsHairlinesThatContinueEachOther)
{
    // The 3 pt gap is bridged, giving one region from 10 to 90; the 5 pt gap further down is not.
    Collected joined({NewLineGroup(10, 100, 50, 100), NewLineGroup(53, 100, 90, 100)});
    ASSERT_EQ(joined.horizontal.size(), 1u);
    const ShapeSegment& ruling = *joined.horizontal.front();
    EXPECT_FLOAT_EQ(ruling.region.x, 10.0f);
    EXPECT_FLOAT_EQ(ruling.region.width, 80.0f);
    // The joined stroke leaves the list but stays reachable through pieces, so it can still be
    // marked on its own.
    ASSERT_EQ(ruling.region.pieces.size(), 1u);
    EXPECT_TRUE(ruling.region.pieces.front()->absorbed);
    // Only the ruling box grows: the stroke itself still ends at 50.
    EXPECT_FLOAT_EQ(ruling.endX, 50.0f);

    Collected apart({NewLineGroup(10, 100, 50, 100), NewLineGroup(55, 100, 90, 100)});
    EXPECT_EQ(apart.horizontal.size(), 2u);
}

TEST(CollectRulings, DropsRulingsOfSixPointsOrLess)
{
    Collected page({NewLineGroup(10, 100, 16, 100), NewLineGroup(10, 200, 16.1f, 200)});
    ASSERT_EQ(page.horizontal.size(), 1u);
    EXPECT_FLOAT_EQ(page.horizontal.front()->region.y, 200.0f);
}

TEST(CollectRulings, PageFrameRulingsNeedPerpendicularEnds)
{
    // 85% of the page's width with a vertical ruling at its left end stays.
    Collected wide({NewLineGroup(20, 100, 530, 100), NewLineGroup(20, 100, 20, 300)});
    EXPECT_EQ(wide.horizontal.size(), 1u);

    // 85% of the page's height with a horizontal ruling at its top only goes.
    Collected high({NewLineGroup(100, 20, 100, 700), NewLineGroup(100, 20, 300, 20)});
    // One met end was enough for the wide ruling, but here nothing meets the lower end at y 700
    // and the top alone does not save it: the two directions follow different rules.
    EXPECT_TRUE(high.vertical.empty());
    EXPECT_EQ(high.horizontal.size(), 1u);
}

TEST(CollectRulings, RunningTwiceGivesTheSameRulings)
{
    std::vector<PathGroup*> groups{NewLineGroup(10, 100, 50, 100), NewLineGroup(53, 100, 90, 100)};
    RulingList h1, v1, h2, v2;
    CollectRulings(groups, h1, v1, 600, 800);
    // Collecting writes regions, pieces and absorbed flags into the segments themselves. A second
    // run has to start these afresh, or the joined piece could be listed twice. The list
    // comparison is by pointer, so the very same segment must come out.
    CollectRulings(groups, h2, v2, 600, 800);
    EXPECT_EQ(h1, h2);
    ASSERT_EQ(h2.size(), 1u);
    EXPECT_EQ(h2.front()->region.pieces.size(), 1u);
    EXPECT_FLOAT_EQ(h2.front()->region.width, 80.0f);
    for (PathGroup* group : groups)
        FreePathGroup(group);
}

TEST(AddCoveredInterval, KeepsIntervalsSortedAndMergesCloseOnes)
{
    struct Case {
        const char* name;
        std::vector<CoveredInterval> added;
        std::vector<CoveredInterval> expected;
    };
    // The bridge from 8 to 22 overlaps both neighbours, so they become one. In the last case 1 to
    // 30 takes in three intervals, keeps the lower start 0 and leaves 40 to 50 alone, 10 pt away.
    const Case cases[] = {
        {"closer than 4 pt merge", {{10, 20}, {22, 30}}, {{10, 30}}},
        {"5 pt apart stay apart", {{10, 20}, {25, 30}}, {{10, 20}, {25, 30}}},
        {"a bridge joins two", {{0, 10}, {20, 30}, {8, 22}}, {{0, 30}}},
        {"inserted in front", {{50, 60}, {10, 20}}, {{10, 20}, {50, 60}}},
        {"one swallows several", {{0, 5}, {12, 15}, {22, 25}, {40, 50}, {1, 30}}, {{0, 30}, {40, 50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeSegment segment;
        for (const CoveredInterval& i : c.added)
            AddCoveredInterval(segment, i.start, i.end);
        EXPECT_EQ(std::vector<CoveredInterval>(segment.coveredIntervals.begin(), segment.coveredIntervals.end()),
                  c.expected);
    }
}

TEST(MarkRulingInsideArea, FlagsOrRecordsTheCoveredStretch)
{
    PageArea area;
    area.x = 100;
    area.y = 100;
    area.width = 200;
    area.height = 50;
    struct Case {
        const char* name;
        float x0, x1;
        bool inside;
        std::vector<CoveredInterval> covered;
    };
    // The area covers x 100 to 300. A ruling is either flagged whole or given a clipped interval,
    // not both: 90 to 310 is recorded as 100 to 300.
    const Case cases[] = {
        {"within the area", 101, 299, true, {}},
        {"through the area", 90, 310, false, {{100, 300}}},
        {"ending inside", 90, 200, false, {{100, 200}}},
        {"starting inside", 150, 400, false, {{150, 300}}},
        {"left of the area", 90, 98, false, {}},
        {"right of the area", 305, 400, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ShapeSegment> ruling(tabletest::NewStroke(c.x0, 120, c.x1, 120));
        ruling->horizontal = true;
        MarkRulingInsideArea(*ruling, area);
        EXPECT_EQ(ruling->insideTable, c.inside);
        EXPECT_EQ(std::vector<CoveredInterval>(ruling->coveredIntervals.begin(), ruling->coveredIntervals.end()),
                  c.covered);
    }
}

TEST(MarkRulingInsideArea, MarksThePiecesJoinedIntoARuling)
{
    PageArea area;
    area.x = 100;
    area.y = 100;
    area.width = 200;
    area.height = 50;
    std::unique_ptr<ShapeSegment> anchor(tabletest::NewStroke(100, 100, 200, 100));
    std::unique_ptr<ShapeSegment> piece(tabletest::NewStroke(200, 100, 400, 100));
    anchor->horizontal = piece->horizontal = true;
    anchor->region.pieces.push_back(piece.get());
    MarkRulingInsideArea(*anchor, area);
    EXPECT_TRUE(anchor->insideTable);
    // Each stroke is judged by its own extent: anchor, 100 to 200, lies within the area, while
    // piece, 200 to 400, is covered only up to the area's right edge at 300.
    ASSERT_EQ(piece->coveredIntervals.size(), 1u);
    EXPECT_EQ(piece->coveredIntervals.front(), (CoveredInterval{200, 300}));
}

TEST(NewRulingFromRect, IsHorizontalOnlyWhenWiderThanTwoPoints)
{
    // Height plays no part: a 2 by 1 box is wider than tall and still not horizontal.
    EXPECT_TRUE(NewRulingFromRect(0, 0, 2.5f, 1)->horizontal);
    EXPECT_FALSE(NewRulingFromRect(0, 0, 2.0f, 1)->horizontal);
    const auto ruling = NewRulingFromRect(5, 6, 70, 1);
    EXPECT_EQ(RulingBox(*ruling), (RectF{5, 6, 70, 1}));
    EXPECT_FALSE(ruling->stroked);
    EXPECT_EQ(ruling->alpha, 0.0);
}
