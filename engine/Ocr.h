// Recognised text of a page image turned into page-model words. The OCR
// engine itself lives in Ocr.cpp (one engine object per thread, made on first
// use), in the module that the engine loads when a page first needs it
// (OcrModule.h); this header holds the conversion of its results
// (OcrPage.cpp), which needs no OCR library: pixel boxes at 288 dpi become
// points (a quarter), lines become raw lines or the blocks and paragraphs of
// plain-text output. Pure functions on the page they are given; nothing fails.
#pragma once

#include "model/Geometry.h"

#include <string>
#include <vector>

namespace nsPDFData {
class CTextLine;
class CTextPage;
}

// One word as the OCR engine reports it, in reading order.
struct OcrWord {
    int left = 0;  // pixels of the 288-dpi image
    int top = 0;
    int right = 0;
    int bottom = 0;
    std::string text;      // UTF-8
    std::string fontName;  // UTF-8; empty when the engine knows none
    int pointSize = 0;     // the engine's size with the image taken as 72 dpi (pixels)
    bool italic = false;
    bool beginsBlock = false;
    bool beginsParagraph = false;
    bool beginsLine = false;

    bool operator==(const OcrWord&) const = default;
};

// The word size: a quarter of the reported size in whole points, at least 5.
int OcrWordSize(int pointSize);

// True for text made of nothing but spaces (or nothing).
bool IsBlankOcrText(const std::string& utf8);

// Positioned words: one raw line per text line, each wrapped as a block
// (block, line, raw line with the raw line's box). A line whose first word is
// more than four times as high as the next is a drop cap: that word goes out
// of the flow on its own. Blank words are dropped; `order` counts from 0.
void CollectLinesIntoPage(const std::vector<OcrWord>& words, nsPDFData::CTextPage& page);

// The box covering the words of a collected raw line (at least one), the box
// AppendRawLineAsBlock gives the line when it wraps it.
RectF UnionOfWordBoxes(const nsPDFData::CTextLine& rawLine);

// Plain text: blocks of paragraphs (lines of kind 4) of raw lines of words
// that carry only their text.
void CollectBlocksIntoPage(const std::vector<OcrWord>& words, nsPDFData::CTextPage& page);

// Deletes this thread's OCR engine with its models (about a hundred
// megabytes a language) and the word lists no engine uses any more; the next
// page recognised on the thread makes a new one. For a thread that goes
// idle, which then gives the freed heap back (ReturnFreeHeapToSystem).
void ReleaseThreadOcrApi();
