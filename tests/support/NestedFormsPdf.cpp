/*
 * Composes PDFs as lists of object bodies whose place in the list gives their object number, so
 * the order of the pushes decides what a reference reaches. PageObjects supplies objects 1 to 6
 * and the savers append object 7 and those after it; SaveNestedDrawingPdf lays out its first six
 * itself, because its page's resources vary. Work grows by doubling: a level names the next one
 * and draws it twice, so one draw of a tree of depth 10 reaches the last level 512 times.
 */
#include "tests/support/NestedFormsPdf.h"

#include "tests/support/JpxPdf.h"

#include <cstdio>
#include <string>
#include <vector>

namespace pwtest {
namespace {

std::string Stream(const std::string& dictionary, const std::string& content)
{
    return "<<" + dictionary + "/Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
}

const char kPicture[] = "q 20 0 0 20 300 400 cm /Im Do Q\n";

// The page (object 3) with Helvetica as /F1, the picture as /Im (object 6)
// and the first form as /Fm (object 7); `drawing` comes between the texts.
std::vector<std::string> PageObjects(const std::string& drawing)
{
    // The last text follows `drawing` directly, so a drawing that isn't empty has to end with a
    // line break.
    const std::string content = "BT /F1 12 Tf 72 740 Td (Before the drawing) Tj ET\n" + drawing +
                                "BT /F1 12 Tf 72 40 Td (After the drawing) Tj ET\n";
    return {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
            "/Resources<</Font<</F1 5 0 R>>/XObject<</Im 6 0 R/Fm 7 0 R>>>>>>",
            Stream("", content), "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
            Stream("/Type/XObject/Subtype/Image/Width 4000/Height 4000/ColorSpace/DeviceGray"
                   "/BitsPerComponent 8/Filter/ASCIIHexDecode",
                   "80>")};
}

}  // namespace

void SaveNestedFormsPdf(const std::filesystem::path& path, int depth)
{
    std::vector<std::string> objects = PageObjects("q /Fm Do Q\n");
    // Form i is object 7 + i. With depth 3, objects 7, 8 and 9 are drawn 1, 2 and 4 times, which
    // makes 7 pictures.
    for (int i = 0; i < depth; ++i) {
        const bool last = i + 1 == depth;
        const std::string next = last ? "" : "/Fm " + std::to_string(7 + i + 1) + " 0 R";
        objects.push_back(Stream("/Type/XObject/Subtype/Form/BBox[0 0 612 792]/Resources<</XObject<</Im 6 0 R" +
                                     next + ">>>>",
                                 last ? kPicture : std::string(kPicture) + "q /Fm Do Q q /Fm Do Q\n"));
    }
    SavePdfObjects(path, objects);
}

void SavePagePicturesPdf(const std::filesystem::path& path, int draws)
{
    std::string drawing;
    for (int i = 0; i < draws; ++i)
        drawing += kPicture;
    std::vector<std::string> objects = PageObjects(drawing);
    // The page's resources name a form it never draws.
    objects.push_back(Stream("/Type/XObject/Subtype/Form/BBox[0 0 612 792]", ""));
    SavePdfObjects(path, objects);
}

namespace {

// A filled path of `segments` segments within the form's box.
std::string LeafPath(int segments)
{
    // The move adds no segment and the closing h adds one, so 4 segments are lines to 60 11, 10 12
    // and 60 13, then the line back to the start.
    std::string path = "0.5 g 10 10 m\n";
    for (int i = 1; i < segments; ++i)
        path += std::to_string(10 + (i % 2) * 50) + " " + std::to_string(10 + i) + " l\n";
    return path + "h f\n";
}

const char kInlinePicture[] =
    "q 20 0 0 20 300 400 cm BI /W 2000 /H 2000 /CS /G /BPC 8 /F /AHx ID 80> EI Q\n";

}  // namespace

void SaveNestedDrawingPdf(const std::filesystem::path& path, const NestedDrawing& drawing)
{
    const bool patterns = drawing.way == DrawingWay::Pattern;
    // The tree's levels are objects 7 on; the way in follows them.
    const int first = 7;
    // With depth 3 the levels are objects 7, 8 and 9, so `way` is 10. The cases below push object
    // `way` to `extra` first and, where they need a second, `way + 1` after it.
    const int way = first + drawing.depth;
    std::string pageDrawing;
    std::string pageResources = "/Font<</F1 5 0 R>>/XObject<</Im 6 0 R/Fm 7 0 R>>";
    std::string annots;
    std::vector<std::string> extra;
    switch (drawing.way) {
    case DrawingWay::Page:
        pageDrawing = "q /Fm Do Q\n";
        break;
    case DrawingWay::Pattern:
        // The rectangle is as large as one pattern cell, 10 by 10, so the fill takes a single
        // tile.
        pageDrawing = "q /Pattern cs /P scn 0 0 10 10 re f Q\n";
        pageResources += "/Pattern<</P 7 0 R>>";
        break;
    case DrawingWay::Type3Glyph:
        for (int size = 1; size <= drawing.glyphSizes; ++size)
            pageDrawing += "BT /T3 " + std::to_string(size) + " Tf 100 300 Td (a) Tj ET\n";
        pageResources += "/Font<</F1 5 0 R/T3 " + std::to_string(way) + " 0 R>>";
        extra.push_back("<</Type/Font/Subtype/Type3/FontBBox[0 0 1000 1000]/FontMatrix[0.001 0 0 0.001 0 0]"
                        "/CharProcs<</a " + std::to_string(way + 1) + " 0 R>>/Encoding<</Type/Encoding"
                        "/Differences[97/a]>>/FirstChar 97/LastChar 97/Widths[1000]"
                        "/Resources<</XObject<</Fm 7 0 R>>>>>>");
        // The scaling fits the form's 612 x 792 box into the glyph's 1000 x 1000 one: 612 * 1.6 is
        // 979.2 and 792 * 1.2 is 950.4.
        extra.push_back(Stream("", "1000 0 0 0 1000 1000 d1\nq 1.6 0 0 1.2 0 0 cm /Fm Do Q\n"));
        break;
    case DrawingWay::Annotation:
        annots = "/Annots[" + std::to_string(way) + " 0 R]";
        // Rect equals the appearance's box, so the appearance is drawn unscaled.
        extra.push_back("<</Type/Annot/Subtype/Square/Rect[0 0 612 792]/AP<</N " + std::to_string(way + 1) +
                        " 0 R>>>>");
        extra.push_back(Stream("/Type/XObject/Subtype/Form/BBox[0 0 612 792]/Resources<</XObject<</Fm 7 0 R>>>>",
                               "q /Fm Do Q\n"));
        break;
    case DrawingWay::SoftMask:
        // The fill covers the page; the tree itself is drawn only as content of the mask.
        pageDrawing = "q /Masked gs 0 0 1 rg 0 0 612 792 re f Q\n";
        pageResources += "/ExtGState<</Masked<</SMask<</S/Luminosity/G " + std::to_string(way) + " 0 R>>>>>>";
        extra.push_back(Stream("/Type/XObject/Subtype/Form/BBox[0 0 612 792]/Group<</S/Transparency/CS/DeviceGray>>"
                               "/Resources<</XObject<</Fm 7 0 R>>>>",
                               "q /Fm Do Q\n"));
        break;
    }
    const std::string content = std::string(drawing.clipFirst ? "q 0 0 612 792 re W n Q\n" : "") +
                                "BT /F1 12 Tf 72 740 Td (Before the drawing) Tj ET\n" + pageDrawing +
                                "BT /F1 12 Tf 72 40 Td (After the drawing) Tj ET\n";
    std::vector<std::string> objects = {
        "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R" + annots + "/Resources<<" + pageResources +
            ">>>>",
        Stream("", content), "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
        Stream("/Type/XObject/Subtype/Image/Width 4000/Height 4000/ColorSpace/DeviceGray"
               "/BitsPerComponent 8/Filter/ASCIIHexDecode",
               "80>")};
    for (int i = 0; i < drawing.depth; ++i) {
        const bool last = i + 1 == drawing.depth;
        const std::string next = std::to_string(first + i + 1) + " 0 R";
        std::string body = drawing.leafInlinePicture ? kInlinePicture : "";
        std::string resources;
        if (last) {
            body += LeafPath(drawing.leafSegments);
        } else if (patterns) {
            // Filling the cell twice doubles the work as the two /Fm draws do for forms.
            body += "/Pattern cs /P scn 0 0 10 10 re f 0 0 10 10 re f\n";
            resources = "/Pattern<</P " + next + ">>";
        } else {
            body += "q /Fm Do Q q /Fm Do Q\n";
            resources = "/XObject<</Fm " + next + ">>";
        }
        objects.push_back(patterns ? Stream("/Type/Pattern/PatternType 1/PaintType 1/TilingType 1/BBox[0 0 10 10]"
                                            "/XStep 10/YStep 10/Resources<<" + resources + ">>",
                                            body)
                                   : Stream("/Type/XObject/Subtype/Form/BBox[0 0 612 792]/Resources<<" +
                                                resources + ">>",
                                            body));
    }
    // Has to follow the whole tree, since `way` was worked out as first + depth.
    objects.insert(objects.end(), extra.begin(), extra.end());
    SavePdfObjects(path, objects);
}

void SaveNestedPathFormsPdf(const std::filesystem::path& path, int depth, int segments)
{
    std::string leaf = "0 0 m";
    // Coordinates stay within 0 to 6 and 0 to 4 however many segments there are: 1 3, 2 1, 3 4 and
    // so on. The fill closes the path without an h.
    for (int i = 1; i < segments; ++i)
        leaf += " " + std::to_string(i % 7) + " " + std::to_string(i * 3 % 5) + " l";
    leaf += " f\n";
    std::vector<std::string> objects = PageObjects("q /Fm Do Q\n");
    for (int i = 0; i < depth; ++i) {
        const bool last = i + 1 == depth;
        const std::string next = last ? "" : "/XObject<</Fm " + std::to_string(7 + i + 1) + " 0 R>>";
        objects.push_back(Stream("/Type/XObject/Subtype/Form/BBox[0 0 612 792]/Resources<<" + next + ">>",
                                 last ? leaf : "q /Fm Do Q q /Fm Do Q\n"));
    }
    SavePdfObjects(path, objects);
}

void SaveMaskedFillsPdf(const std::filesystem::path& path, int fills, int depth)
{
    std::string drawing;
    // Fifty squares to a row, 10 points apart: i = 51 lies at 60 60. The mask is set between q and
    // Q, so it ends with its square.
    for (int i = 0; i < fills; ++i)
        drawing += "q /GS gs 0 0 1 rg " + std::to_string(50 + i % 50 * 10) + " " + std::to_string(50 + i / 50 * 10) +
                   " 5 5 re f Q\n";
    std::vector<std::string> objects = PageObjects(drawing);
    // The page's resources name the first form as /Fm; the masks' forms
    // follow it, the first of them a transparency group.
    const int first = 7;
    objects.push_back("<</Type/ExtGState/SMask<</Type/Mask/S/Luminosity/G " + std::to_string(first + 1) + " 0 R>>>>");
    // Replaces the page from PageObjects, which has no /ExtGState and names object 7 as a form.
    // Here object 7 is the graphics state and the mask's forms start at 8.
    objects[2] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
                 "/Resources<</Font<</F1 5 0 R>>/ExtGState<</GS 7 0 R>>>>>>";
    for (int i = 0; i < depth; ++i) {
        const bool last = i + 1 == depth;
        const std::string group = i == 0 ? "/Group<</S/Transparency/CS/DeviceGray>>" : "";
        const std::string next = last ? "" : "/XObject<</Fm " + std::to_string(first + i + 2) + " 0 R>>";
        objects.push_back(Stream("/Type/XObject/Subtype/Form/BBox[0 0 612 792]" + group + "/Resources<<" + next + ">>",
                                 last ? "0.5 g 0 0 612 792 re f\n" : "q /Fm Do Q q /Fm Do Q\n"));
    }
    SavePdfObjects(path, objects);
}

void SaveScatterPlotPdf(const std::filesystem::path& path, int points, ScatterMark mark)
{
    // Set once for all the points. Width 3 with round caps turns a zero-length stroke into a dot 3
    // points across; the marker form sets no colour of its own and takes the blue fill from here.
    std::string drawing = mark == ScatterMark::Dot ? "1 J 3 w 0 0 1 RG\n" : "0 0 1 rg\n";
    drawing.reserve(drawing.size() + static_cast<std::size_t>(points) * 40);
    // A fixed start gives the same points on each run; the unsigned products below wrap, which is
    // well defined.
    unsigned seed = 12345;
    char line[80];
    for (int i = 0; i < points; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat soonest, so they are shifted out. The remainder
        // is taken in whole numbers before the division: x runs from 50 to 561.999, y from 100 to
        // 699.999.
        const double x = 50 + (seed >> 8) % 512000 / 1000.0;
        seed = seed * 1103515245u + 12345u;
        const double y = 100 + (seed >> 8) % 600000 / 1000.0;
        if (mark == ScatterMark::Dot)
            std::snprintf(line, sizeof line, "%.3f %.3f m %.3f %.3f l S\n", x, y, x, y);
        else
            std::snprintf(line, sizeof line, "q 1 0 0 1 %.3f %.3f cm /Fm Do Q\n", x, y);
        drawing += line;
    }
    std::vector<std::string> objects = PageObjects(drawing);
    // Added for dots too, since the page's resources name object 7. The square is centred on the
    // origin, so the cm above puts its middle on the point.
    objects.push_back(Stream("/Type/XObject/Subtype/Form/BBox[-2 -2 2 2]", "-1.5 -1.5 3 3 re f"));
    SavePdfObjects(path, objects);
}

void SaveCommentedPdf(const std::filesystem::path& path, int filler)
{
    std::string drawing;
    // A full line is 64 bytes: the percent sign and space, 61 letters and a line break. A filler
    // of 100 gives one such line, then a percent sign and 35 letters.
    while (static_cast<int>(drawing.size()) + 64 <= filler)
        drawing += "% " + std::string(61, 'x') + "\n";
    if (static_cast<int>(drawing.size()) < filler)
        drawing += "%" + std::string(static_cast<std::size_t>(filler) - drawing.size() - 1, 'x');
    // Ends a part-filled last comment, which would otherwise swallow the operators of the text
    // after the drawing.
    drawing += "\n";
    std::vector<std::string> objects = PageObjects(drawing);
    objects.push_back(Stream("/Type/XObject/Subtype/Form/BBox[0 0 612 792]", ""));
    SavePdfObjects(path, objects);
}

}  // namespace pwtest
