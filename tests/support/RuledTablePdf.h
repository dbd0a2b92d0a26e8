// Documents with a ruled table on every page, and table or image areas for
// them, for the tests of table detection and area analysis on whole documents.
#pragma once

#include "model/PageRecords.h"
#include "tests/support/PdfFixtures.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace pwtest {

// A 3 x 3 ruled table at (72, 100) - (456, 190) with a word in every cell.
inline constexpr std::array<double, 4> kRuledTableRows = {100, 130, 160, 190};
inline constexpr std::array<double, 4> kRuledTableColumns = {72, 200, 328, 456};

inline void WriteRuledTablePdf(const std::filesystem::path& path, int pages)
{
    PdfBuilder builder;
    for (int p = 0; p < pages; ++p) {
        PdfPage& page = builder.AddPage(612, 792);
        for (double y : kRuledTableRows)
            page.StrokeLine(kRuledTableColumns.front(), y, kRuledTableColumns.back(), y, LineStyle{0.75});
        for (double x : kRuledTableColumns)
            page.StrokeLine(x, kRuledTableRows.front(), x, kRuledTableRows.back(), LineStyle{0.75});
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                page.Text(kRuledTableColumns[c] + 8, kRuledTableRows[r] + 20,
                          "r" + std::to_string(r + 1) + "c" + std::to_string(c + 1));
    }
    builder.Save(path);
}

inline std::unique_ptr<PageArea> NewPageArea(int page, int kind, float x, float y, float w, float h)
{
    auto area = std::make_unique<PageArea>();
    area->page = page;
    area->areaKind = kind;
    area->x = x;
    area->y = y;
    area->width = w;
    area->height = h;
    return area;
}

}  // namespace pwtest
