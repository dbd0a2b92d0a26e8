#include "engine/OcrTableCells.h"

#include "engine/LeptonicaHandles.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

// The smallest space that can hold a line of text.
constexpr float kMinCellPoints = 4.0f;
// Ink is darker than the paper by more than this; the grain of a scan and
// the blurred edges of painted-out rulings stay well above it.
constexpr int kInkBelowPaper = 64;
// Paper is anything lighter than this below the cell's typical paper.
constexpr int kPaperGrain = 24;
// Ink within this of a cell's edge, and no further in, is a ruling's remnant.
constexpr float kEdgeRemnantPoints = 1.5f;

int Points(float points, float pixelsPerPoint)
{
    return std::max(1, static_cast<int>(std::lround(points * pixelsPerPoint)));
}

bool Contains(const ImageBox& box, int x, int y)
{
    return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

// The runs of set pixels along row `y` of a 1-bit image, as [start, end).
std::vector<std::pair<int, int>> RowRuns(Pix* mask, int y)
{
    std::vector<std::pair<int, int>> runs;
    const int width = pixGetWidth(mask);
    const l_uint32* row = pixGetData(mask) + static_cast<size_t>(y) * pixGetWpl(mask);
    int start = -1;
    for (int x = 0; x <= width; ++x) {
        const bool set = x < width && GET_DATA_BIT(row, x);
        if (set && start < 0)
            start = x;
        if (!set && start >= 0) {
            runs.emplace_back(start, x);
            start = -1;
        }
    }
    return runs;
}

// The space a component covers, as rectangles: bands of rows whose runs are
// alike, each run of a band one rectangle. Empty when the space fills its box.
std::vector<ImageBox> SpaceParts(Pix* mask, const ImageBox& box)
{
    l_int32 count = 0;
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    if (!mask || pixCountPixels(mask, &count, nullptr) != 0 || count == width * height)
        return {};
    std::vector<ImageBox> parts;
    std::vector<std::pair<int, int>> band;
    int bandTop = 0;
    auto close = [&](int bottom) {
        for (const auto& [start, end] : band)
            parts.push_back(ImageBox{box.left + start, box.top + bandTop, box.left + end, box.top + bottom});
    };
    for (int y = 0; y < height; ++y) {
        std::vector<std::pair<int, int>> runs = RowRuns(mask, y);
        if (y == 0 || runs != band) {
            close(y);
            band = std::move(runs);
            bandTop = y;
        }
    }
    close(height);
    return parts;
}

// The boxes of the pieces of ink of a cell (its 1-bit image) that lie
// wholly within `band` pixels of one of its edges: what is left of a ruling
// painted out beside it, which the recogniser read as a quote, a dot, a
// colon or a bar at the start or end of the cell's words. A cell's text keeps
// its distance from the rulings; its strokes reach further in.
std::vector<ImageBox> EdgeRemnants(Pix* ink, int band)
{
    std::vector<ImageBox> remnants;
    const int width = pixGetWidth(ink);
    const int height = pixGetHeight(ink);
    const BoxaHandle pieces(pixConnCompBB(ink, 8));
    const int count = pieces ? boxaGetCount(pieces.get()) : 0;
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        if (boxaGetBoxGeometry(pieces.get(), i, &x, &y, &w, &h) != 0)
            continue;
        if (x + w <= band || x >= width - band || y + h <= band || y >= height - band)
            remnants.push_back(ImageBox{x, y, x + w, y + h});
    }
    return remnants;
}

// The cell's space over its box, set where the cell is; null for a plain cell.
PixHandle SpaceMask(const GridCell& cell)
{
    if (cell.parts.empty())
        return PixHandle();
    PixHandle mask(pixCreate(cell.box.right - cell.box.left, cell.box.bottom - cell.box.top, 1));
    if (!mask)
        return mask;
    for (const ImageBox& part : cell.parts)
        pixRasterop(mask.get(), part.left - cell.box.left, part.top - cell.box.top, part.right - part.left,
                    part.bottom - part.top, PIX_SET, nullptr, 0, 0);
    return mask;
}

PixHandle ClipOf(Pix* image, const ImageBox& box)
{
    Box* clip = boxCreate(box.left, box.top, box.right - box.left, box.bottom - box.top);
    PixHandle part(clip ? pixClipRectangle(image, clip, nullptr) : nullptr);
    boxDestroy(&clip);
    return part;
}

