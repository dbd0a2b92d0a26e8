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

// The word's run followed by the gap (blanks or tab) after `gapOwner` on the
// page: the word's own gap unless the line goes out in reading order.
std::string WriteRtfWord(RtfWriteState& state, int lineWordCount, const nsPDFData::CTextWord& word,
                         const nsPDFData::CTextWord& gapOwner);
// The run of a recognised word after the gap to the previous word of the
// line (blanks, or a tab whose stop goes to the run state); the word's
// measured size and the gap's width come back.
std::string WriteRtfOcrWord(RtfWriteState& state, int lineWordCount, const nsPDFData::CTextWord& word,
                            const nsPDFData::CTextWord& previous, float xOrigin, float& measuredWidth,
                            float& measuredHeight, float& gapWidth);

struct RtfMeasured {
    bool ok = false;
    float width = 0.0f;
    float height = 0.0f;
};
// The word (or one blank in its font) through the state's measure callback;
// not ok without one.
RtfMeasured MeasureRtfWord(const RtfWriteState& state, const nsPDFData::CTextWord& word, bool spaceOnly);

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
std::string FormatTrailingSpaces(int count, float spacing, int scale);
// "\up" or "\dn" with the shift in half-points (as the DOCX position), or
// nothing for text on the baseline.
std::string FormatBaselineShift(float shift);
// The text in a group of its own with its shift, or unchanged on the baseline.
std::string ShiftedRunText(float shift, const std::string& text);
