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
#include "engine/devices/RenderStop.h"
#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "tests/support/JpxEncode.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" fz_pixmap* __real_fz_load_jpx(fz_context* ctx, const unsigned char* data, size_t size,
                                         fz_colorspace* colours);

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
        {"no header at all", Bytes("not a picture at all"), 0.0},
        {"a header cut short", Codestream(16000, 16000, 1).substr(0, 20), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The samples, and a little for what the decoder builds around
        // code-blocks of 64 pixels a side.
        const double bytes = DecodeBytesOf(c.data);
        EXPECT_GE(bytes, c.bytes);
        EXPECT_LE(bytes, c.bytes * 1.05 + (1 << 20));
    }
    EXPECT_GT(kPixels16k * (4 + 2), kMaxWholeDecodeBytes) << "the fixture must be one that is left out";
}

// A picture of `components` in code-blocks of 64 pixels a side.
JpxLevels Levels(int width, int height, int components, int reductions)
{
    const double blocks = components * std::ceil(width / 64.0) * std::ceil(height / 64.0);
    return JpxLevels{width, height, components, reductions, blocks * 512.0, 0.0,
                     static_cast<double>(width) * height * components};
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
        {"components sampled every second pixel", Codestream(640, 640, 2, 2), Levels(640, 640, 2, 5)},
        {"one resolution only", Codestream(65000, 65000, 3, 1, 0), Levels(65000, 65000, 3, 0)},
        {"not a picture", Bytes("not a picture at all"), std::nullopt},
        {"a header cut short", Codestream(16000, 16000, 1).substr(0, 20), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<JpxLevels> levels =
            ReadJpxLevels(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size());
        ASSERT_EQ(levels.has_value(), c.levels.has_value());
        if (!levels)
            continue;
        EXPECT_EQ(levels->width, c.levels->width);
        EXPECT_EQ(levels->height, c.levels->height);
        EXPECT_EQ(levels->components, c.levels->components);
        EXPECT_EQ(levels->reductions, c.levels->reductions);
        EXPECT_EQ(levels->tileSamples, 0.0) << "one tile";
    }
}

