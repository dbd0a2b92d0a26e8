/*
 * Builds the bodies of a PDF's objects as strings, where the body at index i is object i + 1, and
 * hands them over to be written. References are worked out from the vector's size, so the order of
 * the push_back calls is the numbering. The leaf pages come first, then a chain of page-tree nodes
 * in which each names the one before it several times, and last the catalogue's empty slot is
 * filled in.
 */
#include "tests/support/SharedTreePdf.h"

#include "tests/support/JpxPdf.h"
#include <cstdio>
#include <string>

namespace pwtest {

// One leaf size with 3 levels of 10 kids gives 1000 pages from 8 objects. With levels 0 the
// deepest node is itself the root. The page total must fit a long long.
void WriteSharedTreePdf(const std::filesystem::path& path, int levels, int kids,
                        const std::vector<std::pair<double, double>>& leafSizes)
{
    // 1 the catalogue, 2 the font, then a page and its content for each leaf
    // size, then the nodes from the deepest up; the root is the last.
    std::vector<std::string> objects = {"", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    const auto ref = [](std::size_t object) { return std::to_string(object) + " 0 R"; };
    // Objects 1 and 2 plus two for each leaf come before it: with two leaves the first node is 7.
    const std::size_t firstNode = 3 + 2 * leafSizes.size();
    std::string leafKids;
    for (std::size_t k = 0; k < leafSizes.size(); ++k) {
        const std::string content = "BT /F1 12 Tf 20 20 Td (Leaf " + std::to_string(k + 1) + ") Tj ET";
        char box[96];
        std::snprintf(box, sizeof box, "[0 0 %g %g]", leafSizes[k].first, leafSizes[k].second);
        // The size is read before the push: for the first leaf it is 2, so the page becomes object
        // 3 and its content object 4.
        objects.push_back("<< /Type /Page /Parent " + ref(firstNode) + " /MediaBox " + box +
                          " /Resources << /Font << /F1 2 0 R >> >> /Contents " + ref(objects.size() + 2) + " >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        leafKids += ref(3 + 2 * k) + " ";
    }
    long long count = static_cast<long long>(leafSizes.size());
    for (int level = 0; level <= levels; ++level) {
        const std::size_t self = objects.size() + 1;
        std::string list = leafKids;
        if (level > 0) {
            list.clear();
            for (int i = 0; i < kids; ++i)
                list += ref(self - 1) + " ";
            count *= kids;
        }
        // The parent is the node pushed next; the root has none.
        const std::string parent = level < levels ? " /Parent " + ref(self + 1) : "";
        objects.push_back("<< /Type /Pages" + parent + " /Kids [" + list + "] /Count " + std::to_string(count) + " >>");
    }
    // The root was pushed last, so its number equals the size.
    objects[0] = "<< /Type /Catalog /Pages " + ref(objects.size()) + " >>";
    SavePdfObjects(path, objects);
}

}  // namespace pwtest
