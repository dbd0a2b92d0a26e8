#include "engine/OcrTableCells.h"

#include "engine/LeptonicaHandles.h"

#include <allheaders.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

ImageRuling H(int left, int y, int right)
{
    return ImageRuling{left, y, right, y + 3, true};
}

ImageRuling V(int x, int top, int bottom)
{
    return ImageRuling{x, top, x + 3, bottom, false};
}

GridCell Cell(int left, int top, int right, int bottom)
{
    return GridCell{ImageBox{left, top, right, bottom}, {}};
}

// Two grids; the first has a header cell spanning both columns, so it is
// one space, and a second grid far below it is its own.
TEST(OcrTableCells, GridsAndTheirCellsWithAMergedHeader)
{
    const std::vector<ImageRuling> rulings = {
        H(100, 100, 403), H(100, 160, 403), H(100, 220, 403), V(100, 100, 223), V(250, 160, 223), V(400, 100, 223),
        H(100, 500, 303), H(100, 560, 303), V(100, 500, 563), V(300, 500, 563),
    };
    const std::vector<RulingGrid> grids = RulingGrids(rulings, 4.0f);
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(grids[0].cells,
              (std::vector<GridCell>{Cell(103, 103, 400, 160), Cell(103, 163, 250, 220), Cell(253, 163, 400, 220)}));
    EXPECT_EQ(grids[1].cells, (std::vector<GridCell>{Cell(103, 503, 300, 560)}));
    // A space lower than four points (between doubled rulings) is no cell.
    EXPECT_EQ(RulingGrids({H(0, 0, 203), H(0, 6, 203), H(0, 60, 203), V(0, 0, 63), V(200, 0, 63)}, 4.0f)[0].cells,
              (std::vector<GridCell>{Cell(3, 9, 200, 60)}));
    EXPECT_TRUE(RulingGrids({}, 4.0f).empty());
}

