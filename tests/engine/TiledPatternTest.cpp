// A page filled with a pattern whose cell repeats every hundredth of a point
// (billions of copies) through each pass that paints a page: the analysis
// render, its painted replay, the preview and the page image (the one OCR
// reads). Each ends at once, and a
// cell of two points still covers the page, blue, as a coarse pattern does.
#include "engine/ConversionEngine.h"
#include "engine/PageImages.h"
#include "engine/PageLoad.h"
#include "model/Encoding.h"
#include "model/FileHelpers.h"
#include "model/PageRecords.h"
#include "tests/support/TempDir.h"
#include "tests/support/TiledPatternPdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

bool Blue(const unsigned char* rgb)
{

    return rgb[0] < 80 && rgb[1] < 80 && rgb[2] > 170;
}

// The pixel at the middle of an RGB pixmap.
const unsigned char* Middle(fz_context* ctx, fz_pixmap* pix)
{
    const int x = fz_pixmap_width(ctx, pix) / 2;
    const int y = fz_pixmap_height(ctx, pix) / 2;
    return fz_pixmap_samples(ctx, pix) + y * fz_pixmap_stride(ctx, pix) + x * fz_pixmap_components(ctx, pix);
}

bool JpegMiddleIsBlue(fz_context* ctx, const std::filesystem::path& path)
{
    fz_image* image = fz_new_image_from_file(ctx, path.c_str());
    fz_pixmap* pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    const bool blue = Blue(Middle(ctx, pix));
    fz_drop_pixmap(ctx, pix);
    fz_drop_image(ctx, image);
    return blue;
}

TEST(TiledPattern, EveryPaintingPassEndsAndPaintsThePattern)
{
    for (const double step : {0.01, 2.0}) {
        SCOPED_TRACE(step);
        pwtest::TempDir dir;
        const std::filesystem::path pdf = dir / "tiled.pdf";
        std::ofstream(pdf, std::ios::binary) << pwtest::TiledPatternPdfBytes(step, 2.0);
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);

        std::string error;
        std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, true, &error);
        ASSERT_TRUE(raw) << error;
        ASSERT_TRUE(raw->render->raster);
        EXPECT_TRUE(Blue(Middle(engine.Context(), raw->render->raster.get()))) << "the analysis raster";
        PixmapHandle painted = RenderPaintedRaster(engine.Context(), *raw->render);
        ASSERT_TRUE(painted);
        EXPECT_TRUE(Blue(Middle(engine.Context(), painted.get()))) << "the painted replay";

        // The preview: 96 dpi, four bytes a pixel, blue first.
        const std::unique_ptr<ImageRecord> preview = CConversionEngine::RenderPagePreview(engine, 1, 96.0f);
        ASSERT_TRUE(preview && preview->data);
        const int w = static_cast<int>(preview->pixelWidth);
        const int h = static_cast<int>(preview->pixelHeight);
        const unsigned char* bgr = preview->data + (static_cast<size_t>(h / 2) * w + w / 2) * 4;
        const unsigned char rgb[3] = {bgr[2], bgr[1], bgr[0]};
        EXPECT_TRUE(Blue(rgb)) << "the preview";

        int width = 0;
        int height = 0;
        const std::wstring image = RenderPageImage(engine, 1, 150, 0, width, height, nullptr);
        ASSERT_FALSE(image.empty());
        EXPECT_TRUE(JpegMiddleIsBlue(engine.Context(), WidePathToFilesystem(image))) << "the page image";
    }
}

}  // namespace
