/*
 * Checks that CutTableRulingsFromPathGroups takes out of a page's line art what tables have
 * claimed: covered stretches are cut away, segments flagged insideTable go whole, and decoration
 * groups are dropped. The list is edited in place, so a group may stay, shrink, disappear or be
 * joined by new ones. NewCoveredSegment prepares a single line with known intervals; Along and
 * Drawn then compare the box of a remaining piece with its end points.
 */
#include "analysis/tables/RulingRemoval.h"

#include "TableFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

// A stretch of a segment along its direction, from its own box.
using Stretch = std::pair<float, float>;

Stretch Along(const ShapeSegment& s)
{
    return s.horizontal ? Stretch{s.x, s.x + s.width} : Stretch{s.y, s.y + s.height};
}

// The end points' stretch, low to high, whichever way the segment runs.
Stretch Drawn(const ShapeSegment& s)
{
    const float a = s.horizontal ? s.startX : s.startY;
    const float b = s.horizontal ? s.endX : s.endY;
    return {std::min(a, b), std::max(a, b)};
}

struct Groups {
    // Frees what the list holds at the end, including groups the cut has added. A group the cut
    // removed is no longer reached from here.
    ~Groups()
    {
        for (PathGroup* g : groups)
            FreePathGroup(g);
    }
    std::vector<PathGroup*> groups;
};

// One group holding one segment along [0, 100] at position 50, horizontal or
// vertical, drawn forwards or backwards, with the given covered intervals.
PathGroup* NewCoveredSegment(bool horizontal, bool backwards, const std::vector<CoveredInterval>& covered)
{
    const float a = backwards ? 100.0f : 0.0f;
    const float b = backwards ? 0.0f : 100.0f;
    PathGroup* group = horizontal ? tabletest::NewLineGroup(a, 50, b, 50) : tabletest::NewLineGroup(50, a, 50, b);
    ShapeSegment* s = group->segments.front();
    s->horizontal = horizontal;
    // A group split off by the cut is expected to carry this value as its sequence.
    s->zOrder = 7;
    s->coveredIntervals.assign(covered.begin(), covered.end());
    return group;
}

}  // namespace

TEST(CutTableRulings, LeavesThePiecesOutsideTheCoveredIntervals)
{
    struct Case {
        const char* name;
        std::vector<CoveredInterval> covered;
        std::vector<Stretch> pieces;  // the original group's piece first, then new groups in order
    };
    // The stretch after the last interval comes first and the earlier ones follow from low to
    // high: cutting 10 to 20 and 40 to 50 leaves 50 to 100, then 0 to 10 and 20 to 40. A leftover
    // of 0.05 pt gives no piece.
    const Case cases[] = {
        {"all covered", {{0, 100}}, {}},
        {"covered in the middle", {{20, 60}}, {{60, 100}, {0, 20}}},
        {"covered at the start", {{0, 60}}, {{60, 100}}},
        {"covered at the end", {{40, 100}}, {{0, 40}}},
        {"two intervals", {{10, 20}, {40, 50}}, {{50, 100}, {0, 10}, {20, 40}}},
        {"0.05 pt in counts as the start", {{0.05f, 60}}, {{60, 100}}},
    };
    for (bool horizontal : {true, false}) {
        // Drawn backwards, the low end of the line is its end point, so the cut has to move the
        // opposite point from the one it moves forwards.
        for (bool backwards : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (horizontal ? " horizontal" : " vertical") +
                             (backwards ? " drawn backwards" : ""));
                Groups page;
                page.groups.push_back(NewCoveredSegment(horizontal, backwards, c.covered));
                CutTableRulingsFromPathGroups(page.groups);
                std::vector<Stretch> pieces;
                for (const PathGroup* g : page.groups) {
                    ASSERT_EQ(g->segments.size(), 1u);
                    const ShapeSegment& s = *g->segments.front();
                    pieces.push_back(Along(s));
                    // The drawn line and its box agree after the cut.
                    EXPECT_EQ(Drawn(s), Along(s));
                    EXPECT_TRUE(s.coveredIntervals.empty());
                }
                EXPECT_EQ(pieces, c.pieces);
                // More than one group means the line was split, and the last one is then a new
                // group.
                if (page.groups.size() > 1) {
                    const PathGroup& added = *page.groups.back();
                    EXPECT_FALSE(added.filled);
                    EXPECT_EQ(added.sequence, 7);
                    EXPECT_EQ((RectF{added.x, added.y, added.width, added.height}),
                              (RectF{added.segments[0]->x, added.segments[0]->y, added.segments[0]->width,
                                     added.segments[0]->height}));
                }
            }
        }
    }
}

TEST(CutTableRulings, RemovesSegmentsInsideTablesAndDecorations)
{
    Groups page;
    PathGroup* underline = tabletest::NewLineGroup(0, 10, 100, 10);
    underline->isDecoration = true;
    PathGroup* frame = tabletest::NewStrokedRectangle(200, 200, 100, 50);
    frame->segments[0]->insideTable = true;
    // The flag outranks the interval: cutting out 210 to 220 alone would leave the rest of this
    // side on the page.
    frame->segments[0]->coveredIntervals.push_back({210, 220});
    frame->segments[2]->insideTable = true;
    PathGroup* untouched = tabletest::NewLineGroup(0, 400, 100, 400);
    page.groups = {underline, frame, untouched};
    CutTableRulingsFromPathGroups(page.groups);
    ASSERT_EQ(page.groups.size(), 2u);
    EXPECT_EQ(page.groups[0], frame);
    EXPECT_EQ(frame->segments.size(), 2u);
    // The box shrinks to the two upright sides that are left.
    EXPECT_FLOAT_EQ(frame->y, 200.0f);
    EXPECT_FLOAT_EQ(frame->height, 50.0f);
    EXPECT_EQ(page.groups[1], untouched);
}

TEST(CutTableRulings, ASecondRunFindsNothingMoreToCut)
{
    Groups page;
    page.groups.push_back(NewCoveredSegment(true, false, {{20, 60}}));
    CutTableRulingsFromPathGroups(page.groups);
    // The first run leaves 60 to 100 and 0 to 20 with no intervals recorded, so a repeat must keep
    // the count at 2.
    CutTableRulingsFromPathGroups(page.groups);
    EXPECT_EQ(page.groups.size(), 2u);
}
