// The recording device: the library's calls as the interpreter makes them,
// each priced and stored through the recording's writer.
#include "engine/devices/PageRecording.h"

#include "engine/devices/AnalysisState.h"
#include "engine/devices/DerivedDevice.h"
#include "engine/devices/RecordingWriter.h"
#include "engine/devices/LibraryFailure.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/SavedStates.h"
#include "engine/devices/TextAloneRun.h"
#include "model/Geometry.h"

#include <new>

namespace {

struct RecordingDevice {
    fz_device base;
    RecordingWriter* writer;
};

RecordingWriter& WriterOf(fz_device* dev)
{
    return *reinterpret_cast<RecordingDevice*>(dev)->writer;
}

// The bound of a text: the library's, from its glyphs' shapes. A text whose
// glyphs have no shape (a font program whose glyph locations or glyph count
// were lost) bounds nothing that way, and every replay would leave it out as
// lying nowhere: where it shows characters other than spaces, it covers the
// em squares of those glyphs instead, where the text device places them.
fz_rect TextBound(fz_context* ctx, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm)
{
    const fz_rect bound = fz_bound_text(ctx, text, stroke, ctm);
    if (!IsVoidBox(bound))
        return bound;
    fz_rect ems = fz_empty_rect;
    for (const fz_text_span* span = text->head; span; span = span->next)
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            if (item.gid < 0 || item.ucs <= 0x20 || item.ucs == 0xA0 || item.ucs == 0x3000)
                continue;
            fz_matrix trm = span->trm;
            trm.e = item.x;
            trm.f = item.y;
            ems = fz_union_rect(ems, fz_transform_rect(fz_unit_rect, fz_concat(trm, ctm)));
        }
    return fz_is_empty_rect(ems) ? bound : ems;
}

// Counts the drawing work of the node to come. A page past its bound keeps
// what it drew: the abort ends the interpreter's run wherever it is, however
// deep in forms.
void CountWork(fz_context* ctx, fz_device* dev, const RecordedNode& node)
{
    if (WriterOf(dev).CountWork(ctx, node))
        return;
    // A cancelled recording is let go whole.
    const DrawWork& work = WriterOf(dev).Work();
    if (work.Cancelled())
        work.Cut(ctx);
    if (!WriterOf(dev).Cut())
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot record a display node: out of memory");
    work.Cut(ctx);
}

// Counts the text of the node to come. A page past its text limits is cut
// before the call that passed them rather than let the process take all
// memory: the abort ends the interpreter's run, which passes over other
// errors of a content stream, and the page keeps what came before, as at
// its drawing bound.
void CountText(fz_context* ctx, fz_device* dev, const RecordedNode& node)
{
    RecordingWriter& writer = WriterOf(dev);
    if (!node.text || writer.CountText(node.text))
        return;
    if (!writer.Recording().TooMuchText())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    if (!writer.CutText())
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot record a display node: out of memory");
    fz_throw(ctx, FZ_ERROR_ABORT, "%s", writer.Recording().TooMuchTextMessage());
}

// Called from the library's frames: only trivially destructible locals live
// here when the library raises its error.
void Store(fz_context* ctx, fz_device* dev, const RecordedNode& node)
{
    CountText(ctx, dev, node);
    CountWork(ctx, dev, node);
    if (WriterOf(dev).Recording().TextStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    if (!WriterOf(dev).Append(node))
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot record a display node: out of memory");
}

void CopyColor(fz_context* ctx, fz_device* dev, RecordedNode& node, fz_colorspace* cs, const float* color)
{
    if (!color)
        return;
    int n = cs ? fz_colorspace_n(ctx, cs) : 1;
    if (n < 1 || n > FZ_MAX_COLORS)
        n = FZ_MAX_COLORS;
    node.colorAt = WriterOf(dev).AppendColor(color, n);
    if (node.colorAt < 0)
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot record a colour: out of memory");
}

// The colour a painting node is painted in.
void SetPaint(fz_context* ctx, fz_device* dev, RecordedNode& node, fz_colorspace* cs, const float* color,
              float alpha, fz_color_params params)
{
    node.colorspace = cs;
    CopyColor(ctx, dev, node, cs, color);
    node.alpha = alpha;
    node.colorParams = params;
}

// Fill and stroke of one path share one sequence number: a stroke (or the
// clip of a patterned stroke) that directly follows a fill of the same path
// object takes the number back that the fill advanced the counter by.
void ShareWithPrecedingFill(fz_device* dev, const fz_path* path)
{
    const RecordedNode* last = WriterOf(dev).Last();
    if (last && last->kind == NodeKind::FillPath && last->path == path)
        --g_nodeSequenceCounter;
}

RecordedNode MakeNode(NodeKind kind, fz_rect rect, fz_matrix ctm)
{
    RecordedNode n;
    n.kind = kind;
    n.rect = rect;
    n.ctm = ctm;
    return n;
}

void RecFillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    fz_rect rect = fz_bound_path(ctx, path, nullptr, ctm);
    RecordedNode n = MakeNode(NodeKind::FillPath, rect, ctm);
    n.path = const_cast<fz_path*>(path);
    n.evenOdd = evenOdd;
    SetPaint(ctx, dev, n, cs, color, alpha, params);
    Store(ctx, dev, n);
}

void RecStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                   fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    fz_rect rect = fz_bound_path(ctx, path, stroke, ctm);
    ShareWithPrecedingFill(dev, path);
    RecordedNode n = MakeNode(NodeKind::StrokePath, rect, ctm);
    n.path = const_cast<fz_path*>(path);
    n.stroke = const_cast<fz_stroke_state*>(stroke);
    SetPaint(ctx, dev, n, cs, color, alpha, params);
    Store(ctx, dev, n);
}

void RecClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                 fz_rect scissor)
{
    fz_rect rect = fz_intersect_rect(fz_bound_path(ctx, path, nullptr, ctm), scissor);
    RecordedNode n = MakeNode(NodeKind::ClipPath, rect, ctm);
    n.path = const_cast<fz_path*>(path);
    n.evenOdd = evenOdd;
    Store(ctx, dev, n);
}

void RecClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                       fz_matrix ctm, fz_rect scissor)
{
    fz_rect rect = fz_intersect_rect(fz_bound_path(ctx, path, stroke, ctm), scissor);
    ShareWithPrecedingFill(dev, path);
    RecordedNode n = MakeNode(NodeKind::ClipStrokePath, rect, ctm);
    n.path = const_cast<fz_path*>(path);
    n.stroke = const_cast<fz_stroke_state*>(stroke);
    Store(ctx, dev, n);
}

// The nodes of the calls that show text, as the recording keeps them and
// the pass that reads a page's text alone keeps them after it.
RecordedNode FillTextNode(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                          const float* color, float alpha, fz_color_params params)
{
    RecordedNode n = MakeNode(NodeKind::FillText, TextBound(ctx, text, nullptr, ctm), ctm);
    n.text = const_cast<fz_text*>(text);
    SetPaint(ctx, dev, n, cs, color, alpha, params);
    return n;
}

RecordedNode StrokeTextNode(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                            fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                            fz_color_params params)
{
    RecordedNode n = MakeNode(NodeKind::StrokeText, TextBound(ctx, text, stroke, ctm), ctm);
    n.text = const_cast<fz_text*>(text);
    n.stroke = const_cast<fz_stroke_state*>(stroke);
    SetPaint(ctx, dev, n, cs, color, alpha, params);
    return n;
}

RecordedNode ClipTextNode(fz_context* ctx, const fz_text* text, fz_matrix ctm, fz_rect scissor)
{
    RecordedNode n = MakeNode(NodeKind::ClipText, fz_intersect_rect(TextBound(ctx, text, nullptr, ctm), scissor), ctm);
    n.text = const_cast<fz_text*>(text);
    return n;
}

RecordedNode ClipStrokeTextNode(fz_context* ctx, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                                fz_rect scissor)
{
    RecordedNode n =
        MakeNode(NodeKind::ClipStrokeText, fz_intersect_rect(TextBound(ctx, text, stroke, ctm), scissor), ctm);
    n.text = const_cast<fz_text*>(text);
    n.stroke = const_cast<fz_stroke_state*>(stroke);
    return n;
}

RecordedNode IgnoreTextNode(fz_context* ctx, const fz_text* text, fz_matrix ctm)
{
    RecordedNode n = MakeNode(NodeKind::IgnoreText, TextBound(ctx, text, nullptr, ctm), ctm);
    n.text = const_cast<fz_text*>(text);
    return n;
}

void RecFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                 const float* color, float alpha, fz_color_params params)
{
    Store(ctx, dev, FillTextNode(ctx, dev, text, ctm, cs, color, alpha, params));
}

void RecStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                   fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    Store(ctx, dev, StrokeTextNode(ctx, dev, text, stroke, ctm, cs, color, alpha, params));
}

void RecClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor)
{
    Store(ctx, dev, ClipTextNode(ctx, text, ctm, scissor));
}

void RecClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                       fz_matrix ctm, fz_rect scissor)
{
    Store(ctx, dev, ClipStrokeTextNode(ctx, text, stroke, ctm, scissor));
}

void RecIgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    Store(ctx, dev, IgnoreTextNode(ctx, text, ctm));
}

void RecFillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                  fz_color_params params)
{
    RecordedNode n = MakeNode(NodeKind::FillShade, fz_bound_shade(ctx, shade, ctm), ctm);
    n.shade = shade;
    n.alpha = alpha;
    n.colorParams = params;
    // The triangles a mesh paints in every replay are counted before it is
    // kept, within the clips in force: a mesh past the bound is not.
    CountMeshShading(ctx, shade, ctm, WriterOf(dev).ClipInForce());
    Store(ctx, dev, n);
}

void RecFillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                  fz_color_params params)
{
    RecordedNode n = MakeNode(NodeKind::FillImage, fz_transform_rect(fz_unit_rect, ctm), ctm);
    n.image = image;
    n.alpha = alpha;
    n.colorParams = params;
    Store(ctx, dev, n);
}

void RecFillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                      const float* color, float alpha, fz_color_params params)
{
    RecordedNode n = MakeNode(NodeKind::FillImageMask, fz_transform_rect(fz_unit_rect, ctm), ctm);
    n.image = image;
    SetPaint(ctx, dev, n, cs, color, alpha, params);
    Store(ctx, dev, n);
}

void RecClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor)
{
    fz_rect rect = fz_intersect_rect(fz_transform_rect(fz_unit_rect, ctm), scissor);
    RecordedNode n = MakeNode(NodeKind::ClipImageMask, rect, ctm);
    n.image = image;
    Store(ctx, dev, n);
}

void RecPopClip(fz_context* ctx, fz_device* dev)
{
    Store(ctx, dev, MakeNode(NodeKind::PopClip, fz_empty_rect, fz_identity));
}

void RecBeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
                  const float* backdrop, fz_color_params params)
{
    RecordedNode n = MakeNode(NodeKind::BeginMask, area, fz_identity);
    n.evenOdd = luminosity;
    n.colorspace = cs;
    CopyColor(ctx, dev, n, cs, backdrop);
    n.colorParams = params;
    Store(ctx, dev, n);
}

void RecEndMask(fz_context* ctx, fz_device* dev)
{
    Store(ctx, dev, MakeNode(NodeKind::EndMask, fz_empty_rect, fz_identity));
}

void RecBeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                   int blendMode, float alpha)
{
    RecordedNode n = MakeNode(NodeKind::BeginGroup, area, fz_identity);
    n.colorspace = cs;
    n.isolated = isolated;
    n.knockout = knockout;
    n.blendMode = blendMode;
    n.alpha = alpha;
    Store(ctx, dev, n);
}

void RecEndGroup(fz_context* ctx, fz_device* dev)
{
    Store(ctx, dev, MakeNode(NodeKind::EndGroup, fz_empty_rect, fz_identity));
}

int RecBeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xStep, float yStep,
                 fz_matrix ctm, int id)
{
    RecordedNode n = MakeNode(NodeKind::BeginTile, area, ctm);
    n.view = view;
    n.xStep = xStep;
    n.yStep = yStep;
    n.flagsSet = id;
    Store(ctx, dev, n);
    return 0;  // the content is always recorded
}

void RecEndTile(fz_context* ctx, fz_device* dev)
{
    Store(ctx, dev, MakeNode(NodeKind::EndTile, fz_empty_rect, fz_identity));
}

void RecRenderFlags(fz_context* ctx, fz_device* dev, int set, int clear)
{
    RecordedNode n = MakeNode(NodeKind::RenderFlags, fz_empty_rect, fz_identity);
    n.flagsSet = set;
    n.flagsClear = clear;
    Store(ctx, dev, n);
}

void RecDefaultColorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* defaults)
{
    RecordedNode n = MakeNode(NodeKind::DefaultColorspaces, fz_empty_rect, fz_identity);
    n.defaultColorspaces = defaults;
    Store(ctx, dev, n);
}