// Two broken segments (the right half of the middle ruling across and the
// lower half of the middle ruling down are missing) join three cells into an
// L. Its box covers the cell in the corner, which was read twice; the cell
// is only the space its rulings enclose.
TEST(OcrTableCells, AnLShapedSpaceIsItsPartsNotItsBox)
{
    const std::vector<ImageRuling> rulings = {
        H(100, 100, 403), H(100, 160, 253), H(100, 220, 403), V(100, 100, 223), V(250, 100, 163), V(400, 100, 223),
    };
    const std::vector<RulingGrid> grids = RulingGrids(rulings, 4.0f);
    ASSERT_EQ(grids.size(), 1u);
    ASSERT_EQ(grids[0].cells.size(), 2u);
    const auto found = [&](const ImageBox& box) {
        for (const GridCell& cell : grids[0].cells)
            if (cell.box == box)
                return cell;
        ADD_FAILURE() << "no cell at " << box.left << "," << box.top;
        return GridCell{};
    };
    const GridCell corner = found({103, 103, 250, 160});
    const GridCell l = found({103, 103, 400, 220});
    EXPECT_TRUE(corner.parts.empty());
    EXPECT_FALSE(l.parts.empty());
    for (auto [x, y, inL] : {std::tuple{320, 130, true}, {320, 190, true}, {170, 190, true}, {170, 130, false}}) {
        EXPECT_EQ(CellHolds(l, x, y), inL) << x << "," << y;
        EXPECT_EQ(CellHolds(corner, x, y), !inL) << x << "," << y;
    }
    // Its image for recognition shows none of the corner's ink, and preparing
    // it leaves the corner as it was.
    PixHandle gray(pixCreate(500, 300, 8));
    ASSERT_TRUE(gray);
    pixSetAllArbitrary(gray.get(), 230);
    pixRasterop(gray.get(), 150, 120, 40, 20, PIX_CLR, nullptr, 0, 0);  // the corner's word
    pixRasterop(gray.get(), 300, 120, 40, 20, PIX_CLR, nullptr, 0, 0);  // the L's own word
    const PixHandle space(CellSpaceImage(gray.get(), l));
    ASSERT_TRUE(space);
    l_uint32 value = 0;
    pixGetPixel(space.get(), 170 - 103, 130 - 103, &value);
    EXPECT_EQ(value, 255u);
    pixGetPixel(space.get(), 320 - 103, 130 - 103, &value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(CellSpaceImage(gray.get(), corner), nullptr);
    EXPECT_TRUE(PrepareCellImage(gray.get(), l, 4.0f));
    pixGetPixel(gray.get(), 170, 130, &value);
    EXPECT_EQ(value, 0u);
    pixGetPixel(gray.get(), 120, 110, &value);
    EXPECT_EQ(value, 230u) << "the corner's paper keeps its value";
}

OcrWord Word(int left, int top, const char* text, bool line)
{
    OcrWord word;
    word.left = left;
    word.top = top;
    word.right = left + 40;
    word.bottom = top + 20;
    word.text = text;
    word.beginsLine = word.beginsParagraph = word.beginsBlock = line;
    return word;
}

std::string Lines(const std::vector<OcrWord>& words)
{
    std::string out;
    for (const OcrWord& word : words)
        out += (word.beginsLine && !out.empty() ? "|" : out.empty() ? "" : " ") + word.text;
    return out;
}

// The page's misread words inside the grid give way to the cells' words,
// row by row, a cell's second line after its row; words around stay.
TEST(OcrTableCells, CellWordsTakeThePlaceOfThePageWordsInTheGrid)
{
    const std::vector<OcrWord> page = {Word(100, 50, "Above", true), Word(110, 110, "310:", true),
                                       Word(210, 110, "528", false), Word(100, 300, "Below", true),
                                       Word(200, 300, "it", false)};
    const ImageBox grid{100, 100, 300, 200};
    std::vector<CellWords> cells = {
        {Cell(200, 100, 300, 150), {Word(210, 110, "620", true)}},
        {Cell(100, 150, 200, 200), {Word(110, 160, "95", true)}},
        {Cell(100, 100, 200, 150), {Word(110, 110, "310", true), Word(110, 130, "net", true)}},
        {Cell(200, 150, 300, 200), {}},
    };
    const std::vector<OcrWord> words = WordsWithGridCells(page, grid, cells);
    EXPECT_EQ(Lines(words), "Above|310 620|net|95|Below it");
    ASSERT_EQ(words.size(), 7u);
    EXPECT_TRUE(words[1].beginsBlock);   // the table is a block of its own
    EXPECT_FALSE(words[3].beginsBlock);
    EXPECT_TRUE(words[5].beginsBlock);   // and so is what follows it
    EXPECT_EQ(words[6].text, "it");
    EXPECT_FALSE(words[6].beginsLine);
    // No page word in the grid: the table goes before the first word below
    // its top.
    EXPECT_EQ(Lines(WordsWithGridCells({Word(100, 50, "Above", true), Word(100, 300, "Below", true)}, grid,
                                       {{Cell(100, 100, 200, 150), {Word(110, 110, "310", true)}}})),
              "Above|310|Below");
}

// A cell the recogniser read nothing in keeps the page's words there; a
// cell merged over two rows goes with the first, and the row beside its
// lower half is a row of its own.
TEST(OcrTableCells, NoCellsTextIsLostAndMergedCellsKeepTheRowsApart)
{
    const ImageBox grid{100, 100, 400, 200};
    const std::vector<OcrWord> page = {Word(110, 130, "Basin", true), Word(210, 110, "N-0l", false),
                                       Word(310, 110, "12,5", false), Word(210, 160, "N-02", true),
                                       Word(310, 160, "l4,l", false)};
    std::vector<CellWords> cells = {
        {Cell(100, 100, 200, 200), {Word(110, 130, "Basin", true)}},
        {Cell(200, 100, 300, 150), {Word(210, 110, "N-01", true)}},
        {Cell(300, 100, 400, 150), {}},  // read nothing: the page's "12,5" stays
        {Cell(200, 150, 300, 200), {Word(210, 160, "N-02", true)}},
        {Cell(300, 150, 400, 200), {Word(310, 160, "14,1", true)}},
    };
    EXPECT_EQ(Lines(WordsWithGridCells(page, grid, cells)), "Basin N-01 12,5|N-02 14,1");
}

// Within a cell "mg/l" read as "mg/1" or "mg/|" where the page read it
// right: the page's letter serves. Figures keep the cell's reading, and so
// does a word the two read differently otherwise.
TEST(OcrTableCells, ALetterTheCellPassTookForAOneTakesThePagesReading)
{
    const struct {
        const char* cell;
        const char* page;
        const char* kept;
    } cases[] = {
        {"mg/1", "mg/l", "mg/l"}, {"mg/|", "mg/l", "mg/l"}, {"|nlet", "Inlet", "Inlet"},
        {"14,1", "14,l", "14,1"}, {"N-01", "N-0l", "N-01"}, {"mg/1", "mg/L", "mg/1"},
        {"mg/1", "mg/ll", "mg/1"}, {"mg/1", "kg/l", "mg/1"},
    };
    const ImageBox grid{100, 100, 300, 150};
    for (const auto& c : cases) {
        const std::vector<OcrWord> words =
            WordsWithGridCells({Word(212, 112, c.page, true)}, grid, {{Cell(200, 100, 300, 150), {Word(210, 110, c.cell, true)}}});
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].text, c.kept) << c.cell << " / " << c.page;
    }
}

