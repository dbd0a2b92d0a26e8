/*
 * Feeds hand-made path and picture records to the import functions and checks the groups and
 * pictures that arrive in the page. Line, Record and RectRecord build the input in steps: segments
 * with their own boxes, then a record whose box encloses them, then a closed filled rectangle.
 * ImportPathRecords turns such records into path groups, dropping, cutting or reshaping some on
 * the way. Two steps are also called directly, ExpandThickLineToRectangle on bare segments and
 * MergeOverlappingImages on a page that holds only pictures.
 */
#include "analysis/GraphicsImport.h"

#include "engine/ConversionEngine.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using nsPDFData::CTextPage;

std::unique_ptr<CTextPage> LetterPage()
{
    auto page = std::make_unique<CTextPage>();
    page->width = 612;
    page->height = 792;
    return page;
}

// A straight segment as the draw device records it: the far sides widened by
// the line width (1 point for the sides of a fill).
PathSegment Line(float sx, float sy, float ex, float ey, float width, bool stroked = true)
{
    PathSegment s;
    // Both control points sit on the start point, which is how a straight segment looks here. The
    // test of paths past the page edge checks that they still do after cutting.
    s.startX = s.control1X = s.control2X = sx;
    s.startY = s.control1Y = s.control2Y = sy;
    s.endX = ex;
    s.endY = ey;
    s.x0 = std::min(sx, ex);
    s.y0 = std::min(sy, ey);
    // Only the far sides grow: a line from (10, 100) to (200, 100) of width 8 gets the box 10 to
    // 208 by 100 to 108.
    s.x1 = std::max(sx, ex) + width;
    s.y1 = std::max(sy, ey) + width;
    s.lineWidth = width;
    s.stroked = stroked ? 1 : 0;
    return s;
}

// Needs at least one segment, since the box starts from the first one. The record's box holds
// whole numbers, so the fractions of the segments' boxes are cut off.
PathRecord Record(std::vector<PathSegment> segments, bool filled = false)
{
    PathRecord r;
    r.segments = std::move(segments);
    r.filled = filled ? 1 : 0;
    r.x0 = int(r.segments.front().x0);
    r.y0 = int(r.segments.front().y0);
    r.x1 = int(r.segments.front().x1);
    r.y1 = int(r.segments.front().y1);
    for (const PathSegment& s : r.segments) {
        r.x0 = std::min(r.x0, int(s.x0));
        r.y0 = std::min(r.y0, int(s.y0));
        r.x1 = std::max(r.x1, int(s.x1));
        r.y1 = std::max(r.y1, int(s.y1));
    }
    // A fixed number that the thick line test finds again as the group's sequence.
    r.nodeSequence = 7;
    return r;
}

PathRecord RectRecord(float x, float y, float w, float h)
{
    return Record({Line(x, y, x + w, y, 1, false), Line(x + w, y, x + w, y + h, 1, false),
                   Line(x + w, y + h, x, y + h, 1, false), Line(x, y + h, x, y, 1, false)},
                  true);
}

TEST(GraphicsImportTest, ThickLineBecomesFilledRectangle)
{
    auto page = LetterPage();
    PathSegment s = Line(10, 100, 200, 100, 8);
    s.R = 200;
    s.G = 20;
    s.B = 300;  // out of range: clamped
    PathRecord r = Record({s});
    // Record would give 208 here, because Line adds the width to the right end as well.
    r.x1 = 200;  // the record's box as the draw device gives it for this line
    r.y1 = 108;
    ImportPathRecords({r}, *page);

    ASSERT_EQ(page->pathGroups.size(), 1u);
    const PathGroup& g = *page->pathGroups[0];
    EXPECT_TRUE(g.filled);
    EXPECT_EQ(g.alpha, 255.0);
    EXPECT_EQ(g.red, 200.0);
    EXPECT_EQ(g.green, 20.0);
    EXPECT_EQ(g.blue, 255.0);
    EXPECT_EQ(g.sequence, 7);
    // The box follows the record's, with left and top moved out by half a point: 10 becomes 9.5
    // and 100 becomes 99.5, while the far sides stay at 200 and 108. The four sides below follow
    // the line itself instead, half its width to each side of y = 100, so from 96 to 104.
    EXPECT_FLOAT_EQ(g.x, 9.5f);
    EXPECT_FLOAT_EQ(g.y, 99.5f);
    EXPECT_FLOAT_EQ(g.width, 190.5f);
    EXPECT_FLOAT_EQ(g.height, 8.5f);
    ASSERT_EQ(g.segments.size(), 4u);
    const float expected[4][4] = {{10, 96, 200, 96}, {200, 96, 200, 104}, {200, 104, 10, 104}, {10, 104, 10, 96}};
    for (int i = 0; i < 4; ++i) {
        const ShapeSegment& side = *g.segments[i];
        EXPECT_EQ(side.startX, expected[i][0]) << i;
        EXPECT_EQ(side.startY, expected[i][1]) << i;
        EXPECT_EQ(side.endX, expected[i][2]) << i;
        EXPECT_EQ(side.endY, expected[i][3]) << i;
        EXPECT_EQ(side.lineWidth, 1.0f);
        EXPECT_FALSE(side.stroked);
        EXPECT_EQ(side.red, 200.0);
    }
    EXPECT_EQ(g.segments[1]->width, 1.0f);
    EXPECT_EQ(g.segments[1]->height, 8.0f);
}

