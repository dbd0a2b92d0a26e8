// The ends and gaps of pages recognised by OCR in Word: the close of a page
// without blocks (its bookmark and its section properties), and the vertical
// gap before a block of several columns, written as a spacer paragraph in a
// one-column section of its own. Writer thread only; nothing fails.
#pragma once

#include <string>

namespace nsPDFData {
class CTextLine;
}

// The paragraph holding the bookmark "PageMark<n>" (id n - 1) and the page's
// section properties: a section break in a paragraph when `inParagraph` is set
// (every page but the last), else the body's final section properties.
std::wstring BuildOcrPageEnd(int pageNumber, float pageWidth, float pageHeight, bool inParagraph);

struct OcrBlockGap {
    std::wstring text;
    bool emitted = false;  // a spacer and a section break were written
    float offset = 0.0f;   // the caller starts the block's paragraphs at block.y - offset

    bool operator==(const OcrBlockGap&) const = default;
};

// The gap between `previousBottom` and the block's top. Nothing is written
// for a gap of at most 0.95 pt or a block of exactly one child line (the
// paragraphs then make the gap); otherwise one spacer paragraph of the gap's
// height, with the page's bookmark when `bookmark` is set, and a section break
// (continuous when `continuous` is set).
OcrBlockGap BuildOcrBlockGap(int pageNumber, float previousBottom, const nsPDFData::CTextLine& block,
                             bool continuous, bool bookmark, float pageWidth, float pageHeight);
