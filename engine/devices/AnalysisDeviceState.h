// What the analysis draw device keeps while it runs, shared by its library
// callbacks (AnalysisDrawDevice.cpp) and the collection behind them
// (AnalysisCollection.cpp). Private to those two files: one device's state
// serves one render on one thread. The collection never throws; a false
// answer means what was collected could not be kept.
#pragma once

#include "engine/devices/AnalysisRecords.h"
#include "engine/devices/AnalysisState.h"
#include "engine/devices/Fitz.h"
#include "engine/devices/FontSideTable.h"

#include <cstddef>
#include <vector>

namespace analysis_device {

struct ClipLevel {
    fz_irect scissor;
    bool colored;  // what is drawn at this level is shown in colour (not into a mask)
    // What is painted at this level shows, fully, over the whole scissor: every
    // clip open is an upright rectangle, no mask or see-through group is open.
    bool exact = false;
    // What is painted at this level lets what lies under it show through: a
    // soft mask, or a group painted partly or blended, is open.
    bool seeThrough = false;
    // This level by itself shows what is painted inside fully over its
    // scissor (an upright rectangle, a group drawn fully and normally).
    bool plain = false;
    // A soft mask whose content is being drawn at this level (DevBeginMask):
    // made of its content's luminosity, or else of its alpha. It is full (it
    // lets all of what is painted through it show) within `full`, and
    // nothing outside, unless `partial`: something drawn into it may leave
    // it anywhere between.
    bool making = false;
    bool luminosity = false;
    bool partial = false;
    fz_irect full = fz_empty_irect;
};

struct TileLevel {
    fz_rect area;
    fz_rect view;
    float xstep;
    float ystep;
    fz_matrix ctm;
    fz_irect outerScissor;
};

// No path collected yet: below every sequence a node is stamped with.
constexpr int kNoPathSequence = -1;

struct DeviceState {
    fz_device* draw = nullptr;  // owned
    fz_path* emptyPath = nullptr;  // owned: stands in for a text clip that keeps nothing
    fz_irect destBox{};
    std::vector<ClipLevel> clips;  // the base level first
    std::vector<TileLevel> tiles;
    PathRecords paths;
    // The sequence of the last path collected and where its first record
    // stands in `paths`: a stroke that shares its fill's sequence comes
    // right after the fill (PageRecording), and is folded into it.
    int lastPathSequence = kNoPathSequence;
    size_t lastPathAt = 0;
    std::vector<ImageAreaRecord> areas;
    std::vector<PathItem> items;  // the path being collected
    bool itemsFailed = false;
    // The page's fonts, to know those whose glyph shapes cannot be read;
    // borrowed, may be null.
    const FontSideTable* fonts = nullptr;
};

struct AnalysisDevice {
    fz_device super;
    DeviceState* state;  // owned; deleted by the drop hook
};

inline DeviceState* StateOf(fz_device* dev)
{
    return reinterpret_cast<AnalysisDevice*>(dev)->state;
}

inline bool Analysing()
{
    return g_renderMode == RENDER_MODE_ANALYSIS;
}

inline float PointsPerPixel()
{
    return g_analysisDpi > 0.0f ? 72.0f / g_analysisDpi : 1.0f;
}

inline const fz_irect& Scissor(const DeviceState* st)
{
    return st->clips.back().scissor;
}

// A clip is in force while anything is open above the base level.
inline bool ClipInForce(const DeviceState* st)
{
    return st->clips.size() > 1;
}

inline IntRect ToIntRect(const fz_irect& r)
{
    return IntRect{r.x0, r.y0, r.x1, r.y1};
}

inline Affine ToAffine(const fz_matrix& m)
{
    return Affine{m.a, m.b, m.c, m.d, m.e, m.f};
}

inline fz_irect Bounded(fz_rect r, const DeviceState* st)
{
    return fz_intersect_irect(fz_irect_from_rect(r), Scissor(st));
}

inline void ToRgb(fz_context* ctx, fz_colorspace* cs, const float* color, fz_color_params params, float rgb[3])
{
    rgb[0] = rgb[1] = rgb[2] = 0.0f;
    if (cs && color)
        fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, params);
}

// Leaves the path's items in st->items; false when they could not be kept.
bool ReadItems(fz_context* ctx, DeviceState* st, const fz_path* path);
// One closed subpath of four straight sides, each level or plumb on the page.
bool IsUprightRectangle(const std::vector<PathItem>& items, const Affine& m);

// A fill painted partly (`alpha` below 1, or at a see-through level) hides
// nothing under it.
bool CollectFill(DeviceState* st, const fz_irect& painted, const float rgb[3], float alpha,
                 const fz_matrix& ctm) noexcept;
bool CollectStroke(DeviceState* st, const fz_irect& painted, const float rgb[3], float alpha, float lineWidth,
                   int dashKind, const fz_matrix& ctm) noexcept;
// `opaque`: the picture itself hides what lies under it (no transparency).
bool RecordImageArea(DeviceState* st, const fz_matrix& ctm, bool opaque) noexcept;
bool RecordShadeArea(DeviceState* st, const fz_irect& box) noexcept;

// `exact`: what is painted inside shows fully over the whole scissor;
// `seeThrough`: what is painted inside lets what lies under it show (as it
// does inside any level that does).
bool PushClip(DeviceState* st, fz_irect scissor, bool colored, bool exact = false, bool seeThrough = false) noexcept;
void PopClip(DeviceState* st);

// Notes a painting into the soft mask being made, if one is: `full`, where
// it makes the mask full, for a fill of an upright rectangle that shows
// fully, in white for a mask of luminosity; null for any other painting,
// which leaves the mask partial.
void NoteMaskPainting(DeviceState* st, const fz_irect* full) noexcept;
// Whether a painting into a soft mask is being noted (NoteMaskPainting).
bool MakingMask(const DeviceState* st) noexcept;
// The mask made at the top level is used from now on: one full within a
// rectangle and nothing outside is a clip to that rectangle, which hides
// what lies under what is painted through it; any other lets what lies
// under show.
void UseMadeMask(DeviceState* st) noexcept;

[[noreturn]] void OutOfMemory(fz_context* ctx);

// Records every glyph of the text that the scissor cuts too much of.
bool TestGlyphs(fz_context* ctx, const FontSideTable* fonts, const fz_text* text, fz_matrix ctm,
                const fz_stroke_state* stroke,
                fz_irect scissor);
// Paints the glyph pictures with colour of their own, which the analysis
// paints even while it leaves text out.
void PaintColorGlyphs(fz_context* ctx, DeviceState* st, const fz_text* text, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params);

// The union of the parts of the tile copies that the library paints inside
// the scissor and the destination.
fz_irect TileCopiesUnion(const TileLevel& t, fz_irect destBox);

}  // namespace analysis_device
