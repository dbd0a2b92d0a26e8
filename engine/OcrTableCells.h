// The cells of the ruled grids found on a page image, and the page's words
// with those inside a grid replaced by the words recognised cell by cell.
// Read as lines across the page, a table row runs from cell to cell over
// wide gaps, where the recogniser invents punctuation and misreads digits;
// within its own cell a number reads as it stands. Pure functions on the
// calling thread; nothing fails: what cannot be analysed gives no cells.
#pragma once

#include "engine/Ocr.h"
#include "engine/OcrImage.h"

#include <cstddef>
#include <functional>
#include <optional>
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

// One space that rulings enclose. Where rulings are broken the space need
// not be a rectangle (two missing segments make an L): it is then the union
// of `parts`, and its box also covers pieces of its neighbours.
struct GridCell {
    ImageBox box;
    std::vector<ImageBox> parts;  // empty when the space is the whole box

    bool operator==(const GridCell&) const = default;
};

// Whether the point lies in the cell's own space.
bool CellHolds(const GridCell& cell, int x, int y);

// One grid of rulings that meet, with the spaces its rulings enclose: a
// merged cell is one space, whatever rows or columns it spans.
struct RulingGrid {
    ImageBox box;
    std::vector<GridCell> cells;  // by the top of their boxes, then by their left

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
// Only the cell's own space is looked at and changed. Cells without ink are
// not recognised at all.
bool PrepareCellImage(Pix* gray, const GridCell& cell, float pixelsPerPoint);

// For a cell that is no rectangle: a copy of its box from `gray` with what
// lies outside its space white, so that a neighbour's text is not read with
// it. Null for a plain cell or when the copy cannot be made; the caller owns
// the copy.
Pix* CellSpaceImage(Pix* gray, const GridCell& cell);

// The words recognised in one cell, in the cell's own reading order; a cell
// with ink that the recogniser read nothing in has none.
struct CellWords {
    GridCell cell;
    std::vector<OcrWord> words;
};

// `pageWords` with the words whose middle lies in a cell of the grid replaced
// by the cells' words, where the first of them stood (or before the first
// word below the grid's top). A cell whose recognition gave no word keeps the
// page's words in it; page words in no cell of `cells` (cells without ink)
// are left out. A cell word the page read the same but for a letter the cell
// pass took for a one (beside no digit) or a bar takes the page's reading. The table is a block of its own: each row of cells (cells
// whose boxes start at the row's top) is one line, left to right, followed by
// the further lines of its cells and by the lines of cells that span rows
// below it; the page's next word begins a block.
std::vector<OcrWord> WordsWithGridCells(const std::vector<OcrWord>& pageWords, const ImageBox& grid,
                                        std::vector<CellWords> cells);

// Past this many cells with ink on a page, the page's own reading serves: a
// cell takes about as long as a line, and a page of thousands of cells would
// take minutes.
inline constexpr size_t kMaxRecognisedCells = 400;

// Reads one cell: its words, or nothing when recognition failed or was
// cancelled.
using CellReader = std::function<std::optional<std::vector<OcrWord>>(const GridCell&)>;

// `words` with each grid's words replaced by its cells' words (as
// WordsWithGridCells), each cell read by `readCell`. The cancel is looked at
// before each cell. Grids of more than kMaxRecognisedCells cells in all are
// not read: `words` stay as they are. False when a cell could not be read or
// the cancel was set.
bool ReadGridCells(const std::vector<RulingGrid>& grids, const CellReader& readCell,
                   const std::function<bool()>& cancelled, std::vector<OcrWord>& words);