// Each cell is read in turn, and a cancel set while the cells are read
// stops before the next cell; a page of more cells than the bound keeps the
// page's reading alone and reads none.
TEST(OcrTableCells, TheCellsAreReadUntilACancelAndNotAtAllPastTheBound)
{
    auto gridOf = [](size_t count) {
        RulingGrid grid{ImageBox{0, 0, 100, static_cast<int>(20 * count)}, {}};
        for (size_t i = 0; i < count; ++i)
            grid.cells.push_back(Cell(0, static_cast<int>(20 * i), 100, static_cast<int>(20 * i + 20)));
        return std::vector<RulingGrid>{grid};
    };
    const std::vector<OcrWord> page = {Word(10, 0, "page", true)};
    int reads = 0;
    bool cancel = false;
    const CellReader reader = [&](const GridCell& cell) {
        ++reads;
        cancel = reads == 2;  // the user cancels while the second cell is read
        return std::optional<std::vector<OcrWord>>(std::vector<OcrWord>{Word(cell.box.left + 10, cell.box.top, "cell", true)});
    };
    const std::function<bool()> cancelled = [&] { return cancel; };

    std::vector<OcrWord> words = page;
    EXPECT_FALSE(ReadGridCells(gridOf(5), reader, cancelled, words));
    EXPECT_EQ(reads, 2);

    for (const size_t count : {kMaxRecognisedCells, kMaxRecognisedCells + 1}) {
        reads = 0;
        words = page;
        EXPECT_TRUE(ReadGridCells(gridOf(count), reader, nullptr, words));
        const bool read = count <= kMaxRecognisedCells;
        EXPECT_EQ(reads, read ? static_cast<int>(count) : 0) << count;
        EXPECT_EQ(words.size(), read ? count : 1u) << count;
        EXPECT_EQ(words.front().text, read ? "cell" : "page") << count;
    }
}

}  // namespace

namespace {

// What is left of a painted-out ruling at a cell's edges (a sliver along the
// left edge, a dash at the right end of the words' line, a stub under the
// words at the bottom) was read as a quote, a colon or a dot beside the
// cell's words. It goes; the words' strokes, which reach further into the
// cell, stay, and so does a cell whose only ink is a dash in its middle.
TEST(OcrTableCells, RulingRemnantsAtACellsEdgesAreNoInk)
{
    PixHandle gray(pixCreate(400, 200, 8));
    ASSERT_TRUE(gray);
    pixSetAllArbitrary(gray.get(), 235);
    const GridCell cell = Cell(100, 50, 300, 130);
    auto dark = [&](int left, int top, int width, int height) {
        pixRasterop(gray.get(), left, top, width, height, PIX_CLR, nullptr, 0, 0);
    };
    dark(100, 60, 3, 60);   // a sliver along the left edge
    dark(296, 85, 4, 6);    // a dash at the right edge
    dark(150, 127, 20, 3);  // a stub at the bottom
    dark(120, 80, 6, 24);   // a word's strokes, near the left edge
    dark(140, 80, 60, 24);
    ASSERT_TRUE(PrepareCellImage(gray.get(), cell, 4.0f));
    auto at = [&](int x, int y) {
        l_uint32 value = 0;
        pixGetPixel(gray.get(), x, y, &value);
        return value;
    };
    struct Case {
        int x, y;
        bool ink;
        const char* what;
    };
    for (const Case& c : {Case{101, 90, false, "the sliver"}, Case{298, 88, false, "the dash"},
                          Case{160, 128, false, "the stub"}, Case{122, 90, true, "the stroke near the edge"},
                          Case{170, 90, true, "the word"}})
        EXPECT_EQ(at(c.x, c.y) < 100, c.ink) << c.what;

    PixHandle lone(pixCreate(400, 200, 8));
    pixSetAllArbitrary(lone.get(), 235);
    pixRasterop(lone.get(), 190, 88, 20, 4, PIX_CLR, nullptr, 0, 0);  // "-": nothing to report
    EXPECT_TRUE(PrepareCellImage(lone.get(), cell, 4.0f));
}

}  // namespace
