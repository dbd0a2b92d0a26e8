// Small page-model fixtures for the table tests: stroked lines, filled
// rectangles, words in one-line blocks, and ruled grids, built straight into
// the model the way the graphics import and the word extraction leave them.
#pragma once

#include "model/TextPage.h"

#include <memory>
#include <string>
#include <vector>

namespace tabletest {

struct Rgb {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

// A stroked straight segment from (x0, y0) to (x1, y1); its own box covers
// the points and the line width on the far sides, as the import makes it.
ShapeSegment* NewStroke(float x0, float y0, float x1, float y1, float lineWidth = 0.0f, Rgb colour = {});

// A stroked path group holding one segment; `sequence` is its z order.
PathGroup* NewLineGroup(float x0, float y0, float x1, float y1, float lineWidth = 0.0f, Rgb colour = {},
                        int sequence = 0);

// A filled rectangle path group (four straight sides) of the given colour.
PathGroup* NewFilledRect(float x, float y, float w, float h, Rgb colour, int sequence = 0);

// A stroked rectangle outline (four straight sides) as one group.
PathGroup* NewStrokedRectangle(float x, float y, float w, float h);

// A path group with one curved piece inside the box.
PathGroup* NewCurve(float x, float y, float w, float h);

// Adds horizontal lines at `rows` across [columns.front(), columns.back()]
// and vertical lines at `columns` down [rows.front(), rows.back()].
void AddGrid(nsPDFData::CTextPage& page, const std::vector<float>& rows, const std::vector<float>& columns,
             float lineWidth = 0.5f);

// Adds one block (one column, one raw line) of words to the page. The words
// are laid out from `x`, each character 5 pt wide with a 3 pt gap between
// words, 10 pt high from `y`. Order ids continue from the page's last word.
nsPDFData::CTextLine* AddTextLine(nsPDFData::CTextPage& page, float x, float y,
                                  const std::vector<std::wstring>& words);

// The cell whose top-left slot is (row, column), or null.
const LogicTableCell* CellAt(const nsPDFData::CLogicTable& table, int row, int column);

// The number of raw lines of a cell's content (0 without content).
size_t ContentLineCount(const LogicTableCell& cell);

// A page of the given size.
std::unique_ptr<nsPDFData::CTextPage> NewPage(float width = 600.0f, float height = 800.0f);

// The words of all raw lines still in the page's flow, in block order.
std::vector<std::wstring> FlowWords(const nsPDFData::CTextPage& page);

}  // namespace tabletest