void RecBeginLayer(fz_context* ctx, fz_device* dev, const char* name)
{
    RecordedNode n = MakeNode(NodeKind::BeginLayer, fz_empty_rect, fz_identity);
    CountWork(ctx, dev, n);
    if (!WriterOf(dev).AppendLayer(n, name ? name : ""))
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot record a display node: out of memory");
}

void RecEndLayer(fz_context* ctx, fz_device* dev)
{
    Store(ctx, dev, MakeNode(NodeKind::EndLayer, fz_empty_rect, fz_identity));
}

void RecDrop(fz_context*, fz_device* dev)
{
    RecordingDevice* rd = reinterpret_cast<RecordingDevice*>(dev);
    if (rd->writer)
        rd->writer->Finish();
    delete rd->writer;
    rd->writer = nullptr;
}

}  // namespace

fz_device* NewRecordingDevice(fz_context* ctx, PageRecording& recording)
{
    RecordingWriter* writer = new (std::nothrow) RecordingWriter(recording);
    if (!writer)
        return nullptr;
    RecordingDevice* dev = AllocateDerivedDevice<RecordingDevice>(ctx);
    if (!dev) {
        delete writer;
        return nullptr;
    }
    dev->writer = writer;
    fz_device* base = &dev->base;
    base->drop_device = RecDrop;
    base->fill_path = RecFillPath;
    base->stroke_path = RecStrokePath;
    base->clip_path = RecClipPath;
    base->clip_stroke_path = RecClipStrokePath;
    base->fill_text = RecFillText;
    base->stroke_text = RecStrokeText;
    base->clip_text = RecClipText;
    base->clip_stroke_text = RecClipStrokeText;
    base->ignore_text = RecIgnoreText;
    base->fill_shade = RecFillShade;
    base->fill_image = RecFillImage;
    base->fill_image_mask = RecFillImageMask;
    base->clip_image_mask = RecClipImageMask;
    base->pop_clip = RecPopClip;
    base->begin_mask = RecBeginMask;
    base->end_mask = RecEndMask;
    base->begin_group = RecBeginGroup;
    base->end_group = RecEndGroup;
    base->begin_tile = RecBeginTile;
    base->end_tile = RecEndTile;
    base->render_flags = RecRenderFlags;
    base->set_default_colorspaces = RecDefaultColorspaces;
    base->begin_layer = RecBeginLayer;
    base->end_layer = RecEndLayer;
    return base;
}

