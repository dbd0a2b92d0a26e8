// Sections and text boxes of pages recognised by OCR: each block of the page
// is written as its columns' paragraphs closed by section properties (page
// size, zero margins, unequal columns), and out-of-flow items (vertical text,
// lines and tables moved out of the flow) as absolutely placed VML text boxes.
// Writer thread only; nothing fails. The text boxes come back as bare w:pict
// elements: the page body puts them into a paragraph.
#pragma once

#include "model/Geometry.h"
#include "model/TextMeasureCallback.h"
#include "writers/common/PackageRelationship.h"

#include <cstddef>
#include <string>
#include <vector>

struct OutOfFlowItem;

namespace nsPDFData {
class CTextLine;
}

// The paragraphs of every column of the block followed by its section
// properties; "" for a block without columns. The paragraphs start below
// `top` and the last line of each column runs to `nextTop` (the next block's
// top, or the page height). `bottomSoFar` grows to the block's expected
// bottom. `notFinal` is false only for the last block of the document, whose
// section properties then end the body.
std::wstring BuildOcrBlock(TextMeasureCallback measure, bool continuous, bool notFinal, nsPDFData::CTextLine& block, float top, float nextTop,
                           float& bottomSoFar, bool firstBlock, int position,
                           std::vector<PackageRelationship>& relationships, float pageWidth, float pageHeight);

// How far column i (from 1) indents its opening column break: the x of the
// last line of column i - 1, from that column's left (0 for the first), when
// column i has more room than that; else 0.
float PreviousColumnTailOffset(const std::vector<const nsPDFData::CTextLine*>& columns, std::size_t index,
                               float pageWidth);

// The section properties closing the block: continuous or from a new page,
// the page size, zero margins and, for two or more columns, their widths.
// Wrapped in a paragraph unless this is the body's final section.
std::wstring BuildOcrSectionProperties(const nsPDFData::CTextLine& block, bool continuous, bool wrapped,
                                       float pageWidth, float pageHeight);

// The same for a section without columns.
std::wstring BuildOcrPageSectionProperties(bool continuous, bool wrapped, float pageWidth, float pageHeight);

// A text box for an out-of-flow item: vertical within 2 degrees of 90 (read
// bottom to top) or 270 (top to bottom), else horizontal; "" when the item
// holds no line. A horizontal line much taller than its text is first moved
// down and shrunk, in the item and in the page model.
std::wstring BuildOcrOutOfFlowBox(TextMeasureCallback measure, std::vector<PackageRelationship>& relationships,
                                  int position, OutOfFlowItem& item);

// A horizontal text box around `box` (a little wider and taller, so that
// Word does not wrap the line) holding the line's paragraphs.
std::wstring BuildOcrTextBox(TextMeasureCallback measure, int position, std::vector<PackageRelationship>& relationships, const RectF& box,
                             nsPDFData::CTextLine& line, bool outOfFlow);
