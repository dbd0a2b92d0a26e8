/*
 * Keeps the state of one render per thread, so renders on different threads do not disturb each
 * other, and supplies the rectangle tests and sort orders that work on page records. Path
 * collection adds filled areas and asks for overlaps with them; clipped glyphs are filed under the
 * current node's index, which must be set before a glyph is recorded. The functions here only add
 * to the two lists.
 */
#include "engine/devices/AnalysisState.h"

#include "model/PageRecords.h"

#include <algorithm>
#include <cstdlib>

thread_local int g_nodeSequenceCounter = 0;
thread_local int g_currentNodeIndex = 0;
thread_local int g_currentNodeSequence = 0;
thread_local int g_invisibleTextFlag = 0;
thread_local int g_wordIdCounter = 0;
thread_local int g_glyphIndex = 0;
thread_local int g_glyphNameScanDone = 0;
thread_local int g_hexGlyphNames = 0;
thread_local float g_analysisDpi = 120.0f;
thread_local int g_renderMode = RENDER_MODE_ANALYSIS;
thread_local int g_savedRenderMode = RENDER_MODE_ANALYSIS;
thread_local std::vector<ClippedGlyphEntry> g_clippedGlyphs;
thread_local std::vector<FilledArea> g_filledAreas;

void ResetGlyphNameScan()
{
    g_glyphNameScanDone = 0;
    g_hexGlyphNames = 0;
}

GlyphNameRule CurrentGlyphNameRule()
{
    return GlyphNameRule{g_glyphNameScanDone != 0, g_hexGlyphNames != 0};
}

void SetGlyphNameRule(GlyphNameRule rule)
{
    g_glyphNameScanDone = rule.decided ? 1 : 0;
    // An undecided rule drops its hexadecimal part, which leaves the same state as
    // ResetGlyphNameScan.
    g_hexGlyphNames = rule.decided && rule.hexadecimal ? 1 : 0;
}

namespace {

// Accepts corners in any order: x 30 and 10 give a left side of 10 and a width of 20.
RectF CornersToRect(int x0, int y0, int x1, int y1)
{
    // The extents in a wide type: corners may lie an int's range apart.
    return RectF{static_cast<float>(std::min(x0, x1)), static_cast<float>(std::min(y0, y1)),
                 static_cast<float>(std::llabs(static_cast<long long>(x1) - x0)),
                 static_cast<float>(std::llabs(static_cast<long long>(y1) - y0))};
}

}  // namespace

bool IntRectsOverlap(int ax0, int ay0, int ax1, int ay1, int bx0, int by0, int bx1, int by1)
{
    RectF overlap;
    RectIntersection(CornersToRect(ax0, ay0, ax1, ay1), CornersToRect(bx0, by0, bx1, by1), overlap);
    // An overlap needs both width and height; sharing an edge is not enough.
    return overlap.width > 0 && overlap.height > 0;
}

void AddFilledArea(const FilledArea& area)
{
    g_filledAreas.push_back(area);
}

bool OverlapsFilledArea(int x0, int y0, int x1, int y1)
{
    return std::any_of(g_filledAreas.begin(), g_filledAreas.end(), [&](const FilledArea& a) {
        return IntRectsOverlap(a.x0, a.y0, a.x1, a.y1, x0, y0, x1, y1);
    });
}

void RecordClippedGlyph(std::uint16_t position)
{
    // Only the last entry is extended, so a node that comes up again after another one gets a
    // second entry.
    if (!g_clippedGlyphs.empty() && g_clippedGlyphs.back().nodeIndex == g_currentNodeIndex) {
        g_clippedGlyphs.back().positions.push_back(position);
        return;
    }
    g_clippedGlyphs.push_back(ClippedGlyphEntry{g_currentNodeIndex, {position}});
}

bool IsClippedGlyph(std::uint16_t position, int nodeIndex)
{
    return IsClippedGlyph(g_clippedGlyphs, position, nodeIndex);
}

// Relies on ascending node indexes in the table and ascending positions in each entry, as it stops
// at the first larger value. The inner break leaves one entry only, so a further entry of the same
// node is still searched.
bool IsClippedGlyph(const std::vector<ClippedGlyphEntry>& table, std::uint16_t position, int nodeIndex)
{
    for (const ClippedGlyphEntry& entry : table) {
        if (entry.nodeIndex < nodeIndex)
            continue;
        if (entry.nodeIndex > nodeIndex)
            return false;
        for (std::uint16_t p : entry.positions) {
            if (p == position)
                return true;
            if (p > position)
                break;
        }
    }
    return false;
}

bool RectCoveredBy(const RectF& a, const RectF& b)
{
    RectF i;
    RectIntersection(a, b, i);
    // Allows just under one unit of `a` to stick out on each axis: of a width of 10, 9.5 inside is
    // enough and 9 is not.
    return i.width > 0 && i.height > 0 && i.width > a.width - 1 && i.height > a.height - 1;
}

bool RectsOverlapMuch(const RectF& a, const RectF& b)
{
    RectF i;
    RectIntersection(a, b, i);
    if (!(i.width > 0 && i.height > 0))
        return false;
    if (i.width > 6 && i.height > 6)
        return true;
    // Small overlaps are measured against `a` alone, so swapping the arguments can change the
    // answer.
    return i.width > a.width * 2 / 3 && i.height > a.height * 2 / 3;
}

bool ComparePathGroupsByNodeIndex(const PathGroup* a, const PathGroup* b)
{
    // Equal indexes compare as neither before the other, so only a stable sort keeps their order.
    return a->nodeIndex < b->nodeIndex;
}

bool CompareImageRecordsByNodeIndex(const ImageRecord* a, const ImageRecord* b)
{
    return a->nodeIndex < b->nodeIndex;
}
