#include "tests/support/SharedTreePdf.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace pwtest {

void WriteSharedTreePdf(const std::filesystem::path& path, int levels, int kids,
                        const std::vector<std::pair<double, double>>& leafSizes)
{
    // 1 the catalogue, 2 the font, then a page and its content for each leaf
    // size, then the nodes from the deepest up; the root is the last.
    std::vector<std::string> objects = {"", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    const auto ref = [](std::size_t object) { return std::to_string(object) + " 0 R"; };
    const std::size_t firstNode = 3 + 2 * leafSizes.size();
    std::string leafKids;
    for (std::size_t k = 0; k < leafSizes.size(); ++k) {
        const std::string content = "BT /F1 12 Tf 20 20 Td (Leaf " + std::to_string(k + 1) + ") Tj ET";
        char box[96];
        std::snprintf(box, sizeof box, "[0 0 %g %g]", leafSizes[k].first, leafSizes[k].second);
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
        const std::string parent = level < levels ? " /Parent " + ref(self + 1) : "";
        objects.push_back("<< /Type /Pages" + parent + " /Kids [" + list + "] /Count " + std::to_string(count) + " >>");
    }
    objects[0] = "<< /Type /Catalog /Pages " + ref(objects.size()) + " >>";
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << pdf;
}

}  // namespace pwtest
