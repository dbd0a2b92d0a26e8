#include "engine/devices/AnalysisDrawDevice.h"

#include "engine/devices/AnalysisState.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>
#include <utility>

// How this file meets the library: every callback first hands the call to the
// draw device (which may raise a library error; the callback frames hold only
// plain data, so that is safe), then asks the library for what it needs
// (bounds, colour, the path's items), and last runs the C++ collection in a
// function that catches everything. A failure there becomes a library error
// raised from the callback, never a C++ exception through a library frame.

namespace {

struct ClipLevel {
    fz_irect scissor;
    bool colored;  // the destination at this level has colour (not an alpha mask)
    // What is painted at this level shows, fully, over the whole scissor: every
    // clip open is an upright rectangle, no mask or see-through group is open.
    bool exact = false;
};

struct TileLevel {
    fz_rect area;
    fz_rect view;
    float xstep;
    float ystep;
    fz_matrix ctm;
    fz_irect outerScissor;
};

struct DeviceState {
    fz_device* draw = nullptr;  // owned
    fz_path* emptyPath = nullptr;  // owned: stands in for a text clip that keeps nothing
    fz_irect destBox{};
    std::vector<ClipLevel> clips;  // the base level first
    std::vector<TileLevel> tiles;
    std::vector<PathRecord> paths;
    std::unordered_map<int, size_t> firstPathBySequence;
    std::vector<ImageAreaRecord> areas;
    std::vector<PathItem> items;  // the path being collected
    bool itemsFailed = false;
};

struct AnalysisDevice {
    fz_device super;
    DeviceState* state;  // owned; deleted by the drop hook
};

DeviceState* StateOf(fz_device* dev)
{
    return reinterpret_cast<AnalysisDevice*>(dev)->state;
}

bool Analysing()
{
    return g_renderMode == RENDER_MODE_ANALYSIS;
}

float PointsPerPixel()
{
    return g_analysisDpi > 0.0f ? 72.0f / g_analysisDpi : 1.0f;
}

const fz_irect& Scissor(const DeviceState* st)
{
    return st->clips.back().scissor;
}

// A clip is in force while anything is open above the base level.
bool ClipInForce(const DeviceState* st)
{
    return st->clips.size() > 1;
}

IntRect ToIntRect(const fz_irect& r)
{
    return IntRect{r.x0, r.y0, r.x1, r.y1};
}

Affine ToAffine(const fz_matrix& m)
{
    return Affine{m.a, m.b, m.c, m.d, m.e, m.f};
}

fz_irect Bounded(fz_rect r, const DeviceState* st)
{
    return fz_intersect_irect(fz_irect_from_rect(r), Scissor(st));
}

void ToRgb(fz_context* ctx, fz_colorspace* cs, const float* color, fz_color_params params, float rgb[3])
{
    rgb[0] = rgb[1] = rgb[2] = 0.0f;
    if (cs && color)
        fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, params);
}

// ---- Path items ----

void AddItem(void* arg, PathItem item)
{
    auto* st = static_cast<DeviceState*>(arg);
    try {
        st->items.push_back(item);
    } catch (...) {
        st->itemsFailed = true;
    }
}

void WalkMove(fz_context*, void* arg, float x, float y) { AddItem(arg, {PathItem::Move, x, y}); }
void WalkLine(fz_context*, void* arg, float x, float y) { AddItem(arg, {PathItem::Line, x, y}); }
void WalkCurve(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3)
{
    AddItem(arg, {PathItem::Curve, x1, y1, x2, y2, x3, y3});
}
void WalkClose(fz_context*, void* arg) { AddItem(arg, {PathItem::Close}); }

const fz_path_walker kItemWalker = {WalkMove, WalkLine, WalkCurve, WalkClose,
                                    nullptr, nullptr, nullptr, nullptr};

