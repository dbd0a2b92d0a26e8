#include "engine/devices/TileBudget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A letter page at 150 dpi, pattern space in points as the page's.
const fz_matrix kPage = fz_scale(150.0f / 72.0f, 150.0f / 72.0f);
const fz_irect kRaster = {0, 0, 1275, 1650};
const fz_rect kWholePage = {0, 0, 612, 792};

// Copies of a cell of `step` points over the page once stretched.
double CopiesAfter(float step, float stretch)
{
    const double s = static_cast<double>(step) * stretch;
    return (612.0 / s + 2) * (792.0 / s + 2);
}

// Ordinary patterns paint as the file says; a cell finer than a pixel is
// painted further apart, within the bound on copies and still no more than
// about a pixel apart, so the area is still covered.
TEST(TileBudget, StretchesOnlyWhatWouldPaintWithoutEnd)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct Case {
        const char* what;
        fz_rect area;
        float step;
        fz_irect clip;
        bool stretched;
    } cases[] = {
        {"a ten-point cell", kWholePage, 10, kRaster, false},
        {"a one-point cell", kWholePage, 1, kRaster, false},
        {"a cell of a pixel", kWholePage, 0.48f, kRaster, false},
        {"a hundredth of a point", kWholePage, 0.01f, kRaster, true},
        {"a millionth of a point", kWholePage, 1e-6f, kRaster, true},
        {"a hundredth of a point off the raster", {700, 900, 800, 1000}, 0.01f, kRaster, false},
        {"a hundredth of a point on a sliver", {0, 0, 612, 0.5f}, 0.01f, kRaster, false},
        {"no step", kWholePage, 0, kRaster, false},
        {"a step that is not a number", kWholePage, nan, kRaster, false},
        {"an empty area", fz_empty_rect, 0.01f, kRaster, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TileBudget budget;
        const fz_rect cell = {0, 0, c.step, c.step};
        const float stretch = budget.Stretch(c.area, cell, c.step, c.step, kPage, c.clip);
        EXPECT_EQ(stretch > 1.0f, c.stretched) << stretch;
        EXPECT_GE(stretch, 1.0f);
        if (c.stretched) {
            EXPECT_LE(CopiesAfter(c.step, stretch), TileBudget::kMaxPatternCopies * 1.01);
            EXPECT_LE(c.step * stretch * 150 / 72, 1.5) << "copies still meet";
        }
    }
}

// The steps of a pattern given in the other direction count alike.
TEST(TileBudget, NegativeStepsCountAsTheirSize)
{
    TileBudget a, b;
    const fz_rect cell = {0, 0, 0.01f, 0.01f};
    EXPECT_EQ(a.Stretch(kWholePage, cell, -0.01f, -0.01f, kPage, kRaster),
              b.Stretch(kWholePage, cell, 0.01f, 0.01f, kPage, kRaster));
}

// Many patterns each within its own bound: once the render's budget is
// spent, the later ones are stretched, so a page of thousands stays bounded.
TEST(TileBudget, ARenderOfManyPatternsStaysWithinItsBudget)
{
    TileBudget budget;
    const float step = 0.4f;  // 0.83 pixels: about 3 million copies over the page
    const fz_rect cell = {0, 0, step, step};
    double copies = 0;
    int stretched = 0;
    for (int pattern = 0; pattern < 1000; ++pattern) {
        const float stretch = budget.Stretch(kWholePage, cell, step, step, kPage, kRaster);
        copies += CopiesAfter(step, stretch);
        stretched += stretch > 1.0f;
    }
    EXPECT_EQ(stretched > 0, true);
    EXPECT_LT(stretched, 1000) << "the first ones paint as the file says";
    EXPECT_LE(copies, TileBudget::kMaxRenderCopies * 1.01);
}

}  // namespace
