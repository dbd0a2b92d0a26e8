/*
 * Draws paths, strokes, images, tiles and text into an analysis device and checks the two things
 * it produces: pixels in the pixmap, and records. Path and image records are fetched with
 * TakePathRecords and TakeImageAreaRecords, while filled areas and cut glyphs land in global
 * lists. Shapes are given in points and scaled to pixels by ctm, and the records come back in
 * points. Drawing depends on g_renderMode and the current node numbers, so tests change these
 * globals between calls and the fixture resets them around each test.
 */
#include "engine/devices/AnalysisDrawDevice.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/FitzHandle.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Drives the device directly, as a replay would, on a 612 x 792 point page
// rendered at 120 dpi.
class AnalysisDrawDeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
        fz_register_document_handlers(ctx);
        // Has to agree with ctm and the pixmap box below: 612 x 120 / 72 = 1020 and 792 x 120 / 72
        // = 1320.
        g_analysisDpi = 120.0f;
        g_renderMode = RENDER_MODE_ANALYSIS;
        g_filledAreas.clear();
        g_clippedGlyphs.clear();
        g_currentNodeSequence = 1;
        g_currentNodeIndex = 1;
        const fz_irect box{0, 0, 1020, 1320};
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
        // A white ground lets a sample tell ink (0) from untouched paper (255); the text test
        // depends on reading 255 where no glyph was painted.
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = NewAnalysisDrawDevice(ctx, pix);
        ASSERT_NE(dev, nullptr);
    }
    void TearDown() override
    {
        // A failed assertion in SetUp still leads here, so dev can be null. The device is closed
        // before it is dropped, and goes before the pixmap it draws into; the context goes last
        // because every other drop needs it.
        if (dev) {
            fz_close_device(ctx, dev);
            fz_drop_device(ctx, dev);
        }
        fz_drop_pixmap(ctx, pix);
        fz_drop_context(ctx);
        g_filledAreas.clear();
        g_clippedGlyphs.clear();
        g_renderMode = RENDER_MODE_ANALYSIS;
    }

    const fz_matrix ctm = fz_scale(120.0f / 72, 120.0f / 72);

    // Three lines and a closing edge, which is why a recorded rectangle has four segments. The
    // caller owns the path and must drop it.
    fz_path* RectPath(float x, float y, float w, float h)
    {
        fz_path* p = fz_new_path(ctx);
        fz_moveto(ctx, p, x, y);
        fz_lineto(ctx, p, x + w, y);
        fz_lineto(ctx, p, x + w, y + h);
        fz_lineto(ctx, p, x, y + h);
        fz_closepath(ctx, p);
        return p;
    }
    void Fill(fz_path* p, float gray)
    {
        const float c[3] = {gray, gray, gray};
        fz_fill_path(ctx, dev, p, 0, ctm, fz_device_rgb(ctx), c, 1, fz_default_color_params);
    }
    // The width is in points, like the path: ctm paints a width of 4 about 6.7 pixels wide, while
    // the record gives 4 again.
    void Stroke(fz_path* p, const float rgb[3], float width)
    {
        fz_stroke_state* s = fz_new_stroke_state(ctx);
        s->linewidth = width;
        fz_stroke_path(ctx, dev, p, s, ctm, fz_device_rgb(ctx), rgb, 1, fz_default_color_params);
        fz_drop_stroke_state(ctx, s);
    }
    // The pixel at a point of the page.
    const unsigned char* PixelAt(float x, float y)
    {
        // Truncates to the pixel holding the point, so (150, 125) reads pixel (250, 208). The
        // factor 3 holds because the pixmap is RGB without alpha.
        const int px = static_cast<int>(x * 120 / 72), py = static_cast<int>(y * 120 / 72);
        return fz_pixmap_samples(ctx, pix) + py * fz_pixmap_stride(ctx, pix) + px * 3;
    }

    fz_context* ctx = nullptr;
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
};

}  // namespace

