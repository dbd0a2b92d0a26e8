// JPEG 2000 pictures declare their size in their own header, which the PDF
// library decodes whole, at that size, as soon as the page names them: a
// file of a few hundred bytes once grew the process by gigabytes. Such a
// picture is left out of every render; the rest of the page converts.
#include "engine/devices/PictureDecode.h"

#include "engine/ConversionEngine.h"
#include "engine/PageImages.h"
#include "engine/PageLoad.h"
#include "engine/devices/Fitz.h"
#include "engine/devices/RasterMemory.h"
#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::string;

Bytes Be16(unsigned v)
{
    return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
}

Bytes Be32(std::uint32_t v)
{
    return Be16(v >> 16) + Be16(v & 0xffff);
}

// A codestream of one empty tile, `width` by `height`, each component
// sampled every `step` pixels: its header says how large it decodes.
Bytes Codestream(std::uint32_t width, std::uint32_t height, int components, int step = 1)
{
    const auto segment = [](unsigned marker, const Bytes& body) { return Be16(marker) + Be16(body.size() + 2) + body; };
    Bytes siz = Be16(0) + Be32(width) + Be32(height) + Be32(0) + Be32(0) + Be32(width) + Be32(height) + Be32(0) +
                Be32(0) + Be16(components);
    for (int i = 0; i < components; ++i)
        siz += Bytes{7, static_cast<char>(step), static_cast<char>(step)};
    constexpr int kLevels = 5;
    const Bytes cod{0, 0, 0, 1, 0, kLevels, 4, 4, 0, 1};
    const Bytes qcd = Bytes(1, 0x40) + Bytes(3 * kLevels + 1, 0x40);
    Bytes out = Be16(0xff4f) + segment(0xff51, siz) + segment(0xff52, cod) + segment(0xff5c, qcd);
    // The one tile: an empty packet (one zero byte) for each resolution of
    // each component, so that the picture decodes, all black.
    const Bytes packets((kLevels + 1) * components, '\0');
    out += Be16(0xff90) + Be16(10) + Be16(0) + Be32(14 + packets.size()) + Bytes{0, 1};
    return out + Be16(0xff93) + packets + Be16(0xffd9);
}

Bytes Box(const char* type, const Bytes& body)
{
    return Be32(body.size() + 8) + type + body;
}

// The same codestream in a JP2 file: signature, file type and header
// boxes, then the codestream's box, running to the end.
Bytes Jp2File(const Bytes& codestream)
{
    const Bytes ihdr = Box("ihdr", Be32(1) + Be32(1) + Be16(1) + Bytes{7, 7, 0, 0});
    const Bytes colr = Box("colr", Bytes{1, 0, 0} + Be32(17));
    return Box("jP  ", Be32(0x0d0a870a)) + Box("ftyp", Bytes("jp2 ") + Be32(0) + "jp2 ") + Box("jp2h", ihdr + colr) +
           Be32(0) + "jp2c" + codestream;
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

// One page: a line of text, and pictures each drawn 200 points wide.
void SavePdfWithPictures(const std::filesystem::path& path, const std::vector<Bytes>& pictures)
{
    std::vector<Bytes> objects = {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>", "", "",
                                  "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"};
    Bytes content = "BT /F1 12 Tf 72 720 Td (Text beside the pictures) Tj ET";
    Bytes xobjects;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::string name = "/Im" + std::to_string(i);
        content += " q 200 0 0 200 " + std::to_string(72 + 220 * i) + " 300 cm " + name + " Do Q";
        xobjects += name + " " + std::to_string(objects.size() + 1) + " 0 R";
        objects.push_back("<</Type/XObject/Subtype/Image/Width 64/Height 64/ColorSpace/DeviceGray"
                          "/BitsPerComponent 8/Filter/JPXDecode/Length " +
                          std::to_string(pictures[i].size()) + ">>stream\n" + pictures[i] + "\nendstream");
    }
    objects[2] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
                 "/Resources<</Font<</F1 5 0 R>>/XObject<<" + xobjects + ">>>>>>";
    objects[3] = "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
    Bytes file = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = file.size();
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        file += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    file += "trailer\n<</Size " + std::to_string(objects.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << file;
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
        {"boxes without a codestream", Box("jP  ", Be32(0x0d0a870a)) + Box("xml ", "<a/>") + Be32(0) + "uuid", 0.0},
        {"no header at all, the library's error", Bytes("not a picture at all"), -2.0},
        {"a header cut short, the library's error", Codestream(16000, 16000, 1).substr(0, 20), -2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(DecodeBytesOf(c.data), c.bytes);
    }
    EXPECT_GT(kPixels16k * (4 + 2), kMaxWholeDecodeBytes) << "the fixture must be one that is left out";
}

// Each render of the page (the analysis, the page picture for OCR or JPEG
// output, the preview) goes on without the picture too large to decode, and
// keeps the small one beside it.
TEST(PictureDecode, APictureTooLargeToDecodeIsLeftOutOfEveryRender)
{
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir.path() / "pictures.pdf";
    SavePdfWithPictures(pdf, {Codestream(64, 64, 1), Jp2File(Codestream(65000, 65000, 3))});
    std::thread([&] {
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
        std::string error;
        std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error);
        ASSERT_TRUE(raw.has_value()) << error;
        ASSERT_TRUE(raw->text);
        EXPECT_EQ(raw->images.size(), 1u) << "the small picture stays";
        raw.reset();

        int width = 0, height = 0;
        const std::wstring image = RenderPageImage(engine, 1, 150.0f, 0, width, height, nullptr);
        EXPECT_FALSE(image.empty());
        EXPECT_EQ(width, 1275);
        EXPECT_TRUE(CConversionEngine::RenderPagePreview(engine, 1, 72.0f));
    }).join();
}

// The document may have opened the picture before any page ran: left out
// all the same when it is only a soft mask of another picture.
TEST(PictureDecode, APictureWhoseMaskIsTooLargeIsLeftOutWithIt)
{
    pwtest::TempDir dir;
    const std::filesystem::path pdf = dir.path() / "masked.pdf";
    SavePdfWithPictures(pdf, {Codestream(64, 64, 1)});
    // The picture gets a soft mask of 65000 pixels a side.
    std::string file;
    {
        std::ifstream in(pdf, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), {});
    }
    const Bytes mask = Codestream(65000, 65000, 1);
    const std::string at = "/Filter/JPXDecode";
    file.replace(file.find(at), at.size(), at + "/SMask 7 0 R");
    const size_t xref = file.find("xref\n");
    const std::string object = "7 0 obj\n<</Type/XObject/Subtype/Image/Width 8/Height 8/ColorSpace/DeviceGray"
                               "/BitsPerComponent 8/Filter/JPXDecode/Length " +
                               std::to_string(mask.size()) + ">>stream\n" + mask + "\nendstream\nendobj\n";
    file.insert(xref, object);
    // The library rebuilds the cross-reference table of the edited file.
    std::ofstream(pdf, std::ios::binary | std::ios::trunc) << file;
    std::thread([&] {
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString(pdf.string()), "", ""), 1);
        std::string error;
        std::optional<RawPage> raw = LoadRawPage(engine, 1, kConversionAnalysisDpi, false, &error);
        ASSERT_TRUE(raw.has_value()) << error;
        EXPECT_TRUE(raw->images.empty());
    }).join();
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
