/*
 * Turns what a page paints into path, area and clipped-glyph records, and keeps the stack of clips
 * they are measured against. ReadItems must run first for a path, because CollectFill and
 * CollectStroke read the items it leaves in the state; a stroke then looks for the fill of the
 * same node and joins it. PushClip, UseMadeMask and PopClip change the clip stack, whose top level
 * decides whether a painting is see-through or opaque. Text is tested glyph by glyph against a
 * scissor, and tile patterns are reduced to the one box their copies cover.
 */
#include "engine/devices/AnalysisDeviceState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

// What the analysis device keeps of a page: the functions here never let a
// C++ exception out; they answer false when what they collected could not be
// kept, and the callback turns that into a library error.

namespace analysis_device {

// ---- Path items ----

namespace {

// Called from inside the library's C path walk, which an exception must not cross: a failed push
// is only noted here, and ReadItems reports it after the walk.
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

// With the optional callbacks null, the library breaks rectangles and short curve forms down into
// the four basic ones, so a rectangle arrives as a move, three lines and a close.
const fz_path_walker kItemWalker = {WalkMove, WalkLine, WalkCurve, WalkClose,
                                    nullptr, nullptr, nullptr, nullptr};

}  // namespace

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
    // Corners are taken after the matrix, so a rectangle turned by 90 degrees still passes and one
    // turned by 45 does not.
    std::vector<std::pair<float, float>> corners;
    for (size_t i = 0; i < items.size(); ++i) {
        const PathItem& item = items[i];
        if (item.kind == PathItem::Curve || (item.kind == PathItem::Move && i != 0))
            return false;
        if (item.kind == PathItem::Close)
            continue;
        corners.emplace_back(m.a * item.x1 + m.c * item.y1 + m.e, m.b * item.x1 + m.d * item.y1 + m.f);
    }
    // A path may draw its last side back to the start itself; that fifth corner repeats the first,
    // within 0.01, and is dropped.
    if (corners.size() == 5 && std::fabs(corners[4].first - corners[0].first) < 0.01f &&
        std::fabs(corners[4].second - corners[0].second) < 0.01f)
        corners.pop_back();
    if (corners.size() != 4)
        return false;
    // The modulo makes the fourth side run from the last corner to the first. A side fails only
    // when it moves in both directions: (0,0) to (10,0) passes, (0,0) to (3,4) does not.
    for (size_t i = 0; i < 4; ++i) {
        const auto& [x0, y0] = corners[i];
        const auto& [x1, y1] = corners[(i + 1) % 4];
        if (std::fabs(x1 - x0) > 0.01f && std::fabs(y1 - y0) > 0.01f)
            return false;
    }
    return true;
}

// ---- Collection ----