// Leaves the path's items in st->items; false when they could not be kept.
bool ReadItems(fz_context* ctx, DeviceState* st, const fz_path* path)
{
    st->items.clear();
    st->itemsFailed = false;
    fz_walk_path(ctx, path, &kItemWalker, st);
    return !st->itemsFailed;
}

// One closed subpath of four straight sides, each level or plumb on the page.
bool IsUprightRectangle(const std::vector<PathItem>& items, const Affine& m)
{
    std::vector<std::pair<float, float>> corners;
    for (size_t i = 0; i < items.size(); ++i) {
        const PathItem& item = items[i];
        if (item.kind == PathItem::Curve || (item.kind == PathItem::Move && i != 0))
            return false;
        if (item.kind == PathItem::Close)
            continue;
        corners.emplace_back(m.a * item.x1 + m.c * item.y1 + m.e, m.b * item.x1 + m.d * item.y1 + m.f);
    }
    if (corners.size() == 5 && std::fabs(corners[4].first - corners[0].first) < 0.01f &&
        std::fabs(corners[4].second - corners[0].second) < 0.01f)
        corners.pop_back();
    if (corners.size() != 4)
        return false;
    for (size_t i = 0; i < 4; ++i) {
        const auto& [x0, y0] = corners[i];
        const auto& [x1, y1] = corners[(i + 1) % 4];
        if (std::fabs(x1 - x0) > 0.01f && std::fabs(y1 - y0) > 0.01f)
            return false;
    }
    return true;
}

// ---- Collection (C++ side; never lets an exception out) ----

bool AppendRecords(DeviceState* st, std::vector<PathRecord>&& records) noexcept
{
    try {
        for (PathRecord& r : records) {
            st->firstPathBySequence.try_emplace(r.nodeSequence, st->paths.size());
            st->paths.push_back(std::move(r));
        }
        return true;
    } catch (...) {
        return false;
    }
}

void SetBox(PathRecord& r, const IntRect& box)
{
    r.x0 = r.clipX0 = box.x0;
    r.y0 = r.clipY0 = box.y0;
    r.x1 = r.clipX1 = box.x1;
    r.y1 = r.clipY1 = box.y1;
}

bool CollectFill(DeviceState* st, const fz_irect& painted, const float rgb[3], float alpha,
                 const fz_matrix& ctm) noexcept
{
    try {
        const float s = PointsPerPixel();
        PathRecord head;
        head.filled = 1;
        SetBox(head, MakeIntRect(std::min(painted.x0, painted.x1) * s, std::min(painted.y0, painted.y1) * s,
                                 std::max(painted.x0, painted.x1) * s, std::max(painted.y0, painted.y1) * s));
        head.nodeSequence = g_currentNodeSequence;
        head.nodeIndex = g_currentNodeIndex;
        float recorded[3];
        RecordedColor(rgb, alpha, recorded);
        head.R = recorded[0];
        head.G = recorded[1];
        head.B = recorded[2];
        return AppendRecords(st, CollectFillPathRecords(head, ClipInForce(st), st->items, ToAffine(ctm), s));
    } catch (...) {
        return false;
    }
}

// The stroke of a path that was also filled joins the fill's record.
void FoldStrokeIntoFill(PathRecord& fill, const StrokeLook& look)
{
    for (PathSegment& seg : fill.segments) {
        seg.stroked = 1;
        seg.R = look.R;
        seg.G = look.G;
        seg.B = look.B;
        seg.dashKind = look.dashKind;
        seg.lineWidth = look.width;
    }
    if (!fill.segments.empty()) {
        const float half = fill.segments.front().lineWidth / 2;
        const IntRect box = MakeIntRect(fill.x0 - half, fill.y0 - half, fill.x1 + half, fill.y1 + half);
        fill.x0 = box.x0;
        fill.y0 = box.y0;
        fill.x1 = box.x1;
        fill.y1 = box.y1;
    }
}

