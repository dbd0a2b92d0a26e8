// Replaying a recording and recording a page: the library boundary of the
// page's passes.
#include "engine/devices/AnalysisState.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/LibraryFailure.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/PictureDecode.h"
#include "engine/devices/RecordingWriter.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/SavedStates.h"
#include "engine/devices/TileBudget.h"

#include <algorithm>
#include <exception>

namespace {

// Nodes that are never culled: state changes that later nodes depend on.
bool NeverCulled(NodeKind kind)
{
    return kind == NodeKind::BeginTile || kind == NodeKind::EndTile || kind == NodeKind::RenderFlags ||
           kind == NodeKind::DefaultColorspaces || kind == NodeKind::BeginLayer || kind == NodeKind::EndLayer;
}

// Inside a culled clip, mask or group every node is left out; a node that
// opens one raises the depth, the matching close lowers it. Returns true
// when the node is handed to the device.
bool PassesCulling(NodeKind kind, bool outside, int& culledDepth)
{
    if (culledDepth == 0 && !outside)
        return true;
    switch (kind) {
    case NodeKind::ClipPath:
    case NodeKind::ClipStrokePath:
    case NodeKind::ClipText:
    case NodeKind::ClipStrokeText:
    case NodeKind::ClipImageMask:
    case NodeKind::BeginMask:
    case NodeKind::BeginGroup:
        ++culledDepth;
        return false;
    case NodeKind::PopClip:
    case NodeKind::EndGroup:
        if (culledDepth == 0)
            return true;
        --culledDepth;
        return false;
    case NodeKind::EndMask:
        return culledDepth == 0;
    default:
        return false;
    }
}

void Publish(const RecordedNode& node, int position)
{
    g_currentNodeIndex = position;
    g_invisibleTextFlag = 0;
    switch (node.kind) {
    case NodeKind::FillPath:
    case NodeKind::StrokePath:
    case NodeKind::FillShade:
    case NodeKind::FillImage:
    case NodeKind::EndTile:
        g_currentNodeSequence = node.sequence;
        break;
    case NodeKind::IgnoreText:
        g_invisibleTextFlag = 1;
        break;
    default:
        break;
    }
}

// A path or a text, painted, clipped to or drawn invisibly.
void DispatchPathOrText(fz_context* ctx, fz_device* dev, const PageRecording& rec, const RecordedNode& n,
                        fz_matrix ctm, fz_rect transformedRect)
{
    switch (n.kind) {
    case NodeKind::FillPath:
        fz_fill_path(ctx, dev, n.path, n.evenOdd, ctm, n.colorspace, rec.ColorOf(n), n.alpha, n.colorParams);
        break;
    case NodeKind::StrokePath:
        fz_stroke_path(ctx, dev, n.path, n.stroke, ctm, n.colorspace, rec.ColorOf(n), n.alpha, n.colorParams);
        break;
    case NodeKind::ClipPath:
        fz_clip_path(ctx, dev, n.path, n.evenOdd, ctm, transformedRect);
        break;
    case NodeKind::ClipStrokePath:
        fz_clip_stroke_path(ctx, dev, n.path, n.stroke, ctm, transformedRect);
        break;
    case NodeKind::FillText:
        fz_fill_text(ctx, dev, n.text, ctm, n.colorspace, rec.ColorOf(n), n.alpha, n.colorParams);
        break;
    case NodeKind::StrokeText:
        fz_stroke_text(ctx, dev, n.text, n.stroke, ctm, n.colorspace, rec.ColorOf(n), n.alpha, n.colorParams);
        break;
    case NodeKind::ClipText:
        fz_clip_text(ctx, dev, n.text, ctm, transformedRect);
        break;
    case NodeKind::ClipStrokeText:
        fz_clip_stroke_text(ctx, dev, n.text, n.stroke, ctm, transformedRect);
        break;
    case NodeKind::IgnoreText:
        fz_ignore_text(ctx, dev, n.text, ctm);
        break;
    default:
        break;
    }
}

// A shading or a picture; a picture the library may not decode is left out,
// its clip clipping everything away.
void DispatchPicture(fz_context* ctx, fz_device* dev, const PageRecording& rec, const RecordedNode& n, fz_matrix ctm,
                     fz_rect transformedRect)
{
    switch (n.kind) {
    case NodeKind::FillShade:
        fz_fill_shade(ctx, dev, n.shade, ctm, n.alpha, n.colorParams);
        break;
    case NodeKind::FillImage:
        // As the recording planned its colours (RecordingWriter::CountedDrawing).
        if (PictureDecodable(ctx, n.image))
            FillImageAsPlanned(ctx, dev, n.image, ctm, n.alpha, n.colorParams, PlannedPictureColours(n.image));
        break;
    case NodeKind::FillImageMask:
        if (PictureDecodable(ctx, n.image))
            fz_fill_image_mask(ctx, dev, n.image, ctm, n.colorspace, rec.ColorOf(n), n.alpha, n.colorParams);
        break;
    case NodeKind::ClipImageMask:
        if (PictureDecodable(ctx, n.image))
            fz_clip_image_mask(ctx, dev, n.image, ctm, transformedRect);
        else
            ClipToNothing(ctx, dev, transformedRect);
        break;
    default:
        break;
    }
}

// The close of a clip, a mask, a group or a tile, and the opening of the
// last three. Returns 1 when a tile's content is cached by the device and is
// to be skipped. A tile's steps are stretched by what `tiles` allows over
// `clip`.
int DispatchContainer(fz_context* ctx, fz_device* dev, const PageRecording& rec, const RecordedNode& n, fz_matrix ctm,
                      fz_rect transformedRect, fz_irect clip, TileBudget& tiles)
{
    switch (n.kind) {
    case NodeKind::PopClip:
        fz_pop_clip(ctx, dev);
        break;
    case NodeKind::BeginMask:
        fz_begin_mask(ctx, dev, transformedRect, n.evenOdd, n.colorspace, rec.ColorOf(n), n.colorParams);
        break;
    case NodeKind::EndMask:
        fz_end_mask(ctx, dev);
        break;
    case NodeKind::BeginGroup:
        fz_begin_group(ctx, dev, transformedRect, n.colorspace, n.isolated, n.knockout, n.blendMode, n.alpha);
        break;
    case NodeKind::EndGroup:
        fz_end_group(ctx, dev);
        break;
    case NodeKind::BeginTile: {
        const float stretch = tiles.Stretch(n.rect, n.view, n.xStep, n.yStep, ctm, clip);
        const int cached =
            fz_begin_tile_id(ctx, dev, n.rect, n.view, n.xStep * stretch, n.yStep * stretch, ctm, n.flagsSet);
        return cached ? 1 : 0;
    }
    case NodeKind::EndTile:
        fz_end_tile(ctx, dev);
        break;
    default:
        break;
    }
    return 0;
}

// The state later nodes are drawn in: render flags, colour spaces, layers.
void DispatchState(fz_context* ctx, fz_device* dev, const PageRecording& rec, const RecordedNode& n)
{
    switch (n.kind) {
    case NodeKind::RenderFlags:
        fz_render_flags(ctx, dev, n.flagsSet, n.flagsClear);
        break;
    case NodeKind::DefaultColorspaces:
        fz_set_default_colorspaces(ctx, dev, n.defaultColorspaces);
        break;
    case NodeKind::BeginLayer:
        fz_begin_layer(ctx, dev, rec.LayerNames()[static_cast<size_t>(n.layer)].c_str());
        break;
    case NodeKind::EndLayer:
        fz_end_layer(ctx, dev);
        break;
    default:
        break;
    }
}

// Calls the device for one node; the library may raise its error through
// here. Returns 1 when a tile's content is cached by the device and is to be
// skipped. A tile's steps are stretched by what `tiles` allows over `clip`.
int Dispatch(fz_context* ctx, fz_device* dev, const PageRecording& rec, const RecordedNode& n, fz_matrix top,
             fz_rect transformedRect, fz_irect clip, TileBudget& tiles)
{
    const fz_matrix ctm = fz_concat(n.ctm, top);
    switch (n.kind) {
    case NodeKind::FillPath:
    case NodeKind::StrokePath:
    case NodeKind::ClipPath:
    case NodeKind::ClipStrokePath:
    case NodeKind::FillText:
    case NodeKind::StrokeText:
    case NodeKind::ClipText:
    case NodeKind::ClipStrokeText:
    case NodeKind::IgnoreText:
        DispatchPathOrText(ctx, dev, rec, n, ctm, transformedRect);
        return 0;
    case NodeKind::FillShade:
    case NodeKind::FillImage:
    case NodeKind::FillImageMask:
    case NodeKind::ClipImageMask:
        DispatchPicture(ctx, dev, rec, n, ctm, transformedRect);
        return 0;
    case NodeKind::PopClip:
    case NodeKind::BeginMask:
    case NodeKind::EndMask:
    case NodeKind::BeginGroup:
    case NodeKind::EndGroup:
    case NodeKind::BeginTile:
    case NodeKind::EndTile:
        return DispatchContainer(ctx, dev, rec, n, ctm, transformedRect, clip, tiles);
    case NodeKind::RenderFlags:
    case NodeKind::DefaultColorspaces:
    case NodeKind::BeginLayer:
    case NodeKind::EndLayer:
        DispatchState(ctx, dev, rec, n);
        return 0;
    }
    return 0;
}

struct ReplayState {
    int culledDepth = 0;
    int tiled = 0;
    int tileSkipDepth = 0;
    TileBudget tiles;
};

// Decides whether node `n`, at `i` in the recording, goes to the device
// and, if so, hands it over. Returns false when the cookie asks to stop.
bool ReplayOne(fz_context* ctx, fz_device* dev, const PageRecording& rec, const RecordedNode& n, size_t i,
               fz_matrix top, fz_irect scissor, fz_cookie* cookie, ReplayState* s)
{
    if (cookie) {
        if (RenderStop::CookieAborted(cookie))
            return false;
        ++cookie->progress;
    }
    if (s->tileSkipDepth > 0) {
        if (n.kind == NodeKind::BeginTile)
            ++s->tileSkipDepth;
        else if (n.kind == NodeKind::EndTile)
            --s->tileSkipDepth;
        if (s->tileSkipDepth > 0)
            return true;
    }
    const fz_rect transformed = fz_transform_rect(n.rect, top);
    bool outside = false;
    if (s->tiled == 0 && !NeverCulled(n.kind))
        outside = fz_is_empty_irect(fz_intersect_irect(fz_irect_from_rect(transformed), scissor));
    if (!PassesCulling(n.kind, outside, s->culledDepth))
        return true;
    if (n.kind == NodeKind::BeginTile)
        ++s->tiled;
    else if (n.kind == NodeKind::EndTile && s->tiled > 0)
        --s->tiled;
    Publish(n, static_cast<int>(i) + 1);
    if (Dispatch(ctx, dev, rec, n, top, transformed, scissor, s->tiles)) {
        // The device has the tile's content already: skip to its end_tile,
        // which is handed over (it closes the tile on the device).
        s->tileSkipDepth = 1;
    }
    return true;
}

// Hands the nodes of `recording` to `target` in order; with `consumed`
// (the same recording), each node goes once it is handed over.
int Replay(fz_context* ctx, const PageRecording& recording, PageRecording* consumed, fz_device* target,
           fz_matrix transform, fz_rect scissor, fz_cookie* cookie, std::string* error)
{
    if (!fz_is_infinite_rect(scissor)) {
        // Glyph bounds do not always cover the glyph: leave some slack.
        scissor.x0 -= 20;
        scissor.y0 -= 20;
        scissor.x1 += 20;
        scissor.y1 += 20;
    }
    if (recording.Consumed()) {
        if (error)
            *error = "the page's drawing was let go";
        return REPLAY_LIBRARY_ERROR;
    }
    const fz_irect clip = fz_irect_from_rect(scissor);
    const size_t count = recording.Nodes().size();
    ReplayState state;
    int result = REPLAY_OK;
    g_currentNodeIndex = 0;
    // Each colour through a tint transform is evaluated once for the page.
    const TintColours::Use tints(&recording.Tints());
    const DrawWork::ClockOfAReplay clock;
    fz_var(result);
    fz_try(ctx)
    {
        for (size_t i = 0; i < count && result == REPLAY_OK; ++i) {
            const size_t at = consumed ? 0 : i;
            if (!ReplayOne(ctx, target, recording, recording.Nodes()[at], i, transform, clip, cookie, &state))
                result = REPLAY_ABORTED;
            else if (consumed)
                consumed->DropFirstNode();
        }
    }
    fz_catch(ctx)
    {
        result = fz_caught(ctx) == FZ_ERROR_ABORT ? REPLAY_ABORTED : REPLAY_LIBRARY_ERROR;
        if (error)
            *error = CaughtReason(ctx);
    }
    if (result == REPLAY_ABORTED && error)
        *error = RenderStop::kStoppedMessage;
    return result;
}

}  // namespace

