/*
 * Builds a page's content stream as one string of text operators, line by line. SavePage then
 * wraps that string in five PDF objects. The objects refer to each other by number, so the order
 * of SavePage's list is fixed: catalogue, pages, page, content, font.
 */
#include "tests/support/ManyWordsPdf.h"

#include "tests/support/JpxPdf.h"

#include <cstdio>
#include <string>
#include <vector>

namespace pwtest {
namespace {

const char kOpening[] = "BT /F1 10 Tf 72 770 Td (Opening words) Tj ET\n";
const char kFinal[] = "BT /F1 10 Tf 300 770 Td (Final) Tj ET\n";

// A letter page with Helvetica as /F1 whose content is `content`.
void SavePage(const std::filesystem::path& path, const std::string& content)
{
    const std::string stream =
        "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
    SavePdfObjects(path, {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
                          "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R"
                          "/Resources<</Font<</F1 5 0 R>>>>>>",
                          stream, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"});
}

}  // namespace

void SaveManyWordsPdf(const std::filesystem::path& path, int words)
{
    std::string content = kOpening;
    content += "q 0 0 612 792 re W n\n";
    content.reserve(content.size() + static_cast<std::size_t>(words) * 40);
    char line[80];
    // The opening, penultimate and final words count too, so 10 words leave 7 letters. A row holds
    // 190 places and rows go upwards: i = 191 lands at x 23, y 23.
    for (int i = 0; i + 3 < words; ++i) {
        std::snprintf(line, sizeof line, "BT /F1 2 Tf 1 0 0 1 %d %d Tm (a) Tj ET\n", 20 + (i % 190) * 3,
                      20 + (i / 190) % 240 * 3);
        content += line;
    }
    // Short pages lose the middle first: 2 words leave the opening and the final one, 1 the
    // opening alone.
    if (words >= 3)
        content += "BT /F1 10 Tf 150 770 Td (Penultimate) Tj ET\n";
    if (words >= 2)
        content += kFinal;
    content += "Q\n";
    SavePage(path, content);
}

void SaveLongTextPdf(const std::filesystem::path& path, int glyphs)
{
    std::string content = kOpening;
    content += "BT /F1 1 Tf 20 400 Td (" + std::string(static_cast<std::size_t>(glyphs), 'x') + ") Tj ET\n";
    content += kFinal;
    SavePage(path, content);
}

}  // namespace pwtest
