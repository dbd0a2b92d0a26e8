// The flow of OCR pages in the rich-text writer: every recognised line placed
// at its recognised height by empty paragraphs of exact height, with exact
// line spacing, a character scale that fits it into the room it had, and a
// tab stop at its left edge. The fraction of a point that whole twips lose is
// carried to the next gap in the state (carriedFraction), and so is a gap too
// small for a paragraph of its own (runState.spacePending). Builders over the
// writer's state; worker thread only.
#pragma once

#include "writers/rtf/RtfWriteState.h"

#include <string>
#include <vector>

struct OutOfFlowItem;

namespace nsPDFData {
class CTextBase;
class CTextLine;
class CTextPage;
}

// What one OCR line's runs measured.
struct RtfOcrLine {
    std::string runs;
    float width = 0.0f;        // words and gaps
    float firstOffset = 0.0f;  // first word x - x origin
    float tallest = 0.0f;      // tallest measured word height
    float tallestSize = 0.0f;  // that word's font size
    std::vector<int> tabStops; // twips of the stops the runs' tabs go to
};

// The writer's OCR text flow, blocks, paragraphs and lines (CRtfWriter::
// WriteOcrTextFlow, WriteOcrBlock, WriteOcrParagraphs, WriteOcrParagraph,
// WriteOcrGapAfterTable, WriteOcrLine, WriteOcrFloatingLine) are defined in
// RtfOcrFlow.cpp.
// `tabStops`: the stops the line's runs go to (twips), written with the
// properties so that every reader applies them.
std::string FormatOcrParagraphProperties(RtfWriteState& state, bool multiple, float spacing, float indent, int scale,
                                         float origin, bool inTable, const std::vector<int>& tabStops = {});
// Empty paragraphs of exact height from `current` down to `target`.
std::string FormatOcrVerticalGap(RtfWriteState& state, float target, float current, float carried, bool inTable);
std::string FormatOcrVerticalFill(RtfWriteState& state, float height, float carried);

// (spacing in points, multiple) of an OCR line.
struct OcrLineHeightResult {
    float spacing = 0.0f;
    bool multiple = false;
};
OcrLineHeightResult OcrLineHeight(float distance, float tallest, float size);
// Scale in percent that fits `width` into `room`: 100 when it fits, otherwise
// trunc(room / width x 100) kept within 1..100.
int OcrFitScale(float room, float width);