int ReplayRecording(fz_context* ctx, const PageRecording& recording, fz_device* target, fz_matrix transform,
                    fz_rect scissor, fz_cookie* cookie, std::string* error)
{
    return Replay(ctx, recording, nullptr, target, transform, scissor, cookie, error);
}

int ConsumeRecording(fz_context* ctx, PageRecording& recording, fz_device* target, fz_matrix transform,
                     fz_rect scissor, fz_cookie* cookie, std::string* error)
{
    return Replay(ctx, recording, &recording, target, transform, scissor, cookie, error);
}

namespace {

// A new recording held to `limits` and watched by `textCounted`.
std::unique_ptr<PageRecording> NewPageRecording(fz_context* ctx, TextLimits limits,
                                                PageRecording::TextCounted textCounted)
{
    auto recording = std::make_unique<PageRecording>(ctx);
    recording->LimitText(limits);
    recording->WatchText(std::move(textCounted));
    return recording;
}

// Readies `recording` for a device to record `page` into, once the page's
// fonts are collected: its pictures too large to decode left out, its box
// set. False, with why in `error`, when the page's box cannot be read.
bool PreparePageRecording(fz_context* ctx, fz_page* page, PageRecording& recording, std::string* error)
{
    LeaveOutOversizedPictures(ctx, page);
    fz_rect bounds = fz_empty_rect;
    int failed = 0;
    fz_var(failed);
    fz_var(bounds);
    fz_try(ctx) bounds = fz_bound_page(ctx, page);
    fz_catch(ctx) failed = 1;
    if (failed) {
        if (error)
            *error = CaughtReason(ctx);
        return false;
    }
    // The drawing is counted within the page's box.
    recording.SetBounds(bounds);
    return true;
}

// A page past its text limits whose cut found no memory to close what was
// open is not whole: false, with why in `error`.
bool TextWhole(const PageRecording& recording, std::string* error)
{
    if (!recording.TooMuchText() || recording.TextCut())
        return true;
    if (error)
        *error = kNotEnoughMemoryMessage;
    return false;
}

// A new recording of `page`, held to `limits` and watched by `textCounted`,
// readied (PreparePageRecording) and read by `read`, the page's fonts
// collected while it reads. Null as RecordPage is, and when `read` answers
// false, having said why in `error`.
template <typename Read>
std::unique_ptr<PageRecording> RecordPageBy(fz_context* ctx, fz_page* page, std::string* error, TextLimits limits,
                                            PageRecording::TextCounted textCounted, Read read)
{
    if (!ctx || !page) {
        if (error)
            *error = "no page to record";
        return nullptr;
    }
    try {
        std::unique_ptr<PageRecording> recording = NewPageRecording(ctx, limits, std::move(textCounted));
        // Each font is decoded as the interpreter loads it, while this lives.
        FontCollection fonts = CollectPageFonts(ctx, pdf_page_from_fz_page(ctx, page), recording->Fonts());
        if (!PreparePageRecording(ctx, page, *recording, error) || !read(*recording))
            return nullptr;
        return recording;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<PageRecording> RecordPage(fz_context* ctx, fz_page* page, std::string* error, fz_cookie* cookie,
                                          TextLimits limits, PageRecording::TextCounted textCounted)
{
    return RecordPageBy(ctx, page, error, limits, std::move(textCounted), [&](PageRecording& recording) {
        fz_device* dev = NewRecordingDevice(ctx, recording);
        if (!dev) {
            if (error)
                *error = "cannot create the recording device";
            return false;
        }
        // A page that saves its graphics state past what any page may ends
        // here rather than let the library's stack of them take the memory.
        const SavedStatesWatch states(SavedStatesWatch::Past::End);
        int failed = 0;
        fz_var(failed);
        fz_try(ctx)
        {
            fz_run_page(ctx, page, dev, fz_identity, cookie);
            fz_close_device(ctx, dev);
        }
        fz_always(ctx)
        {
            fz_drop_device(ctx, dev);
        }
        fz_catch(ctx)
        {
            // A page cut at its drawing bound or its text limits keeps what
            // came before.
            failed = recording.DrawingCut() || recording.TextCut() ? 0 : 1;
            if (error && failed)
                *error = CaughtReason(ctx);
        }
        if (!TextWhole(recording, error))
            failed = 1;
        // Nor is one that saved its states too deep, wherever the library
        // let the end of its run pass.
        if (states.Passed()) {
            failed = 1;
            if (error)
                *error = kTooManySavedStatesMessage;
        }
        if (recording.TextStopped()) {
            failed = 1;
            if (error)
                *error = RenderStop::kStoppedMessage;
        }
        if (!failed && RenderStop::CookieAborted(cookie)) {
            failed = 1;
            if (error)
                *error = RenderStop::kStoppedMessage;
        }
        return !failed;
    });
}

namespace {

// The page's text after its first `shown` calls that show text, read alone
// into a recording of its own; `drawingLeftOut` when the page's drawing is
// not drawn at all.
std::unique_ptr<PageRecording> RecordTextAlone(fz_context* ctx, fz_page* page, std::size_t shown, bool drawingLeftOut,
                                               std::string* error, fz_cookie* cookie, TextLimits limits,
                                               PageRecording::TextCounted textCounted)
{
    return RecordPageBy(ctx, page, error, limits, std::move(textCounted), [&](PageRecording& recording) {
        if (!ReadTextAlone(ctx, page, recording, shown, cookie, error) || !TextWhole(recording, error))
            return false;
        if (drawingLeftOut)
            RecordingWriter(recording).LeaveOutDrawing();
        return true;
    });
}

}  // namespace

std::unique_ptr<PageRecording> RecordPageText(fz_context* ctx, fz_page* page, std::string* error, fz_cookie* cookie,
                                              TextLimits limits, PageRecording::TextCounted textCounted)
{
    return RecordTextAlone(ctx, page, 0, true, error, cookie, limits, std::move(textCounted));
}

std::unique_ptr<PageRecording> RecordTextAfterShown(fz_context* ctx, fz_page* page, std::size_t shown,
                                                    std::string* error, fz_cookie* cookie, TextLimits limits)
{
    return RecordTextAlone(ctx, page, shown, false, error, cookie, limits, {});
}
