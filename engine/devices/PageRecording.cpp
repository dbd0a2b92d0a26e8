#include "engine/devices/PageRecording.h"

#include "engine/devices/AnalysisState.h"
#include "engine/devices/DerivedDevice.h"
#include "engine/devices/FunctionTables.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/TintColours.h"
#include "model/Geometry.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

void DropHeld(fz_context* ctx, RecordedNode& n)
{
    fz_drop_path(ctx, n.path);
    fz_drop_text(ctx, n.text);
    fz_drop_stroke_state(ctx, n.stroke);
    fz_drop_image(ctx, n.image);
    fz_drop_shade(ctx, n.shade);
    fz_drop_colorspace(ctx, n.colorspace);
    fz_drop_default_colorspaces(ctx, n.defaultColorspaces);
}

}  // namespace

std::size_t RecordedBytesOf(const RecordedNode& node, const PathShape& path, bool letGoWhenAnalysed)
{
    if (!node.path)
        return kRecordedBytesPerNode;
    const std::size_t recorded =
        kRecordedBytesPerNode + static_cast<std::size_t>(path.segments) * kRecordedBytesPerSegment;
    if (node.kind != NodeKind::FillPath && node.kind != NodeKind::StrokePath)
        return recorded;
    const fz_rect box = path.bound;
    double pieces = path.segments + 3.0 * path.rects - (node.kind == NodeKind::StrokePath ? path.moves : 0.0);
    if (box.x0 == box.x1 && box.y0 == box.y1)
        pieces = 0.0;
    else if (path.uprightRectangle && std::min(box.x1 - box.x0, box.y1 - box.y0) < kNarrowRectanglePoints)
        pieces = 1.0;
    const std::size_t model =
        pieces > 0.0 ? kModelBytesPerPath + static_cast<std::size_t>(pieces) * kModelBytesPerPiece : 0;
    return letGoWhenAnalysed ? std::max(recorded, model) : recorded + model;
}

PageRecording::~PageRecording()
{
    for (RecordedNode& n : nodes_)
        DropHeld(ctx_, n);
}

void PageRecording::DropFirstNode()
{
    consumed_ = true;
    if (nodes_.empty())
        return;
    DropHeld(ctx_, nodes_.front());
    nodes_.pop_front();
}

bool PageRecording::RecountText() noexcept
{
    if (textCounted_ && !textStopped_) {
        try {
            recountedAt_ = recordedBytes_;
            textStopped_ = !textCounted_(textCalls_, glyphs_, HeldBytes());
        } catch (...) {
            textStopped_ = true;
        }
    }
    return !textStopped_;
}

const float* PageRecording::ColorOf(const RecordedNode& node) const
{
    static const float kNone[FZ_MAX_COLORS] = {};
    if (node.colorAt < 0 || static_cast<std::size_t>(node.colorAt) >= colors_.size())
        return kNone;
    return colors_.data() + node.colorAt;
}

