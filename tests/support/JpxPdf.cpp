#include "tests/support/JpxPdf.h"

#include <fstream>

namespace pwtest {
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

}  // namespace

std::string Jp2Box(const char* type, const std::string& body)
{
    return Be32(body.size() + 8) + type + body;
}

std::string JpxCodestream(std::uint32_t width, std::uint32_t height, int components, int step, int levels)
{
    JpxShape shape;
    shape.width = width;
    shape.height = height;
    shape.components = components;
    shape.levels = levels;
    std::string out = JpxCodestream(shape);
    // Each component sampled every `step` pixels: the third byte of its
    // entry in the size marker, and the fourth.
    for (int i = 0; i < components; ++i)
        out[4 + 38 + 3 * i + 1] = out[4 + 38 + 3 * i + 2] = static_cast<char>(step);
    return out;
}

std::string JpxCodestream(const JpxShape& shape)
{
    const auto segment = [](unsigned marker, const Bytes& body) { return Be16(marker) + Be16(body.size() + 2) + body; };
    const std::uint32_t tileWidth = shape.tileWidth ? shape.tileWidth : shape.width;
    const std::uint32_t tileHeight = shape.tileHeight ? shape.tileHeight : shape.height;
    Bytes siz = Be16(0) + Be32(shape.width) + Be32(shape.height) + Be32(0) + Be32(0) + Be32(tileWidth) +
                Be32(tileHeight) + Be32(0) + Be32(0) + Be16(shape.components);
    for (int i = 0; i < shape.components; ++i)
        siz += Bytes{7, 1, 1};
    const auto cod = [&](int blockExponent) {
        Bytes body{static_cast<char>(shape.precinct > 0 ? 1 : 0), 0, 0, 1, 0, static_cast<char>(shape.levels),
                   static_cast<char>(blockExponent - 2), static_cast<char>(blockExponent - 2), 0, 1};
        for (int r = 0; shape.precinct > 0 && r <= shape.levels; ++r)
            body += static_cast<char>(shape.precinct | shape.precinct << 4);
        return segment(0xff52, body);
    };
    const Bytes qcd = Bytes(1, 0x40) + Bytes(3 * shape.levels + 1, 0x40);
    Bytes out = Be16(0xff4f) + segment(0xff51, siz) + cod(shape.blockExponent) + segment(0xff5c, qcd);
    // The first tile: an empty packet (one zero byte) for each resolution
    // of each component, so that it decodes, all black.
    const Bytes again = shape.tileBlockExponent > 0 ? cod(shape.tileBlockExponent) : Bytes();
    const Bytes packets((shape.levels + 1) * shape.components, '\0');
    out += Be16(0xff90) + Be16(10) + Be16(0) + Be32(14 + again.size() + packets.size()) + Bytes{0, 1} + again;
    return out + Be16(0xff93) + packets + Be16(0xffd9);
}

std::string Jp2File(const std::string& codestream)
{
    const Bytes ihdr = Jp2Box("ihdr", Be32(1) + Be32(1) + Be16(1) + Bytes{7, 7, 0, 0});
    const Bytes colr = Jp2Box("colr", Bytes{1, 0, 0} + Be32(17));
    return Jp2Box("jP  ", Be32(0x0d0a870a)) + Jp2Box("ftyp", Bytes("jp2 ") + Be32(0) + "jp2 ") + Jp2Box("jp2h", ihdr + colr) +
           Be32(0) + "jp2c" + codestream;
}

void SavePdfWithJpxPictures(const std::filesystem::path& path, const std::vector<std::string>& pictures)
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
    SavePdfObjects(path, objects);
}

void SavePdfObjects(const std::filesystem::path& path, const std::vector<std::string>& objects)
{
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

}  // namespace pwtest
