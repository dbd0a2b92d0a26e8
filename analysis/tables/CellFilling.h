// Fills one table cell: gathers the page text lying in it (from line copies
// of the area), arranges it into visual lines as the cell's content, and sets
// the cell's borders from the area's attached rulings and its fill from the
// fill colour map. Words moved into a cell get order -1 and are then owned by
// the cell's content; words dropped as repeats get order -2 and stay owned by
// the page, which removes them afterwards. One thread per page; nothing fails.
#pragma once

#include "analysis/tables/FillColorMap.h"
#include "analysis/tables/Rulings.h"
#include "model/Geometry.h"
#include "model/TextPage.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// Word order marks left for the page's text removal.
inline constexpr int kWordMovedToCell = -1;
inline constexpr int kWordDropped = -2;

// The cell's box from the table's row and column positions.
RectF CellBox(const LogicTableCell& cell, const nsPDFData::CLogicTable& table);

// Takes the blocks (or the parts of blocks left of the cell's right edge) that
// lie in the cell out of `lines` (sorted by y) into `scratch`.
void GatherCellText(const LogicTableCell& cell, const nsPDFData::CLogicTable& table, LineCopyList& lines,
                    LineCopyList& scratch);

// Joins blocks of the scratch list that repeat each other or continue each
// other on one line.
void MergeCellBlocks(LineCopyList& scratch);

// Arranges the scratch blocks into visual lines as the cell's content, which
// then owns their words; empties the scratch list.
void BuildCellContent(LogicTableCell& cell, LineCopyList& scratch);

// The pieces joined into rulings, sorted along each ruling on first use, so
// that the piece standing for a long ruling of many pieces at a position is
// found without walking them all; picks as PickVerticalRulingPiece and
// PickHorizontalRulingPiece do. Borrows the rulings: keep it no longer than
// they live unchanged. One thread.
class RulingPieceIndex {
public:
    const ShapeSegment* Pick(const ShapeSegment& ruling, bool alongX, float position);

private:
    struct Sorted {
        std::vector<std::uint32_t> order;  // piece indices by start, then index
        std::vector<float> starts;         // their starts, ascending
        std::vector<float> reach;          // the furthest end up to each one
    };
    std::unordered_map<const ShapeSegment*, Sorted> sorted_[2];
    std::vector<std::uint32_t> hits_;
};

// Sets the cell's four borders from the area's attached rulings and its fill
// colour from the map (none when `colourMap` is null). `pieces`, when given,
// finds the rulings' pieces for every cell of the table.
void SetCellBordersAndFill(const PageArea& area, std::vector<PathGroup*>& filledRects,
                           const nsPDFData::CLogicTable& table, LogicTableCell& cell,
                           const FillColorMap* colourMap, const FillColorTable& colourTable,
                           RulingPieceIndex* pieces = nullptr);

// For a one-column block: some word's centre lies at or left of the cell's
// right edge (or beyond it). False for blocks of two or more columns.
bool HasWordBeforeCellRight(nsPDFData::CTextLine& block, const RectF& cellBox);
bool HasWordBeyondCellRight(nsPDFData::CTextLine& block, const RectF& cellBox);

// A new block with the words of `block` whose centres lie at or left of the
// cell's right edge (taken from the front of each raw line), or null.
nsPDFData::CTextLineCopy* SplitBlockAtCellRight(const RectF& cellBox, nsPDFData::CTextLine& block);

// Marks every word of the block dropped and deletes the block (a copy: the
// words stay with the page).
void DiscardMergedBlock(nsPDFData::CTextLineCopy* block);

// Marks each word of the raw line as moved into a cell.
void MarkLineWordsMoved(nsPDFData::CTextLine& rawLine);

// The ruling, or the piece joined into it, that stands for it at y (at x).
const ShapeSegment* PickVerticalRulingPiece(const ShapeSegment& ruling, float y);
const ShapeSegment* PickHorizontalRulingPiece(const ShapeSegment& ruling, float x);

// Fill one border of the cell from a ruling piece at the given position.
void SetLeftBorder(const ShapeSegment& piece, LogicTableCell& cell, float y);
void SetRightBorder(const ShapeSegment& piece, LogicTableCell& cell, float y);
void SetTopBorder(const ShapeSegment& piece, LogicTableCell& cell, float x);
void SetBottomBorder(const ShapeSegment& piece, LogicTableCell& cell, float x);