bool CollectStroke(DeviceState* st, const fz_irect& painted, const float rgb[3], float alpha, float lineWidth,
                   int dashKind, const fz_matrix& ctm) noexcept
{
    try {
        const float s = PointsPerPixel();
        // The scale along x of the device matrix: on an unrotated page its
        // first element, and still the line's scale on a turned page.
        const float scaleX = std::hypot(ctm.a, ctm.b);
        float recorded[3];
        RecordedColor(rgb, alpha, recorded);
        const StrokeLook look{recorded[0], recorded[1], recorded[2], scaleX * lineWidth * s, dashKind};

        auto found = st->firstPathBySequence.find(g_currentNodeSequence);
        if (found != st->firstPathBySequence.end() && st->paths[found->second].visible == 1) {
            PathRecord& fill = st->paths[found->second];
            FoldStrokeIntoFill(fill, look);
            NormalizeThinRectPath(fill);
            return true;
        }
        PathRecord head;
        const float grow = scaleX * lineWidth * s;
        const IntRect clip = MakeIntRect(painted.x0 * s - grow, painted.y0 * s - grow, painted.x1 * s + grow,
                                         painted.y1 * s + grow);
        head.clipX0 = clip.x0;
        head.clipY0 = clip.y0;
        head.clipX1 = clip.x1;
        head.clipY1 = clip.y1;
        head.nodeSequence = g_currentNodeSequence;
        const size_t at = st->paths.size();
        if (!AppendRecords(st, CollectStrokePathRecords(head, ClipInForce(st), st->items, look, ToAffine(ctm), s)))
            return false;
        NormalizeThinRectPath(st->paths[at]);
        return true;
    } catch (...) {
        return false;
    }
}

bool AddArea(DeviceState* st, const ImageAreaRecord& r) noexcept
{
    try {
        AddFilledArea(FilledArea{r.x0, r.y0, r.x1, r.y1});
        st->areas.push_back(r);
        return true;
    } catch (...) {
        return false;
    }
}

// `opaque`: the picture itself hides what lies under it (no transparency).
bool RecordImageArea(DeviceState* st, const fz_matrix& ctm, bool opaque) noexcept
{
    const fz_irect box = Bounded(fz_transform_rect(fz_unit_rect, ctm), st);
    ImageAreaRecord r;
    if (fz_is_empty_irect(box) || !MakeImageAreaRecord(ToIntRect(box), ClipInForce(st), PointsPerPixel(), r))
        return true;
    const bool upright = (ctm.b == 0 && ctm.c == 0) || (ctm.a == 0 && ctm.d == 0);
    r.opaque = opaque && upright && st->clips.back().exact ? 1 : 0;
    return AddArea(st, r);
}

bool RecordShadeArea(DeviceState* st, const fz_irect& box) noexcept
{
    return AddArea(st, MakeShadeAreaRecord(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0, PointsPerPixel()));
}

bool PushClip(DeviceState* st, fz_irect scissor, bool colored, bool exact = false) noexcept
{
    try {
        st->clips.push_back(
            ClipLevel{fz_intersect_irect(scissor, Scissor(st)), colored, exact && st->clips.back().exact});
        return true;
    } catch (...) {
        return false;
    }
}

void PopClip(DeviceState* st)
{
    if (st->clips.size() > 1)
        st->clips.pop_back();
}

bool RecordClipped(int position) noexcept
{
    try {
        RecordClippedGlyph(static_cast<std::uint16_t>(position));
        return true;
    } catch (...) {
        return false;
    }
}

[[noreturn]] void OutOfMemory(fz_context* ctx)
{
    fz_throw(ctx, FZ_ERROR_MEMORY, "analysis device: cannot keep what it collected");
}

// ---- Glyphs ----

bool IsColorGlyph(const fz_font* font, int gid)
{
    return font->t3procs && font->t3flags && gid >= 0 && gid < 256 && (font->t3flags[gid] & FZ_DEVFLAG_COLOR);
}