bool MiddleIn(const OcrWord& word, const GridCell& cell)
{
    return CellHolds(cell, (word.left + word.right) / 2, (word.top + word.bottom) / 2);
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

// The cells in rows, each row left to right. A row takes the cells that
// start above the bottom of its shortest cell: a cell merged over several
// rows belongs to the first of them, and the cells beside its lower part
// make rows of their own.
std::vector<std::vector<CellWords>> RowsOf(std::vector<CellWords> cells)
{
    std::sort(cells.begin(), cells.end(), [](const CellWords& a, const CellWords& b) {
        return a.cell.box.top != b.cell.box.top ? a.cell.box.top < b.cell.box.top : a.cell.box.left < b.cell.box.left;
    });
    std::vector<std::vector<CellWords>> rows;
    int rowBottom = 0;
    for (CellWords& cell : cells) {
        if (rows.empty() || cell.cell.box.top >= rowBottom) {
            rows.emplace_back();
            rowBottom = cell.cell.box.bottom;
        }
        rowBottom = std::min(rowBottom, cell.cell.box.bottom);
        rows.back().push_back(std::move(cell));
    }
    for (std::vector<CellWords>& row : rows)
        std::sort(row.begin(), row.end(),
                  [](const CellWords& a, const CellWords& b) { return a.cell.box.left < b.cell.box.left; });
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

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The cell pass's reading of a word with the page pass's letters where the
// two differ only by letters the cell pass took for a one or a bar: within a
// cell, "mg/l" can read "mg/1" or "mg/|" where the page reads it right. A word
// with other digits keeps the cell's reading, as figures are what the cell
// pass reads best.
std::string MendedReading(const std::string& cell, const std::string& page)
{
    if (cell.size() != page.size() || cell == page)
        return cell;
    std::string mended = cell;
    for (size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == page[i])
            continue;
        const bool letter = page[i] == 'l' || page[i] == 'I';
        if (!letter || (cell[i] != '1' && cell[i] != '|'))
            return cell;
        mended[i] = page[i];
    }
    return std::any_of(mended.begin(), mended.end(), IsDigit) ? cell : mended;
}

// Mends the cell's words by the page's words standing where they stand.
void MendByPageReading(std::vector<OcrWord>& cellWords, const std::vector<OcrWord>& pageWords)
{
    for (OcrWord& word : cellWords)
        for (const OcrWord& page : pageWords)
            if (Contains(ImageBox{word.left, word.top, word.right, word.bottom}, (page.left + page.right) / 2,
                         (page.top + page.bottom) / 2))
                word.text = MendedReading(word.text, page.text);
}

// The grid's spaces from the plane of its rulings (set where a ruling is),
// at `offset` on the image.
std::vector<GridCell> SpacesOf(Pix* rulingsPlane, int offsetX, int offsetY, int minCell)
{
    std::vector<GridCell> cells;
    const PixHandle spaces(pixInvert(nullptr, rulingsPlane));
    if (!spaces)
        return cells;
    Pixa* masks = nullptr;
    const BoxaHandle boxes(pixConnComp(spaces.get(), &masks, 4));
    const int count = boxes ? boxaGetCount(boxes.get()) : 0;
    for (int i = 0; i < count; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        if (boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h) != 0 || w < minCell || h < minCell)
            continue;
        GridCell cell;
        cell.box = ImageBox{offsetX + x, offsetY + y, offsetX + x + w, offsetY + y + h};
        const PixHandle mask(masks ? pixaGetPix(masks, i, L_CLONE) : nullptr);
        cell.parts = SpaceParts(mask.get(), cell.box);
        cells.push_back(std::move(cell));
    }
    pixaDestroy(&masks);
    // A space whose box reaches into no other's is read as its box: what the
    // box holds besides it is rulings (a stub of one reaching in), never a
    // neighbour's text.
    auto overlaps = [](const ImageBox& a, const ImageBox& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    for (GridCell& cell : cells) {
        if (cell.parts.empty())
            continue;
        const bool reachesOthers = std::any_of(cells.begin(), cells.end(), [&](const GridCell& other) {
            return &other != &cell && overlaps(cell.box, other.box);
        });
        if (!reachesOthers)
            cell.parts.clear();
    }
    return cells;
}

}  // namespace

bool CellHolds(const GridCell& cell, int x, int y)
{
    if (!Contains(cell.box, x, y))
        return false;
    return cell.parts.empty() ||
           std::any_of(cell.parts.begin(), cell.parts.end(), [&](const ImageBox& part) { return Contains(part, x, y); });
}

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
    const int gridCount = gridBoxes ? boxaGetCount(gridBoxes.get()) : 0;
    std::vector<RulingGrid> grids;
    for (int i = 0; i < gridCount; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        if (boxaGetBoxGeometry(gridBoxes.get(), i, &x, &y, &w, &h) != 0)
            continue;
        RulingGrid grid;
        grid.box = ImageBox{x + originX, y + originY, x + w + originX, y + h + originY};
        const PixHandle part = ClipOf(plane.get(), ImageBox{x, y, x + w, y + h});
        if (!part)
            continue;
        grid.cells = SpacesOf(part.get(), grid.box.left, grid.box.top, minCell);
        if (grid.cells.empty())
            continue;
        std::sort(grid.cells.begin(), grid.cells.end(), [](const GridCell& a, const GridCell& b) {
            return a.box.top != b.box.top ? a.box.top < b.box.top : a.box.left < b.box.left;
        });
        grids.push_back(std::move(grid));
    }
    return grids;
}