namespace {

// The device of a pass that reads a page's text alone: it takes the calls
// that show text and none that draw, so that the interpreter only reads
// the content (which the pass's counter counts) and what it shows is kept.
// The text calls the recording holds already are passed over: the
// interpreter makes the same calls in the same order on every run.
struct TextPassDevice {
    RecordingDevice recording;  // first: WriterOf reads it
    std::size_t passOver;
};

// True when the call to come is one the recording holds already. Answers
// the cancel and the pass's clock as every call does.
bool PassedOver(fz_context* ctx, fz_device* dev)
{
    DrawWork& work = WriterOf(dev).Work();
    if (!work.Check())
        work.Cut(ctx);
    if (TextAloneRun* run = TextAloneRun::OfThisThread())
        run->CountText();
    std::size_t& passOver = reinterpret_cast<TextPassDevice*>(dev)->passOver;
    if (passOver == 0)
        return false;
    --passOver;
    return true;
}

// Keeps a text call after the recording's nodes, held to the page's text
// limits as the recording's text is. A clip by text closes at once: nothing
// drawn lies under it, and the recording stays balanced wherever the pass
// ends.
void KeepText(fz_context* ctx, fz_device* dev, const RecordedNode& node)
{
    RecordingWriter& writer = WriterOf(dev);
    CountText(ctx, dev, node);
    if (writer.Recording().TextStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    if (!writer.Append(node))
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot record a display node: out of memory");
    writer.CountKeptText(node);
    if ((node.kind == NodeKind::ClipText || node.kind == NodeKind::ClipStrokeText) &&
        !writer.Append(MakeNode(NodeKind::PopClip, fz_empty_rect, fz_identity)))
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot record a display node: out of memory");
}

void TextFill(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
              const float* color, float alpha, fz_color_params params)
{
    if (PassedOver(ctx, dev))
        return;
    KeepText(ctx, dev, FillTextNode(ctx, dev, text, ctm, cs, color, alpha, params));
}

void TextStroke(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    if (PassedOver(ctx, dev))
        return;
    KeepText(ctx, dev, StrokeTextNode(ctx, dev, text, stroke, ctm, cs, color, alpha, params));
}

void TextClip(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor)
{
    if (PassedOver(ctx, dev))
        return;
    KeepText(ctx, dev, ClipTextNode(ctx, text, ctm, scissor));
}

void TextClipStroke(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                    fz_matrix ctm, fz_rect scissor)
{
    if (PassedOver(ctx, dev))
        return;
    KeepText(ctx, dev, ClipStrokeTextNode(ctx, text, stroke, ctm, scissor));
}

void TextIgnore(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    if (PassedOver(ctx, dev))
        return;
    KeepText(ctx, dev, IgnoreTextNode(ctx, text, ctm));
}

// The pass's count is its own: the recording keeps the drawing's.
void TextPassDrop(fz_context*, fz_device* dev)
{
    RecordingDevice* rd = reinterpret_cast<RecordingDevice*>(dev);
    delete rd->writer;
    rd->writer = nullptr;
}

bool IsText(NodeKind kind)
{
    return kind == NodeKind::FillText || kind == NodeKind::StrokeText || kind == NodeKind::ClipText ||
           kind == NodeKind::ClipStrokeText || kind == NodeKind::IgnoreText;
}

}  // namespace

bool ReadTextAlone(fz_context* ctx, fz_page* page, PageRecording& recording, std::size_t passOver, fz_cookie* cookie,
                   std::string* error)
{
    // The pass counts the content it reads against a bound of its own, one
    // a content priced past the drawing's bound may fit within.
    RecordingWriter* writer = new (std::nothrow) RecordingWriter(recording, DrawWork::TextAloneBound());
    TextPassDevice* dev = writer ? AllocateDerivedDevice<TextPassDevice>(ctx) : nullptr;
    if (!dev) {
        delete writer;
        if (error)
            *error = kNotEnoughMemoryMessage;
        return false;
    }
    dev->recording.writer = writer;
    dev->passOver = passOver;
    fz_device* base = &dev->recording.base;
    base->drop_device = TextPassDrop;
    base->fill_text = TextFill;
    base->stroke_text = TextStroke;
    base->clip_text = TextClip;
    base->clip_stroke_text = TextClipStroke;
    base->ignore_text = TextIgnore;
    // Its states past the most it may save are not saved: nothing is drawn
    // in them.
    const SavedStatesWatch states(SavedStatesWatch::Past::SaveNoMore, true);
    const TextAloneRun textAlone;
    int ended = 1;
    fz_var(ended);
    fz_try(ctx)
    {
        fz_run_page(ctx, page, base, fz_identity, cookie);
        fz_close_device(ctx, base);
        ended = 0;
    }
    fz_catch(ctx)
    {
        // Whatever else ends the pass (its bound, its clock, the page's text
        // limits, a fault of the content) ends it where it is, with the text
        // read so far.
        fz_warn(ctx, "the page's text was read up to where it ended: %s", fz_caught_message(ctx));
    }
    // The library may end a content stream where a count stopped it and go
    // on without a word: the page was read to its end only where nothing did.
    if (!ended && writer->Work().Stopped() == DrawWork::Stop::None && !recording.TextCut())
        writer->ReadTextToEnd();
    const bool stopped = writer->Work().Cancelled() || recording.TextStopped() || RenderStop::CookieAborted(cookie);
    fz_drop_device(ctx, base);
    if (stopped && error)
        *error = RenderStop::kStoppedMessage;
    return !stopped;
}

bool RecordTextAfterCut(fz_context* ctx, fz_page* page, PageRecording& recording, fz_cookie* cookie,
                        std::string* error)
{
    if (!ctx || !page || !recording.DrawingCut())
        return true;
    std::size_t kept = 0;
    for (const RecordedNode& n : recording.Nodes())
        kept += IsText(n.kind) ? 1 : 0;
    try {
        // A font the rest of the page loads first is decoded as the
        // recording's fonts were.
        FontCollection fonts = CollectPageFonts(ctx, pdf_page_from_fz_page(ctx, page), recording.Fonts());
        return ReadTextAlone(ctx, page, recording, kept, cookie, error);
    } catch (const std::bad_alloc&) {
        return true;  // the page keeps what it recorded
    }
}
