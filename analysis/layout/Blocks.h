// Block clean-up after line assembly: tables become blocks, blocks that
// overlap vertically and columns that overlap horizontally are merged, and
// lines that still overlap inside a column are resolved (moved out of the
// flow, merged, joined or spread evenly). Also the font-size statistics of
// table wrapping and of the OCR pipelines. All in place on the caller's page,
// on its thread; objects merged away are deleted, objects moved out of the
// flow pass to the page's out-of-flow items. Nothing fails.
#pragma once

#include "model/TextPage.h"

#include <functional>
#include <list>
#include <map>
#include <vector>

// Integer font size (the word size truncated toward zero) to number of words.
using SizeCounts = std::map<int, int>;

// Moves the table of every area of the page's table list into a new table
// block (block -> column -> table, all with the table's box) at the end of the
// block list, then deletes the areas and empties the list.
void WrapTablesAsBlocks(nsPDFData::CTextPage& page, bool unifyFontSize);

// Gives every word in the table's cells the table's most common integer size.
void UnifyTableFontSize(nsPDFData::CLogicTable& table);

// Merges blocks whose boxes overlap by more than 1 pt vertically.
void MergeOverlappingBlocks(nsPDFData::CTextPage& page);
// Merges the columns of a block whose boxes overlap horizontally.
void MergeOverlappingColumns(nsPDFData::CTextLine& block);
// Resolves lines that still overlap inside every column of every block.
void ResolveOverlappingLines(nsPDFData::CTextPage& page);
// The walk the flow and the reflow overlap resolution share: `join` first
// merges or moves the overlapping lines of every column of a block, putting
// the repeated words it takes out into `dropped`; then `spread` spaces the
// lines of each column, and the block's box is recomputed. The dropped words
// are deleted once every block is done.
using ColumnJoin = std::function<void(nsPDFData::CTextLine& column, std::vector<nsPDFData::CTextWord*>& dropped)>;
using ColumnSpread = std::function<void(nsPDFData::CTextLine& column)>;
void ResolveBlockOverlaps(nsPDFData::CTextPage& page, const ColumnJoin& join, const ColumnSpread& spread);

// Spreads the lines of a run over [top, bottom] in proportion to their
// measured text heights. A run whose lines measure nothing is left alone.
void DistributeLinesVertically(const std::vector<nsPDFData::CTextLine*>& run, float top, float bottom,
                               TextMeasureCallback measure);
// Moves the words of a line down by `shift`, sets their heights to their
// measured height times `scale`, and keeps their bottoms above `bottomLimit`.
void ScaleLineWords(nsPDFData::CTextLine& line, float shift, float scale, float bottomLimit);

// The size with the most words; on equal counts the smaller; 0 for none.
int MostFrequentSize(const SizeCounts& sizeCounts);
int MostCommonWordSize(const nsPDFData::CTextLine& rawLine);
void SetLineWordSize(nsPDFData::CTextLine& rawLine, int size);
// Sets the size of every word of the column's lines in [first, last); when
// first equals last and is not the column's end, of that one line.
void SetWordSizeInLineRange(nsPDFData::CTextLine& column, std::list<nsPDFData::CTextBase*>::iterator first,
                            std::list<nsPDFData::CTextBase*>::iterator last, int size);