TEST_F(AnalysisDrawDeviceTest, BlackRectangleIsPaintedAndCollected)
{
    fz_path* p = RectPath(100, 100, 100, 50);
    Fill(p, 0);
    fz_drop_path(ctx, p);
    EXPECT_EQ(PixelAt(150, 125)[0], 0) << "paths are painted while analysing";
    auto records = TakePathRecords(dev);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].segments.size(), 4u);
    EXPECT_EQ(records[0].filled, 1);
    EXPECT_EQ(records[0].closed, 1);
    EXPECT_NEAR(records[0].x0, 100, 1);
    EXPECT_NEAR(records[0].y1, 150, 1);
    EXPECT_NEAR(records[0].clipX1, 200, 1);
    EXPECT_EQ(records[0].nodeSequence, 1);
    EXPECT_EQ(g_filledAreas.size(), 1u);
    EXPECT_TRUE(TakePathRecords(dev).empty()) << "taking empties the list";
}

TEST_F(AnalysisDrawDeviceTest, FillAndStrokeOfOnePathMakeOneRecord)
{
    fz_path* p = RectPath(100, 100, 100, 50);
    const float red[3] = {1, 0, 0};
    Fill(p, 0);
    Stroke(p, red, 4);
    // The first stroke shares node sequence 1 with the fill and joins its record. With the number
    // moved on to 2, the same path stroked again starts a record of its own.
    g_currentNodeSequence = 2;
    Stroke(p, red, 4);  // a path that is only stroked
    fz_drop_path(ctx, p);
    auto records = TakePathRecords(dev);
    ASSERT_EQ(records.size(), 2u);
    const PathRecord& both = records[0];
    EXPECT_EQ(both.filled, 1);
    EXPECT_FLOAT_EQ(both.R, 0) << "the fill colour stays";
    for (const PathSegment& seg : both.segments) {
        EXPECT_EQ(seg.stroked, 1);
        EXPECT_FLOAT_EQ(seg.R, 254);
        EXPECT_NEAR(seg.lineWidth, 4, 0.01);
    }
    EXPECT_NEAR(both.x0, 98, 1) << "widened by half the line";
    // A record made by a stroke alone keeps the fill colour at 0 and nodeIndex at 0, although the
    // current index is 1; the red is found only in its segments.
    const PathRecord& only = records[1];
    EXPECT_EQ(only.filled, 0);
    EXPECT_FLOAT_EQ(only.R, 0);
    EXPECT_EQ(only.nodeIndex, 0);
    EXPECT_FLOAT_EQ(only.segments[0].R, 254);
}

TEST_F(AnalysisDrawDeviceTest, ClipMarksWhatReachesFarBeyondIt)
{
    // The clip ends at x = 180. The first rectangle reaches 200, 20 points past it, and is marked;
    // the second reaches 185, and 5 points are tolerated. The third is drawn after the pop, so no
    // clip applies.
    fz_path* clip = RectPath(0, 0, 180, 792);
    fz_clip_path(ctx, dev, clip, 0, ctm, fz_infinite_rect);
    fz_path* cut20 = RectPath(100, 100, 100, 50);
    fz_path* cut5 = RectPath(100, 300, 85, 50);
    Fill(cut20, 0);
    Fill(cut5, 0);
    fz_pop_clip(ctx, dev);
    fz_path* free = RectPath(100, 500, 100, 50);
    Fill(free, 0);
    for (fz_path* p : {clip, cut20, cut5, free})
        fz_drop_path(ctx, p);
    auto records = TakePathRecords(dev);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].clipped, 1);
    EXPECT_EQ(records[1].clipped, 0);
    EXPECT_EQ(records[2].clipped, 0);
    EXPECT_EQ(g_filledAreas.size(), 2u) << "a clipped fill adds no area";
}

TEST_F(AnalysisDrawDeviceTest, PaintModeCollectsNothing)
{
    // The device was created in analysis mode, so this shows that the mode is looked up at each
    // drawing call and not fixed at creation.
    g_renderMode = RENDER_MODE_PAINT;
    fz_path* p = RectPath(100, 100, 100, 50);
    Fill(p, 0);
    fz_drop_path(ctx, p);
    EXPECT_TRUE(TakePathRecords(dev).empty());
    EXPECT_TRUE(g_filledAreas.empty());
    EXPECT_EQ(PixelAt(150, 125)[0], 0);
}

