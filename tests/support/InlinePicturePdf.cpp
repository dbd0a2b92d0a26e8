/*
 * Writes a one-page PDF by hand: the content is built as plain text, deflated, and passed with the
 * other numbered objects to SavePdfObjects, which lays out the file.
 */
#include "tests/support/InlinePicturePdf.h"

#include "tests/support/JpxPdf.h"

#include <zlib.h>

#include <stdexcept>

namespace pwtest {

std::string Deflate(const std::string& data)
{
    // `size` goes in as the room in `out`, the worst case for this input, and comes back as the
    // length written, hence the resize.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  data.size(), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("deflate failed");
    out.resize(size);
    return out;
}

void SaveInlinePicturePage(const std::filesystem::path& path, std::size_t before, const std::string& dictionary)
{
    // The line end closes the comment; without it the picture's operators would be part of the
    // comment and draw nothing.
    std::string content = "%" + std::string(before, 'x') + "\n";
    content += "q 100 0 0 100 72 300 cm BI " + dictionary + " ID\n00>\nEI Q\n";
    content += "BT /F1 12 Tf 72 100 Td (After the picture) Tj ET\n";
    const std::string packed = Deflate(content);
    SavePdfObjects(path, {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
                          "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
                          "/Resources<</Font<</F1 5 0 R>>>>>>",
                          "<</Filter/FlateDecode/Length " + std::to_string(packed.size()) + ">>stream\n" + packed +
                              "\nendstream",
                          "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"});
}

}  // namespace pwtest
