// JPEG 2000 pictures declare their size in their own header, which the PDF
// library decodes whole, at that size, as soon as the page names them: a
// file of a few hundred bytes once grew the process by gigabytes. Such a
// picture is decoded at a lower resolution that fits; one that fits at none
// is left out of every render, and the rest of the page converts.
#include "engine/devices/PictureDecode.h"

#include "engine/ConversionEngine.h"
#include "engine/PageImages.h"
#include "engine/PageLoad.h"
#include "engine/devices/Fitz.h"
#include "engine/devices/JpxReduce.h"
#include "engine/devices/PageRenderer.h"
#include "engine/devices/RasterMemory.h"
#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::string;
using pwtest::Jp2File;

using pwtest::Jp2Box;

Bytes Codestream(std::uint32_t width, std::uint32_t height, int components, int step = 1, int levels = 5)
{
    return pwtest::JpxCodestream(width, height, components, step, levels);
}

void SavePdfWithPictures(const std::filesystem::path& path, const std::vector<Bytes>& pictures)
{
    pwtest::SavePdfWithJpxPictures(path, pictures);
}

double DecodeBytesOf(const Bytes& data)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    double bytes = -1.0;
    fz_stream* stream = nullptr;
    fz_var(stream);
    fz_try(ctx)
    {
        stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size());
        bytes = JpxDecodeBytes(ctx, stream);
    }
    fz_always(ctx)
        fz_drop_stream(ctx, stream);
    fz_catch(ctx)
        bytes = -2.0;
    fz_drop_context(ctx);
    return bytes;
}

}  // namespace

