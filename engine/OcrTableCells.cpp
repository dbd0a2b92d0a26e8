#include "engine/OcrTableCells.h"

#include "engine/LeptonicaHandles.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The smallest space that can hold a line of text.
constexpr float kMinCellPoints = 4.0f;
// Ink is darker than the paper by more than this; the grain of a scan and
// the blurred edges of painted-out rulings stay well above it.
constexpr int kInkBelowPaper = 64;
// Paper is anything lighter than this below the cell's typical paper.
constexpr int kPaperGrain = 24;

int Points(float points, float pixelsPerPoint)
{
    return std::max(1, static_cast<int>(std::lround(points * pixelsPerPoint)));
}

std::vector<ImageBox> BoxesOf(Boxa* boxa, int offsetX, int offsetY)
{
    std::vector<ImageBox> boxes;
    const int count = boxa ? boxaGetCount(boxa) : 0;
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        if (boxaGetBoxGeometry(boxa, i, &x, &y, &w, &h) == 0)
            boxes.push_back(ImageBox{offsetX + x, offsetY + y, offsetX + x + w, offsetY + y + h});
    }
    return boxes;
}

bool Contains(const ImageBox& box, int x, int y)
{
    return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

bool MiddleInside(const OcrWord& word, const ImageBox& box)
{
    return Contains(box, (word.left + word.right) / 2, (word.top + word.bottom) / 2);
}

// The cell's words split into its lines.
std::vector<std::vector<OcrWord>> LinesOf(std::vector<OcrWord> words)
{
    std::vector<std::vector<OcrWord>> lines;
    for (OcrWord& word : words) {
        if (word.beginsLine || lines.empty())
            lines.emplace_back();
        lines.back().push_back(std::move(word));
    }
    return lines;
}

// The cells in rows, each row left to right.
std::vector<std::vector<CellWords>> RowsOf(std::vector<CellWords> cells)
{
    std::sort(cells.begin(), cells.end(), [](const CellWords& a, const CellWords& b) {
        return a.cell.top != b.cell.top ? a.cell.top < b.cell.top : a.cell.left < b.cell.left;
    });
    std::vector<std::vector<CellWords>> rows;
    ImageBox first;
    for (CellWords& cell : cells) {
        const int middle = (cell.cell.top + cell.cell.bottom) / 2;
        if (rows.empty() || middle < first.top || middle >= first.bottom) {
            rows.emplace_back();
            first = cell.cell;
        }
        rows.back().push_back(std::move(cell));
    }
    for (std::vector<CellWords>& row : rows)
        std::sort(row.begin(), row.end(), [](const CellWords& a, const CellWords& b) { return a.cell.left < b.cell.left; });
    return rows;
}

// The table's words in their order: per row, the first lines of its cells
// as one line, then the further lines of each cell.
std::vector<OcrWord> TableWords(std::vector<CellWords> cells)
{
    std::vector<OcrWord> table;
    auto append = [&table](std::vector<OcrWord>& line) {
        for (size_t i = 0; i < line.size(); ++i) {
            OcrWord& word = line[i];
            word.beginsBlock = table.empty();
            word.beginsParagraph = table.empty();
            word.beginsLine = i == 0;
            table.push_back(std::move(word));
        }
    };
    for (std::vector<CellWords>& row : RowsOf(std::move(cells))) {
        std::vector<std::vector<std::vector<OcrWord>>> lines;
        std::vector<OcrWord> rowLine;
        for (CellWords& cell : row) {
            lines.push_back(LinesOf(std::move(cell.words)));
            if (!lines.back().empty())
                for (OcrWord& word : lines.back().front())
                    rowLine.push_back(std::move(word));
        }
        append(rowLine);
        for (std::vector<std::vector<OcrWord>>& cellLines : lines)
            for (size_t i = 1; i < cellLines.size(); ++i)
                append(cellLines[i]);
    }
    return table;
}

}  // namespace

