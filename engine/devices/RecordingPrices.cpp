// The recording's pricing: what each call it records draws (DrawWork's
// units) and holds (RecordedBytesOf), and the page's text counted against
// its limits, as the writer appends them.
#include "engine/devices/PageRecording.h"

#include "engine/devices/FunctionTables.h"
#include "engine/devices/RecordingWriter.h"
#include "engine/devices/TintColours.h"

#include <algorithm>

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

namespace {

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

// True when the stroke `node` draws the path that `fill`, the node before
// it, filled, in a colour the analysis keeps: the analysis folds the
// stroke into the fill's pieces rather than making its own, and the path
// is held once. Only a fill it surely keeps is trusted, one opaque and
// darker than white in gray or RGB; a white fill it may leave out, its
// stroke then making pieces of its own.
bool StrokeJoinsItsFill(const PageRecording& recording, const RecordedNode* fill, const RecordedNode& node)
{
    if (node.kind != NodeKind::StrokePath || !node.path || !fill || fill->kind != NodeKind::FillPath ||
        fill->path != node.path || !fill->colorspace || fill->alpha < 1.0f)
        return false;
    const enum fz_colorspace_type type = fz_colorspace_type(recording.Context(), fill->colorspace);
    const int components = type == FZ_COLORSPACE_GRAY ? 1 : type == FZ_COLORSPACE_RGB ? 3 : 0;
    // Well below the analysis' white, whatever its rounding.
    constexpr float kSurelyDarker = 0.95f;
    const float* color = recording.ColorOf(*fill);
    for (int i = 0; i < components; ++i)
        if (color[i] < kSurelyDarker)
            return true;
    return false;
}

}  // namespace

// Counts the call and the glyphs of `text` into the page's; false once
// the page would pass the recording's limits with them (they are not
// counted then: the page holds what came before) or its watch stops it.
bool RecordingWriter::CountText(const fz_text* text) noexcept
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

// Counts the drawing work of `node`, and what holding it costs; false
// once the page is past its bound or the bytes its drawing may hold.
bool RecordingWriter::CountWork(fz_context* ctx, const RecordedNode& node) noexcept
{
    const bool within = CountedWithin(ctx, node) && (!PaintsApart(node.kind) || work_.KnockedOut());
    recording_.drawWork_ = work_.Counted();
    return within && CountBytes(node);
}

// False once the page's drawing is past the bytes it may hold; the
// page's share of the budget grows with them, a step at a time.
bool RecordingWriter::CountBytes(const RecordedNode& node) noexcept
{
    PageRecording& rec = recording_;
    // A path filled and stroked is held once and analysed once: its
    // stroke costs its node, and is drawn past the fill's price.
    const bool joined = StrokeJoinsItsFill(rec, Last(), node);
    const std::size_t priced =
        RecordedBytesOf(joined ? *Last() : node, work_.LastPath(), rec.limits_.letGoWhenAnalysed);
    const std::size_t held = joined ? kRecordedBytesPerNode : priced;
    std::size_t bytes = rec.recordedBytes_ + held;
    std::size_t longestBeyond = longestBeyond_;
    // One path at a time is drawn and analysed: the page holds what the
    // longest needs then past what it is priced at, once.
    if (node.path) {
        const PathShape& last = work_.LastPath();
        // The library holds every dash it makes, and each segment of its
        // caps, until the stroke is filled.
        const double made = std::max(0.0, last.madeDashes - last.dashes) + last.madeDashes * last.capSegments;
        const double drawn =
            (last.segments + 4.0 * last.dashes + made) * static_cast<double>(kDrawnBytesPerSegment);
        const std::size_t beyond =
            drawn > static_cast<double>(priced) ? static_cast<std::size_t>(drawn) - priced : 0;
        if (beyond > longestBeyond) {
            bytes += beyond - longestBeyond;
            longestBeyond = beyond;
        }
    }
    // The node that would pass the bytes is left out, and its price with
    // it: the page holds, and its share counts, what came before.
    if (rec.limits_.recordedBytes != 0 && bytes > rec.limits_.recordedBytes) {
        rec.memoryCut_ = true;
        return false;
    }
    rec.recordedBytes_ = bytes;
    longestBeyond_ = longestBeyond;
    if (rec.recordedBytes_ - rec.recountedAt_ >= PageRecording::kRecountStepBytes)
        rec.RecountText();
    return true;
}

bool RecordingWriter::CountedWithin(fz_context* ctx, const RecordedNode& n) noexcept
{
    return CountedDrawing(ctx, n) && CountedColour(n);
}

// A colour through a tint transform is evaluated in the replays once
// for the page (TintColours.h): the first time it is met.
bool RecordingWriter::CountedColour(const RecordedNode& n) noexcept
{
    if (!n.colorspace || n.colorAt < 0)
        return true;
    const double units = recording_.tints_.Meet(n.colorspace, recording_.ColorOf(n));
    return units <= 0.0 || work_.Evaluations(1.0, units);
}

bool RecordingWriter::CountedDrawing(fz_context* ctx, const RecordedNode& n) noexcept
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
        return work_.Text(n.text, n.rect, &n.ctm);
    case NodeKind::IgnoreText:
        // The draw device paints nothing of it.
        return work_.Text(n.text, fz_empty_rect, &n.ctm);
    case NodeKind::StrokeText:
    case NodeKind::ClipText:
    case NodeKind::ClipStrokeText:
        return work_.Text(n.text, n.rect);
    case NodeKind::FillImage: {
        if (!work_.Picture(n.image, n.rect, ctx))
            return false;
        // Its colours are planned as a render plans them, once for every
        // replay, which draws it as planned (PlannedPictureColours).
        const TintColours::Use tints(&recording_.tints_);
        return work_.Evaluations(PlanPictureColours(ctx, n.image, work_.Left()).units, 1.0);
    }
    case NodeKind::FillImageMask:
    case NodeKind::ClipImageMask:
        return work_.Picture(n.image, n.rect, ctx);
    case NodeKind::FillShade:
        return work_.Shade(n.rect, n.shade) && work_.Evaluations(1.0, recording_.tints_.MeetShading(n.shade)) &&
               work_.ConvertedPixels(n.rect, ShadingPixelUnits(ctx, n.shade));
    case NodeKind::BeginMask:
    case NodeKind::BeginGroup:
    case NodeKind::BeginTile:
        return work_.Buffer(n.rect);
    default:
        return work_.Call();
    }
}

void RecordingWriter::CountKeptText(const RecordedNode& node) noexcept
{
    PageRecording& rec = recording_;
    rec.recordedBytes_ += RecordedBytesOf(node, PathShape{}, rec.limits_.letGoWhenAnalysed);
    if (rec.recordedBytes_ - rec.recountedAt_ >= PageRecording::kRecountStepBytes)
        rec.RecountText();
}