TEST(PictureDecode, TheHeaderTellsWhatAJpeg2000PictureTakesToDecode)
{
    constexpr double kPixels16k = 16000.0 * 16000.0;
    struct Case {
        const char* what;
        Bytes data;
        double bytes;
    } cases[] = {
        {"a bare codestream", Codestream(16000, 16000, 1), kPixels16k * (4 + 2)},
        {"three components", Codestream(16000, 16000, 3), kPixels16k * (3 * 4 + 4)},
        {"in a JP2 file", Jp2File(Codestream(16000, 16000, 1)), kPixels16k * (4 + 2)},
        {"components sampled every second pixel", Codestream(16000, 16000, 1, 2), kPixels16k * (1 + 2)},
        {"a small picture", Codestream(64, 64, 1), 64.0 * 64 * (4 + 2)},
        {"boxes without a codestream",
         Jp2Box("jP  ", Bytes("\r\n\x87\n", 4)) + Jp2Box("xml ", "<a/>") + Bytes(4, '\0') + "uuid", 0.0},
        {"no header at all, the library's error", Bytes("not a picture at all"), -2.0},
        {"a header cut short, the library's error", Codestream(16000, 16000, 1).substr(0, 20), -2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(DecodeBytesOf(c.data), c.bytes);
    }
    EXPECT_GT(kPixels16k * (4 + 2), kMaxWholeDecodeBytes) << "the fixture must be one that is left out";
}

// A picture of `components` in code-blocks of 64 pixels a side.
JpxLevels Levels(int width, int height, int components, int reductions)
{
    const double blocks = components * std::ceil(width / 64.0) * std::ceil(height / 64.0);
    return JpxLevels{width, height, components, reductions, blocks};
}

TEST(PictureDecode, TheHeaderTellsHowFarAPictureCanBeHalved)
{
    struct Case {
        const char* what;
        Bytes data;
        std::optional<JpxLevels> levels;
    } cases[] = {
        {"a bare codestream", Codestream(16000, 12000, 3), Levels(16000, 12000, 3, 5)},
        {"in a JP2 file", Jp2File(Codestream(1, 1, 1, 1, 2)), Levels(1, 1, 1, 2)},
        {"components sampled every second pixel", Codestream(640, 640, 2, 2), JpxLevels{640, 640, 2, 5, 50}},
        {"one resolution only", Codestream(65000, 65000, 3, 1, 0), Levels(65000, 65000, 3, 0)},
        {"not a picture", Bytes("not a picture at all"), std::nullopt},
        {"a header cut short", Codestream(16000, 16000, 1).substr(0, 20), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadJpxLevels(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size()), c.levels);
    }
}

// The fewest halvings that fit the bound, then on while the picture stays as
// fine as the page at 288 dpi needs.
TEST(PictureDecode, APictureIsHalvedUntilItFitsAndNoFurtherThanThePageNeeds)
{
    constexpr double kA4Width = 595.28 * 4, kA4Height = 841.89 * 4;
    struct Case {
        const char* what;
        JpxLevels levels;
        double minWidth, minHeight;
        std::optional<int> reduction;
    } cases[] = {
        {"A4 at 600 dpi in colour", Levels(4961, 7016, 3, 5), kA4Width, kA4Height, 1},
        {"A3 at 600 dpi in colour", Levels(7016, 9921, 3, 5), 841.89 * 4, 1190.55 * 4, 1},
        {"A4 at 1200 dpi: halved twice to fit", Levels(9922, 14032, 3, 5), kA4Width, kA4Height, 2},
        {"a picture drawn far smaller than it is", Levels(20000, 20000, 1, 5), 100, 100, 5},
        {"20000 pixels a side on a letter page", Levels(20000, 20000, 3, 5), 612 * 4, 792 * 4, 3},
        {"too few resolutions to fit", Levels(20000, 20000, 3, 2), 612 * 4, 792 * 4, std::nullopt},
        {"one resolution only", Levels(20000, 20000, 3, 0), 612 * 4, 792 * 4, std::nullopt},
        {"65000 pixels a side: its code-blocks alone take too much", Levels(65000, 65000, 3, 5), 612 * 4, 792 * 4,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<int> reduction = JpxReductionWithin(c.levels, kMaxWholeDecodeBytes, c.minWidth, c.minHeight);
        EXPECT_EQ(reduction, c.reduction);
        if (reduction) {
            EXPECT_LE(JpxReducedDecodeBytes(c.levels, *reduction), kMaxWholeDecodeBytes);
        }
    }
}

// Each render of the page (the analysis, the page picture for OCR or JPEG
// output, the preview) goes on without a picture too large to decode at any
// resolution, and keeps the small one beside it.
TEST(PictureDecode, APictureTooLargeToDecodeIsLeftOutOfEveryRender)
{
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir.path() / "pictures.pdf";
    SavePdfWithPictures(pdf, {Codestream(64, 64, 1), Jp2File(Codestream(65000, 65000, 3, 1, 0))});
    std::thread([&] {
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
        std::string error;
        std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error);
        ASSERT_TRUE(raw.has_value()) << error;
        ASSERT_TRUE(raw->text);
        EXPECT_EQ(raw->images.size(), 1u) << "the small picture stays";
        EXPECT_EQ(raw->picturesLeftOut, 1);
        raw.reset();

        int width = 0, height = 0;
        const std::wstring image = RenderPageImage(engine, 1, 150.0f, 0, width, height, nullptr);
        EXPECT_FALSE(image.empty());
        EXPECT_EQ(width, 1275);
        EXPECT_EQ(engine.Renderer().picturesLeftOut, 1) << "each load of the page says so";
        EXPECT_TRUE(CConversionEngine::RenderPagePreview(engine, 1, 72.0f));
    }).join();
}

// A picture too large to decode whole is decoded at a lower resolution in
// every render, each time the page loads; its decode and the picture it
// gives are held in the raster budget while the page is.
TEST(PictureDecode, APictureTooLargeToDecodeWholeIsDecodedReducedInEveryRender)
{
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir.path() / "pictures.pdf";
    SavePdfWithPictures(pdf, {Codestream(64, 64, 1), Codestream(20000, 20000, 3)});
    std::thread([&] {
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
        EXPECT_TRUE(CConversionEngine::RenderPagePreview(engine, 1, 72.0f));
        for (int load = 0; load < 2; ++load) {
            SCOPED_TRACE(load);
            std::string error;
            std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error);
            ASSERT_TRUE(raw.has_value()) << error;
            EXPECT_EQ(raw->images.size(), 2u) << "both pictures are drawn";
            EXPECT_EQ(raw->picturesLeftOut, 0);
            // The stand-in of 2500 pixels a side, in colour.
            EXPECT_GE(RasterMemory::ReservedBytes(), 2500.0 * 2500.0 * 3);
            raw.reset();
            EXPECT_EQ(RasterMemory::ReservedBytes(), 0u);
        }
        int width = 0, height = 0;
        EXPECT_FALSE(RenderPageImage(engine, 1, 150.0f, 0, width, height, nullptr).empty());
        EXPECT_EQ(engine.Renderer().picturesLeftOut, 0);
    }).join();
}

