/*
 * Feeds hand-made geometry to the functions that build analysis records, with no device or context
 * involved. Rect supplies the path items and FillHead the record a fill starts from; the
 * collecting functions split the items into records and add painted boxes to g_filledAreas. Later
 * fills are judged against that list, so the order of calls within a test matters, and StateReset
 * gives a test an empty list and known node numbers.
 */
#include "engine/devices/AnalysisRecords.h"
#include "engine/devices/AnalysisState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Clearing in the destructor as well means a test that leaves early through a failed ASSERT still
// hands empty lists to the next one. The sequence 7 and index 3 differ, so a record that swapped
// the two would be noticed.
struct StateReset {
    StateReset()
    {
        g_filledAreas.clear();
        g_clippedGlyphs.clear();
        g_analysisDpi = 120.0f;
        g_currentNodeSequence = 7;
        g_currentNodeIndex = 3;
    }
    ~StateReset()
    {
        g_filledAreas.clear();
        g_clippedGlyphs.clear();
    }
};

// Ends with Close instead of a fourth Line; the closing edge still counts, giving four segments.
// Appending one Rect to another makes a path of two subpaths.
std::vector<PathItem> Rect(float x, float y, float w, float h)
{
    return {{PathItem::Move, x, y}, {PathItem::Line, x + w, y}, {PathItem::Line, x + w, y + h},
            {PathItem::Line, x, y + h}, {PathItem::Close}};
}

// Gray runs from 0 to 254 here, the scale of recorded colours, not from 0 to 1. The clip box of 0
// to 1000 covers the rectangles used with it, so nothing is cut unless a test narrows it.
PathRecord FillHead(float gray)
{
    PathRecord head;
    head.filled = 1;
    head.R = head.G = head.B = gray;
    head.clipX0 = head.clipY0 = 0;
    head.clipX1 = head.clipY1 = 1000;
    return head;
}

}  // namespace

TEST(ClassifyDashPattern, KindsFromLengthsAndScale)
{
    struct Case {
        std::vector<float> dashes;
        float scale;
        int kind;
    };
    // Lengths count after scaling: 0.4 gives kind 0 at scale 1, but at scale 2 it becomes 0.8 and
    // gives kind 2. A lone dash of 1 gives 2, of 2 or 3 gives 3, of 8 or 10 gives 4. The whole
    // array matters, since {2} gives 3 but {2, 2} gives 2, and seven entries give 0.
    const Case cases[] = {
        {{3}, 1, 3},          {{1}, 1, 2},          {{10}, 1, 4},          {{6, 2}, 1, 1},
        {{2, 2}, 1, 2},       {{2, 2, 2, 2, 2}, 1, 3}, {{}, 1, 0},         {{0.005f}, 1, 0},
        {{0.4f}, 1, 0},       {{0.4f}, 2, 2},       {{8}, 1, 4},           {{2}, 1, 3},
        {{1, 4, 1}, 1, 2},    {{1, 4, 5, 1}, 1, 3}, {{1, 1, 1, 1, 1, 1, 1}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.dashes) + " scale " + std::to_string(c.scale));
        // The last four arguments form a matrix that flips y, so a negative scale must not upset
        // the measured lengths.
        EXPECT_EQ(ClassifyDashPattern(c.dashes.data(), static_cast<int>(c.dashes.size()), c.scale, 0, 0, -c.scale),
                  c.kind);
    }
}

TEST(RecordedColor, PaintedBytesOverWhite)
{
    struct Case {
        float rgb[3];
        float alpha;
        float expected[3];
    };
    // A full channel is recorded as 254, not 255, so white in these records is 254.
    // Half-transparent black over white is 0.5 x 255 = 127.5, recorded as 128.
    const Case cases[] = {
        {{1, 1, 1}, 1, {254, 254, 254}},
        {{0, 0, 0}, 1, {0, 0, 0}},
        {{0, 0, 0}, 0.5f, {128, 128, 128}},
        {{1, 0, 0}, 1, {254, 0, 0}},
    };
    for (const Case& c : cases) {
        float out[3];
        RecordedColor(c.rgb, c.alpha, out);
        EXPECT_FLOAT_EQ(out[0], c.expected[0]);
        EXPECT_FLOAT_EQ(out[1], c.expected[1]);
        EXPECT_FLOAT_EQ(out[2], c.expected[2]);
    }
}