namespace {

// `items` cut to `count`, or null where memory for the copy lacks.
fz_text_item* ShrunkItems(fz_context* ctx, fz_text_item* items, int count) noexcept
{
    fz_text_item* shrunk = nullptr;
    fz_var(shrunk);
    fz_try(ctx)
    {
        shrunk = static_cast<fz_text_item*>(
            fz_realloc(ctx, items, sizeof(fz_text_item) * static_cast<std::size_t>(count)));
    }
    fz_catch(ctx)
    {
        shrunk = nullptr;
    }
    return shrunk;
}

// Gives back the room a text call's spans keep for glyphs that never came:
// the library grows a span's glyphs dozens at a time, half a kilobyte for
// a word of two letters, and a page of many small words holds thousands.
// The spans stay as they are where memory for the smaller copy lacks; a
// glyph added later grows the span again as usual.
void FitTextSpans(fz_context* ctx, fz_text* text) noexcept
{
    for (fz_text_span* span = text ? text->head : nullptr; span; span = span->next) {
        if (span->len <= 0 || span->len >= span->cap)
            continue;
        if (fz_text_item* items = ShrunkItems(ctx, span->items, span->len)) {
            span->items = items;
            span->cap = span->len;
        }
    }
}

// The calls the draw device draws apart inside a knockout group.
bool PaintsApart(NodeKind kind)
{
    switch (kind) {
    case NodeKind::FillPath:
    case NodeKind::StrokePath:
    case NodeKind::FillText:
    case NodeKind::StrokeText:
    case NodeKind::FillImage:
    case NodeKind::FillImageMask:
    case NodeKind::FillShade:
    case NodeKind::BeginGroup:
    case NodeKind::BeginTile:
        return true;
    default:
        return false;
    }
}

bool IsStamped(NodeKind kind)
{
    return kind == NodeKind::FillPath || kind == NodeKind::StrokePath || kind == NodeKind::FillShade ||
           kind == NodeKind::FillImage || kind == NodeKind::EndTile;
}

// A zero-area or inverted box counts as nothing in the bounds of a clip's
// content; an infinite one makes them infinite.
fz_rect UnionIgnoringVoid(fz_rect a, fz_rect b)
{
    if (!IsVoidBox(a) && !IsVoidBox(b) && (fz_is_infinite_rect(a) || fz_is_infinite_rect(b)))
        return fz_infinite_rect;
    return JoinEdgeBoxes(a, b);
}

}  // namespace

// Appends nodes to a recording and keeps the bounds of each open clip's
// content, so that a clip whose content lies outside a scissor is culled whole.
class RecordingWriter {
public:
    explicit RecordingWriter(PageRecording& recording) : recording_(recording), work_(recording.Bounds()) {}

    PageRecording& Recording() { return recording_; }
    const RecordedNode* Last() const
    {
        return recording_.nodes_.empty() ? nullptr : &recording_.nodes_.back();
    }

    // Stores a begin_layer node with its name; false when memory ran out.
    bool AppendLayer(RecordedNode node, const char* name) noexcept
    {
        try {
            recording_.layerNames_.emplace_back(name);
        } catch (...) {
            return false;
        }
        node.layer = static_cast<int>(recording_.layerNames_.size()) - 1;
        return Append(node);
    }

    // Counts the call and the glyphs of `text` into the page's; false once
    // the page would pass the recording's limits with them (they are not
    // counted then: the page holds what came before) or its watch stops it.
    bool CountText(const fz_text* text) noexcept
    {
        if (recording_.tooMuchText_)
            return false;
        const TextLimits& limits = recording_.limits_;
        const std::size_t textCalls = recording_.textCalls_ + 1;
        std::size_t glyphs = recording_.glyphs_;
        for (const fz_text_span* span = text ? text->head : nullptr; span; span = span->next)
            glyphs += span->len > 0 ? static_cast<std::size_t>(span->len) : 0;
        if (limits.textCalls != 0 && textCalls > limits.textCalls)
            recording_.tooMuchText_ = kTooManyTextCallsMessage;
        else if (limits.glyphs != 0 && glyphs > limits.glyphs)
            recording_.tooMuchText_ = kTooMuchTextMessage;
        if (recording_.tooMuchText_)
            return false;
        recording_.textCalls_ = textCalls;
        recording_.glyphs_ = glyphs;
        return recording_.RecountText();
    }

    // Keeps `count` colour components beside the nodes: where they start,
    // or -1 when memory ran out. Never throws.
    int AppendColor(const float* color, int count) noexcept
    {
        std::vector<float>& colors = recording_.colors_;
        const std::size_t at = colors.size();
        if (at > static_cast<std::size_t>(std::numeric_limits<int>::max()) - FZ_MAX_COLORS)
            return -1;
        try {
            colors.insert(colors.end(), color, color + count);
        } catch (...) {
            return -1;
        }
        return static_cast<int>(at);
    }

