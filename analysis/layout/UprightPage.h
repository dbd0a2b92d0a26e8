// Pages whose text the page's rotation turned on its side: their lines stand
// vertical and are kept out of the flow, one line per item. Outputs that lay
// text out in rows and columns (spreadsheets) read such a page turned back
// upright, so that its lines become rows again. Pure functions over a page
// that stays unchanged; any thread may call them for its own page.
#pragma once

#include "model/TextPage.h"

#include <memory>

// 90 or 270 when vertical lines of that angle hold more of the page's words
// than all its other lines together (the page was turned, by a quarter or
// three quarters, with its text); 0 for a page that reads upright, a page
// without words, and a page where vertical text is only a label or two.
int TurnedPageAngle(const nsPDFData::CTextPage& page);

// A new page with copies of the page's words, turned back by TurnedPageAngle
// so that its lines read left to right and follow each other downward, and
// with the page's width and height swapped. It has one block of one column,
// whose raw lines are the page's vertical lines in the page's reading order
// (neighbours on one baseline, such as the cells of a table row, joined into
// one line), then its other lines. Words keep text, style, colour, links and
// reading order; pictures, paths and tables are not copied. Null when the
// page reads upright (TurnedPageAngle is 0).
std::unique_ptr<nsPDFData::CTextPage> TurnPageUpright(const nsPDFData::CTextPage& page);