TEST(GlyphCutByScissor, ThirtyPercentOfWidthFortyOfHeight)
{
    const IntRect glyph{100, 100, 110, 110};  // 10 x 10 pixels
    struct Case {
        IntRect scissor;
        bool clipped;
    };
    // Either direction alone is enough, and both limits are exclusive: 3 of 10 columns is exactly
    // 30 % and passes. The right edge of a scissor is outside it, so x1 = 106 keeps columns 100 to
    // 105 and cuts four.
    const Case cases[] = {
        {{0, 0, 106, 1000}, true},    // 4 of 10 columns cut
        {{0, 0, 107, 1000}, false},   // 3 cut
        {{104, 0, 1000, 1000}, true}, // 4 cut on the left
        {{0, 0, 1000, 105}, true},    // 5 of 10 rows cut
        {{0, 0, 1000, 106}, false},   // 4 rows: not above 40 %
        {{0, 0, 1000, 1000}, false},
        {{500, 500, 600, 600}, true}, // wholly outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scissor.x0 << "," << c.scissor.y0 << "," << c.scissor.x1 << ","
                                        << c.scissor.y1);
        EXPECT_EQ(GlyphCutByScissor(glyph, c.scissor), c.clipped);
    }
}

TEST(MakeImageAreaRecord, SizeLimitAndPointBox)
{
    StateReset reset;
    ImageAreaRecord r;
    EXPECT_FALSE(MakeImageAreaRecord({10, 10, 11, 11}, false, 0.6f, r)) << "a 1 x 1 dot";
    ASSERT_TRUE(MakeImageAreaRecord({10, 10, 11, 30}, false, 0.6f, r)) << "1 wide, 20 high";
    // At 0.6 points a pixel the left edge is 100 x 0.6 = 60. The right edge is 220 x 0.6 = 132 but
    // is recorded as 133, one point further out. The width stays in pixels, 220 - 100 = 120.
    ASSERT_TRUE(MakeImageAreaRecord({100, 0, 220, 50}, true, 0.6f, r));
    EXPECT_EQ(r.x0, 60);
    EXPECT_EQ(r.x1, 133);
    EXPECT_FLOAT_EQ(r.width, 120);
    EXPECT_EQ(r.clipped, 1);
    EXPECT_EQ(r.nodeSequence, 7);
    EXPECT_EQ(r.nodeIndex, 3);
    ASSERT_TRUE(MakeImageAreaRecord({-20, 0, 50, 50}, false, 0.6f, r));
    EXPECT_EQ(r.x0, 0) << "an image starting left of the page";
}

TEST(CollectFillPathRecords, OpaqueRectangleIsOneFilledRecord)
{
    StateReset reset;
    const float s = 0.6f;  // 120 dpi
    // Scales points up to pixels, and s brings the result back, so the recorded box is again 50 to
    // 150 by 60 to 110, within the point that whole-number edges may add.
    const Affine toPixels{1 / s, 0, 0, 1 / s, 0, 0};
    auto records = CollectFillPathRecords(FillHead(0), false, Rect(50, 60, 100, 50), toPixels, s);
    ASSERT_EQ(records.size(), 1u);
    const PathRecord& r = records[0];
    EXPECT_EQ(r.segments.size(), 4u);
    EXPECT_EQ(r.filled, 1);
    EXPECT_EQ(r.closed, 1);
    EXPECT_EQ(r.visible, 1);
    EXPECT_EQ(r.clipped, 0);
    EXPECT_NEAR(r.x0, 50, 1);
    EXPECT_NEAR(r.x1, 150, 1);
    EXPECT_NEAR(r.y1, 110, 1);
    ASSERT_EQ(g_filledAreas.size(), 1u);
    EXPECT_EQ(g_filledAreas[0], (FilledArea{r.x0, r.y0, r.x1, r.y1}));
}

TEST(CollectFillPathRecords, WhiteFillCountsOnlyOverPaint)
{
    StateReset reset;
    const Affine id;
    auto alone = CollectFillPathRecords(FillHead(254), false, Rect(10, 10, 50, 50), id, 1);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].visible, 0);
    EXPECT_TRUE(g_filledAreas.empty());

    // Puts a gray area at 0 to 40 in the list, so the same white rectangle as before, 10 to 60,
    // now covers paint between 10 and 40 and counts as visible.
    CollectFillPathRecords(FillHead(128), false, Rect(0, 0, 40, 40), id, 1);
    auto over = CollectFillPathRecords(FillHead(254), false, Rect(10, 10, 50, 50), id, 1);
    EXPECT_EQ(over[0].visible, 1);
    EXPECT_EQ(g_filledAreas.size(), 1u) << "a white fill adds no area";
}