// The most bit-planes of any sub-band, which the decoder's coding passes go
// with: from the quantisation of the main header, a component's own, one
// set again in a tile-part's header, and a region's shift above it.
TEST(PictureDecode, TheMarkersTellTheMostBitPlanes)
{
    const auto segment = [](unsigned marker, const Bytes& body) {
        const std::size_t length = body.size() + 2;
        return Bytes{static_cast<char>(marker >> 8), static_cast<char>(marker & 0xff), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xff)} +
               body;
    };
    // Markers put before the first tile-part, or after its own header's start.
    const auto withMain = [](Bytes data, const Bytes& markers) {
        return data.insert(data.find("\xff\x90"), markers);
    };
    const auto withTilePart = [](Bytes data, const Bytes& markers) {
        const std::size_t sot = data.find("\xff\x90");
        std::uint32_t length = 0;  // of the tile-part, from its marker on
        for (int i = 0; i < 4; ++i)
            length = length << 8 | static_cast<unsigned char>(data[sot + 6 + i]);
        length += static_cast<std::uint32_t>(markers.size());
        for (int i = 0; i < 4; ++i)
            data[sot + 6 + i] = static_cast<char>(length >> (24 - 8 * i));
        return data.insert(sot + 12, markers);
    };
    const Bytes plain = Codestream(64, 64, 1);
    const Bytes ownExponent20 = segment(0xff5d, Bytes{0, 0x40, static_cast<char>(20 << 3)});
    const Bytes quantised12 = segment(0xff5c, Bytes{0x42, static_cast<char>(12 << 3), 0, static_cast<char>(3 << 3), 0});
    const Bytes regionShift5 = segment(0xff5e, Bytes{0, 0, 5});
    struct Case {
        const char* what;
        Bytes data;
        int bitPlanes;
    } cases[] = {
        {"two guard bits and exponents of 8", plain, 9},
        {"a component's own quantisation", withMain(plain, ownExponent20), 21},
        {"quantised steps set again in a tile-part", withTilePart(plain, quantised12), 13},
        {"a region shifted above the rest", withMain(plain, ownExponent20 + regionShift5), 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<JpxLevels> levels =
            ReadJpxLevels(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size());
        ASSERT_TRUE(levels.has_value());
        EXPECT_EQ(levels->bitPlanes, c.bitPlanes);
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

namespace {

std::optional<JpxLevels> LevelsOf(const Bytes& data)
{
    return ReadJpxLevels(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

Bytes Shaped(std::uint32_t size, auto&& shape)
{
    pwtest::JpxShape s;
    s.width = s.height = size;
    shape(s);
    return pwtest::JpxCodestream(s);
}

// A stop question the tests set.
struct Cancel {
    bool cancelled = false;
    std::function<bool()> question = [this] { return cancelled; };
};

}  // namespace

// Each of these few hundred bytes once made the decoder build gigabytes,
// while the picture's size alone said it fitted: what the decoder builds is
// counted from every marker that shapes it, and the picture fits at no
// resolution. An ordinary picture still fits, halved once.
TEST(PictureDecode, EveryMarkerThatShapesTheDecoderIsCounted)
{
    struct Case {
        const char* what;
        Bytes data;
        bool fits;
    } cases[] = {
        {"precincts of 2 x 2 pixels, 3000 a side", Shaped(3000, [](auto& s) { s.precinct = 1; }), false},
        {"precincts of 2 x 2 pixels, 2000 a side", Shaped(2000, [](auto& s) { s.precinct = 1; }), false},
        {"a tile-part sets code-blocks of 4 x 4 again, 20000 a side",
         Shaped(20000, [](auto& s) { s.tileBlockExponent = 2; }), false},
        {"a tile-part sets code-blocks of 4 x 4 again, 10000 a side",
         Shaped(10000, [](auto& s) { s.tileBlockExponent = 2; }), false},
        {"65535 tiles of 32 components",
         Shaped(1, [](auto& s) { s.width = 65535, s.tileWidth = s.tileHeight = 1, s.components = 32; }), false},
        {"65535 tiles of 4 components",
         Shaped(1, [](auto& s) { s.width = 65535, s.tileWidth = s.tileHeight = 1, s.components = 4; }), false},
        {"code-blocks of 4 x 4, 7000 a side", Shaped(7000, [](auto& s) { s.blockExponent = 2; }), false},
        {"an ordinary picture: A4 at 600 dpi in tiles of 1024", Shaped(4961, [](auto& s) {
             s.height = 7016, s.components = 3, s.tileWidth = s.tileHeight = 1024;
         }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.data.size(), 1000u) << "a few hundred bytes";
        const std::optional<JpxLevels> levels = LevelsOf(c.data);
        ASSERT_TRUE(levels.has_value());
        // The walk over the page's pictures counts the same.
        EXPECT_EQ(DecodeBytesOf(c.data), JpxReducedDecodeBytes(*levels, 0));
        EXPECT_EQ(DecodeBytesOf(c.data) <= kMaxWholeDecodeBytes, false);
        EXPECT_EQ(JpxReductionWithin(*levels, kMaxWholeDecodeBytes, 0, 0).has_value(), c.fits);
    }
}

// The library decodes a JPEG 2000 picture through the engine's bound,
// whether or not a page's walk met it first: one too large to decode whole
// comes out halved, one that fits at no resolution is left out and counted,
// and a render told to stop ends the decode.
TEST(PictureDecode, TheLibrarysDecodeIsBoundWhateverReachedThePicture)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    const auto load = [ctx](const Bytes& data, int* width) {
        fz_pixmap* pixmap = nullptr;
        int code = 0;
        fz_var(pixmap);
        fz_var(code);
        fz_try(ctx) pixmap = fz_load_jpx(ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr);
        fz_catch(ctx) code = fz_caught(ctx);
        *width = pixmap ? pixmap->w : 0;
        fz_drop_pixmap(ctx, pixmap);
        return code;
    };
    int width = 0;
    EXPECT_EQ(load(Codestream(64, 64, 1), &width), 0);
    EXPECT_EQ(width, 64);
    // 8200 pixels a side take more than the bound whole.
    ASSERT_GT(8200.0 * 8200 * (4 + 2), kMaxWholeDecodeBytes);
    EXPECT_EQ(load(Codestream(8200, 8200, 1), &width), 0);
    EXPECT_EQ(width, 4100);
    {
        // While a page runs whose walk counted none of them, its pictures
        // share the small bound: one over it is halved until it fits (its
        // code-blocks at every resolution, 11 MB, and its samples), and each
        // after it until it fits what those before it left. One decoded
        // again comes out as it did.
        const StandInPictures page(ctx);
        EXPECT_EQ(load(Codestream(8200, 8200, 1), &width), 0);
        EXPECT_EQ(width, 2050);
        EXPECT_EQ(load(Codestream(2000, 2000, 1), &width), 0);
        EXPECT_EQ(width, 2000) << "within what is left";
        EXPECT_EQ(load(Codestream(2000, 2001, 1), &width), 0);
        EXPECT_EQ(width, 1000) << "halved to fit what is left";
        EXPECT_EQ(load(Codestream(8200, 8200, 1), &width), 0);
        EXPECT_EQ(width, 2050) << "decoded again";
        EXPECT_LE(page.UncountedBytes(), kUncountedDecodeBytes);
        EXPECT_GE(page.UncountedBytes(), 2050.0 * 2050 * (4 + 2) + 2000.0 * 2000 * (4 + 2));
    }
    {
        const RefusedPictures refused;
        const Bytes tiles = Shaped(1, [](auto& s) { s.width = 65535, s.tileWidth = s.tileHeight = 1, s.components = 4; });
        EXPECT_EQ(load(tiles, &width), FZ_ERROR_SYNTAX);
        EXPECT_EQ(load(tiles, &width), FZ_ERROR_SYNTAX);
        EXPECT_EQ(refused.Count(), 1) << "one picture, however often drawn";
    }
    {
        Cancel cancel;
        fz_cookie cookie = {};
        const RenderStop::CookieWatch watch(cookie, &cancel.question);
        EXPECT_EQ(load(Codestream(64, 64, 1), &width), 0);
        cancel.cancelled = true;
        RenderStop::Notify();
        EXPECT_EQ(load(Codestream(64, 64, 1), &width), FZ_ERROR_ABORT);
        // A decode at a lower resolution ends as it reads its next tile.
        const Bytes tiled = Shaped(256, [](auto& s) { s.tileWidth = s.tileHeight = 64; });
        EXPECT_EQ(DecodeJpxReduced(ctx, reinterpret_cast<const unsigned char*>(tiled.data()), tiled.size(), 1, nullptr),
                  nullptr);
    }
    fz_drop_context(ctx);
}

namespace {

constexpr const char* kJpxCoding = "/BitsPerComponent 8/Filter/JPXDecode";

// A one-page file whose page draws `picture` (data coded as `coding` says,
// JPEG 2000 by default), declared 64 pixels a side, either at the end of a
// chain of `forms` forms each drawing the next, or after `fonts` font
// entries in a form drawn before the one that holds it.
void SavePdfReaching(const std::filesystem::path& path, const Bytes& picture, int forms, int fonts,
                     const Bytes& coding = kJpxCoding)
{
    std::vector<Bytes> objects = {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>", "", "",
                                  "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
                                  "<</Type/XObject/Subtype/Image/Width 64/Height 64/ColorSpace/DeviceGray" + coding +
                                      "/Length " + std::to_string(picture.size()) + ">>stream\n" + picture +
                                      "\nendstream"};
    const auto form = [](const Bytes& resources, const Bytes& content) {
        return "<</Type/XObject/Subtype/Form/BBox[0 0 1 1]/Resources<<" + resources + ">>/Length " +
               std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
    };
    // Object 6 is the picture; each form draws the object before it.
    Bytes drawn = "/XObject<</P 6 0 R>>";
    for (int i = 0; i < forms; ++i) {
        objects.push_back(form(drawn, "/P Do"));
        drawn = "/XObject<</P " + std::to_string(objects.size()) + " 0 R>>";
    }
    Bytes fontEntries;
    for (int i = 0; i < fonts; ++i)
        fontEntries += "/F" + std::to_string(i) + " 5 0 R";
    // Each entry its own font object, so that each is an object met.
    if (fonts > 0) {
        fontEntries.clear();
        for (int i = 0; i < fonts; ++i) {
            objects.push_back("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
            fontEntries += "/F" + std::to_string(i) + " " + std::to_string(objects.size()) + " 0 R";
        }
        objects.push_back(form("/Font<<" + fontEntries + ">>", ""));
        drawn = "/XObject<</A " + std::to_string(objects.size()) + " 0 R/B " +
                drawn.substr(drawn.find(' ') + 1);
    }
    const Bytes content = "BT /F1 12 Tf 72 720 Td (Text beside the picture) Tj ET q 200 0 0 200 72 300 cm " +
                          Bytes(fonts > 0 ? "/A Do /B Do" : "/P Do") + " Q";
    objects[2] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>" +
                 drawn + ">>>>";
    objects[3] = "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
    pwtest::SavePdfObjects(path, objects);
}

}  // namespace

// The page's pictures are looked through before it runs, within bounds a
// file can go past: a picture past them is held to the same bound when the
// library decodes it, and said to be left out when it fits at no resolution.
TEST(PictureDecode, APictureThePageWalkDoesNotReachIsBoundAllTheSame)
{
    // One resolution of 65000 pixels a side: it fits at none.
    const Bytes huge = Codestream(65000, 65000, 1, 1, 0);
    Bytes boxes;
    for (int i = 0; i < 300; ++i)
        boxes += Jp2Box("free", "");
    const Bytes boxed = Jp2Box("jP  ", Bytes("\r\n\x87\n", 4)) + boxes + Jp2Box("jp2c", huge);
    // A JBIG2 picture whose data declares a page of 65000 pixels a side.
    const Bytes jbig2 = pwtest::Jbig2EmptyPage(65000, 65000);
    const Bytes jbig2Coding = "/BitsPerComponent 1/Filter/JBIG2Decode";
    struct Case {
        const char* what;
        Bytes picture;
        int forms, fonts;
        Bytes coding = kJpxCoding;
    } cases[] = {
        {"300 boxes before the codestream", boxed, 0, 0},
        {"forms nested 40 deep", huge, 40, 0},
        {"4100 fonts before it", huge, 0, 4100},
        {"a JBIG2 picture in forms nested 40 deep", jbig2, 40, 0, jbig2Coding},
        {"a JBIG2 picture after 4100 fonts", jbig2, 0, 4100, jbig2Coding},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pwtest::TempDir dir;
        const std::filesystem::path pdf = dir.path() / "reached.pdf";
        SavePdfReaching(pdf, c.picture, c.forms, c.fonts, c.coding);
        std::thread([&] {
            CConversionEngine engine;
            ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
            std::string error;
            std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error);
            ASSERT_TRUE(raw.has_value()) << error;
            ASSERT_TRUE(raw->text);
            EXPECT_TRUE(raw->images.empty());
            EXPECT_EQ(raw->picturesLeftOut, 1);
            raw.reset();
            int width = 0, height = 0;
            EXPECT_FALSE(RenderPageImage(engine, 1, 72.0f, 0, width, height, nullptr).empty());
            EXPECT_EQ(engine.Renderer().picturesLeftOut, 1);
        }).join();
    }
}

// A picture the page's walk did not reach, decoded whole as the page runs,
// is held with the page as one it counted is: in the page's share of the
// raster budget for as long as the page is.
TEST(PictureDecode, APictureThePageWalkDoesNotReachCountsInThePageShare)
{
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir.path() / "unreached.pdf";
    ASSERT_LT(3000.0 * 3000 * (4 + 2), kUncountedDecodeBytes) << "one decoded whole";
    SavePdfReaching(pdf, Codestream(3000, 3000, 1), 40, 0);
    std::thread([&] {
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
        std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false);
        ASSERT_TRUE(raw.has_value());
        EXPECT_EQ(raw->images.size(), 1u);
        EXPECT_EQ(raw->picturesLeftOut, 0);
        // A letter page's rasters at this resolution take under 10 MB.
        EXPECT_GE(RasterMemory::ReservedBytes(), 3000.0 * 3000 * (4 + 2));
        raw.reset();
        EXPECT_EQ(RasterMemory::ReservedBytes(), 0u);
    }).join();
}

// A codestream may declare up to 65535 quality layers: the decoder keeps a
// table of (layers + 1) entries for every precinct and resolution, and
// visits every packet of every layer within one call, whether it holds data
// or not. A few hundred bytes so took half a gigabyte and tens of seconds
// to decode. The layers are priced with the rest; a picture coded layer by
// layer is decoded from those of its layers that fit, one coded otherwise
// whose packets do not fit is left out.
TEST(PictureDecode, QualityLayersArePricedWithTheirPackets)
{
    const auto layered = [](std::uint32_t side, auto&& shape) {
        return Shaped(side, [&](pwtest::JpxShape& s) {
            s.layers = 65535;
            shape(s);
        });
    };
    struct Case {
        const char* what;
        Bytes data;
        int decodedLayers;
        bool wholeFits;
        bool reducible;  // fits halved, at some resolution
    } cases[] = {
        {"grey, one resolution, precincts of 16", layered(1024, [](auto& s) { s.levels = 0, s.precinct = 4, s.blockExponent = 4; }),
         1, true, false},
        {"RGB, six resolutions, precincts of 32",
         layered(1024, [](auto& s) { s.components = 3, s.precinct = 5, s.blockExponent = 5; }), 1, true, true},
        {"8400 a side, 16000 layers, precincts of 128",
         layered(8400, [](auto& s) { s.layers = 16000, s.precinct = 7; }), 1, false, true},
        {"resolution by resolution", layered(1024, [](auto& s) { s.levels = 0, s.precinct = 4, s.blockExponent = 4, s.progression = 1; }),
         0, false, false},
        {"a few layers of few packets", Shaped(1024, [](auto& s) { s.layers = 20; }), 20, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<JpxLevels> levels = LevelsOf(c.data);
        ASSERT_TRUE(levels.has_value());
        EXPECT_EQ(JpxDecodedLayers(*levels), c.decodedLayers);
        EXPECT_EQ(JpxReducedDecodeBytes(*levels, 0) <= kMaxWholeDecodeBytes, c.wholeFits);
        EXPECT_EQ(JpxReductionWithin(*levels, kMaxWholeDecodeBytes, 0, 0).has_value(), c.reducible);
        // The decoder reads a copy declaring the layers decoded.
        const std::string decoded =
            JpxDecodedData(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size(), *levels);
        if (c.decodedLayers > 0 && c.decodedLayers < levels->layers) {
            ASSERT_EQ(decoded.size(), c.data.size());
            EXPECT_EQ(LevelsOf(decoded)->layers, c.decodedLayers);
        } else {
            EXPECT_EQ(decoded, "");
        }
    }
}

// Past what the data holds, only so many layers fit: the most whose packets
// take about half a second to walk and whose table fits, of lower quality;
// every layer of a tile coded again is cut, in a JP2 file as in a bare
// codestream.
TEST(PictureDecode, APictureOfTooManyLayersIsDecodedFromItsFirst)
{
    JpxLevels levels;
    levels.layers = 65535;
    levels.layerByLayer = true;
    levels.layersWithData = 65535;
    levels.packets = 1e5;
    levels.packetTable = 1e5;
    EXPECT_EQ(JpxDecodedLayers(levels), 100) << "by the packets walked";
    levels.packets = 10;
    levels.packetTable = 1e6;
    EXPECT_EQ(JpxDecodedLayers(levels), 32) << "by their table";
    levels.layersWithData = 7;
    EXPECT_EQ(JpxDecodedLayers(levels), 7) << "those the data can reach";
    levels.layerByLayer = false;
    EXPECT_EQ(JpxDecodedLayers(levels), 0);

    const Bytes coded = Shaped(1024, [](auto& s) {
        s.layers = 65535, s.levels = 0, s.precinct = 4, s.blockExponent = 4, s.tileBlockExponent = 4;
    });
    for (const Bytes& data : {coded, Jp2File(coded)}) {
        const std::optional<JpxLevels> found = LevelsOf(data);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->layers, 65535);
        const std::string decoded =
            JpxDecodedData(reinterpret_cast<const unsigned char*>(data.data()), data.size(), *found);
        // The tile's coding set again keeps the picture from counting its
        // layers by its data: as many as fit.
        const int fit = JpxDecodedLayers(*found);
        EXPECT_GT(fit, 1);
        EXPECT_LT(fit, 65535);
        ASSERT_FALSE(decoded.empty());
        EXPECT_EQ(LevelsOf(decoded)->layers, fit);
        EXPECT_EQ(decoded.find("\xff\xff", 0), std::string::npos) << "a COD still declares 65535 layers";
    }
}

// Those layers draw the picture as all of them do: the library's own decode
// of the picture of every layer gives the same pixmap, and the decode of
// one whose packets cannot be cut is left out at once.
TEST(PictureDecode, TheLayersDecodedDrawThePictureAsAllOfThem)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    const auto load = [ctx](const Bytes& data, bool wrapped, int* code) {
        fz_pixmap* pixmap = nullptr;
        *code = 0;
        fz_var(pixmap);
        fz_try(ctx)
        {
            const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
            pixmap = wrapped ? fz_load_jpx(ctx, bytes, data.size(), nullptr)
                             : __real_fz_load_jpx(ctx, bytes, data.size(), nullptr);
        }
        fz_catch(ctx) *code = fz_caught(ctx);
        return pixmap;
    };
    // 256 precincts a layer: the library walks 16.7 million packets.
    const Bytes data = Shaped(256, [](auto& s) { s.layers = 65535, s.levels = 0, s.precinct = 4, s.blockExponent = 4; });
    ASSERT_LT(JpxDecodedLayers(*LevelsOf(data)), 65535);
    int code = 0;
    fz_pixmap* expected = load(data, false, &code);
    ASSERT_NE(expected, nullptr);
    fz_pixmap* pixmap = load(data, true, &code);
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(pixmap->w, expected->w);
    ASSERT_EQ(pixmap->h, expected->h);
    ASSERT_EQ(pixmap->n, expected->n);
    EXPECT_EQ(std::memcmp(pixmap->samples, expected->samples, static_cast<std::size_t>(pixmap->stride) * pixmap->h), 0);
    fz_drop_pixmap(ctx, pixmap);
    fz_drop_pixmap(ctx, expected);

    const RefusedPictures refused;
    const Bytes resolutionFirst = Shaped(1024, [](auto& s) {
        s.layers = 65535, s.levels = 0, s.precinct = 4, s.blockExponent = 4, s.progression = 1;
    });
    EXPECT_EQ(load(resolutionFirst, true, &code), nullptr);
    EXPECT_EQ(code, FZ_ERROR_SYNTAX);
    EXPECT_EQ(refused.Count(), 1);
    fz_drop_context(ctx);
}

// A picture of fewer than 8 bits a sample decoded at a lower resolution is
// of the tones the library gives it decoded whole: its samples shifted up,
// not spread over the byte (a 1-bit sample of 1 is 128, not 255).
TEST(PictureDecode, APictureDecodedReducedHasTheLibrarysTones)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    for (const int precision : {1, 2, 4, 8, 12, 16}) {
        for (const bool isSigned : {false, true}) {
            SCOPED_TRACE(std::to_string(precision) + (isSigned ? " bits, signed" : " bits"));
            // Empty tiles: every sample at the middle of its range.
            const Bytes data = Shaped(64, [&](auto& s) { s.precision = precision, s.isSigned = isSigned; });
            const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
            fz_pixmap* whole = nullptr;
            fz_var(whole);
            fz_try(ctx) whole = __real_fz_load_jpx(ctx, bytes, data.size(), nullptr);
            fz_catch(ctx) whole = nullptr;
            ASSERT_NE(whole, nullptr);
            fz_pixmap* reduced = DecodeJpxReduced(ctx, bytes, data.size(), 1, nullptr);
            ASSERT_NE(reduced, nullptr);
            EXPECT_EQ(reduced->w, 32);
            EXPECT_EQ(reduced->samples[0], whole->samples[0]);
            EXPECT_EQ(reduced->samples[reduced->stride * 31 + 31], whole->samples[whole->stride * 63 + 63]);
            fz_drop_pixmap(ctx, reduced);
            fz_drop_pixmap(ctx, whole);
        }
    }
    fz_drop_context(ctx);
}

// A JP2 file whose codestream's box claims more than the file holds is
// damaged, not too large: what is there decodes as the library decodes it.
TEST(PictureDecode, ACodestreamBoxLongerThanItsFileIsDecodedAsTheLibraryDoes)
{
    pwtest::JpxEncoding encoding;
    encoding.width = 97;
    encoding.height = 61;
    encoding.components = 3;
    encoding.jp2 = true;
    encoding.colours = pwtest::JpxColours::Srgb;
    Bytes data = pwtest::EncodeJpx(encoding);
    const std::size_t box = data.find("jp2c");
    ASSERT_NE(box, std::string::npos);
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length = length << 8 | static_cast<unsigned char>(data[box - 4 + i]);
    ASSERT_GT(length, 8u) << "a box of its own length";
    length += 100;
    for (int i = 0; i < 4; ++i)
        data[box - 4 + i] = static_cast<char>(length >> (24 - 8 * i));
    EXPECT_TRUE(LevelsOf(data).has_value());

    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    fz_pixmap* expected = nullptr;
    fz_pixmap* pixmap = nullptr;
    fz_var(expected);
    fz_var(pixmap);
    fz_try(ctx) expected = __real_fz_load_jpx(ctx, bytes, data.size(), nullptr);
    fz_catch(ctx) expected = nullptr;
    ASSERT_NE(expected, nullptr) << "the library decodes it";
    std::string error;
    fz_try(ctx) pixmap = fz_load_jpx(ctx, bytes, data.size(), nullptr);
    fz_catch(ctx) error = fz_caught_message(ctx);
    ASSERT_NE(pixmap, nullptr) << error;
    ASSERT_EQ(pixmap->stride * pixmap->h, expected->stride * expected->h);
    EXPECT_EQ(std::memcmp(pixmap->samples, expected->samples, static_cast<std::size_t>(pixmap->stride) * pixmap->h), 0);
    fz_drop_pixmap(ctx, pixmap);
    fz_drop_pixmap(ctx, expected);
    fz_drop_context(ctx);
}
