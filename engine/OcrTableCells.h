// The cells of the ruled grids found on a page image, and the page's words
// with those inside a grid replaced by the words recognised cell by cell.
// Read as lines across the page, a table row runs from cell to cell over
// wide gaps, where the recogniser invents punctuation and misreads digits;
// within its own cell a number reads as it stands. Pure functions on the
// calling thread; nothing fails: what cannot be analysed gives no cells.
#pragma once

#include "engine/Ocr.h"
#include "engine/OcrImage.h"

#include <vector>

struct Pix;

// A rectangle of the image, in pixels (right and bottom exclusive).
struct ImageBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const ImageBox&) const = default;
};

// One grid of rulings that meet, with the spaces its rulings enclose: a
// merged cell is one space, whatever rows or columns it spans.
struct RulingGrid {
    ImageBox box;
    std::vector<ImageBox> cells;  // top to bottom, then left to right

    bool operator==(const RulingGrid&) const = default;
};

// The grids the rulings form. `pixelsPerPoint` is the image's resolution over
// 72: rulings that end within two points of each other meet, and spaces
// narrower or lower than four points (between doubled rulings, past a
// ruling's end) are no cells.
std::vector<RulingGrid> RulingGrids(const std::vector<ImageRuling>& rulings, float pixelsPerPoint);

// Makes the cell of the 8-bit `gray` image ready for recognition on its own
// and says whether it holds ink (at least a square point of pixels far darker
// than the cell's paper). The grain of the paper turns white: the recogniser
// stretches the contrast of what it reads, and in a cell or a gap between
// cells the grain of a scan became stray punctuation and misread digits.
// Cells without ink are not recognised at all.
bool PrepareCellImage(Pix* gray, const ImageBox& cell, float pixelsPerPoint);

// The words recognised in one cell, in the cell's own reading order.
struct CellWords {
    ImageBox cell;
    std::vector<OcrWord> words;
};

// `pageWords` with the words whose middle lies in `grid` replaced by the
// cells' words, where the first of them stood (or before the first word below
// the grid's top). The table is a block of its own: each row of cells (cells
// whose middles lie within the first cell's height) is one line, left to
// right, its cells' own lines following it, and the page's next word begins
// a block.
std::vector<OcrWord> WordsWithGridCells(const std::vector<OcrWord>& pageWords, const ImageBox& grid,
                                        std::vector<CellWords> cells);