// Records every glyph of the text that the scissor cuts too much of. Glyph
// positions count every item of the text object from 0, skipped ones too.
bool TestGlyphs(fz_context* ctx, const fz_text* text, fz_matrix ctm, const fz_stroke_state* stroke,
                fz_irect scissor)
{
    int position = 0;
    const float grow = stroke ? std::max(stroke->linewidth, 1.0f) * fz_matrix_expansion(ctm) / 2 : 0.0f;
    for (const fz_text_span* span = text->head; span; span = span->next) {
        for (int i = 0; i < span->len; ++i, ++position) {
            const fz_text_item& item = span->items[i];
            if (item.gid < 0 || IsColorGlyph(span->font, item.gid))
                continue;
            fz_matrix trm = span->trm;
            trm.e = item.x;
            trm.f = item.y;
            fz_rect bound = fz_bound_glyph(ctx, span->font, item.gid, fz_concat(trm, ctm));
            if (grow > 0)
                bound = fz_expand_rect(bound, grow);
            const fz_irect glyph = fz_irect_from_rect(bound);
            if (fz_is_empty_irect(glyph))
                continue;
            if (GlyphCutByScissor(ToIntRect(glyph), ToIntRect(scissor)) && !RecordClipped(position))
                return false;
        }
    }
    return true;
}

// Glyph pictures with colour of their own are painted even while the
// analysis leaves text out; a new text object holds just those.
fz_text* ColorGlyphsOf(fz_context* ctx, const fz_text* text)
{
    fz_text* colored = nullptr;
    fz_var(colored);
    for (const fz_text_span* span = text->head; span; span = span->next) {
        if (!span->font->t3procs)
            continue;
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            if (!IsColorGlyph(span->font, item.gid))
                continue;
            if (!colored)
                colored = fz_new_text(ctx);
            fz_matrix trm = span->trm;
            trm.e = item.x;
            trm.f = item.y;
            fz_try(ctx)
                fz_show_glyph(ctx, colored, span->font, trm, item.gid, item.ucs, span->wmode, span->bidi_level,
                              static_cast<fz_bidi_direction>(span->markup_dir),
                              static_cast<fz_text_language>(span->language));
            fz_catch(ctx)
            {
                fz_drop_text(ctx, colored);
                fz_rethrow(ctx);
            }
        }
    }
    return colored;
}