    // Stores the node and takes its references; false when memory ran out
    // (nothing is kept then). Never throws.
    bool Append(const RecordedNode& node) noexcept
    {
        std::deque<RecordedNode>& nodes = recording_.nodes_;
        try {
            clips_.reserve(clips_.size() + 1);
            nodes.push_back(node);
        } catch (...) {
            return false;
        }
        fz_context* ctx = recording_.ctx_;
        RecordedNode& n = nodes.back();
        fz_keep_path(ctx, n.path);
        fz_keep_text(ctx, n.text);
        FitTextSpans(ctx, n.text);
        fz_keep_stroke_state(ctx, n.stroke);
        fz_keep_image(ctx, n.image);
        fz_keep_shade(ctx, n.shade);
        fz_keep_colorspace(ctx, n.colorspace);
        fz_keep_default_colorspaces(ctx, n.defaultColorspaces);
        if (IsStamped(n.kind))
            n.sequence = g_nodeSequenceCounter++;
        TrackClipBounds(nodes.size() - 1);
        return TrackNesting(n.kind);
    }

    // Counts the drawing work of `node`, and what holding it costs; false
    // once the page is past its bound or the bytes its drawing may hold.
    bool CountWork(fz_context* ctx, const RecordedNode& node) noexcept
    {
        const bool within = CountedWithin(ctx, node) && (!PaintsApart(node.kind) || work_.KnockedOut());
        recording_.drawWork_ = work_.Counted();
        return within && CountBytes(node);
    }

    // False once the page's drawing is past the bytes it may hold; the
    // page's share of the budget grows with them, a step at a time.
    bool CountBytes(const RecordedNode& node) noexcept
    {
        PageRecording& rec = recording_;
        const std::size_t held = RecordedBytesOf(node, work_.LastPath(), rec.limits_.letGoWhenAnalysed);
        rec.recordedBytes_ += held;
        // One path at a time is drawn and analysed: the page holds what the
        // longest needs then past what it is priced at, once.
        if (node.path) {
            const PathShape& last = work_.LastPath();
            const double drawn = (last.segments + 4.0 * last.dashes) * static_cast<double>(kDrawnBytesPerSegment);
            const std::size_t beyond = drawn > static_cast<double>(held) ? static_cast<std::size_t>(drawn) - held : 0;
            if (beyond > longestBeyond_) {
                rec.recordedBytes_ += beyond - longestBeyond_;
                longestBeyond_ = beyond;
            }
        }
        if (rec.limits_.recordedBytes != 0 && rec.recordedBytes_ > rec.limits_.recordedBytes) {
            rec.memoryCut_ = true;
            return false;
        }
        if (rec.recordedBytes_ - rec.recountedAt_ >= PageRecording::kRecountStepBytes)
            rec.RecountText();
        return true;
    }

    // Closes every clip, mask, group, tile and layer open, so that the
    // recording cut here replays as a whole page; false when memory ran out.
    bool Cut() noexcept
    {
        if (!CloseOpen())
            return false;
        recording_.drawingCut_ = true;
        recording_.drawingTimedOut_ = work_.TimedOut();
        return true;
    }

    // The same before the text call that passed the page's text limits.
    bool CutText() noexcept
    {
        if (!CloseOpen())
            return false;
        recording_.textCut_ = true;
        recording_.textCutAtGlyphs_ = recording_.tooMuchText_ == kTooMuchTextMessage;
        return true;
    }

    const DrawWork& Work() const { return work_; }

    // What the clips open let be painted of the page: a call within them
    // paints no more.
    fz_rect ClipInForce() const
    {
        fz_rect in = recording_.Bounds();
        if (tiled_ > 0)
            return in;
        for (const OpenClip& clip : clips_) {
            if (clip.node >= 0)
                in = fz_intersect_rect(in, recording_.nodes_[static_cast<size_t>(clip.node)].rect);
        }
        return in;
    }

    // A page whose bound was passed outside the recording's own calls (in
    // content the interpreter ran by itself) is cut where the run ended.
    void Finish() noexcept
    {
        recording_.drawWork_ = work_.Counted();
        if (work_.Passed() && !recording_.drawingCut_)
            (void)Cut();
    }

private:
    bool CloseOpen() noexcept
    {
        DrawWork::Open open;
        while (work_.Innermost(open)) {
            if (!Append(ClosingNode(open)))
                return false;
        }
        return true;
    }

