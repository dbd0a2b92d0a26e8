#include "engine/OcrTableCells.h"

#include <gtest/gtest.h>

#include <string>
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
    EXPECT_EQ(grids[0].cells, (std::vector<ImageBox>{{103, 103, 400, 160}, {103, 163, 250, 220}, {253, 163, 400, 220}}));
    EXPECT_EQ(grids[1].cells, (std::vector<ImageBox>{{103, 503, 300, 560}}));
    // A space lower than four points (between doubled rulings) is no cell.
    EXPECT_EQ(RulingGrids({H(0, 0, 203), H(0, 6, 203), H(0, 60, 203), V(0, 0, 63), V(200, 0, 63)}, 4.0f)[0].cells,
              (std::vector<ImageBox>{{3, 9, 200, 60}}));
    EXPECT_TRUE(RulingGrids({}, 4.0f).empty());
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
        {{200, 100, 300, 150}, {Word(210, 110, "620", true)}},
        {{100, 150, 200, 200}, {Word(110, 160, "95", true)}},
        {{100, 100, 200, 150}, {Word(110, 110, "310", true), Word(110, 130, "net", true)}},
        {{200, 150, 300, 200}, {}},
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
                                       {{{100, 100, 200, 150}, {Word(110, 110, "310", true)}}})),
              "Above|310|Below");
}

}  // namespace
