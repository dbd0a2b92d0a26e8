// Pages whose text the page's rotation turned on its side or upside down. On
// a page turned on its side the lines stand vertical and are kept out of the
// flow, one line per item; on a page turned upside down the lines follow each
// other upward and each line's words run from right to left. Outputs that lay
// text out in rows and columns (spreadsheets) read such a page turned back
// upright, so that its lines become rows again, in reading order. The
// detection and the copy are pure functions over a page that stays
// unchanged; any thread may call them for its own page.
#pragma once

#include "model/TextPage.h"

#include <memory>

// 90 or 270 when vertical lines of that angle hold more of the page's words
// than all its other lines together (the page was turned, by a quarter or
// three quarters, with its text); 180 when, along the lines of the page's
// flow (table cells included), its words were drawn from right to left far
// more often than from left to right (right-to-left text aside: such a page
// reads upside down); 0 for a page that reads upright, a page without words,
// and a page where vertical text is only a label or two.
int TurnedPageAngle(const nsPDFData::CTextPage& page);

// Whether the page reads upside down (TurnedPageAngle is 180) and has no
// table in its flow, so that TurnUpsideDownPage can turn it in place.
bool ReadsUpsideDown(const nsPDFData::CTextPage& page);

// Turns the page's text, out-of-flow items and pictures by 180 degrees about
// the page's centre, in place, so that an upside-down page lays out in
// reading order. Tables are not turned (ReadsUpsideDown leaves a page with
// one alone). Pictures keep their order by y.
void TurnUpsideDownPage(nsPDFData::CTextPage& page);

// A new page with copies of the page's words, turned back by TurnedPageAngle
// so that its lines read left to right and follow each other downward, and
// with the page's width and height swapped (kept for 180 degrees). It has
// one block of one column, whose raw lines are the page's vertical lines in
// the page's reading order (neighbours on one baseline, such as the cells of
// a table row, joined into one line), then its other lines. For 180 degrees
// its raw lines are all the page's lines, table cells included, in the
// order their words were drawn, each line's words from left to right, and
// neighbours on one baseline joined. Words keep text, style, colour, links
// and reading order; pictures, paths and tables are not copied. Null when
// the page reads upright (TurnedPageAngle is 0).
std::unique_ptr<nsPDFData::CTextPage> TurnPageUpright(const nsPDFData::CTextPage& page);