std::vector<RulingGrid> RulingGrids(const std::vector<ImageRuling>& rulings, float pixelsPerPoint)
{
    if (rulings.empty() || !(pixelsPerPoint > 0.0f))
        return {};
    const int reach = Points(kRulingMeetPoints, pixelsPerPoint);
    const int minCell = Points(kMinCellPoints, pixelsPerPoint);
    // The rulings drawn on a plane of their own, each lengthened by the
    // distance at which rulings still meet, so that a corner left open by a
    // pixel or two does not join two cells.
    ImageBox extent{rulings.front().left, rulings.front().top, rulings.front().right, rulings.front().bottom};
    for (const ImageRuling& r : rulings) {
        extent.left = std::min(extent.left, r.left);
        extent.top = std::min(extent.top, r.top);
        extent.right = std::max(extent.right, r.right);
        extent.bottom = std::max(extent.bottom, r.bottom);
    }
    const int originX = extent.left - reach;
    const int originY = extent.top - reach;
    const int width = extent.right - extent.left + 2 * reach;
    const int height = extent.bottom - extent.top + 2 * reach;
    if (width <= 0 || height <= 0)
        return {};
    const PixHandle plane(pixCreate(width, height, 1));
    if (!plane)
        return {};
    for (const ImageRuling& r : rulings) {
        const int alongX = r.horizontal ? reach : 0;
        const int alongY = r.horizontal ? 0 : reach;
        pixRasterop(plane.get(), r.left - alongX - originX, r.top - alongY - originY, r.right - r.left + 2 * alongX,
                    r.bottom - r.top + 2 * alongY, PIX_SET, nullptr, 0, 0);
    }
    const BoxaHandle gridBoxes(pixConnCompBB(plane.get(), 8));
    std::vector<RulingGrid> grids;
    for (const ImageBox& box : BoxesOf(gridBoxes.get(), 0, 0)) {
        RulingGrid grid;
        grid.box = ImageBox{box.left + originX, box.top + originY, box.right + originX, box.bottom + originY};
        Box* clip = boxCreate(box.left, box.top, box.right - box.left, box.bottom - box.top);
        PixHandle spaces(clip ? pixClipRectangle(plane.get(), clip, nullptr) : nullptr);
        boxDestroy(&clip);
        if (!spaces || !pixInvert(spaces.get(), spaces.get()))
            continue;
        const BoxaHandle cellBoxes(pixConnCompBB(spaces.get(), 4));
        for (const ImageBox& cell : BoxesOf(cellBoxes.get(), grid.box.left, grid.box.top))
            if (cell.right - cell.left >= minCell && cell.bottom - cell.top >= minCell)
                grid.cells.push_back(cell);
        if (grid.cells.empty())
            continue;
        std::sort(grid.cells.begin(), grid.cells.end(), [](const ImageBox& a, const ImageBox& b) {
            return a.top != b.top ? a.top < b.top : a.left < b.left;
        });
        grids.push_back(std::move(grid));
    }
    return grids;
}

bool PrepareCellImage(Pix* gray, const ImageBox& cell, float pixelsPerPoint)
{
    if (!gray || pixGetDepth(gray) != 8 || pixGetColormap(gray) || cell.right <= cell.left || cell.bottom <= cell.top)
        return false;
    const int width = cell.right - cell.left;
    const int height = cell.bottom - cell.top;
    Box* clip = boxCreate(cell.left, cell.top, width, height);
    const PixHandle part(clip ? pixClipRectangle(gray, clip, nullptr) : nullptr);
    boxDestroy(&clip);
    if (!part)
        return false;
    l_uint32 paper = 255;
    if (pixGetRankValue(part.get(), 1, 0.5f, &paper) != 0)
        return false;
    const int inkThreshold = static_cast<int>(paper) - kInkBelowPaper;
    const PixHandle ink(inkThreshold > 0 ? pixThresholdToBinary(part.get(), inkThreshold) : nullptr);
    l_int32 count = 0;
    if (!ink || pixCountPixels(ink.get(), &count, nullptr) != 0 ||
        static_cast<float>(count) < pixelsPerPoint * pixelsPerPoint)
        return false;
    const int grain = std::max(1, static_cast<int>(paper) - kPaperGrain);
    if (!pixThresholdToValue(part.get(), part.get(), grain, 255))
        return false;
    pixRasterop(gray, cell.left, cell.top, width, height, PIX_SRC, part.get(), 0, 0);
    return true;
}

std::vector<OcrWord> WordsWithGridCells(const std::vector<OcrWord>& pageWords, const ImageBox& grid,
                                        std::vector<CellWords> cells)
{
    std::vector<OcrWord> table = TableWords(std::move(cells));
    std::vector<OcrWord> words;
    words.reserve(pageWords.size() + table.size());
    bool placed = false;
    bool afterTable = false;
    for (const OcrWord& word : pageWords) {
        const bool inside = MiddleInside(word, grid);
        if (!placed && (inside || word.top >= grid.top)) {
            words.insert(words.end(), table.begin(), table.end());
            placed = true;
            afterTable = !table.empty();
        }
        if (inside)
            continue;
        words.push_back(word);
        if (afterTable) {
            words.back().beginsBlock = words.back().beginsParagraph = words.back().beginsLine = true;
            afterTable = false;
        }
    }
    if (!placed)
        words.insert(words.end(), table.begin(), table.end());
    return words;
}
