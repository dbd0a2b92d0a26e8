// The state that the passes over one page share: the recording stamps node
// sequence numbers, each replay publishes the node it hands over, the text
// device numbers words, and the analysis draw device fills the filled-area
// list and the clipped-glyph table, which the page load hands on to the word
// extraction in the raw page.
// Every variable is thread_local: each thread that converts, loads or renders
// a page has its own copy, so no lock is needed; within one thread one page
// run at a time is assumed. The functions never fail.
#pragma once

#include "model/Geometry.h"

#include <cstdint>
#include <vector>

struct PathGroup;
struct ImageRecord;

// Render modes of the draw device.
constexpr int RENDER_MODE_ANALYSIS = 0;  // collect records, paint no glyph
constexpr int RENDER_MODE_PAINT = 1;     // paint everything, collect nothing

// One text node that lost glyphs to the clip of the analysis render.
struct ClippedGlyphEntry {
    int nodeIndex = 0;                     // the node's index in that replay
    std::vector<std::uint16_t> positions;  // glyph positions within the text item, ascending
    bool operator==(const ClippedGlyphEntry&) const = default;
};

// A painted area in points on the page (origin top left, y downward).
struct FilledArea {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool operator==(const FilledArea&) const = default;
};

// Next sequence number for a stamped node. Never reset: numbers rise for the
// life of the thread and are compared only within one page.
extern thread_local int g_nodeSequenceCounter;
// 1-based position in the recording of the node being handed to a device;
// 0 before the first node of a replay.
extern thread_local int g_currentNodeIndex;
// Sequence number of the last stamped node handed over in the replay.
extern thread_local int g_currentNodeSequence;
// 1 while a node of invisible text is handed over, else 0.
extern thread_local int g_invisibleTextFlag;
// Next word id of the text device; 0 with every new text page.
extern thread_local int g_wordIdCounter;
// Position of the glyph being extracted within its text item.
extern thread_local int g_glyphIndex;
// Once-per-document decision whether unknown glyph names are hexadecimal
// codes; both go back to 0 when a document is opened (ResetGlyphNameScan).
extern thread_local int g_glyphNameScanDone;
extern thread_local int g_hexGlyphNames;
// Resolution of the analysis render; device pixels become points by the
// factor 72 / g_analysisDpi.
extern thread_local float g_analysisDpi;
extern thread_local int g_renderMode;
// The mode in force before the outermost open tile.
extern thread_local int g_savedRenderMode;
// Glyphs the clip of the analysis render cut away, in replay order.
extern thread_local std::vector<ClippedGlyphEntry> g_clippedGlyphs;
// Boxes of what has been painted so far on the page.
extern thread_local std::vector<FilledArea> g_filledAreas;

// Called whenever a document is opened: its first font scans its glyph names again.
void ResetGlyphNameScan();

// The document's rule for unknown glyph names on this thread: whether a font
// has decided it yet, and whether such names are hexadecimal codes. Pages
// converted on several threads hand it on from one page to the next.
struct GlyphNameRule {
    bool decided = false;
    bool hexadecimal = false;
    bool operator==(const GlyphNameRule&) const = default;
};
GlyphNameRule CurrentGlyphNameRule();
// Sets this thread's rule (an undecided rule is never hexadecimal).
void SetGlyphNameRule(GlyphNameRule rule);

// True when the rectangles, each given by two opposite corners in either
// order, overlap with a width and a height above 0 (a shared edge is no overlap).
bool IntRectsOverlap(int ax0, int ay0, int ax1, int ay1, int bx0, int by0, int bx1, int by1);

void AddFilledArea(const FilledArea& area);
// True when the box overlaps any area added so far; false for an empty list.
bool OverlapsFilledArea(int x0, int y0, int x1, int y1);

// Records the glyph at `position` of the text node g_currentNodeIndex as cut away.
void RecordClippedGlyph(std::uint16_t position);
// True when the glyph at `position` of node `nodeIndex` was recorded as cut
// away, in `table` or in this thread's table. Relies on the ascending order
// in which a replay fills the table.
bool IsClippedGlyph(const std::vector<ClippedGlyphEntry>& table, std::uint16_t position, int nodeIndex);
bool IsClippedGlyph(std::uint16_t position, int nodeIndex);

// True when `b` covers `a` to within one point on each axis.
bool RectCoveredBy(const RectF& a, const RectF& b);
// True when the overlap is above 6 points both ways, or above two thirds of
// `a`'s width and height.
bool RectsOverlapMuch(const RectF& a, const RectF& b);

// Ascending display-node index: the order in which the word extraction tests
// what was drawn after a span.
bool ComparePathGroupsByNodeIndex(const PathGroup* a, const PathGroup* b);
bool CompareImageRecordsByNodeIndex(const ImageRecord* a, const ImageRecord* b);
