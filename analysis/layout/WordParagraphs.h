// Word paragraphs: turns the columns of a laid-out flow page into paragraphs
// with the values a word processor needs to reproduce the page (space before,
// line spacing, indents, spacer paragraphs for larger gaps), recognising list
// items and lines that end early; table cells and out-of-flow items get the
// same treatment, and every line is fitted to its width. In place on the
// caller's page, on its thread; paragraphs and spacers belong to their
// containers. Nothing fails: empty columns give no paragraphs.
#pragma once

#include "analysis/layout/LayoutStop.h"
#include "analysis/layout/LineFitting.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"

#include <list>
#include <unordered_map>

// The whole paragraph step for one page laid out by the flow pipeline (blocks
// by y, columns by x, lines by y); uses the page's measure callback. Asks
// `stopped` as each paragraph starts: a yes ends the step at once, the page
// whole but not laid out.
void BuildWordParagraphs(nsPDFData::CTextPage& page, LayoutStop stopped = nullptr);

// The lines right above and below each text line of a page, across blocks
// and columns: rows set in columns often stand in blocks of their own.
using LineNeighbourMap = std::unordered_map<const nsPDFData::CTextLine*, NeighbourLines>;

// For every raw line in the page's blocks, the nearest line above and below
// it that overlaps it horizontally, no further away than twice the taller
// line's height.
LineNeighbourMap FindLineNeighbours(const nsPDFData::CTextPage& page);

// Replaces the column's lines by paragraphs holding them. `nextTop` is the top
// of the next block, or -1 when there is none. A line's neighbours, which
// tell its column gaps from wide word gaps, come from `neighbours` when given,
// else from the column itself. A yes of `stopped`, asked as each paragraph
// starts, puts the lines left in one last paragraph and ends.
void BuildColumnParagraphs(TextMeasureCallback measure, nsPDFData::CTextLine& column, float rightBound, float nextTop,
                           FittedFontList& fittedFonts, const LineNeighbourMap* neighbours = nullptr,
                           LayoutStop stopped = nullptr);

// Sets the spacing, line spacing and indents of one paragraph standing at
// `position` in `container`, whose lines start below `top`; spacer paragraphs
// may be inserted before it. `pageHeight` -1 means no clamp to the page.
// Returns the paragraph's bottom; `maxRight` receives its largest line end.
float SetParagraphSpacing(nsPDFData::CTextLine& paragraph, std::list<nsPDFData::CTextBase*>& container,
                          std::list<nsPDFData::CTextBase*>::iterator position, float left, float top, float right,
                          float nextTop, float& maxRight, float pageHeight, FittedFontList& fittedFonts,
                          TextMeasureCallback measure);

// Inserts spacer paragraphs (exact line spacing) standing for `gap` points
// before `before`: 10 points each while 20 or more remain, then one for the
// rest in whole twentieths. Spacers are line copies when `asCopies`. Returns
// the part of the gap below a twentieth of a point.
float InsertSpacerParagraphs(std::list<nsPDFData::CTextBase*>& container,
                             std::list<nsPDFData::CTextBase*>::iterator before, float gap, bool asCopies);

// Paragraphs inside every cell that has content; returns the table's bottom.
float LayoutTableCellParagraphs(nsPDFData::CLogicTable& table, FittedFontList& fittedFonts,
                                TextMeasureCallback measure);

// Wraps the item's line or table into a paragraph inside a new column (the
// item's object becomes that column), sets its line spacing and fits it.
void LayoutOutOfFlowParagraph(OutOfFlowItem& item, FittedFontList& fittedFonts, TextMeasureCallback measure);
