// Page-model text for the tests of table areas analysed by their text: blocks
// of several raw lines (a paragraph the extraction kept together), a fixed
// text measurer, and copies of a page's text as a table analysis gets them.
#pragma once

#include "analysis/tables/Rulings.h"
#include "model/TextPage.h"

#include <string>
#include <vector>

namespace areatest {

// One block (one column) at x whose raw lines start at y, y + step, ... ;
// each line's words as AddTextLine lays them out (5 pt a character, 10 pt
// high). With `runsOn` the order ids continue from line to line (wrapped
// text) and from the page's last word; otherwise each line starts 100 ids
// after the text before it ended.
nsPDFData::CTextLine* AddParagraph(nsPDFData::CTextPage& page, float x, float y, float step,
                                   const std::vector<std::vector<std::wstring>>& lines, bool runsOn = true);

// Heights 10 and widths 5 a character, whatever the font.
bool FixedMeasure(const std::wstring& text, const std::wstring& family, float size, bool bold, bool italic,
                  float& width, float& height);

// Copies of every top-level block of the page (owned by the caller).
LineCopyList CopyPageLines(const nsPDFData::CTextPage& page);

// The words of each raw line of each item of each row: rows[i][j][k] is the
// text of raw line k of item j of row i, words joined by a space.
std::vector<std::vector<std::vector<std::wstring>>> RowTexts(const LineCopyList& rows);

// A table area (x, y, w, h) with its four border rulings.
std::unique_ptr<PageArea> NewFramedArea(float x, float y, float w, float h);

// The ruling boxes of a list.
std::vector<RectF> RulingBoxes(const RulingList& rulings);

}  // namespace areatest