void PaintColorGlyphs(fz_context* ctx, DeviceState* st, const fz_text* text, const fz_stroke_state* stroke,
                      fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    fz_text* colored = ColorGlyphsOf(ctx, text);
    if (!colored)
        return;
    fz_try(ctx)
    {
        if (stroke)
            fz_stroke_text(ctx, st->draw, colored, stroke, ctm, cs, color, alpha, params);
        else
            fz_fill_text(ctx, st->draw, colored, ctm, cs, color, alpha, params);
    }
    fz_always(ctx)
        fz_drop_text(ctx, colored);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// ---- Tiles ----

fz_irect UnionIrect(fz_irect a, fz_irect b)
{
    if (fz_is_empty_irect(a))
        return b;
    if (fz_is_empty_irect(b))
        return a;
    return fz_irect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The union of the parts of the tile copies that the library paints inside
// the scissor and the destination: the same grid of copies it lays.
fz_irect TileCopiesUnion(const TileLevel& t, fz_irect destBox)
{
    const fz_irect clip = fz_intersect_irect(t.outerScissor, destBox);
    const fz_irect tileBox = fz_irect_from_rect(fz_transform_rect(t.view, t.ctm));
    const fz_matrix ttm = fz_invert_matrix(t.ctm);
    const fz_irect scissor =
        fz_irect_from_rect(fz_transform_rect(fz_expand_rect(fz_rect_from_irect(t.outerScissor), 1), ttm));
    const fz_irect area = fz_intersect_irect(fz_irect_from_rect(t.area), scissor);
    const fz_rect tileRect = fz_transform_rect(fz_expand_rect(fz_rect_from_irect(tileBox), 1), ttm);
    if (!(t.xstep > 0) || !(t.ystep > 0) || fz_is_empty_irect(tileBox) || fz_is_empty_irect(clip))
        return fz_empty_irect;
    const int extraX = std::max(0, static_cast<int>(tileRect.x1 - tileRect.x0 - t.xstep));
    const int extraY = std::max(0, static_cast<int>(tileRect.y1 - tileRect.y0 - t.ystep));
    const double x0 = std::floor((area.x0 - tileRect.x0 - extraX) / t.xstep);
    const double y0 = std::floor((area.y0 - tileRect.y0 - extraY) / t.ystep);
    const double x1 = std::ceil((area.x1 - tileRect.x0 + extraX) / t.xstep);
    const double y1 = std::ceil((area.y1 - tileRect.y0 + extraY) / t.ystep);
    if ((x1 - x0) * (y1 - y0) > 1e6)  // a degenerate pattern: take the area it fills
        return fz_intersect_irect(fz_irect_from_rect(fz_transform_rect(fz_rect_from_irect(area), t.ctm)), clip);
    fz_matrix origin = t.ctm;
    origin.e = static_cast<float>(tileBox.x0);
    origin.f = static_cast<float>(tileBox.y0);
    const int w = tileBox.x1 - tileBox.x0;
    const int h = tileBox.y1 - tileBox.y0;
    fz_irect all = fz_empty_irect;
    for (double y = y0; y < y1; ++y) {
        for (double x = x0; x < x1; ++x) {
            const fz_matrix m = fz_pre_translate(origin, static_cast<float>(x * t.xstep), static_cast<float>(y * t.ystep));
            const int cx = static_cast<int>(std::clamp(m.e, -1e9f, 1e9f));
            const int cy = static_cast<int>(std::clamp(m.f, -1e9f, 1e9f));
            all = UnionIrect(all, fz_intersect_irect(fz_irect{cx, cy, cx + w, cy + h}, clip));
        }
    }
    return all;
}

// ---- The device's callbacks ----

void DevFillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    DeviceState* st = StateOf(dev);
    fz_fill_path(ctx, st->draw, path, evenOdd, ctm, cs, color, alpha, params);
    if (!Analysing())
        return;
    const fz_irect painted = Bounded(fz_bound_path(ctx, path, nullptr, ctm), st);
    if (fz_is_empty_irect(painted))
        return;
    float rgb[3];
    ToRgb(ctx, cs, color, params, rgb);
    if (!ReadItems(ctx, st, path) || !CollectFill(st, painted, rgb, alpha, ctm))
        OutOfMemory(ctx);
}

void DevStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                   fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    DeviceState* st = StateOf(dev);
    fz_stroke_path(ctx, st->draw, path, stroke, ctm, cs, color, alpha, params);
    if (!Analysing())
        return;
    float expansion = fz_matrix_expansion(ctm);
    if (expansion <= 0.0f)
        expansion = 1.0f;
    float lineWidth = stroke->linewidth;
    if (lineWidth * expansion < 0.1f)
        lineWidth = 1.0f / expansion;
    // The painted outline: the path's bound widened by half the line.
    const fz_rect outline = fz_expand_rect(fz_bound_path(ctx, path, nullptr, ctm), lineWidth * expansion / 2);
    const fz_irect painted = Bounded(outline, st);
    if (fz_is_empty_irect(painted))
        return;
    const int dashKind = stroke->dash_len > 0
                             ? ClassifyDashPattern(stroke->dash_list, std::min(stroke->dash_len, 32), ctm.a, ctm.b,
                                                   ctm.c, ctm.d)
                             : 0;
    float rgb[3];
    ToRgb(ctx, cs, color, params, rgb);
    if (!ReadItems(ctx, st, path) || !CollectStroke(st, painted, rgb, alpha, lineWidth, dashKind, ctm))
        OutOfMemory(ctx);
}

void DevClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm, fz_rect scissor)
{
    DeviceState* st = StateOf(dev);
    fz_clip_path(ctx, st->draw, path, evenOdd, ctm, scissor);
    const fz_rect bound = fz_intersect_rect(fz_bound_path(ctx, path, nullptr, ctm), scissor);
    const bool rectangle = ReadItems(ctx, st, path) && IsUprightRectangle(st->items, ToAffine(ctm));
    if (!PushClip(st, fz_irect_from_rect(bound), st->clips.back().colored, rectangle))
        OutOfMemory(ctx);
}

void DevClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                       fz_matrix ctm, fz_rect scissor)
{
    DeviceState* st = StateOf(dev);
    fz_clip_stroke_path(ctx, st->draw, path, stroke, ctm, scissor);
    const fz_rect bound = fz_intersect_rect(fz_bound_path(ctx, path, stroke, ctm), scissor);
    if (!PushClip(st, fz_irect_from_rect(bound), st->clips.back().colored))
        OutOfMemory(ctx);
}

void DevFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                 const float* color, float alpha, fz_color_params params)
{
    DeviceState* st = StateOf(dev);
    if (!Analysing()) {
        fz_fill_text(ctx, st->draw, text, ctm, cs, color, alpha, params);
        return;
    }
    if (!TestGlyphs(ctx, text, ctm, nullptr, Scissor(st)))
        OutOfMemory(ctx);
    PaintColorGlyphs(ctx, st, text, nullptr, ctm, cs, color, alpha, params);
}

void DevStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                   fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    DeviceState* st = StateOf(dev);
    if (!Analysing()) {
        fz_stroke_text(ctx, st->draw, text, stroke, ctm, cs, color, alpha, params);
        return;
    }
    if (!TestGlyphs(ctx, text, ctm, stroke, Scissor(st)))
        OutOfMemory(ctx);
    PaintColorGlyphs(ctx, st, text, stroke, ctm, cs, color, alpha, params);
}

// While analysing, a text clip keeps nothing: the glyphs that would make its
// mask are not drawn, so what is painted through it stays out of the picture.
void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
              fz_rect scissor)
{
    DeviceState* st = StateOf(dev);
    const fz_irect outer = Scissor(st);
    if (!Analysing()) {
        if (stroke)
            fz_clip_stroke_text(ctx, st->draw, text, stroke, ctm, scissor);
        else
            fz_clip_text(ctx, st->draw, text, ctm, scissor);
    } else {
        fz_clip_path(ctx, st->draw, st->emptyPath, 0, ctm, scissor);
    }
    const fz_rect bound = fz_intersect_rect(fz_bound_text(ctx, text, stroke, ctm), scissor);
    if (!PushClip(st, fz_irect_from_rect(bound), st->clips.back().colored))
        OutOfMemory(ctx);
    if (Analysing() && !TestGlyphs(ctx, text, ctm, stroke, outer))
        OutOfMemory(ctx);
}

void DevClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor)
{
    ClipText(ctx, dev, text, nullptr, ctm, scissor);
}

void DevClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                       fz_matrix ctm, fz_rect scissor)
{
    ClipText(ctx, dev, text, stroke, ctm, scissor);
}

void DevIgnoreText(fz_context*, fz_device*, const fz_text*, fz_matrix) {}

void DevFillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                  fz_color_params params)
{
    DeviceState* st = StateOf(dev);
    fz_fill_shade(ctx, st->draw, shade, ctm, alpha, params);
    if (!Analysing() || !st->clips.back().colored)
        return;
    const fz_irect box = Bounded(fz_bound_shade(ctx, shade, ctm), st);
    if (!fz_is_empty_irect(box) && !RecordShadeArea(st, box))
        OutOfMemory(ctx);
}

void DevFillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                  fz_color_params params)
{
    DeviceState* st = StateOf(dev);
    fz_fill_image(ctx, st->draw, image, ctm, alpha, params);
    if (!Analysing() || image->w == 0 || image->h == 0 || !st->clips.back().colored)
        return;
    const bool opaque = alpha >= 1.0f && !image->imagemask && !image->mask && !image->use_colorkey;
    if (!RecordImageArea(st, ctm, opaque))
        OutOfMemory(ctx);
}

void DevFillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                      const float* color, float alpha, fz_color_params params)
{
    DeviceState* st = StateOf(dev);
    fz_fill_image_mask(ctx, st->draw, image, ctm, cs, color, alpha, params);
    if (!Analysing() || image->w == 0 || image->h == 0)
        return;
    if (!RecordImageArea(st, ctm, false))
        OutOfMemory(ctx);
}

void DevClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor)
{
    DeviceState* st = StateOf(dev);
    fz_clip_image_mask(ctx, st->draw, image, ctm, scissor);
    const fz_rect bound = fz_intersect_rect(fz_transform_rect(fz_unit_rect, ctm), scissor);
    if (!PushClip(st, fz_irect_from_rect(bound), st->clips.back().colored))
        OutOfMemory(ctx);
}

void DevPopClip(fz_context* ctx, fz_device* dev)
{
    DeviceState* st = StateOf(dev);
    fz_pop_clip(ctx, st->draw);
    PopClip(st);
}

void DevBeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
                  const float* bc, fz_color_params params)
{
    DeviceState* st = StateOf(dev);
    fz_begin_mask(ctx, st->draw, area, luminosity, cs, bc, params);
    if (!PushClip(st, fz_irect_from_rect(area), luminosity != 0))
        OutOfMemory(ctx);
}

void DevEndMask(fz_context* ctx, fz_device* dev)
{
    DeviceState* st = StateOf(dev);
    fz_end_mask(ctx, st->draw);
    // The mask becomes a clip over the destination it was begun on.
    if (st->clips.size() > 1)
        st->clips.back().colored = st->clips[st->clips.size() - 2].colored;
}

void DevBeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                   int blendmode, float alpha)
{
    DeviceState* st = StateOf(dev);
    fz_begin_group(ctx, st->draw, area, cs, isolated, knockout, blendmode, alpha);
    // A group painted fully and normally changes nothing of what shows.
    const bool seeThrough = alpha < 1.0f || blendmode != FZ_BLEND_NORMAL;
    if (!PushClip(st, fz_irect_from_rect(area), cs != nullptr || st->clips.back().colored, !seeThrough))
        OutOfMemory(ctx);
}

void DevEndGroup(fz_context* ctx, fz_device* dev)
{
    DeviceState* st = StateOf(dev);
    fz_end_group(ctx, st->draw);
    PopClip(st);
}

bool PushTile(DeviceState* st, const TileLevel& tile, fz_irect tileBox) noexcept
{
    try {
        st->tiles.push_back(tile);
    } catch (...) {
        return false;
    }
    if (PushClip(st, tileBox, true))
        return true;
    st->tiles.pop_back();
    return false;
}

// A tile's content is always painted and never collected; the area the tile
// fills is recorded when the outermost tile ends.
int DevBeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep,
                 fz_matrix ctm, int id)
{
    DeviceState* st = StateOf(dev);
    const int cached = fz_begin_tile_id(ctx, st->draw, area, view, xstep, ystep, ctm, id);
    const TileLevel tile{area, view, std::fabs(xstep), std::fabs(ystep), ctm, Scissor(st)};
    if (!PushTile(st, tile, fz_irect_from_rect(fz_transform_rect(view, ctm))))
        OutOfMemory(ctx);
    if (st->tiles.size() == 1)
        g_savedRenderMode = g_renderMode;
    g_renderMode = RENDER_MODE_PAINT;
    return cached;
}

