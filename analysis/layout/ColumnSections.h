// Column sections: the horizontal gaps between the columns of each block
// (kept as heap rectangles in the block's ownedObjects), and the merging of
// consecutive blocks whose gaps line up into one multi-column block (flow
// pages) or into the block with more columns (boxed pages). In place on the
// caller's page, on its thread; blocks and columns merged away are deleted,
// their lines always kept. Nothing fails.
#pragma once

#include "analysis/layout/LayoutStop.h"
#include "analysis/layout/LineAssembly.h"
#include "model/TextPage.h"

#include <list>
#include <utility>
#include <vector>

// Frees every rectangle of a gap list and empties it.
void ClearRectList(std::vector<RectF*>& list);
// Appends a heap copy of `rect`.
void AppendRectCopy(std::vector<RectF*>& list, const RectF& rect);
// RectIntersection of the rectangles of two lists paired by index.
std::vector<RectF> IntersectRectPairs(const std::vector<RectF>& first, const std::vector<RectF>& second,
                                      const std::vector<std::pair<size_t, size_t>>& pairs);
// Copies of the rectangles of a list (a block's column gaps, in order of x),
// held by value so that a section's gaps outlive the blocks they came from.
std::vector<RectF> CopyRectList(const std::vector<RectF*>& list);

// Rebuilds the block's gaps {x, 0, w, 0}: left of the first column, between
// columns and right of the last, after sorting the columns by x. Columns at
// most 1 pt apart are joined unless one starts with a table.
void ComputeColumnGaps(nsPDFData::CTextLine& block, float pageWidth);

// Merges the lines of `source` into `target` in vertical order: a line that
// overlaps a target line gives it its words, any other line is inserted by
// position. Lines that were inserted leave `source`. Returns `target`.
nsPDFData::CTextLine& MergeColumnLines(nsPDFData::CTextLine& source, nsPDFData::CTextLine& target);

// Merges columns (sorted by x) into `target`.
void MergeColumnsInto(std::vector<nsPDFData::CTextLine*> columns, nsPDFData::CTextLine& target);

// A block whose columns each hold one raw line becomes one column, one line.
void JoinSingleLineColumns(nsPDFData::CTextLine& block);

// Replaces the blocks [first, end) of `blocks` by one new block with a column
// per interval between the gap midpoints; a column that fits no interval goes
// to the nearest one. Returns the new block's position.
std::list<nsPDFData::CTextBase*>::iterator MergeSectionBlocks(std::list<nsPDFData::CTextBase*>& blocks,
                                                              std::list<nsPDFData::CTextBase*>::iterator first,
                                                              std::list<nsPDFData::CTextBase*>::iterator end,
                                                              const std::vector<RectF>& sectionGaps);

// True when any line of any column of the block is a table.
bool BlockContainsTable(const nsPDFData::CTextLine& block);

// True when, in every gap interval that has columns both in the section and in
// the block (at least one), the block's columns start with the order id right
// after the section's last one there.
bool ColumnsContinueOrder(size_t intervals, const std::vector<nsPDFData::CTextLine*>& sectionBlocks,
                          const std::vector<RectF>& sectionGaps, const nsPDFData::CTextLine& block);

// Flow pages: runs of blocks whose gaps line up become one block whose columns
// hold the text of the whole region in reading order. Ends between two
// blocks when `stopped` asks it to.
void BuildColumnSections(nsPDFData::CTextPage& page, LayoutStop stopped = nullptr);
// Boxed pages: neighbouring blocks whose gaps correspond one to one merge.
// Ends between two pairs when `stopped` asks it to.
void MergeBlocksByColumnGaps(nsPDFData::CTextPage& page, LayoutStop stopped = nullptr);