TEST(CollectFillPathRecords, ThinRectangleBecomesOneLine)
{
    StateReset reset;
    const Affine id;
    // Two points high, so it is recorded as a stroke along its middle: y = 100 + 2 / 2 = 101, from
    // x = 10 to 210, with line width 2. It is then neither filled nor closed and adds no filled
    // area.
    auto thin = CollectFillPathRecords(FillHead(0), false, Rect(10, 100, 200, 2), id, 1);
    ASSERT_EQ(thin.size(), 1u);
    ASSERT_EQ(thin[0].segments.size(), 1u);
    const PathSegment& line = thin[0].segments[0];
    EXPECT_FLOAT_EQ(line.lineWidth, 2);
    EXPECT_FLOAT_EQ(line.startY, 101);
    EXPECT_FLOAT_EQ(line.endY, 101);
    EXPECT_FLOAT_EQ(line.startX, 10);
    EXPECT_FLOAT_EQ(line.endX, 210);
    EXPECT_EQ(line.stroked, 1);
    EXPECT_EQ(thin[0].filled, 0);
    EXPECT_EQ(thin[0].closed, 0);
    EXPECT_TRUE(g_filledAreas.empty());

    auto square = CollectFillPathRecords(FillHead(0), false, Rect(10, 100, 4, 4), id, 1);
    EXPECT_EQ(square[0].segments.size(), 4u) << "4 points thick both ways stays a rectangle";
}

TEST(CollectFillPathRecords, FrameKeepsOnlyItsOuterOutlineClipped)
{
    StateReset reset;
    auto items = Rect(10, 10, 100, 100);
    auto inner = Rect(20, 20, 80, 80);
    // The inner box, 20 to 100, lies wholly within the outer, 10 to 110, and gets no record. No
    // clip is in force here, so clipped = 1 does not always mean that a clip cut the shape.
    items.insert(items.end(), inner.begin(), inner.end());
    auto records = CollectFillPathRecords(FillHead(0), false, items, Affine{}, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].clipped, 1);
    EXPECT_EQ(records[0].x1, 110);
}

TEST(CollectFillPathRecords, CurveFirstOfTwoEndsTheWalk)
{
    StateReset reset;
    std::vector<PathItem> items = {{PathItem::Move, 0, 50},
                                   {PathItem::Curve, 0, 0, 100, 0, 100, 50},
                                   {PathItem::Curve, 100, 100, 0, 100, 0, 50},
                                   {PathItem::Close}};
    auto alone = CollectFillPathRecords(FillHead(0), false, items, Affine{}, 1);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].clipped, 0) << "an only subpath keeps clipped 0";

    auto second = Rect(200, 200, 50, 50);
    // The curved shape is unchanged; only a second subpath now follows it. That alone turns its
    // clipped flag from 0 to 1, and the rectangle at 200 is never recorded.
    items.insert(items.end(), second.begin(), second.end());
    auto two = CollectFillPathRecords(FillHead(0), false, items, Affine{}, 1);
    ASSERT_EQ(two.size(), 1u) << "the walk stops at the curve";
    EXPECT_EQ(two[0].clipped, 1);
}

TEST(CollectFillPathRecords, ClipCuttingMoreThanSixPoints)
{
    struct Case {
        int cut;
        bool clipInForce;
        int clipped;
    };
    for (const Case c : {Case{20, true, 1}, Case{5, true, 0}, Case{20, false, 0}}) {
        // Made anew for each case, because the area count below expects the list to start empty.
        StateReset reset;
        PathRecord head = FillHead(0);
        // The rectangle ends at 110, so a cut of 20 puts the painted edge at 90 and a cut of 5 at
        // 105. The third case has the same 20 missing but no clip in force, and is not marked.
        head.clipX1 = 110 - c.cut;  // the painted area ends short of the right side
        auto records = CollectFillPathRecords(head, c.clipInForce, Rect(10, 10, 100, 50), Affine{}, 1);
        SCOPED_TRACE(c.cut);
        EXPECT_EQ(records[0].clipped, c.clipped);
        EXPECT_EQ(g_filledAreas.size(), c.clipped ? 0u : 1u);
    }
}

TEST(CollectStrokePathRecords, StrokedSegmentsAndAreaWhateverColour)
{
    StateReset reset;
    PathRecord head;
    std::vector<PathItem> items = {{PathItem::Move, 10, 100}, {PathItem::Line, 200, 100}};
    const StrokeLook look{254, 254, 254, 8, 3};
    auto records = CollectStrokePathRecords(head, false, items, look, Affine{}, 1);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].segments.size(), 1u);
    const PathSegment& seg = records[0].segments[0];
    EXPECT_EQ(seg.stroked, 1);
    EXPECT_FLOAT_EQ(seg.lineWidth, 8);
    EXPECT_EQ(seg.dashKind, 3);
    // A segment's box grows by the full line width, 100 + 8 = 108, not by half of it.
    EXPECT_FLOAT_EQ(seg.y1, 108);
    EXPECT_EQ(records[0].filled, 0);
    EXPECT_EQ(records[0].nodeIndex, 0);
    EXPECT_EQ(g_filledAreas.size(), 1u) << "white strokes count as paint";
}

