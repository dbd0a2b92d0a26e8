// What the parts of the rich-text writer share while a document is built: the
// document with its font and colour tables, the measure callback, the shape
// id sequence, the place on the page the flow has reached and the run state
// of the line being written. CRtfWriter owns one; the flow, run, table, shape
// and OCR parts read and change it through the reference they are given.
// Worker thread only.
#pragma once

#include "model/TextMeasureCallback.h"
#include "writers/rtf/RtfDocument.h"

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

class CRtfWriter;
namespace nsPDFData {
class CTextBase;
class CTextWord;
}

// The formatting a run left behind, for the next run of the same line.
struct RtfRunAttributes {
    int fontIndex = 0;
    std::wstring linkTarget;
    float size = 0.0f;
    int colourIndex = 0;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool link = false;
    bool underline = false;
    int strikeKind = 0;
    int underlineKind = 0;
    int underlineColour = 0;   // colour-table number (index + 1)
    bool highlight = false;
    int highlightColour = 0;   // colour-table number (index + 1)

    bool operator==(const RtfRunAttributes&) const = default;
};

// Run state of one page; reset at the end of every line.
struct RtfRunState {
    std::optional<RtfRunAttributes> last;
    int runNumber = 1;
    bool fresh = false;
    bool lineStart = true;
    float previousRight = -1.0f;
    bool spacePending = false;
    float pendingSpace = 0.0f;
    int openGroups = 0;  // braces the line's runs opened and have not closed
    // Twips of the tab stops the runs of the paragraph being written used;
    // the paragraph writes them with its properties.
    std::vector<int> tabStops;
};

struct RtfWriteState {
    // The writer that owns this state; the parts reach its flow, runs and
    // tables through it.
    CRtfWriter* writer = nullptr;
    // OCR documents take plain twips and place recognised lines by height.
    bool ocr = false;
    // The open document, null when none.
    std::unique_ptr<CRtfDocument> document;
    TextMeasureCallback measure = nullptr;
    // Shape ids: seeded with the same value for every document, so that the
    // same pages always give the same file.
    std::minstd_rand shapeIds;

    float pageHeight = 0.0f;
    float pageWidth = 0.0f;
    bool columnsOpen = false;
    int pageNumber = 0;
    float blockBottom = 0.0f;
    float carriedFraction = 0.0f;
    // The line the OCR flow places next; borrowed from the page.
    const nsPDFData::CTextBase* nextLine = nullptr;
    RtfRunState runState;
};

// Points in the twips of the state's kind of document.
int RtfTwips(const RtfWriteState& state, float points);
int NextRtfShapeId(RtfWriteState& state);

// The font-table number of the word's font, added to the table when new;
// 0 without a document.
int RegisterRtfFont(RtfWriteState& state, const nsPDFData::CTextWord& word);
// The colour-table index of the colour (channels 0..1 when `normalised`,
// else 0..255), added when new; 0 without a document.
int RegisterRtfColour(RtfWriteState& state, bool normalised, double red, double green, double blue);