// The document may have opened the picture before any page ran: left out
// all the same when it is only a soft mask of another picture, a JPEG 2000
// one too large at every resolution or a JBIG2 one too large to decode, and
// counted in each load of the page.
TEST(PictureDecode, APictureWhoseMaskIsTooLargeIsLeftOutWithIt)
{
    const std::string jpxMask = "/Width 8/Height 8/ColorSpace/DeviceGray/BitsPerComponent 8/Filter/JPXDecode";
    const std::string jbig2Mask =
        "/Width 65000/Height 65000/ColorSpace/DeviceGray/BitsPerComponent 1/Filter/JBIG2Decode";
    struct Case {
        const char* what;
        std::string dictionary;  // the mask's, up to its length
        Bytes data;
        bool plainPicture;  // the masked picture's samples not coded at all
    } cases[] = {
        {"a JPEG 2000 mask", jpxMask, Codestream(65000, 65000, 1), false},
        {"a JBIG2 mask", jbig2Mask, pwtest::Jbig2EmptyPage(65000, 65000), false},
        {"a JPEG 2000 mask of a plain picture", jpxMask, Codestream(65000, 65000, 1), true},
        {"a JBIG2 mask of a plain picture", jbig2Mask, pwtest::Jbig2EmptyPage(65000, 65000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pwtest::TempDir dir;
        const std::filesystem::path pdf = dir.path() / "masked.pdf";
        SavePdfWithPictures(pdf, {Codestream(64, 64, 1)});
        std::string file;
        {
            std::ifstream in(pdf, std::ios::binary);
            file.assign(std::istreambuf_iterator<char>(in), {});
        }
        const std::string at = "/Filter/JPXDecode";
        file.replace(file.find(at), at.size(), (c.plainPicture ? "" : at) + "/SMask 7 0 R");
        const size_t xref = file.find("xref\n");
        const std::string object = "7 0 obj\n<</Type/XObject/Subtype/Image" + c.dictionary + "/Length " +
                                   std::to_string(c.data.size()) + ">>stream\n" + c.data + "\nendstream\nendobj\n";
        file.insert(xref, object);
        // The library rebuilds the cross-reference table of the edited file.
        std::ofstream(pdf, std::ios::binary | std::ios::trunc) << file;
        std::thread([&] {
            CConversionEngine engine;
            ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
            SCOPED_TRACE(c.what);  // traces are the thread's own
            for (int load = 0; load < 2; ++load) {
                SCOPED_TRACE(load);
                std::string error;
                std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error);
                ASSERT_TRUE(raw.has_value()) << error;
                EXPECT_TRUE(raw->images.empty());
                EXPECT_EQ(raw->picturesLeftOut, 1);
            }
        }).join();
    }
}

// A picture the library decodes whole is held with the page: its bytes are
// part of the page's share of the raster budget for as long as the page is.
TEST(PictureDecode, APictureDecodedWholeCountsInThePageShare)
{
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir.path() / "kept.pdf";
    SavePdfWithPictures(pdf, {Codestream(2000, 2000, 1)});
    std::thread([&] {
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
        std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false);
        ASSERT_TRUE(raw.has_value());
        EXPECT_EQ(raw->images.size(), 1u);
        // A letter page's rasters at this resolution take under 10 MB.
        EXPECT_GE(RasterMemory::ReservedBytes(), 2000.0 * 2000.0 * (4 + 2));
        raw.reset();
        EXPECT_EQ(RasterMemory::ReservedBytes(), 0u);
    }).join();
}
