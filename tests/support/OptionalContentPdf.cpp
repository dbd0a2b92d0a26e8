/*
 * Assembles small PDF documents as lists of object bodies. An entry's place in the list, counted
 * from 1, is its object number, and the references inside the strings rely on it, so a new entry
 * in the middle shifts them. The chain document is saved through SavePdfObjects, while the
 * document without pages is returned as a list.
 */
#include "tests/support/OptionalContentPdf.h"

#include "tests/support/JpxPdf.h"

#include <string>
#include <vector>

namespace pwtest {
namespace {

// Length counts the content alone; the line end before endstream is not part of the data.
std::string Stream(const std::string& dictionary, const std::string& content)
{
    return "<<" + dictionary + "/Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
}

std::string Ref(int num)
{
    return std::to_string(num) + " 0 R";
}

const char kMarked[] = "BT /F1 12 Tf 72 400 Td (Marked words here) Tj ET\n";

}  // namespace

void SaveMembershipChainPdf(const std::filesystem::path& path, int depth, OptionalWay way, bool groupOn,
                            bool loopBack)
{
    // 1 catalog, 2 pages, 3 page, 4 content, 5 group, 6 font, 7 form, then
    // the chain, its last the one the content names.
    constexpr int kFirst = 8;
    // With depth 3 the chain is objects 8, 9 and 10. Depth must be at least 1, since 0 would name
    // object 7, the form.
    const int last = kFirst + depth - 1;
    const bool form = way == OptionalWay::Form;
    const std::string marked = form ? "q /Fm Do Q\n" : "/OC /MC0 BDC\n" + std::string(kMarked) + "EMC\n";
    const std::string content = "BT /F1 12 Tf 72 740 Td (Before the marked content) Tj ET\n" + marked +
                                "BT /F1 12 Tf 72 40 Td (After the marked content) Tj ET\n";
    // The form and the MC0 property are written for both ways; what differs is the page content
    // and whether the form carries an /OC.
    std::vector<std::string> objects = {
        "<</Type/Catalog/Pages 2 0 R/OCProperties<</OCGs[5 0 R]/D<<" + std::string(groupOn ? "" : "/OFF[5 0 R]") +
            ">>>>>>",
        "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 6 0 R>>"
        "/XObject<</Fm 7 0 R>>/Properties<</MC0 " +
            Ref(last) + ">>>>>>",
        Stream("", content),
        "<</Type/OCG/Name(Layer)>>",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
        Stream("/Type/XObject/Subtype/Form/BBox[0 0 612 792]/Resources<</Font<</F1 6 0 R>>>>" +
                   std::string(form ? "/OC " + Ref(last) : ""),
               kMarked)};
    // The first dictionary lists [5 0 R 5 0 R], the next [8 0 R 8 0 R]. With loopBack and depth 3
    // the first becomes [5 0 R 10 0 R], which closes the loop.
    for (int i = 0; i < depth; ++i) {
        const std::string before = Ref(i == 0 ? 5 : kFirst + i - 1);
        const std::string second = i == 0 && loopBack ? Ref(last) : before;
        objects.push_back("<</Type/OCMD/OCGs[" + before + " " + second + "]>>");
    }
    SavePdfObjects(path, objects);
}

std::vector<std::string> OptionalGroupsObjects(const std::vector<std::string>& objects)
{
    std::vector<std::string> all = {"<</Type/Catalog/Pages 2 0 R/OCProperties<</OCGs[3 0 R 4 0 R]/D<</OFF[4 0 R]>>>>>>",
                                    "<</Type/Pages/Count 0/Kids[]>>", "<</Type/OCG/Name(A)>>",
                                    "<</Type/OCG/Name(B)>>"};
    all.insert(all.end(), objects.begin(), objects.end());
    return all;
}

}  // namespace pwtest
