#include "tests/support/NestedFormsPdf.h"

#include "tests/support/JpxPdf.h"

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

void SaveNestedPathFormsPdf(const std::filesystem::path& path, int depth, int segments)
{
    std::string leaf = "0 0 m";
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
    for (int i = 0; i < fills; ++i)
        drawing += "q /GS gs 0 0 1 rg " + std::to_string(50 + i % 50 * 10) + " " + std::to_string(50 + i / 50 * 10) +
                   " 5 5 re f Q\n";
    std::vector<std::string> objects = PageObjects(drawing);
    // The page's resources name the first form as /Fm; the masks' forms
    // follow it, the first of them a transparency group.
    const int first = 7;
    objects.push_back("<</Type/ExtGState/SMask<</Type/Mask/S/Luminosity/G " + std::to_string(first + 1) + " 0 R>>>>");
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

}  // namespace pwtest
