/*
 * Writes small PDFs in which a single drawing operation costs a renderer much work: overlapping
 * shading meshes, nested forms that multiply an inline picture or knockout groups, and star paths
 * whose lines cross one another; others hold a JPEG picture. A builder returns the objects as a
 * list of strings whose position gives their number, counted from 1, and SavePdfObjects receives
 * that list with the path. PageObjects supplies objects 1 to 5, so whatever a builder appends
 * starts at object 6, the number its resources name. Changing the order of a list therefore means
 * changing the references written in it.
 */
#include "tests/support/HeavyPrimitivePdf.h"

#include "engine/devices/JpegEncoder.h"
#include "tests/support/JpxPdf.h"

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace pwtest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Length counts the content alone, not the line break before endstream; `dictionary` must not
// bring a Length of its own.
std::string Stream(const std::string& dictionary, const std::string& content)
{
    return "<<" + dictionary + "/Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
}

// Two digits a byte, high half first, so 0x2f gives "2f"; the closing > is the end marker that
// ASCIIHexDecode expects.
std::string Hex(const Bytes& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex + ">";
}

// compressBound gives the largest size the result can need; compress2 then sets `size` to the
// bytes really written, and the buffer is cut to that.
Bytes Deflated(const Bytes& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("cannot compress a fixture's data");
    out.resize(size);
    return out;
}

// The page (object 3) with Helvetica as /F1 (object 5) and `resources`;
// `drawing` comes between the texts.
std::vector<std::string> PageObjects(const std::string& drawing, const std::string& resources)
{
    // `drawing` has to end in white space, or its last operator would run into the BT that
    // follows.
    const std::string content = "BT /F1 12 Tf 72 740 Td (Before the drawing) Tj ET\n" + drawing +
                                "BT /F1 12 Tf 72 40 Td (After the drawing) Tj ET\n";
    return {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>" +
                resources + ">>>>",
            Stream("", content), "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"};
}

