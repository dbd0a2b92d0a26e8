#include "engine/devices/DrawWork.h"

#include <algorithm>
#include <cmath>

namespace {

thread_local DrawWork* t_counting = nullptr;
thread_local double t_bound = DrawWork::kMostPerPage;

struct ShapeWalk {
    double segments = 0.0;
    int moves = 0;
    int lines = 0;
    int rects = 0;
    bool curved = false;
    bool upright = true;
    fz_point first{};
    fz_point last{};
};

void WalkMove(fz_context*, void* arg, float x, float y)
{
    auto* walk = static_cast<ShapeWalk*>(arg);
    ++walk->segments;
    ++walk->moves;
    walk->first = walk->last = fz_point{x, y};
}

void WalkLine(fz_context*, void* arg, float x, float y)
{
    auto* walk = static_cast<ShapeWalk*>(arg);
    ++walk->segments;
    ++walk->lines;
    if (x != walk->last.x && y != walk->last.y)
        walk->upright = false;
    walk->last = fz_point{x, y};
}

void WalkCurve(fz_context*, void* arg, float, float, float, float, float, float)
{
    auto* walk = static_cast<ShapeWalk*>(arg);
    ++walk->segments;
    walk->curved = true;
}

void WalkQuad(fz_context*, void* arg, float, float, float, float)
{
    auto* walk = static_cast<ShapeWalk*>(arg);
    ++walk->segments;
    walk->curved = true;
}

void WalkClose(fz_context*, void* arg)
{
    ++static_cast<ShapeWalk*>(arg)->segments;
}

void WalkRect(fz_context*, void* arg, float, float, float, float)
{
    auto* walk = static_cast<ShapeWalk*>(arg);
    ++walk->segments;
    ++walk->rects;
}

// A bit of a Type 3 glyph's device flags that the library never sets.
constexpr unsigned short kType3GlyphCutShort = 1u << 15;

bool Type3GlyphCutShort(const fz_font* font, int gid)
{
    return font->t3flags && gid >= 0 && gid < 256 && (font->t3flags[gid] & kType3GlyphCutShort) != 0;
}

bool UprightMatrix(fz_matrix m)
{
    return (m.b == 0.0f && m.c == 0.0f) || (m.a == 0.0f && m.d == 0.0f);
}

}  // namespace

PathShape ShapeOfPath(fz_context* ctx, const fz_path* path, fz_matrix ctm)
{
    PathShape shape;
    if (!path)
        return shape;
    const fz_path_walker walker = {WalkMove, WalkLine, WalkCurve, WalkClose, WalkQuad, WalkQuad, WalkQuad, WalkRect};
    ShapeWalk walk;
    bool failed = false;
    fz_var(failed);
    fz_try(ctx) fz_walk_path(ctx, path, &walker, &walk);
    fz_catch(ctx) failed = true;
    shape.segments = walk.segments;
    if (failed || walk.curved || !UprightMatrix(ctm))
        return shape;
    const bool closedByLine = walk.lines == 4 && walk.last.x == walk.first.x && walk.last.y == walk.first.y;
    const bool closing = walk.lines == 3 && (walk.last.x == walk.first.x || walk.last.y == walk.first.y);
    shape.uprightRectangle = (walk.rects == 1 && walk.moves == 0 && walk.lines == 0) ||
                             (walk.rects == 0 && walk.moves == 1 && walk.upright && (closedByLine || closing));
    return shape;
}

DrawWork::DrawWork(fz_rect page, fz_matrix toDevice, double most) : page_(page), most_(most), outer_(t_counting)
{
    const double scale = std::fabs(static_cast<double>(toDevice.a) * toDevice.d -
                                   static_cast<double>(toDevice.b) * toDevice.c);
    squarePointsPerArea_ = scale > 0.0 ? 1.0 / scale : 1.0;
    t_counting = this;
}

DrawWork::DrawWork(double squarePointsPerArea, double most)
    : page_(fz_empty_rect), squarePointsPerArea_(squarePointsPerArea), most_(most), outer_(t_counting)
{
    t_counting = this;
}

DrawWork::~DrawWork()
{
    // Counters end in the order they began, but one that outlives a later
    // one is taken out of the chain all the same.
    if (t_counting == this) {
        t_counting = outer_;
        return;
    }
    for (DrawWork* inner = t_counting; inner; inner = inner->outer_) {
        if (inner->outer_ == this) {
            inner->outer_ = outer_;
            return;
        }
    }
}

double DrawWork::Bound()
{
    return t_bound;
}

DrawWork::BoundOnThisThread::BoundOnThisThread(double most) : outer_(t_bound)
{
    t_bound = most;
}

DrawWork::BoundOnThisThread::~BoundOnThisThread()
{
    t_bound = outer_;
}

DrawWork* DrawWork::OfThisThread()
{
    return t_counting;
}

DrawWork DrawWork::Within() const
{
    return DrawWork(squarePointsPerArea_, passed_ ? 0.0 : most_ - counted_);
}

bool DrawWork::Add(double units)
{
    counted_ += units;
    if (counted_ > most_)
        passed_ = true;
    return !passed_;
}

double DrawWork::AreaUnits(fz_rect covered) const
{
    const fz_rect on = fz_is_empty_rect(page_) ? covered : fz_intersect_rect(covered, page_);
    if (fz_is_empty_rect(on) || fz_is_infinite_rect(on))
        return 0.0;
    const double area = (static_cast<double>(on.x1) - on.x0) * (static_cast<double>(on.y1) - on.y0);
    // No raster of ours holds more pixels than the largest, however large
    // the page: a call paints at most that many.
    return std::isfinite(area) ? std::min(area * squarePointsPerArea_ * kUnitsPerSquarePoint, kMostAreaUnits) : 0.0;
}

