/*
 * Builds JPEG 2000 and JBIG2 data as byte strings, field by field, and puts such data into PDF
 * files. Codestreams come from JpxCodestream, and Jp2File wraps them in boxes. PDF files are made
 * in two ways: SavePdfWithPagePicture goes through MuPDF's API, while the others hand object texts
 * to FileOfObjects, which numbers them in order and writes the cross-reference table. References
 * inside those texts are therefore fixed by each object's place in the list.
 */
#include "tests/support/JpxPdf.h"

#include "engine/devices/Fitz.h"

#include <fstream>
#include <stdexcept>

namespace pwtest {
namespace {

using Bytes = std::string;

// Keeps only the low 16 bits; Be32 relies on this for its two halves.
Bytes Be16(unsigned v)
{
    return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
}

Bytes Be32(std::uint32_t v)
{
    return Be16(v >> 16) + Be16(v & 0xffff);
}

}  // namespace

// `type` must be four characters. The length counts itself and the type, so a body of 14 bytes
// makes a box of 22.
std::string Jp2Box(const char* type, const std::string& body)
{
    return Be32(body.size() + 8) + type + body;
}

// Builds the stream with a step of 1, then patches the steps in place. Component entries start at
// byte 42: two markers take 4 bytes, the segment's length 2 and the fixed fields 36. The first
// component's steps are thus bytes 43 and 44. A step is a single byte, so at most 255.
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
    // A segment's length counts its own two bytes but not the marker.
    const auto segment = [](unsigned marker, const Bytes& body) { return Be16(marker) + Be16(body.size() + 2) + body; };
    const std::uint32_t tileWidth = shape.tileWidth ? shape.tileWidth : shape.width;
    const std::uint32_t tileHeight = shape.tileHeight ? shape.tileHeight : shape.height;
    // The order of the fields is fixed, and other code counts on it: Jp2File reads width and
    // height at bytes 8 and 12, and the overload above patches the component entries that follow.
    Bytes siz = Be16(0) + Be32(shape.width) + Be32(shape.height) + Be32(0) + Be32(0) + Be32(tileWidth) +
                Be32(tileHeight) + Be32(0) + Be32(0) + Be16(shape.components);
    // The precision is stored less one with the sign in the top bit: 8 bits is 7 unsigned and 0x87
    // signed.
    for (int i = 0; i < shape.components; ++i)
        siz += Bytes{static_cast<char>((shape.precision - 1) | (shape.isSigned ? 0x80 : 0)), 1, 1};
    const auto cod = [&](int blockExponent) {
        // The first byte says whether precinct sizes follow, so it must agree with the loop below.
        // Block exponents are stored less 2: the default 6, blocks of 64, is written as 4.
        Bytes body{static_cast<char>(shape.precinct > 0 ? 1 : 0), static_cast<char>(shape.progression),
                   static_cast<char>(shape.layers >> 8), static_cast<char>(shape.layers & 0xff), 0, static_cast<char>(shape.levels),
                   static_cast<char>(blockExponent - 2), static_cast<char>(blockExponent - 2), 0, 1};
        // One byte for each resolution, one more than the levels, with the width's exponent in the
        // low half and the height's in the high half: 7 gives 0x77. An exponent must fit in four
        // bits.
        for (int r = 0; shape.precinct > 0 && r <= shape.levels; ++r)
            body += static_cast<char>(shape.precinct | shape.precinct << 4);
        return segment(0xff52, body);
    };
    // One entry for each subband: three a level and the lowest one, so 16 for 5 levels.
    const Bytes qcd = Bytes(1, 0x40) + Bytes(3 * shape.levels + 1, 0x40);
    Bytes out = Be16(0xff4f) + segment(0xff51, siz) + cod(shape.blockExponent) + segment(0xff5c, qcd);
    // The first tile: an empty packet (one zero byte) for each resolution
    // of each component, so that it decodes, all black.
    const Bytes again = shape.tileBlockExponent > 0 ? cod(shape.tileBlockExponent) : Bytes();
    // With 5 levels and one component this is 6 bytes.
    const Bytes packets((shape.levels + 1) * shape.components, '\0');
    // The tile-part's length runs from its own marker to the end of its packets: 12 bytes of this
    // segment, 2 of the marker before the data, then the repeated coding set and the packets. The
    // defaults give 14 + 0 + 6 = 20.
    out += Be16(0xff90) + Be16(10) + Be16(0) + Be32(14 + again.size() + packets.size()) + Bytes{0, 1} + again;
    return out + Be16(0xff93) + packets + Be16(0xffd9);
}