// Eight bits a flag, a coordinate (0 to 255 over the page) and a grey.
Bytes MeshData(HeavyPrimitive primitive)
{
    Bytes data;
    const auto add = [&data](std::initializer_list<int> values) {
        for (const int v : values)
            data.push_back(static_cast<std::uint8_t>(v));
    };
    switch (primitive) {
    case HeavyPrimitive::Mesh4:
        // Triangles of their own, each half of a square of most of the page.
        for (int i = 0; i < 4096; ++i)
            add({0, 20, 20, 0, 0, 230, 20, 128, 0, 20, 230, 255});
        break;
    case HeavyPrimitive::Mesh5:
        // Two vertices a row and no flags, as a lattice mesh has none. The rows swing between the
        // bottom and top of the same square, so 2049 rows give 2048 bands, or 4096 triangles, each
        // band covering the whole square again.
        for (int row = 0; row < 2049; ++row)
            add({20, row % 2 ? 230 : 20, row % 4, 230, row % 2 ? 230 : 20, 255 - row % 4});
        break;
    default: {
        // A square patch traced around its edge, the tensor's inner points
        // a third of the way in.
        const bool tensor = primitive == HeavyPrimitive::Mesh7;
        // In thirds of the square's side: steps 0 to 3 become coordinates 20, 90, 160 and 230.
        const int edge[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                 {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
        const int inner[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
        // All 256 patches lie on the same spot. Flag 0 starts a patch that borrows no edge from
        // the one before, so each carries all its points: 29 bytes, or 37 with the four inner
        // points.
        for (int i = 0; i < 256; ++i) {
            data.push_back(0);
            for (const auto& p : edge)
                add({20 + p[0] * 70, 20 + p[1] * 70});
            for (int k = 0; tensor && k < 4; ++k)
                add({20 + inner[k][0] * 70, 20 + inner[k][1] * 70});
            add({0, 85, 170, 255});
        }
        break;
    }
    }
    return data;
}

std::vector<std::string> MeshPage(HeavyPrimitive primitive)
{
    // Derives the shading type from the enumerator's distance to Mesh4, so the mesh enumerators
    // must stay consecutive and in the order of their types.
    const int type = static_cast<int>(primitive) - static_cast<int>(HeavyPrimitive::Mesh4) + 4;
    std::vector<std::string> objects = PageObjects("q /Sh sh Q\n", "/Shading<</Sh 6 0 R>>");
    // Has to agree with MeshData: the lattice, type 5, stores no flags and needs its row length
    // instead.
    const std::string layout = type == 5 ? "/VerticesPerRow 2" : "/BitsPerFlag 8";
    objects.push_back(Stream("/ShadingType " + std::to_string(type) +
                                 "/ColorSpace/DeviceGray/BitsPerCoordinate 8/BitsPerComponent 8" + layout +
                                 "/Decode[0 612 0 792 0 1]/Filter/ASCIIHexDecode",
                             Hex(MeshData(primitive))));
    return objects;
}

std::vector<std::string> InlinePicturePage()
{
    // A million zero bytes, deflated and then written as hex, so the filters are named in the
    // order of undoing. Lowercase hex cannot contain the letters EI, which would end the inline
    // picture early.
    const std::string picture = "q 20 0 0 20 300 400 cm BI /W 1000 /H 1000 /CS /G /BPC 8 /F [/AHx /Fl] ID " +
                                Hex(Deflated(Bytes(1000 * 1000, 0))) + " EI Q\n";
    std::vector<std::string> objects = PageObjects("q /Fm Do Q\n", "/XObject<</Fm 6 0 R>>");
    constexpr int kDepth = 6;
    // Each form draws the picture once and the next form twice, so six forms draw it 1 + 2 + 4 + 8
    // + 16 + 32 = 63 times from six stored copies.
    for (int i = 0; i < kDepth; ++i) {
        const bool last = i + 1 == kDepth;
        // Form i is object 6 + i and its own Fm is the object after it; the last form gets no such
        // entry, which ends the chain.
        const std::string next = "/XObject<</Fm " + std::to_string(6 + i + 1) + " 0 R>>";
        objects.push_back(Stream("/Type/XObject/Subtype/Form/BBox[0 0 612 792]/Resources<<" + (last ? "" : next) +
                                     ">>",
                                 picture + (last ? "" : "q /Fm Do Q q /Fm Do Q\n")));
    }
    return objects;
}

std::vector<std::string> KnockoutPage()
{
    // Two rows of 25 squares, 20 points wide: square 30 is grey 0.0 at x 140, y 130.
    std::string fills;
    for (int i = 0; i < 50; ++i)
        fills += "0." + std::to_string(i % 10) + " g " + std::to_string(40 + i % 25 * 20) + " " +
                 std::to_string(100 + i / 25 * 30) + " 20 20 re f\n";
    std::vector<std::string> objects = PageObjects("q /Fm Do Q\n", "/XObject<</Fm 6 0 R>>");
    // Three nested knockout groups, each drawing the next twice: the groups are painted 1 + 2 + 4
    // = 7 times and the innermost squares 4 x 50 = 200 times.
    constexpr int kDepth = 3;
    for (int i = 0; i < kDepth; ++i) {
        const bool last = i + 1 == kDepth;
        const std::string next = "/Resources<</XObject<</Fm " + std::to_string(6 + i + 1) + " 0 R>>>>";
        objects.push_back(Stream("/Type/XObject/Subtype/Form/BBox[0 0 612 792]/Group<</S/Transparency/K true>>" +
                                     (last ? std::string() : next),
                                 last ? fills : "q /Fm Do Q q /Fm Do Q\n"));
    }
    return objects;
}

// Each point of a circle of `points` joined to the one `points` / 2 - 1 on,
// which visits them all before it closes.
std::string StarPath(int points)
{
    const double pi = std::acos(-1.0);
    // With 8 points the step is 3 and the order 0, 3, 6, 1, 4, 7, 2, 5. A multiple of four makes
    // the step odd and free of common factors with the count, so no point repeats.
    const int step = points / 2 - 1;
    std::string path;
    char line[64];
    for (int i = 0, k = 0; i < points; ++i, k = (k + step) % points) {
        const double angle = 2 * pi * k / points;
        // The circle is centred on the page with a radius of 280 points, so coordinates stay
        // between 26 and 676 and fit the buffer easily.
        std::snprintf(line, sizeof line, "%.2f %.2f %s\n", 306 + 280 * std::cos(angle), 396 + 280 * std::sin(angle),
                      i == 0 ? "m" : "l");
        path += line;
    }
    return path + "h ";
}

std::vector<std::string> StarPage(HeavyPrimitive primitive, int lines)
{
    const std::string star = StarPath(lines);
    std::string drawing;
    switch (primitive) {
    case HeavyPrimitive::StarFilledEvenOdd:
        drawing = star + "f*";
        break;
    case HeavyPrimitive::StarFilledNonzero:
        drawing = star + "f";
        break;
    case HeavyPrimitive::StarClippedTo:
        // The star only becomes the clip, and the page-sized rectangle is what gets painted
        // through it.
        drawing = star + "W n 0 0 612 792 re f";
        break;
    default:
        // The width comes before the path, because PDF allows no such operator between building a
        // path and painting it.
        drawing = "0.5 w " + star + "S";
        break;
    }
    // The q and Q keep the clip and line width from reaching the text drawn afterwards.
    return PageObjects("q " + drawing + " Q\n", "");
}

}  // namespace

void SaveHeavyPrimitivePdf(const std::filesystem::path& path, HeavyPrimitive primitive)
{
    switch (primitive) {
    case HeavyPrimitive::InlinePictureEachDraw:
        SavePdfObjects(path, InlinePicturePage());
        break;
    case HeavyPrimitive::KnockoutGroups:
        SavePdfObjects(path, KnockoutPage());
        break;
    case HeavyPrimitive::StarFilledEvenOdd:
    case HeavyPrimitive::StarFilledNonzero:
    case HeavyPrimitive::StarClippedTo:
    case HeavyPrimitive::StarStroked:
        SavePdfObjects(path, StarPage(primitive, kHeavyStarLines));
        break;
    // Anything without a case above is taken for a mesh, so a new kind of primitive needs its own
    // case here.
    default:
        SavePdfObjects(path, MeshPage(primitive));
        break;
    }
}

namespace {

// A 64 x 64 JPEG picture object.
std::string JpegPicture()
{
    constexpr int kSide = 64;
    std::vector<unsigned char> rgb(3 * kSide * kSide);
    // The values wrap at 256, giving a varied pattern rather than one flat colour.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(i * 7);
    const JpegEncodeResult jpeg = EncodeRgbToJpeg(rgb.data(), rgb.size(), kSide, kSide, "");
    if (!jpeg.ok)
        throw std::runtime_error("cannot encode a fixture's picture");
    // The dictionary writes the size out as 64, so it must change together with kSide.
    return Stream("/Type/XObject/Subtype/Image/Width 64/Height 64/ColorSpace/DeviceRGB"
                  "/BitsPerComponent 8/Filter/DCTDecode",
                  std::string(jpeg.bytes.begin(), jpeg.bytes.end()));
}

}  // namespace

void SaveJpegPicturePdf(const std::filesystem::path& path)
{
    std::vector<std::string> objects = PageObjects("q 200 0 0 200 200 300 cm /P Do Q\n", "/XObject<</P 6 0 R>>");
    objects.push_back(JpegPicture());
    SavePdfObjects(path, objects);
}

void SaveJpegPictureAmongTextPagesPdf(const std::filesystem::path& path)
{
    const auto page = [](int contents, const std::string& resources) {
        return "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents " + std::to_string(contents) +
               " 0 R/Resources<</Font<</F1 5 0 R>>" + resources + ">>>>";
    };
    // The references count on this order: pages are objects 3, 6 and 9, their contents 4, 7 and
    // 10, the shared font 5 and the picture 8. Only the middle page names the picture.
    SavePdfObjects(path, {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 3/Kids[3 0 R 6 0 R 9 0 R]>>",
                          page(4, ""), Stream("", "BT /F1 12 Tf 72 740 Td (First page words) Tj ET"),
                          "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>", page(7, "/XObject<</P 8 0 R>>"),
                          Stream("", "BT /F1 12 Tf 72 740 Td (Picture page words) Tj ET\n"
                                     "q 200 0 0 200 200 300 cm /P Do Q\n"
                                     "BT /F1 12 Tf 72 200 Td (Words after the picture) Tj ET"),
                          JpegPicture(), page(10, ""),
                          Stream("", "BT /F1 12 Tf 72 740 Td (Third page words) Tj ET")});
}

// Same page as StarFilledEvenOdd, but the caller picks the number of lines, and so how many
// crossings there are.
void SaveStarPdf(const std::filesystem::path& path, int lines)
{
    SavePdfObjects(path, StarPage(HeavyPrimitive::StarFilledEvenOdd, lines));
}

}  // namespace pwtest