    bool CountedWithin(fz_context* ctx, const RecordedNode& n) noexcept
    {
        return CountedDrawing(ctx, n) && CountedColour(n);
    }

    // A colour through a tint transform is evaluated in the replays once
    // for the page (TintColours.h): the first time it is met.
    bool CountedColour(const RecordedNode& n) noexcept
    {
        if (!n.colorspace || n.colorAt < 0)
            return true;
        const double units = recording_.tints_.Meet(n.colorspace, recording_.ColorOf(n));
        return units <= 0.0 || work_.Evaluations(1.0, units);
    }

    bool CountedDrawing(fz_context* ctx, const RecordedNode& n) noexcept
    {
        switch (n.kind) {
        case NodeKind::FillPath:
            return work_.Path(ctx, n.path, n.ctm, n.rect, true);
        case NodeKind::StrokePath:
            return work_.Path(ctx, n.path, n.ctm, n.rect, true, n.stroke);
        case NodeKind::ClipPath:
            return work_.Path(ctx, n.path, n.ctm, n.rect, false);
        case NodeKind::ClipStrokePath:
            return work_.Path(ctx, n.path, n.ctm, n.rect, false, n.stroke);
        case NodeKind::FillText:
        case NodeKind::StrokeText:
        case NodeKind::ClipText:
        case NodeKind::ClipStrokeText:
        case NodeKind::IgnoreText:
            return work_.Text(n.text, n.rect);
        case NodeKind::FillImage:
            return work_.Picture(n.image, n.rect, ctx) && work_.Evaluations(PictureEvaluationUnits(ctx, n.image), 1.0);
        case NodeKind::FillImageMask:
        case NodeKind::ClipImageMask:
            return work_.Picture(n.image, n.rect, ctx);
        case NodeKind::FillShade:
            return work_.Shade(n.rect) && work_.Evaluations(1.0, ShadingTintUnits(ctx, n.shade));
        case NodeKind::BeginMask:
        case NodeKind::BeginGroup:
        case NodeKind::BeginTile:
            return work_.Buffer(n.rect);
        default:
            return work_.Call();
        }
    }

    static RecordedNode ClosingNode(DrawWork::Open open)
    {
        RecordedNode n;
        switch (open) {
        case DrawWork::Open::Clip:
            n.kind = NodeKind::PopClip;
            break;
        case DrawWork::Open::Mask:
            n.kind = NodeKind::EndMask;
            break;
        case DrawWork::Open::Group:
            n.kind = NodeKind::EndGroup;
            break;
        case DrawWork::Open::Tile:
            n.kind = NodeKind::EndTile;
            break;
        case DrawWork::Open::Layer:
            n.kind = NodeKind::EndLayer;
            break;
        }
        return n;
    }

    bool TrackNesting(NodeKind kind) noexcept
    {
        switch (kind) {
        case NodeKind::ClipPath:
        case NodeKind::ClipStrokePath:
        case NodeKind::ClipText:
        case NodeKind::ClipStrokeText:
        case NodeKind::ClipImageMask:
            return work_.Opened(DrawWork::Open::Clip, recording_.nodes_.back().rect);
        case NodeKind::BeginMask:
            return work_.Opened(DrawWork::Open::Mask, recording_.nodes_.back().rect);
        case NodeKind::BeginGroup:
            return work_.OpenedGroup(recording_.nodes_.back().rect, recording_.nodes_.back().knockout != 0);
        case NodeKind::BeginTile:
            return work_.Opened(DrawWork::Open::Tile);
        case NodeKind::BeginLayer:
            return work_.Opened(DrawWork::Open::Layer);
        case NodeKind::PopClip:
            work_.Closed(DrawWork::Open::Clip);
            return true;
        case NodeKind::EndMask:
            work_.Closed(DrawWork::Open::Mask);
            return true;
        case NodeKind::EndGroup:
            work_.Closed(DrawWork::Open::Group);
            return true;
        case NodeKind::EndTile:
            work_.Closed(DrawWork::Open::Tile);
            return true;
        case NodeKind::EndLayer:
            work_.Closed(DrawWork::Open::Layer);
            return true;
        default:
            return true;
        }
    }