// The codestream holds the width before the height, and the header box wants them the other way
// round. Data under 16 bytes, too short to hold both, is declared 1 by 1 and still wrapped.
std::string Jp2File(const std::string& codestream, int components, std::uint32_t colours, const std::string& moreHeader)
{
    // Its height and width, as the codestream's size marker gives them.
    const Bytes size = codestream.size() >= 16 ? codestream.substr(12, 4) + codestream.substr(8, 4) : Be32(1) + Be32(1);
    // The first 7 means 8 bits a component, stored less one, whatever precision the codestream
    // has; the second is the one compression type JP2 knows.
    const Bytes ihdr = Jp2Box("ihdr", size + Be16(components) + Bytes{7, 7, 0, 0});
    const Bytes colr = Jp2Box("colr", Bytes{1, 0, 0} + Be32(colours));
    // The last box is written without Jp2Box, because its length of 0 means that it runs to the
    // end of the file; nothing may follow it.
    return Jp2Box("jP  ", Be32(0x0d0a870a)) + Jp2Box("ftyp", Bytes("jp2 ") + Be32(0) + "jp2 ") + Jp2Box("jp2h", ihdr + colr + moreHeader) +
           Be32(0) + "jp2c" + codestream;
}

std::string Jp2PaletteOf(std::uint8_t level)
{
    // 256 entries of one column of 8 bits, each `level`; the component's
    // samples index the palette's column 0.
    const Bytes palette = Jp2Box("pclr", Be16(256) + Bytes{1, 7} + Bytes(256, static_cast<char>(level)));
    // Maps component 0 through the palette (type 1) to its column 0. As all the entries are alike,
    // the value a sample decodes to makes no difference.
    return palette + Jp2Box("cmap", Be16(0) + Bytes{1, 0});
}

std::string Jbig2EmptyPage(std::uint32_t width, std::uint32_t height)
{
    // Each segment's header: its number, its type, no segments referred
    // to, page 1, the length of its data.
    const auto segment = [](std::uint32_t number, char type, const Bytes& data) {
        return Be32(number) + Bytes{type, 0, 1} + Be32(data.size()) + data;
    };
    // The page's size, no resolution, flags 0 (its pixels 0 by default),
    // not striped.
    const Bytes information = Be32(width) + Be32(height) + Be32(0) + Be32(0) + Bytes(1, 0) + Be16(0);
    // Type 48 is the page's information, here 19 bytes, and 49 the end of the page, which has no
    // data. There is no file header, as PDF embeds the segments alone.
    return segment(0, 48, information) + segment(1, 49, "");
}