bool DrawWork::Path(fz_context* ctx, const fz_path* path, fz_matrix ctm, fz_rect covered, bool paints)
{
    const PathShape shape = ShapeOfPath(ctx, path, ctm);
    lastPathSegments_ = shape.segments;
    const double area = paints || !shape.uprightRectangle ? AreaUnits(covered) : 0.0;
    return Add(kUnitsPerCall + shape.segments * kUnitsPerSegment + area);
}

bool DrawWork::Text(const fz_text* text, fz_rect covered)
{
    double glyphs = 0.0;
    for (const fz_text_span* span = text ? text->head : nullptr; span; span = span->next) {
        const double count = span->len > 0 ? span->len : 0;
        const bool type3 = span->font && span->font->t3procs;
        glyphs += count * (type3 ? kUnitsPerType3Glyph : kUnitsPerGlyph);
        for (int i = 0; type3 && i < span->len; ++i) {
            if (Type3GlyphCutShort(span->font, span->items[i].gid))
                passed_ = true;
        }
    }
    return Add(kUnitsPerCall + glyphs + AreaUnits(covered));
}

bool DrawWork::Picture(const fz_image* image, fz_rect covered)
{
    const double samples = image ? static_cast<double>(image->w) * image->h : 0.0;
    return Add(kUnitsPerCall + samples * kUnitsPerSample + AreaUnits(covered));
}

bool DrawWork::Shade(fz_rect covered)
{
    return Add(kUnitsPerCall + AreaUnits(covered));
}

bool DrawWork::Buffer(fz_rect covered)
{
    return Add(kUnitsPerCall + AreaUnits(covered));
}

bool DrawWork::Call()
{
    return Add(kUnitsPerCall);
}

bool DrawWork::Content()
{
    return Add(kUnitsPerContent);
}

bool DrawWork::ContentBytes(double bytes)
{
    return Add(bytes * kUnitsPerContentByte);
}

bool DrawWork::Triangle(double area)
{
    // Its pixels are painted one by one, their colours interpolated: about
    // twice what a plain fill's take.
    constexpr double kInterpolated = 2.0;
    const double units = std::isfinite(area) && area > 0.0
                             ? area * squarePointsPerArea_ * kUnitsPerSquarePoint * kInterpolated
                             : 0.0;
    return Add(kUnitsPerTriangle + std::min(units, kMostAreaUnits));
}

bool DrawWork::Decoded(double bytes)
{
    return Add(bytes * kUnitsPerDecodedByte);
}

bool DrawWork::Join(const DrawWork& part)
{
    if (part.passed_)
        passed_ = true;
    return Add(part.counted_);
}

bool DrawWork::Evaluations(double count, double unitsEach)
{
    return Add(count * unitsEach);
}

bool DrawWork::Opened(Open kind) noexcept
{
    // A group of no knockout ends the knockout of the one around it; every
    // other container keeps it.
    const fz_rect inherited = knockouts_.empty() ? fz_empty_rect : knockouts_.back();
    return OpenedWith(kind, kind == Open::Group ? fz_empty_rect : inherited);
}

bool DrawWork::OpenedGroup(fz_rect area, bool knockout) noexcept
{
    return OpenedWith(Open::Group, knockout ? area : fz_empty_rect);
}

bool DrawWork::OpenedWith(Open kind, fz_rect knockout) noexcept
{
    try {
        knockouts_.reserve(knockouts_.size() + 1);
        open_.push_back(kind);
    } catch (...) {
        return false;
    }
    knockouts_.push_back(knockout);
    return true;
}

bool DrawWork::KnockedOut()
{
    if (knockouts_.empty() || fz_is_empty_rect(knockouts_.back()))
        return !passed_;
    // A copy of what lies under the group and a shape plane, each made and
    // blended back, the blend of the copy taking most.
    constexpr int kBuffers = 5;
    for (int i = 0; i < kBuffers; ++i) {
        if (!Buffer(knockouts_.back()))
            return false;
    }
    return true;
}

void DrawWork::Closed(Open kind) noexcept
{
    // end_mask turns the mask being drawn into a clip; every other closing
    // ends the innermost container of its kind, as the library's devices do.
    if (kind == Open::Mask) {
        if (!open_.empty() && open_.back() == Open::Mask)
            open_.back() = Open::Clip;
        return;
    }
    if (!open_.empty() && open_.back() == kind) {
        open_.pop_back();
        knockouts_.pop_back();
    }
}

bool DrawWork::Innermost(Open& kind) const
{
    if (open_.empty())
        return false;
    kind = open_.back();
    return true;
}

void MarkType3GlyphsCutShort(fz_font* font, int gid, bool unprepared)
{
    if (!font || !font->t3flags)
        return;
    if (gid >= 0 && gid < 256)
        font->t3flags[gid] |= kType3GlyphCutShort;
    for (int i = 0; unprepared && i < 256; ++i) {
        if (font->t3procs && font->t3procs[i] && font->t3lists && !font->t3lists[i])
            font->t3flags[i] |= kType3GlyphCutShort;
    }
}

void CloseOpenContainers(fz_context* ctx, fz_device* dev, DrawWork& work)
{
    DrawWork::Open open;
    while (work.Innermost(open)) {
        switch (open) {
        case DrawWork::Open::Clip:
            fz_pop_clip(ctx, dev);
            break;
        case DrawWork::Open::Mask:
            fz_end_mask(ctx, dev);
            break;
        case DrawWork::Open::Group:
            fz_end_group(ctx, dev);
            break;
        case DrawWork::Open::Tile:
            fz_end_tile(ctx, dev);
            break;
        case DrawWork::Open::Layer:
            fz_end_layer(ctx, dev);
            break;
        }
        work.Closed(open);
    }
}