    struct OpenClip {
        long node;   // the clip node whose bounds are cut at its pop, or -1
        fz_rect content;
    };

    void TrackClipBounds(size_t index)
    {
        std::deque<RecordedNode>& nodes = recording_.nodes_;
        RecordedNode& n = nodes[index];
        switch (n.kind) {
        case NodeKind::ClipPath:
        case NodeKind::ClipStrokePath:
        case NodeKind::ClipImageMask:
            clips_.push_back(OpenClip{static_cast<long>(index), fz_empty_rect});
            return;
        case NodeKind::EndMask:
        case NodeKind::ClipText:
        case NodeKind::ClipStrokeText:
            clips_.push_back(OpenClip{-1, fz_empty_rect});
            return;
        case NodeKind::BeginTile:
            ++tiled_;
            if (!clips_.empty())
                clips_.back().content = fz_infinite_rect;
            return;
        case NodeKind::EndTile:
            --tiled_;
            return;
        case NodeKind::EndGroup:
            return;
        case NodeKind::PopClip:
            if (!clips_.empty()) {
                OpenClip top = clips_.back();
                clips_.pop_back();
                if (tiled_ > 0) {
                    n.rect = fz_infinite_rect;
                } else if (top.node >= 0) {
                    RecordedNode& clip = nodes[static_cast<size_t>(top.node)];
                    clip.rect = fz_intersect_rect(clip.rect, top.content);
                    n.rect = clip.rect;
                } else {
                    n.rect = top.content;
                }
            }
            break;
        default:
            break;
        }
        if (!clips_.empty() && tiled_ == 0)
            clips_.back().content = UnionIgnoringVoid(clips_.back().content, n.rect);
    }

    PageRecording& recording_;
    std::vector<OpenClip> clips_;
    int tiled_ = 0;
    DrawWork work_;
    std::size_t longestBeyond_ = 0;  // what the longest path drawn holds past its price
};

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

void RecFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                 const float* color, float alpha, fz_color_params params)
{
    RecordedNode n = MakeNode(NodeKind::FillText, TextBound(ctx, text, nullptr, ctm), ctm);
    n.text = const_cast<fz_text*>(text);
    SetPaint(ctx, dev, n, cs, color, alpha, params);
    Store(ctx, dev, n);
}

void RecStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                   fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    RecordedNode n = MakeNode(NodeKind::StrokeText, TextBound(ctx, text, stroke, ctm), ctm);
    n.text = const_cast<fz_text*>(text);
    n.stroke = const_cast<fz_stroke_state*>(stroke);
    SetPaint(ctx, dev, n, cs, color, alpha, params);
    Store(ctx, dev, n);
}

void RecClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor)
{
    fz_rect rect = fz_intersect_rect(TextBound(ctx, text, nullptr, ctm), scissor);
    RecordedNode n = MakeNode(NodeKind::ClipText, rect, ctm);
    n.text = const_cast<fz_text*>(text);
    Store(ctx, dev, n);
}

void RecClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                       fz_matrix ctm, fz_rect scissor)
{
    fz_rect rect = fz_intersect_rect(TextBound(ctx, text, stroke, ctm), scissor);
    RecordedNode n = MakeNode(NodeKind::ClipStrokeText, rect, ctm);
    n.text = const_cast<fz_text*>(text);
    n.stroke = const_cast<fz_stroke_state*>(stroke);
    Store(ctx, dev, n);
}

void RecIgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    RecordedNode n = MakeNode(NodeKind::IgnoreText, TextBound(ctx, text, nullptr, ctm), ctm);
    n.text = const_cast<fz_text*>(text);
    Store(ctx, dev, n);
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