// MuPDF reports errors by jumping out of fz_try, not by C++ exceptions. So the objects are plain
// pointers released in fz_always, and the exception is thrown only once the library's own handling
// is over.
void SavePdfWithPagePicture(const std::filesystem::path& path, const PagePicture& picture)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        throw std::runtime_error("the PDF library could not make a context");
    pdf_document* doc = nullptr;
    pdf_obj* dict = nullptr;
    pdf_obj* image = nullptr;
    pdf_obj* resources = nullptr;
    pdf_obj* page = nullptr;
    fz_buffer* data = nullptr;
    fz_buffer* content = nullptr;
    const std::string file = path.string();
    bool failed = false;
    // These are set inside fz_try and read after a possible jump; without fz_var their values
    // could be stale there and the wrong thing, or nothing, released.
    fz_var(doc);
    fz_var(dict);
    fz_var(image);
    fz_var(resources);
    fz_var(page);
    fz_var(data);
    fz_var(content);
    fz_try(ctx)
    {
        doc = pdf_create_document(ctx);
        dict = pdf_new_dict(ctx, doc, 10);
        pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
        pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Image));
        pdf_dict_put_int(ctx, dict, PDF_NAME(Width), picture.width);
        pdf_dict_put_int(ctx, dict, PDF_NAME(Height), picture.height);
        pdf_dict_put_int(ctx, dict, PDF_NAME(BitsPerComponent), picture.bitsPerComponent);
        pdf_dict_put_name(ctx, dict, PDF_NAME(Filter), picture.filter.c_str());
        // An empty field leaves its key out of the dictionary altogether, which is not the same as
        // an empty value.
        if (!picture.colourSpace.empty())
            pdf_dict_put_name(ctx, dict, PDF_NAME(ColorSpace), picture.colourSpace.c_str());
        if (!picture.decode.empty()) {
            pdf_obj* decode = pdf_dict_put_array(ctx, dict, PDF_NAME(Decode), picture.decode.size());
            for (const double value : picture.decode)
                pdf_array_push_real(ctx, decode, value);
        }
        if (picture.imageMask)
            pdf_dict_put_bool(ctx, dict, PDF_NAME(ImageMask), 1);
        if (!picture.colourKey.empty()) {
            pdf_obj* key = pdf_dict_put_array(ctx, dict, PDF_NAME(Mask), picture.colourKey.size());
            for (const int value : picture.colourKey)
                pdf_array_push_int(ctx, key, value);
        }
        data = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(picture.data.data()),
                                              picture.data.size());
        // The data is coded already: written as it is.
        image = pdf_add_stream(ctx, doc, data, dict, 1);
        resources = pdf_new_dict(ctx, doc, 1);
        pdf_dict_puts(ctx, pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1), "Im0", image);
        // A picture is drawn in a unit square, so scaling by 200 makes it cover the page exactly.
        const std::string draw = "q 200 0 0 200 0 0 cm /Im0 Do Q";
        content = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(draw.data()),
                                                 draw.size());
        page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, 200, 200), 0, resources, content);
        // pdf_add_page only makes the page's object; this puts it in the page tree, -1 meaning at
        // the end.
        pdf_insert_page(ctx, doc, -1, page);
        pdf_write_options options = pdf_default_write_options;
        pdf_save_document(ctx, doc, file.c_str(), &options);
    }
    fz_always(ctx)
    {
        // Runs on success and on failure alike. What was not reached is still null, which the drop
        // functions accept.
        pdf_drop_obj(ctx, page);
        fz_drop_buffer(ctx, content);
        pdf_drop_obj(ctx, resources);
        pdf_drop_obj(ctx, image);
        fz_drop_buffer(ctx, data);
        pdf_drop_obj(ctx, dict);
        pdf_drop_document(ctx, doc);
    }
    fz_catch(ctx)
        failed = true;
    // Copied before the context goes, since the message's text belongs to it.
    const std::string message = failed ? fz_caught_message(ctx) : "";
    fz_drop_context(ctx);
    if (failed)
        throw std::runtime_error("cannot write the picture's page: " + message);
}

void SavePdfWithJpxPictures(const std::filesystem::path& path, const std::vector<std::string>& pictures)
{
    // Objects 3 and 4, the page and its content, stay empty until the pictures are known. The font
    // is 5, so the first picture is object 6.
    std::vector<Bytes> objects = {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>", "", "",
                                  "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"};
    Bytes content = "BT /F1 12 Tf 72 720 Td (Text beside the pictures) Tj ET";
    Bytes xobjects;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::string name = "/Im" + std::to_string(i);
        // Pictures stand 220 points apart, at 72, then 292, which leaves 20 between them.
        content += " q 200 0 0 200 " + std::to_string(72 + 220 * i) + " 300 cm " + name + " Do Q";
        // The number is taken before the object is pushed, so it is the one the picture is about
        // to get.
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

namespace {

Bytes FileOfObjects(const std::vector<std::string>& objects)
{
    Bytes file = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is written, so that it points at the object's number. The first
        // is 9, the length of the header line.
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = file.size();
    // One more than the objects, for entry 0, which heads the list of free entries.
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        // Each entry must be exactly 20 bytes, as readers find them by multiplying; hence the
        // zeros in front and the space before the line end. Offset 9 becomes 0000000009.
        file += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    // The root is fixed as object 1, which is why the first object must be the catalog.
    file += "trailer\n<</Size " + std::to_string(objects.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return file;
}

}  // namespace

void SavePdfObjects(const std::filesystem::path& path, const std::vector<std::string>& objects)
{
    // Binary, as a changed line end would shift the offsets in the table.
    std::ofstream(path, std::ios::binary) << FileOfObjects(objects);
}

std::vector<std::uint8_t> PdfOfObjects(const std::vector<std::string>& objects)
{
    const Bytes file = FileOfObjects(objects);
    return std::vector<std::uint8_t>(file.begin(), file.end());
}

}  // namespace pwtest
