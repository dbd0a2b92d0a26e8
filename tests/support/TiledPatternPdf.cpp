/*
 * Assembles small PDFs in memory from object bodies, and counts byte offsets on the way to write
 * the cross-reference table. Both public functions list five bodies in the same order: catalogue,
 * page tree, page, page content, pattern. The numbers in their references are fixed text, so a
 * body added or moved means changing them. Each stream is built first, because its dictionary
 * states its length.
 */
#include "tests/support/TiledPatternPdf.h"

#include <cstdio>
#include <vector>

namespace pwtest {

namespace {

// A PDF of `bodies`, objects numbered from 1, the first the catalog.
std::string PdfOfObjects(const std::vector<std::string>& bodies)
{
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t start = pdf.size();
    // The table counts one entry more than there are objects, for the free entry 0.
    pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // An entry must be exactly 20 bytes, hence the zero padding and the space before the
        // newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    return pdf + "trailer\n<</Size " + std::to_string(bodies.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
           std::to_string(start) + "\n%%EOF\n";
}

}  // namespace

std::string TiledPatternPdfBytes(double step, double cellSize)
{
    char number[32];
    std::snprintf(number, sizeof number, "%g", step);
    const std::string s = number;
    // A cell smaller than the step leaves gaps between the blue squares; equal sizes cover the
    // page without any.
    std::snprintf(number, sizeof number, "%g", cellSize > 0 ? cellSize : step);
    const std::string c = number;
    const std::string cell = "0 0 1 rg 0 0 " + c + " " + c + " re f";
    // The text comes after the fill so that it stays on top, and "0 g" sets black, or the word
    // would be painted with the pattern.
    const std::string page = "/Pattern cs /P1 scn 0 0 612 792 re f BT /F1 14 Tf 0 g 50 700 Td (Tiled) Tj ET";
    const std::vector<std::string> bodies = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1<</Type/Font"
        "/Subtype/Type1/BaseFont/Helvetica>>>>/Pattern<</P1 5 0 R>>>>>>",
        "<</Length " + std::to_string(page.size()) + ">>\nstream\n" + page + "\nendstream",
        "<</Type/Pattern/PatternType 1/PaintType 1/TilingType 1/BBox[0 0 " + c + " " + c + "]/XStep " + s +
            "/YStep " + s + "/Resources<<>>/Length " + std::to_string(cell.size()) + ">>\nstream\n" + cell +
            "\nendstream",
    };
    return PdfOfObjects(bodies);
}

std::string SelfPaintingPatternPdfBytes(SelfPainting how)
{
    // Inside the cell, P1 is looked up in the pattern's own resources, which name object 5, the
    // pattern itself.
    const std::string fill = "/Pattern cs /P1 scn 0 0 20 20 re f";
    const std::string cell = how == SelfPainting::Once          ? fill + " 1 0 0 rg 2 2 5 5 re f"
                             : how == SelfPainting::ThenShading ? fill + " /Sh1 sh"
                                                                : fill + " " + fill + " " + fill;
    // The q and Q pair confines the pattern colour to the square; the line of text then follows at
    // a height of 600 points, clear of it.
    const std::string page = "q /Pattern cs /P1 scn 0 0 200 200 re f Q BT /F1 24 Tf 0 g 50 600 Td (" +
                             std::string(kSelfPaintingPatternLine) + ") Tj ET";
    // The pattern's resources are the same for all three ways; Sh1, a shading from red to blue, is
    // painted only by ThenShading.
    const std::vector<std::string> bodies = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1<</Type/Font"
        "/Subtype/Type1/BaseFont/Helvetica>>>>/Pattern<</P1 5 0 R>>>>>>",
        "<</Length " + std::to_string(page.size()) + ">>\nstream\n" + page + "\nendstream",
        "<</Type/Pattern/PatternType 1/PaintType 1/TilingType 1/BBox[0 0 20 20]/XStep 20/YStep 20"
        "/Resources<</Pattern<</P1 5 0 R>>/Shading<</Sh1<</ShadingType 2/ColorSpace/DeviceRGB/Coords[0 0 20 20]"
        "/Function<</FunctionType 2/Domain[0 1]/C0[1 0 0]/C1[0 0 1]/N 1>>>>>>>>/Length " +
            std::to_string(cell.size()) + ">>\nstream\n" + cell + "\nendstream",
    };
    return PdfOfObjects(bodies);
}

}  // namespace pwtest