// Half the width of 10 goes to each side of x = 50, giving 45 and 55. The first side runs across
// the top and the second down the length from 10 to 90, the same turn as for a level line.
TEST(GraphicsImportTest, UprightThickLineWidensSideways)
{
    std::vector<ShapeSegment*> segments{new ShapeSegment()};
    segments[0]->startX = segments[0]->endX = 50;
    segments[0]->startY = 10;
    segments[0]->endY = 90;
    segments[0]->lineWidth = 10;
    ExpandThickLineToRectangle(segments);
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[0]->startX, 45.0f);
    EXPECT_EQ(segments[0]->endX, 55.0f);
    EXPECT_EQ(segments[1]->startY, 10.0f);
    EXPECT_EQ(segments[1]->endY, 90.0f);
    // No page holds these segments, so the test frees them, including those the call added.
    for (ShapeSegment* s : segments)
        DeleteShapeSegment(s);
}

// What becomes of one record on a Letter page.
TEST(GraphicsImportTest, RecordsThatDoNotGoIntoThePage)
{
    struct Case {
        const char* what;
        PathRecord record;
        size_t groups;
    };
    PathRecord background = RectRecord(-200, -200, 20000, 20000);
    // Left without segments directly, as Record reads the first segment and cannot build an empty
    // one.
    PathRecord empty;
    Case cases[] = {
        {"a dot", Record({Line(50, 50, 50.05f, 50.05f, 1)}), 0},
        {"a huge background", background, 0},
        {"no segments", empty, 0},
        {"zero-size segments only", Record({Line(50, 50, 50, 50, 0, false)}), 0},
        {"a plain line", Record({Line(50, 50, 150, 50, 1)}), 1},
    };
    for (Case& c : cases) {
        auto page = LetterPage();
        ImportPathRecords({c.record}, *page);
        EXPECT_EQ(page->pathGroups.size(), c.groups) << c.what;
    }
}

TEST(GraphicsImportTest, SegmentsInsideUserImageAreaAreDropped)
{
    auto page = LetterPage();
    PageArea area;
    area.x = 90;
    area.y = 90;
    area.width = 200;
    area.height = 200;
    area.areaKind = AREA_IMAGE;
    page->userImageAreas.push_back(&area);
    // The rectangle lies wholly within the area's 90 to 290 and vanishes; the line at y = 400 lies
    // below it and is the one group left, its top moved to 399.5.
    ImportPathRecords({RectRecord(100, 100, 50, 50), Record({Line(100, 400, 300, 400, 1)})}, *page);
    ASSERT_EQ(page->pathGroups.size(), 1u);
    EXPECT_EQ(page->pathGroups[0]->y, 399.5f);

    // A picture overlapping the area by more than 6 x 6 points is not imported either.
    ImageAreaRecord inside{100, 100, 150, 150, 50, 50, 3, 4, 0};
    // The last three numbers, 5, 6 and 1, come back as sequence, nodeIndex and areaFlag. The other
    // record overlaps the area by its full 50 x 50 points and is left out.
    ImageAreaRecord outside{300, 300, 400, 400, 100, 100, 5, 6, 1};
    CConversionEngine::ImportImageAreas({inside, outside}, page->userImageAreas, *page);
    ASSERT_EQ(page->images.size(), 1u);
    const ImageRecord& image = *page->images.front();
    EXPECT_EQ(image.x, 300.0f);
    EXPECT_EQ(image.width, 100.0f);
    EXPECT_EQ(image.pixelWidth, 100.0f);
    EXPECT_EQ(image.sequence, 5);
    EXPECT_EQ(image.nodeIndex, 6);
    EXPECT_EQ(image.areaFlag, 1);
    page->userImageAreas.clear();
}