namespace {

bool AppendRecords(DeviceState* st, std::vector<PathRecord>&& records) noexcept
{
    try {
        for (PathRecord& r : records) {
            // Remembers where the first record of a node lands, for CollectStroke to find it. With
            // 7 paths kept, three records of a new node set lastPathAt to 7 and leave it there.
            if (r.nodeSequence != st->lastPathSequence) {
                st->lastPathSequence = r.nodeSequence;
                st->lastPathAt = st->paths.size();
            }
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

// The stroke of a path that was also filled joins the fill's record.
void FoldStrokeIntoFill(PathRecord& fill, const StrokeLook& look)
{
    // The fill keeps its own colour; the stroke's colour, dash and width go into the segments.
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

// An exception from the recording becomes false, on which TestGlyphs stops.
bool RecordClipped(int position) noexcept
{
    try {
        RecordClippedGlyph(static_cast<std::uint16_t>(position));
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool CollectFill(DeviceState* st, const fz_irect& painted, const float rgb[3], float alpha,
                 const fz_matrix& ctm) noexcept
{
    try {
        const float s = PointsPerPixel();
        PathRecord head;
        head.filled = 1;
        // The painted box is in pixels and the records are in points. Taking the smaller and
        // larger of each pair keeps the corners in order even when the box comes reversed.
        SetBox(head, MakeIntRect(std::min(painted.x0, painted.x1) * s, std::min(painted.y0, painted.y1) * s,
                                 std::max(painted.x0, painted.x1) * s, std::max(painted.y0, painted.y1) * s));
        head.nodeSequence = g_currentNodeSequence;
        head.nodeIndex = g_currentNodeIndex;
        // A solid colour still counts as see-through inside a see-through clip level, and levels
        // pushed inside such a level inherit the mark.
        head.seeThrough = alpha < 1.0f || st->clips.back().seeThrough ? 1 : 0;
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
        // The width goes from user units to points: a matrix scale of 2, a line width of 3 and 0.5
        // points per pixel give 3.
        const StrokeLook look{recorded[0], recorded[1], recorded[2], scaleX * lineWidth * s, dashKind};

        // The same node was filled just before and its first record is visible, so the stroke is
        // folded into that record and adds none of its own.
        if (!st->paths.empty() && st->lastPathSequence == g_currentNodeSequence &&
            st->paths[st->lastPathAt].visible == 1) {
            PathRecord& fill = st->paths[st->lastPathAt];
            FoldStrokeIntoFill(fill, look);
            // Runs after the fold, because the fold has changed the box and the line width of the
            // record.
            NormalizeThinRectPath(fill);
            return true;
        }
        PathRecord head;
        // The clip box grows by the whole line width on each side: pixels 100 to 200 at 0.5 points
        // per pixel with a width of 3 go in as 47 to 103.
        const float grow = scaleX * lineWidth * s;
        const IntRect clip = MakeIntRect(painted.x0 * s - grow, painted.y0 * s - grow, painted.x1 * s + grow,
                                         painted.y1 * s + grow);
        head.clipX0 = clip.x0;
        head.clipY0 = clip.y0;
        head.clipX1 = clip.x1;
        head.clipY1 = clip.y1;
        head.nodeSequence = g_currentNodeSequence;
        // Kept as an index, since appending can move the records in memory.
        const size_t at = st->paths.size();
        if (!AppendRecords(st, CollectStrokePathRecords(head, ClipInForce(st), st->items, look, ToAffine(ctm), s)))
            return false;
        NormalizeThinRectPath(st->paths[at]);
        return true;
    } catch (...) {
        return false;
    }
}

// `opaque`: the picture itself hides what lies under it (no transparency).
bool RecordImageArea(DeviceState* st, const fz_matrix& ctm, bool opaque) noexcept
{
    // A picture fills the unit square of its own space, so that square under the matrix is its
    // place on the page.
    const fz_irect box = Bounded(fz_transform_rect(fz_unit_rect, ctm), st);
    ImageAreaRecord r;
    // A picture with no visible area is no failure: the answer is true and nothing is added. False
    // is kept for a record that could not be stored.
    if (fz_is_empty_irect(box) || !MakeImageAreaRecord(ToIntRect(box), ClipInForce(st), PointsPerPixel(), r))
        return true;
    // Either plain scaling or a quarter turn, with flips allowed. At any other angle the picture
    // leaves corners of its box bare, so it cannot hide all that lies under the box.
    const bool upright = (ctm.b == 0 && ctm.c == 0) || (ctm.a == 0 && ctm.d == 0);
    r.opaque = opaque && upright && st->clips.back().exact ? 1 : 0;
    return AddArea(st, r);
}

bool RecordShadeArea(DeviceState* st, const fz_irect& box) noexcept
{
    return AddArea(st, MakeShadeAreaRecord(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0, PointsPerPixel()));
}

bool PushClip(DeviceState* st, fz_irect scissor, bool colored, bool exact, bool seeThrough) noexcept
{
    try {
        // The reference is read only before the push, which can move the levels in memory.
        const ClipLevel& outer = st->clips.back();
        // A level can only narrow what is outside it: its scissor is cut to the current one, it is
        // exact only if the outer level is too, and it is see-through as soon as either is.
        ClipLevel level{fz_intersect_irect(scissor, Scissor(st)), colored, exact && outer.exact,
                        seeThrough || outer.seeThrough};
        // Whether this clip alone is exact, whatever surrounds it. NoteMaskPainting needs this, as
        // it judges only the levels between a painting and its mask.
        level.plain = exact;
        st->clips.push_back(level);
        return true;
    } catch (...) {
        return false;
    }
}

bool MakingMask(const DeviceState* st) noexcept
{
    // A mask being made sees through, and so does every level inside it:
    // a painting anywhere else looks no further.
    if (st->clips.empty() || !st->clips.back().seeThrough)
        return false;
    // The mask need not be the top level: clips pushed while it is being drawn lie above it.
    for (auto level = st->clips.rbegin(); level != st->clips.rend(); ++level)
        if (level->making)
            return true;
    return false;
}

// Keeps the mask's painted area as one rectangle for as long as that is true. A null rectangle
// means the painting does not fill a rectangle completely; from then on the mask is marked
// partial, and nothing here takes that back.
void NoteMaskPainting(DeviceState* st, const fz_irect* full) noexcept
{
    if (!MakingMask(st))
        return;
    auto mask = st->clips.rbegin();
    bool shown = true;  // what is painted shows fully inside its area, down to the mask
    // Stops at the innermost mask being made. One clip above it that is not plain is enough to
    // make the painting's true outline unknown.
    for (; mask != st->clips.rend() && !mask->making; ++mask)
        shown = shown && mask->plain;
    if (mask == st->clips.rend())
        return;
    if (!full || !shown) {
        mask->partial = true;
        return;
    }
    // One rectangle after another makes a rectangle only where one holds
    // the other.
    const fz_irect both = fz_intersect_irect(*full, mask->full);
    // With 0 to 10 painted in both directions, a new 0 to 20 holds it and replaces it, a new 2 to
    // 5 lies within it and changes nothing, and a new 5 to 15 only overlaps and makes the mask
    // partial.
    if (fz_is_empty_irect(mask->full) || (both.x0 == mask->full.x0 && both.y0 == mask->full.y0 &&
                                          both.x1 == mask->full.x1 && both.y1 == mask->full.y1))
        mask->full = *full;
    else if (!(both.x0 == full->x0 && both.y0 == full->y0 && both.x1 == full->x1 && both.y1 == full->y1))
        mask->partial = true;
}

// Called when the mask is finished and starts to clip what follows. The level stays on the stack,
// and PopClip removes it later.
void UseMadeMask(DeviceState* st) noexcept
{
    if (st->clips.size() < 2)
        return;
    ClipLevel& mask = st->clips.back();
    const ClipLevel& outer = st->clips[st->clips.size() - 2];
    mask.making = false;
    mask.colored = outer.colored;
    // A partial mask stays see-through and keeps its scissor, so what is painted under it is not
    // taken to hide anything.
    if (mask.partial)
        return;
    // A mask that is one full rectangle acts as an ordinary rectangular clip, so it is cut to that
    // rectangle and takes its other marks from the level outside.
    mask.scissor = fz_intersect_irect(mask.scissor, mask.full);
    mask.plain = true;
    mask.exact = outer.exact;
    mask.seeThrough = outer.seeThrough;
}

void PopClip(DeviceState* st)
{
    // The bottom level stays, even after one pop too many: the functions here read the top level
    // without checking that there is one.
    if (st->clips.size() > 1)
        st->clips.pop_back();
}

[[noreturn]] void OutOfMemory(fz_context* ctx)
{
    // The library leaves by a long jump that runs no C++ destructors, so this belongs in the
    // callback after the collecting function has returned, with no C++ object left to clean up.
    fz_throw(ctx, FZ_ERROR_MEMORY, "analysis device: cannot keep what it collected");
}

// ---- Glyphs ----

namespace {

bool IsColorGlyph(const fz_font* font, int gid)
{
    // The flags table of a Type 3 font has one entry for each of 256 codes, so the range is
    // checked before the lookup.
    return font->t3procs && font->t3flags && gid >= 0 && gid < 256 && (font->t3flags[gid] & FZ_DEVFLAG_COLOR);
}

// Glyph pictures with colour of their own are painted even while the
// analysis leaves text out; a new text object holds just those.
fz_text* ColorGlyphsOf(fz_context* ctx, const fz_text* text)
{
    // Null is the answer for a text without such glyphs; otherwise the caller owns the new text
    // and must drop it. fz_var keeps the pointer's value good in the catch below.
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
            // The span's matrix holds the scale and slant its glyphs share; the position comes
            // from each item.
            fz_matrix trm = span->trm;
            trm.e = item.x;
            trm.f = item.y;
            fz_try(ctx)
                fz_show_glyph(ctx, colored, span->font, trm, item.gid, item.ucs, span->wmode, span->bidi_level,
                              static_cast<fz_bidi_direction>(span->markup_dir),
                              static_cast<fz_text_language>(span->language));
            fz_catch(ctx)
            {
                // The half-built text would leak if the error went on without this drop.
                fz_drop_text(ctx, colored);
                fz_rethrow(ctx);
            }
        }
    }
    return colored;
}

}  // namespace

// Records every glyph of the text that the scissor cuts too much of. Glyph
// positions count every item of the text object from 0, skipped ones too.
// A font whose program was kept but cannot give its glyphs' shapes draws
// nothing a clip could cut, and the bounds the library guesses for its
// glyphs say nothing: none of its glyphs is recorded.
bool TestGlyphs(fz_context* ctx, const FontSideTable* fonts, const fz_text* text, fz_matrix ctm,
                const fz_stroke_state* stroke, fz_irect scissor)
{
    int position = 0;
    // Half the stroke's width in device pixels, with widths below 1 taken as 1: a width of 4 at a
    // scale of 2 grows the bounds by 4, and a width of 0.2 by 1.
    const float grow = stroke ? std::max(stroke->linewidth, 1.0f) * fz_matrix_expansion(ctm) / 2 : 0.0f;
    for (const fz_text_span* span = text->head; span; span = span->next) {
        const FontSideInfo* info = fonts ? fonts->Find(span->font) : nullptr;
        if (info && info->programDamaged && !info->programReplaced) {
            // The skipped glyphs still count: after a skipped span of 5 at the start, the next
            // span begins at position 5.
            position += span->len;
            continue;
        }
        for (int i = 0; i < span->len; ++i, ++position) {
            const fz_text_item& item = span->items[i];
            // A negative glyph number marks an item with no glyph to draw. Colour glyphs are left
            // out because PaintColorGlyphs draws them.
            if (item.gid < 0 || IsColorGlyph(span->font, item.gid))
                continue;
            fz_matrix trm = span->trm;
            trm.e = item.x;
            trm.f = item.y;
            fz_rect bound = fz_bound_glyph(ctx, span->font, item.gid, fz_concat(trm, ctm));
            if (grow > 0)
                bound = fz_expand_rect(bound, grow);
            const fz_irect glyph = fz_irect_from_rect(bound);
            // Blank glyphs, such as a space, have nothing to cut.
            if (fz_is_empty_irect(glyph))
                continue;
            if (GlyphCutByScissor(ToIntRect(glyph), ToIntRect(scissor)) && !RecordClipped(position))
                return false;
        }
    }
    return true;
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
    // Runs on success and on failure alike, so the temporary text is dropped once before any error
    // goes on.
    fz_always(ctx)
        fz_drop_text(ctx, colored);
    fz_catch(ctx)
        fz_rethrow(ctx);
}

// ---- Tiles ----

namespace {

fz_irect UnionIrect(fz_irect a, fz_irect b)
{
    // An empty box has corners too, and they would stretch the union, so the other box is returned
    // as it is.
    if (fz_is_empty_irect(a))
        return b;
    if (fz_is_empty_irect(b))
        return a;
    return fz_irect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

// The union of the parts of the tile copies that the library paints inside
// the scissor and the destination: the same grid of copies it lays.
fz_irect TileCopiesUnion(const TileLevel& t, fz_irect destBox)
{
    const fz_irect clip = fz_intersect_irect(t.outerScissor, destBox);
    const fz_irect tileBox = fz_irect_from_rect(fz_transform_rect(t.view, t.ctm));
    // The inverse takes pixels back to pattern space, where the steps are even and the copies can
    // be counted by division.
    const fz_matrix ttm = fz_invert_matrix(t.ctm);
    const fz_irect scissor =
        fz_irect_from_rect(fz_transform_rect(fz_expand_rect(fz_rect_from_irect(t.outerScissor), 1), ttm));
    const fz_irect area = fz_intersect_irect(fz_irect_from_rect(t.area), scissor);
    const fz_rect tileRect = fz_transform_rect(fz_expand_rect(fz_rect_from_irect(tileBox), 1), ttm);
    // Written as negations so that a step that is not a number is refused along with zero and
    // negative ones, before the divisions below.
    if (!(t.xstep > 0) || !(t.ystep > 0) || fz_is_empty_irect(tileBox) || fz_is_empty_irect(clip))
        return fz_empty_irect;
    // A tile larger than its step reaches into its neighbours' cells: a tile 30 wide on a step of
    // 10 gives 20 extra.
    const int extraX = std::max(0, static_cast<int>(tileRect.x1 - tileRect.x0 - t.xstep));
    const int extraY = std::max(0, static_cast<int>(tileRect.y1 - tileRect.y0 - t.ystep));
    // Copies are numbered from the tile's own corner. For an area from 0 to 100, a tile from 0 to
    // 30 and a step of 10, they run from -2 up to but not including 12; copy -2 starts at -20 and
    // still reaches 10.
    const double x0 = std::floor((area.x0 - tileRect.x0 - extraX) / t.xstep);
    const double y0 = std::floor((area.y0 - tileRect.y0 - extraY) / t.ystep);
    const double x1 = std::ceil((area.x1 - tileRect.x0 + extraX) / t.xstep);
    const double y1 = std::ceil((area.y1 - tileRect.y0 + extraY) / t.ystep);
    if ((x1 - x0) * (y1 - y0) > 1e6)  // a degenerate pattern: take the area it fills
        return fz_intersect_irect(fz_irect_from_rect(fz_transform_rect(fz_rect_from_irect(area), t.ctm)), clip);
    fz_matrix origin = t.ctm;
    // Copies are laid from the tile box's whole-pixel corner, not from the matrix's own offset.
    origin.e = static_cast<float>(tileBox.x0);
    origin.f = static_cast<float>(tileBox.y0);
    const int w = tileBox.x1 - tileBox.x0;
    const int h = tileBox.y1 - tileBox.y0;
    fz_irect all = fz_empty_irect;
    for (double y = y0; y < y1; ++y) {
        for (double x = x0; x < x1; ++x) {
            const fz_matrix m = fz_pre_translate(origin, static_cast<float>(x * t.xstep), static_cast<float>(y * t.ystep));
            // Turning a float beyond the range of an int into one is undefined, so it is clamped
            // first.
            const int cx = static_cast<int>(std::clamp(m.e, -1e9f, 1e9f));
            const int cy = static_cast<int>(std::clamp(m.f, -1e9f, 1e9f));
            // Each copy is cut to the clip before it is joined. The result is one box, gaps
            // included: copies at 0 to 10 and 20 to 30 give 0 to 30.
            all = UnionIrect(all, fz_intersect_irect(fz_irect{cx, cy, cx + w, cy + h}, clip));
        }
    }
    return all;
}

}  // namespace analysis_device
