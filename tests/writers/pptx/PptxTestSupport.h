// Small slide contexts and page-model pieces for the presentation writer
// tests; the page builders and package readers of the Word writer tests serve
// here too.
#pragma once

#include "model/PageRecords.h"
#include "tests/support/FakeMeasure.h"
#include "tests/writers/docx/DocxTestSupport.h"
#include "writers/pptx/PptxSlideContext.h"

#include <initializer_list>
#include <string>

namespace pptxtest {

using namespace docxtest;

inline SlideContext FakeContext()
{
    SlideContext context;
    context.measure = pwtest::FakeMeasure;
    return context;
}

// A word at (x, y) with the given width and height.
inline nsPDFData::CTextWord* PlacedWord(const std::wstring& text, float x, float y, float width, float height,
                                        float size = 10.0f)
{
    nsPDFData::CTextWord* word = Word(text, L"Arial", size);
    word->x = x;
    word->y = y;
    word->width = width;
    word->height = height;
    return word;
}

inline nsPDFData::CTextLine* Boxed(nsPDFData::CTextLine* line, float x, float y, float width, float height)
{
    line->x = x;
    line->y = y;
    line->width = width;
    line->height = height;
    return line;
}

inline ShapeSegment* Segment(float x0, float y0, float x1, float y1)
{
    auto* segment = new ShapeSegment();
    segment->startX = segment->control1X = segment->control2X = x0;
    segment->startY = segment->control1Y = segment->control2Y = y0;
    segment->endX = x1;
    segment->endY = y1;
    segment->alpha = 255.0;
    segment->lineWidth = 1.0f;
    return segment;
}

// A table with the given row and column lines and no cells.
inline nsPDFData::CLogicTable* Table(std::initializer_list<float> rows, std::initializer_list<float> columns)
{
    auto* table = new nsPDFData::CLogicTable();
    table->rowLines = rows;
    table->columnLines = columns;
    table->x = table->columnLines.front();
    table->y = table->rowLines.front();
    table->width = table->columnLines.back() - table->x;
    table->height = table->rowLines.back() - table->y;
    return table;
}

inline LogicTableCell* AddCell(nsPDFData::CLogicTable& table, int r1, int c1, int r2, int c2)
{
    auto* cell = new LogicTableCell();
    cell->firstRow = r1;
    cell->firstColumn = c1;
    cell->lastRow = r2;
    cell->lastColumn = c2;
    table.cells.push_back(cell);
    return cell;
}

inline int Count(const std::wstring& text, const std::wstring& needle)
{
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

}  // namespace pptxtest
