// Pages whose rendering needs far more memory, or far more time, than their
// size in points suggests: each page is covered by transparency groups,
// nested `depth` deep, and the innermost group is filled `fills` times over
// with translucent colour, each fill a group of its own over the whole page.
// Written with the PDF library's writing API; failures throw PdfError.
#pragma once

#include <filesystem>

namespace pwtest {

struct GroupPages {
    int pages = 1;
    double side = 612;  // points, width and height
    int depth = 1;      // nested isolated groups, each over the whole page
    int fills = 1;      // translucent page-sized groups inside the innermost
    bool knockout = false;
};

void SaveGroupPages(const std::filesystem::path& path, const GroupPages& shape);

// Pages of `side` points whose content is `paths` thick curved bands across
// the page, each filled and stroked through a graphics state that multiplies
// at half opacity: the library paints each through groups of its own.
void SaveBlendPathPages(const std::filesystem::path& path, int pages, double side, int paths);

}  // namespace pwtest