void DevEndTile(fz_context* ctx, fz_device* dev)
{
    DeviceState* st = StateOf(dev);
    if (!st->tiles.empty()) {
        const TileLevel tile = st->tiles.back();
        st->tiles.pop_back();
        PopClip(st);
        if (st->tiles.empty()) {
            g_renderMode = g_savedRenderMode;
            const fz_irect painted = TileCopiesUnion(tile, st->destBox);
            if (Analysing() && !fz_is_empty_irect(painted) && !RecordShadeArea(st, painted))
                OutOfMemory(ctx);
        }
    }
    fz_end_tile(ctx, st->draw);
}

void DevRenderFlags(fz_context* ctx, fz_device* dev, int set, int clear)
{
    fz_render_flags(ctx, StateOf(dev)->draw, set, clear);
}

void DevSetDefaultColorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* defaults)
{
    fz_set_default_colorspaces(ctx, StateOf(dev)->draw, defaults);
}

void DevCloseDevice(fz_context* ctx, fz_device* dev)
{
    fz_close_device(ctx, StateOf(dev)->draw);
}

void DevDropDevice(fz_context* ctx, fz_device* dev)
{
    DeviceState* st = StateOf(dev);
    fz_drop_device(ctx, st->draw);
    fz_drop_path(ctx, st->emptyPath);
    delete st;
}

}  // namespace

fz_device* NewAnalysisDrawDevice(fz_context* ctx, fz_pixmap* dest)
{
    if (!ctx || !dest)
        return nullptr;
    auto* st = new (std::nothrow) DeviceState;
    if (!st)
        return nullptr;
    st->destBox = fz_pixmap_bbox(ctx, dest);
    try {
        st->clips.push_back(ClipLevel{st->destBox, fz_pixmap_colorspace(ctx, dest) != nullptr, true});
    } catch (...) {
        delete st;
        return nullptr;
    }
    AnalysisDevice* dev = nullptr;
    bool failed = false;
    fz_var(dev);
    fz_try(ctx)
    {
        st->draw = fz_new_draw_device(ctx, fz_identity, dest);
        st->emptyPath = fz_new_path(ctx);
        dev = fz_new_derived_device(ctx, AnalysisDevice);
    }
    fz_catch(ctx)
        failed = true;
    if (failed) {
        fz_drop_device(ctx, st->draw);
        fz_drop_path(ctx, st->emptyPath);
        delete st;
        return nullptr;
    }
    dev->state = st;
    fz_device& d = dev->super;
    d.close_device = DevCloseDevice;
    d.drop_device = DevDropDevice;
    d.fill_path = DevFillPath;
    d.stroke_path = DevStrokePath;
    d.clip_path = DevClipPath;
    d.clip_stroke_path = DevClipStrokePath;
    d.fill_text = DevFillText;
    d.stroke_text = DevStrokeText;
    d.clip_text = DevClipText;
    d.clip_stroke_text = DevClipStrokeText;
    d.ignore_text = DevIgnoreText;
    d.fill_shade = DevFillShade;
    d.fill_image = DevFillImage;
    d.fill_image_mask = DevFillImageMask;
    d.clip_image_mask = DevClipImageMask;
    d.pop_clip = DevPopClip;
    d.begin_mask = DevBeginMask;
    d.end_mask = DevEndMask;
    d.begin_group = DevBeginGroup;
    d.end_group = DevEndGroup;
    d.begin_tile = DevBeginTile;
    d.end_tile = DevEndTile;
    d.render_flags = DevRenderFlags;
    d.set_default_colorspaces = DevSetDefaultColorspaces;
    return &d;
}

std::vector<PathRecord> TakePathRecords(fz_device* dev)
{
    if (!dev || dev->drop_device != DevDropDevice)
        return {};
    DeviceState* st = StateOf(dev);
    st->firstPathBySequence.clear();
    return std::exchange(st->paths, {});
}

std::vector<ImageAreaRecord> TakeImageAreaRecords(fz_device* dev)
{
    if (!dev || dev->drop_device != DevDropDevice)
        return {};
    return std::exchange(StateOf(dev)->areas, {});
}
