// Runs of the rich-text writer: one per word, with the formatting that
// changed since the previous run of the line and the groups of link fields,
// underline, strike-through and highlight, which nest in that order. The run
// state of the line lives in RtfWriteState::runState; every word's font and
// colours are registered in the document's tables. Worker thread only.
#pragma once

#include "model/LinkKind.h"
#include "writers/rtf/RtfWriteState.h"

#include <string>
#include <vector>

namespace nsPDFData {
class CTextWord;
}

// The writer's words and runs (CRtfWriter::WriteWord, WriteRun, WriteOcrWord,
// WriteOcrRun, MeasureWord) are defined in RtfRuns.cpp.

struct RtfMeasured {
    bool ok = false;
    float width = 0.0f;
    float height = 0.0f;
};
// The groups still open at a line's end, closed; then a fresh run state for
// the next line.
std::string ResetRtfRunState(RtfRunState& state);

// Run pieces.
std::string FormatHyperlinkFieldStart(LinkKind linkKind, const std::wstring& target);
std::string FormatUnderlineOpen(int underlineColour, int kind);
std::string FormatStrikeOpen(int kind);
std::string FormatHighlightOpen(int highlightColour);
std::string FormatCharacterSpacing(float spacing, int scale);
// "\tx" + twips for every stop, in ascending order, each once.
std::string FormatTabStops(std::vector<int> stops);
// A tab to `position` (points) with its own stop: "\tx" + twips + "\tab",
// nothing for a position of 0 or less. The runs of a paragraph hand their
// stops to the paragraph's properties instead (FormatTabStops), where every
// reader applies them, and write the bare "\tab".
std::string FormatTabStop(float position);
std::string FormatTrailingSpaces(int count, float spacing, int scale);
// "\up" or "\dn" with the shift in half-points (as the DOCX position), or
// nothing for text on the baseline.
std::string FormatBaselineShift(float shift);
// The text in a group of its own with its shift, or unchanged on the baseline.
std::string ShiftedRunText(float shift, const std::string& text);