TEST(PathRecordsOverlapMostly, MeasuredAgainstTheSmallerBoxAsAWhole)
{
    const auto box = [](int x0, int y0, int x1, int y1) {
        PathRecord r;
        r.x0 = x0;
        r.y0 = y0;
        r.x1 = x1;
        r.y1 = y1;
        return r;
    };
    struct Case {
        PathRecord older, newer;
        bool overlap;
    };
    // In the first case the boxes share 1 x 1 of the column's 1 x 17, about 6 %. Measured side by
    // side they would seem to coincide, as the column's whole width and the row's whole height are
    // shared, so the overlap has to be taken as an area.
    const Case cases[] = {
        // A row rule and a column rule starting at its left end: they only meet,
        // and the rest of a path of table rulings must not be dropped.
        {box(81, 266, 229, 267), box(81, 266, 82, 283), false},
        {box(10, 10, 110, 60), box(12, 12, 108, 58), true},  // a frame's inner edge
        {box(12, 12, 108, 58), box(10, 10, 110, 60), true},  // either order
        {box(0, 0, 50, 50), box(60, 0, 110, 50), false},     // side by side
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathRecordsOverlapMostly(c.older, c.newer), c.overlap)
            << c.older.x0 << "," << c.older.y0 << " / " << c.newer.x0 << "," << c.newer.y0;
}

TEST(CollectFillPathRecords, TableRulingsInOnePathAreAllKept)
{
    StateReset reset;
    // One filled path: a thin row rule, then a thin column rule hanging from its left end.
    auto items = Rect(81, 266, 148, 1.2f);
    // Starts at 266.3, inside the row rule's 266 to 267.2, so the two boxes really intersect;
    // neither may be dropped as a duplicate, as the inner edge of a frame is.
    auto column = Rect(81, 266.3f, 1.2f, 17);
    items.insert(items.end(), column.begin(), column.end());
    const auto records = CollectFillPathRecords(FillHead(0), false, items, Affine{}, 1);
    EXPECT_EQ(records.size(), 2u);
}

// Coordinates far beyond any page once saturated near an int's limit, and the
// extents taken from them overflowed (the sanitizer build stopped there, a
// release build drew garbage). They are recorded at the limit, and what is
// measured from them comes out whole.
TEST(CollectStrokePathRecords, CoordinatesBeyondAnyPageStopAtTheLimit)
{
    StateReset reset;
    const StrokeLook look{0, 0, 0, 0.689f, 0};
    struct Case {
        // The first value is 2^31, one more than an int can hold. In the second, each end fits a
        // float but their distance, 6e38, does not. The third has no usable y at its start.
        std::vector<PathItem> items;
    } cases[] = {
        {{{PathItem::Move, 2147483648.0f, 700}, {PathItem::Line, 283, 700}}},
        {{{PathItem::Move, -3.0e38f, 700}, {PathItem::Line, 3.0e38f, 700}}},
        {{{PathItem::Move, 283, NAN}, {PathItem::Line, 283, 700}}},
    };
    for (const Case& c : cases) {
        for (PathRecord& r : CollectStrokePathRecords(PathRecord{}, true, c.items, look, Affine{}, 1)) {
            // Runs before the checks, so the rewritten thin shape has to stay within the limit
            // too.
            NormalizeThinRectPath(r);
            for (int v : {r.x0, r.y0, r.x1, r.y1}) {
                EXPECT_LE(v, kCoordinateLimit);
                EXPECT_GE(v, -kCoordinateLimit);
            }
            // Both bounds are tested in one condition that must be true; NaN fails every
            // comparison, so one left in a segment is caught here.
            for (const PathSegment& s : r.segments)
                for (float v : {s.startX, s.startY, s.endX, s.endY})
                    EXPECT_TRUE(v >= -kCoordinateLimit && v <= kCoordinateLimit) << v;
            EXPECT_GE(Extent(r.x0, r.x1), 0.0f);
        }
    }
    // The widest distance between two ints, about twice what an int can hold, so it must be
    // computed in a wider type than int.
    EXPECT_EQ(Extent(-2147483647 - 1, 2147483647), 4294967295.0f);
    // Boxes that span more than an int's range still overlap what they cover.
    EXPECT_TRUE(IntRectsOverlap(-2147483520, 0, 2147483520, 10, 0, 0, 5, 5));
}