TEST(GraphicsImportTest, PathsPastThePageEdge)
{
    auto page = LetterPage();
    // Three sides without the fourth and without a fill. Unlike the closed rectangle, this path
    // keeps its points beyond the page edge at 612.
    PathRecord open = Record({Line(600, 100, 632, 100, 1, false), Line(632, 100, 632, 200, 1, false),
                              Line(632, 200, 600, 200, 1, false)});
    ImportPathRecords({RectRecord(500, 100, 132, 50), open}, *page);
    ASSERT_EQ(page->pathGroups.size(), 2u);

    const PathGroup& rect = *page->pathGroups[0];
    EXPECT_EQ(rect.x, 500.0f);
    // The rectangle reaches from 500 to 632 and is cut at the page width: 612 - 500 = 112.
    EXPECT_EQ(rect.width, 112.0f);
    EXPECT_EQ(rect.height, 50.0f);
    for (const ShapeSegment* s : rect.segments) {
        EXPECT_LE(s->startX, 612.0f);
        EXPECT_LE(s->endX, 612.0f);
        EXPECT_EQ(s->control1X, s->startX);
    }
    const PathGroup& kept = *page->pathGroups[1];
    EXPECT_EQ(kept.segments[0]->endX, 632.0f);  // unchanged
}

ImageRecord* Image(float x, float y, float w, float h, int sequence)
{
    auto* r = new ImageRecord();
    r->x = x;
    r->y = y;
    r->width = w;
    r->height = h;
    r->sequence = sequence;
    return r;
}

// Results are compared as a list, so their order counts too: it goes by sequence, as the first
// case shows with 3, 1, 2 coming back as 1, 2, 3. The merged pair spans 0 to 19 by 0 to 12 and
// takes the lower sequence, 4. The sliver keeps only 0.05 points after its part left of the page
// is cut off, too little to stay.
TEST(GraphicsImportTest, MergeOverlappingImages)
{
    struct Box {
        float x, y, w, h;
        int sequence;
        // Compares the floats exactly, sequence included, so the cases use numbers whose results
        // come out without rounding.
        bool operator==(const Box&) const = default;
    };
    struct Case {
        const char* what;
        std::vector<Box> in;
        std::vector<Box> out;
    };
    const Case cases[] = {
        {"touching images stay apart",
         {{0, 0, 10, 10, 3}, {10, 0, 10, 10, 1}, {20, 0, 10, 10, 2}},
         {{10, 0, 10, 10, 1}, {20, 0, 10, 10, 2}, {0, 0, 10, 10, 3}}},
        {"overlap by 1 point merges", {{0, 0, 10, 10, 9}, {9, 2, 10, 10, 4}}, {{0, 0, 19, 12, 4}}},
        {"off the left edge is clamped", {{-10, 5, 50, 10, 1}}, {{0, 5, 40, 10, 1}}},
        {"larger than the page is cut", {{0, 0, 1000, 1000, 1}}, {{0, 0, 612, 792, 1}}},
        {"a sliver is dropped", {{-10, 5, 10.05f, 10, 1}}, {}},
        {"different rows never merge", {{0, 0, 10, 10, 1}, {5, 10, 10, 10, 2}}, {{0, 0, 10, 10, 1}, {5, 10, 10, 10, 2}}},
    };
    for (const Case& c : cases) {
        auto page = LetterPage();
        for (const Box& b : c.in)
            page->images.push_back(Image(b.x, b.y, b.w, b.h, b.sequence));
        MergeOverlappingImages(*page);
        std::vector<Box> got;
        for (const ImageRecord* r : page->images)
            got.push_back({r->x, r->y, r->width, r->height, r->sequence});
        EXPECT_EQ(got, c.out) << c.what;
    }
}

}  // namespace