TEST_F(AnalysisDrawDeviceTest, ImagesSmallerThanTwoPixelsAreNotRecorded)
{
    fz_pixmap* dot = fz_new_pixmap(ctx, fz_device_rgb(ctx), 1, 1, nullptr, 0);
    fz_clear_pixmap_with_value(ctx, dot, 0);
    fz_image* image = fz_new_image_from_pixmap(ctx, dot, nullptr);
    // Device matrices: a 1 x 1 pixel dot, then a 1 x 20 pixel bar.
    fz_fill_image(ctx, dev, image, fz_make_matrix(1, 0, 0, 1, 300, 300), 1, fz_default_color_params);
    EXPECT_TRUE(TakeImageAreaRecords(dev).empty());
    // One side of a single pixel is not enough to leave an image out; the 1 x 1 dot above was. No
    // ctm is applied here, so x = 300 is in pixels and is recorded as 300 x 72 / 120 = 180.
    fz_fill_image(ctx, dev, image, fz_make_matrix(1, 0, 0, 20, 300, 300), 1, fz_default_color_params);
    auto areas = TakeImageAreaRecords(dev);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].clipped, 0);
    EXPECT_EQ(areas[0].x0, 180);
    fz_drop_image(ctx, image);
    fz_drop_pixmap(ctx, dot);
}

TEST_F(AnalysisDrawDeviceTest, TileGivesOneAreaAndRestoresTheMode)
{
    fz_path* clip = RectPath(100, 100, 200, 100);
    fz_clip_path(ctx, dev, clip, 0, ctm, fz_infinite_rect);
    const fz_rect cell{0, 0, 10, 10};
    const fz_rect area{100, 100, 300, 200};
    fz_begin_tile(ctx, dev, area, cell, 10, 10, ctm);
    EXPECT_EQ(g_renderMode, RENDER_MODE_PAINT);
    // Nesting must be counted or remembered: if the inner end already restored analysis mode, the
    // rest of the outer cell would be collected. The inner tile adds no second area either.
    fz_begin_tile(ctx, dev, area, cell, 10, 10, ctm);  // a tile inside the tile
    fz_path* dot = RectPath(0, 0, 5, 5);
    Fill(dot, 0);
    fz_end_tile(ctx, dev);
    EXPECT_EQ(g_renderMode, RENDER_MODE_PAINT) << "the inner tile leaves paint mode";
    fz_end_tile(ctx, dev);
    fz_pop_clip(ctx, dev);
    fz_drop_path(ctx, dot);
    fz_drop_path(ctx, clip);
    EXPECT_EQ(g_renderMode, RENDER_MODE_ANALYSIS);
    EXPECT_TRUE(TakePathRecords(dev).empty()) << "paths inside a tile are not collected";
    auto areas = TakeImageAreaRecords(dev);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].clipped, 1);
    EXPECT_NEAR(areas[0].x0, 100, 1);
    EXPECT_NEAR(areas[0].x1, 300, 2);
    EXPECT_NEAR(areas[0].y1, 200, 2);
}

// Text through the library's interpreter: glyphs are left out of the picture,
// and those a clip cuts away are recorded for the text walker.
TEST_F(AnalysisDrawDeviceTest, TextIsNotPaintedAndClippedGlyphsAreRecorded)
{
    pwtest::TempDir dir;
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& page = builder.AddPage(612, 792);
    pwtest::TextStyle style;
    style.size = 40;
    page.Text(100, 200, "IIII", style);
    page.BeginClipRect(0, 0, 300, 700);
    page.Text(250, 400, "MMMMM", style);  // cut at x = 300
    page.EndClip();
    builder.Save(dir / "text.pdf");

    // Destroyed in reverse order at the end of the body, page before document, and both before
    // TearDown drops the context and before the temporary directory goes.
    DocumentHandle doc(ctx, fz_open_document(ctx, (dir / "text.pdf").c_str()));
    PageHandle pdfPage(ctx, fz_load_page(ctx, doc.get(), 0));
    g_currentNodeIndex = 5;
    fz_run_page(ctx, pdfPage.get(), dev, ctm, nullptr);

    const unsigned char* ink = PixelAt(110, 190);
    EXPECT_EQ(ink[0], 255) << "no glyph painted while analysing";
    // The unclipped IIII adds no entry. Positions count letters from 0, so the 4 expected last is
    // the fifth M.
    ASSERT_EQ(g_clippedGlyphs.size(), 1u);
    EXPECT_EQ(g_clippedGlyphs[0].nodeIndex, 5);
    EXPECT_GE(g_clippedGlyphs[0].positions.size(), 3u);
    EXPECT_LE(g_clippedGlyphs[0].positions.size(), 4u);
    EXPECT_EQ(g_clippedGlyphs[0].positions.back(), 4);
}