bool PrepareCellImage(Pix* gray, const GridCell& cell, float pixelsPerPoint)
{
    const ImageBox& box = cell.box;
    if (!gray || pixGetDepth(gray) != 8 || pixGetColormap(gray) || box.right <= box.left || box.bottom <= box.top)
        return false;
    const PixHandle part = ClipOf(gray, box);
    if (!part)
        return false;
    l_uint32 paper = 255;
    if (pixGetRankValue(part.get(), 1, 0.5f, &paper) != 0)
        return false;
    const PixHandle space = SpaceMask(cell);
    if (!cell.parts.empty() && !space)
        return false;
    const int inkThreshold = static_cast<int>(paper) - kInkBelowPaper;
    const PixHandle ink(inkThreshold > 0 ? pixThresholdToBinary(part.get(), inkThreshold) : nullptr);
    if (!ink)
        return false;
    // pixThresholdToBinary sets the pixels below the threshold: the ink.
    if (space)
        pixAnd(ink.get(), ink.get(), space.get());
    const std::vector<ImageBox> remnants = EdgeRemnants(ink.get(), Points(kEdgeRemnantPoints, pixelsPerPoint));
    for (const ImageBox& remnant : remnants)
        pixRasterop(ink.get(), remnant.left, remnant.top, remnant.right - remnant.left, remnant.bottom - remnant.top,
                    PIX_CLR, nullptr, 0, 0);
    l_int32 count = 0;
    if (pixCountPixels(ink.get(), &count, nullptr) != 0 || static_cast<float>(count) < pixelsPerPoint * pixelsPerPoint)
        return false;
    const int grain = std::max(1, static_cast<int>(paper) - kPaperGrain);
    const PixHandle cleaned(pixThresholdToValue(nullptr, part.get(), grain, 255));
    if (!cleaned)
        return false;
    for (const ImageBox& remnant : remnants) {
        Box* box = boxCreate(remnant.left, remnant.top, remnant.right - remnant.left, remnant.bottom - remnant.top);
        if (box)
            pixSetInRectArbitrary(cleaned.get(), box, 255);
        boxDestroy(&box);
    }
    if (space)
        pixCombineMasked(part.get(), cleaned.get(), space.get());
    Pix* result = space ? part.get() : cleaned.get();
    pixRasterop(gray, box.left, box.top, box.right - box.left, box.bottom - box.top, PIX_SRC, result, 0, 0);
    return true;
}

Pix* CellSpaceImage(Pix* gray, const GridCell& cell)
{
    const PixHandle space = SpaceMask(cell);
    if (!gray || !space)
        return nullptr;
    PixHandle part = ClipOf(gray, cell.box);
    if (!part)
        return nullptr;
    const PixHandle outside(pixInvert(nullptr, space.get()));
    if (!outside || pixSetMasked(part.get(), outside.get(), 255) != 0)
        return nullptr;
    return part.release();
}

std::vector<OcrWord> WordsWithGridCells(const std::vector<OcrWord>& pageWords, const ImageBox& grid,
                                        std::vector<CellWords> cells)
{
    // A cell the recogniser read nothing in keeps what the page's reading
    // found there: no text of the page is lost to the cell pass.
    std::vector<bool> read(cells.size());
    for (size_t i = 0; i < cells.size(); ++i)
        read[i] = !cells[i].words.empty();
    auto cellOf = [&cells](const OcrWord& word) {
        for (size_t i = 0; i < cells.size(); ++i)
            if (MiddleIn(word, cells[i].cell))
                return static_cast<int>(i);
        return -1;
    };
    for (const OcrWord& word : pageWords)
        if (const int i = cellOf(word); i >= 0 && !read[i])
            cells[i].words.push_back(word);
    for (CellWords& cell : cells)
        MendByPageReading(cell.words, pageWords);
    std::vector<OcrWord> table = TableWords(std::move(cells));
    std::vector<OcrWord> words;
    words.reserve(pageWords.size() + table.size());
    bool placed = false;
    bool afterTable = false;
    for (const OcrWord& word : pageWords) {
        const bool inside = Contains(grid, (word.left + word.right) / 2, (word.top + word.bottom) / 2);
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

bool ReadGridCells(const std::vector<RulingGrid>& grids, const CellReader& readCell,
                   const std::function<bool()>& cancelled, std::vector<OcrWord>& words)
{
    auto stopped = [&cancelled] { return cancelled && cancelled(); };
    size_t count = 0;
    for (const RulingGrid& grid : grids)
        count += grid.cells.size();
    if (count > kMaxRecognisedCells)
        return !stopped();
    for (const RulingGrid& grid : grids) {
        std::vector<CellWords> cells;
        for (const GridCell& cell : grid.cells) {
            if (stopped())
                return false;
            std::optional<std::vector<OcrWord>> read = readCell(cell);
            if (!read)
                return false;
            cells.push_back(CellWords{cell, std::move(*read)});
        }
        words = WordsWithGridCells(words, grid.box, std::move(cells));
    }
    return true;
}
