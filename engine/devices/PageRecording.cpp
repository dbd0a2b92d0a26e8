// The recording's node store: the page's nodes with what they hold, kept
// and let go, and the writer's appending of them, which keeps the bounds of
// each clip's content and closes what a cut page left open.
#include "engine/devices/PageRecording.h"

#include "engine/devices/AnalysisState.h"
#include "engine/devices/RecordingWriter.h"
#include "model/Geometry.h"

#include <cstring>
#include <limits>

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

// Stores a begin_layer node with its name; false when memory ran out.
bool RecordingWriter::AppendLayer(RecordedNode node, const char* name) noexcept
{
    try {
        recording_.layerNames_.emplace_back(name);
    } catch (...) {
        return false;
    }
    node.layer = static_cast<int>(recording_.layerNames_.size()) - 1;
    return Append(node);
}

// Keeps `count` colour components beside the nodes: where they start,
// or -1 when memory ran out. Never throws.
int RecordingWriter::AppendColor(const float* color, int count) noexcept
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
bool RecordingWriter::Append(const RecordedNode& node) noexcept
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

// Closes every clip, mask, group, tile and layer open, so that the
// recording cut here replays as a whole page; false when memory ran out.
bool RecordingWriter::Cut() noexcept
{
    if (!CloseOpen())
        return false;
    recording_.drawingCut_ = true;
    recording_.drawingTimedOut_ = work_.TimedOut();
    return true;
}

// The same before the text call that passed the page's text limits.
bool RecordingWriter::CutText() noexcept
{
    if (!CloseOpen())
        return false;
    recording_.textCut_ = true;
    // By their words: the message's pointer differs between the files
    // that name it where the build keeps every literal apart.
    recording_.textCutAtGlyphs_ =
        recording_.tooMuchText_ && std::strcmp(recording_.tooMuchText_, kTooMuchTextMessage) == 0;
    return true;
}

// A page whose bound was passed outside the recording's own calls (in
// content the interpreter ran by itself) is cut where the run ended; one
// that showed a Type 3 glyph drawn short is said to be cut, whole.
void RecordingWriter::Finish() noexcept
{
    recording_.drawWork_ = work_.Counted();
    if (work_.DrawnShort() && !recording_.drawingCut_)
        (void)Cut();
}

bool RecordingWriter::CloseOpen() noexcept
{
    DrawWork::Open open;
    while (work_.Innermost(open)) {
        if (!Append(ClosingNode(open)))
            return false;
    }
    return true;
}

RecordedNode RecordingWriter::ClosingNode(DrawWork::Open open)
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

fz_rect RecordingWriter::ClipInForce() const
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

bool RecordingWriter::TrackNesting(NodeKind kind) noexcept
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

void RecordingWriter::TrackClipBounds(size_t index)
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
