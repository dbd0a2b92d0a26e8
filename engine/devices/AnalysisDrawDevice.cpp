#include "engine/devices/AnalysisDrawDevice.h"

#include "engine/devices/AnalysisDeviceState.h"
#include "engine/devices/DerivedDevice.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <utility>

// How this file meets the library: every callback first hands the call to the
// draw device (which may raise a library error; the callback frames hold only
// plain data, so that is safe), then asks the library for what it needs
// (bounds, colour, the path's items), and last runs the C++ collection in a
// function that catches everything. A failure there becomes a library error
// raised from the callback, never a C++ exception through a library frame.

namespace {

using namespace analysis_device;

// Notes a painting other than a fill into the soft mask being made, if one
// is: it may leave the mask anywhere between full and nothing.
void NoteOtherMaskPainting(DeviceState* st)
{
    if (Analysing())
        NoteMaskPainting(st, nullptr);
}

// Notes a fill of `path` into the soft mask being made, if one is: an
// upright rectangle painted fully, and for a mask of luminosity in white,
// makes it full where it paints.
void NoteMaskFill(fz_context* ctx, DeviceState* st, const fz_path* path, fz_matrix ctm, fz_colorspace* cs,
                  const float* color, float alpha, fz_color_params params)
{
    if (!Analysing() || !MakingMask(st))
        return;
    bool full = alpha >= 1.0f && ReadItems(ctx, st, path) && IsUprightRectangle(st->items, ToAffine(ctm));
    const bool luminosity = std::find_if(st->clips.rbegin(), st->clips.rend(), [](const ClipLevel& level) {
                                return level.making;
                            })->luminosity;
    if (full && luminosity) {
        float rgb[3];
        ToRgb(ctx, cs, color, params, rgb);
        full = std::min({rgb[0], rgb[1], rgb[2]}) >= 1.0f - 1.0f / 512.0f;
    }
    const fz_irect painted = Bounded(fz_bound_path(ctx, path, nullptr, ctm), st);
    NoteMaskPainting(st, full ? &painted : nullptr);
}

// ---- The device's callbacks ----

void DevFillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    DeviceState* st = StateOf(dev);
    fz_fill_path(ctx, st->draw, path, evenOdd, ctm, cs, color, alpha, params);
    NoteMaskFill(ctx, st, path, ctm, cs, color, alpha, params);
    if (!Analysing() || !st->clips.back().colored)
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
    NoteOtherMaskPainting(st);
    if (!Analysing() || !st->clips.back().colored)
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
    NoteOtherMaskPainting(st);
    if (!TestGlyphs(ctx, st->fonts, text, ctm, nullptr, Scissor(st)))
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
    NoteOtherMaskPainting(st);
    if (!TestGlyphs(ctx, st->fonts, text, ctm, stroke, Scissor(st)))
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
    if (Analysing() && !TestGlyphs(ctx, st->fonts, text, ctm, stroke, outer))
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
    NoteOtherMaskPainting(st);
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
    NoteOtherMaskPainting(st);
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
    NoteOtherMaskPainting(st);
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
    // A mask's content is never shown, whether its luminosity or its alpha
    // makes the mask: nothing drawn into it is a path or picture of the
    // page, nor hides the text under it. What is painted through the mask
    // once it is made lets what lies under it show where the mask is not
    // full: it hides nothing either, unless the mask is full where it is
    // anything (UseMadeMask).
    if (!PushClip(st, fz_irect_from_rect(area), false, false, true))
        OutOfMemory(ctx);
    ClipLevel& mask = st->clips.back();
    mask.making = true;
    mask.luminosity = luminosity != 0;
    // Where nothing is drawn, a mask of luminosity is its backdrop's: full
    // for white, nothing for black, between for any other.
    if (mask.luminosity) {
        float grey = 0.0f;
        if (cs && bc)
            fz_convert_color(ctx, cs, bc, fz_device_gray(ctx), &grey, nullptr, params);
        if (grey >= 1.0f - 1.0f / 512.0f)
            mask.full = mask.scissor;
        else if (grey > 1.0f / 512.0f)
            mask.partial = true;
    }
}

void DevEndMask(fz_context* ctx, fz_device* dev)
{
    DeviceState* st = StateOf(dev);
    fz_end_mask(ctx, st->draw);
    // The mask becomes a clip over the destination it was begun on.
    UseMadeMask(st);
}

void DevBeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                   int blendmode, float alpha)
{
    DeviceState* st = StateOf(dev);
    fz_begin_group(ctx, st->draw, area, cs, isolated, knockout, blendmode, alpha);
    // A group painted fully and normally changes nothing of what shows.
    const bool seeThrough = alpha < 1.0f || blendmode != FZ_BLEND_NORMAL;
    if (!PushClip(st, fz_irect_from_rect(area), cs != nullptr || st->clips.back().colored, !seeThrough, seeThrough))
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
    // A tile's content is painted, not analysed: into a mask, it is a
    // painting of its own.
    NoteOtherMaskPainting(st);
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

fz_device* NewAnalysisDrawDevice(fz_context* ctx, fz_pixmap* dest, const FontSideTable* fonts)
{
    if (!ctx || !dest)
        return nullptr;
    auto* st = new (std::nothrow) DeviceState;
    if (!st)
        return nullptr;
    st->destBox = fz_pixmap_bbox(ctx, dest);
    st->fonts = fonts;
    try {
        st->clips.push_back(ClipLevel{st->destBox, fz_pixmap_colorspace(ctx, dest) != nullptr, true});
    } catch (...) {
        delete st;
        return nullptr;
    }
    bool failed = false;
    fz_try(ctx)
    {
        st->draw = fz_new_draw_device(ctx, fz_identity, dest);
        st->emptyPath = fz_new_path(ctx);
    }
    fz_catch(ctx)
        failed = true;
    AnalysisDevice* dev = failed ? nullptr : AllocateDerivedDevice<AnalysisDevice>(ctx);
    if (!dev) {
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

PathRecords TakePathRecords(fz_device* dev)
{
    if (!dev || dev->drop_device != DevDropDevice)
        return {};
    DeviceState* st = StateOf(dev);
    st->lastPathSequence = kNoPathSequence;
    return std::exchange(st->paths, {});
}

std::vector<ImageAreaRecord> TakeImageAreaRecords(fz_device* dev)
{
    if (!dev || dev->drop_device != DevDropDevice)
        return {};
    return std::exchange(StateOf(dev)->areas, {});
}
