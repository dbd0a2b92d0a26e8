#include "engine/devices/PathShape.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

struct ShapeWalk {
    fz_matrix ctm = fz_identity;
    double segments = 0.0;
    double curves = 0.0;
    double curveSpans = 0.0;
    fz_rect bound = fz_empty_rect;
    // The band of the device's rows the edges are counted within, and the
    // rows they cross there; the last point reached and where its subpath
    // began, through `ctm`.
    float rowsFrom = -FLT_MAX;
    float rowsTo = FLT_MAX;
    double edgeRows = 0.0;
    double closingRows = 0.0;  // of the edges a fill closes its open subpaths with
    // The rows where the upright edges crossing the band begin and end, each
    // counted where it differs from the edge's before (as many as the
    // distinct ones at least), and the last edge's.
    double edgeTurns = 0.0;
    float lastTop = -FLT_MAX;
    float lastBottom = -FLT_MAX;
    fz_point at{};
    fz_point start{};
    int moves = 0;
    // Of the moves, those no edge follows: a fill or a clip takes nothing
    // of them.
    int loneMoves = 0;
    bool moved = false;
    fz_point movedTo{};
    int lines = 0;
    int rects = 0;
    // The segments drawn since the subpath began, and the corners where
    // two drawn segments meet, a closed subpath's at its start included.
    int drawn = 0;
    int joins = 0;
    // The edges written in the path neither upright nor level in the
    // device's space.
    int slanted = 0;  // a point's edge of no length counted with them
    bool curved = false;
    bool upright = true;
    fz_point first{};
    fz_point last{};
};

// The rows an edge from the last point reached to (x, y) crosses within
// the walk's band; an upright one's rows of beginning and end are counted
// where they differ from the last's.
double RowsCrossed(ShapeWalk* walk, float x, float y)
{
    const float low = std::max(std::min(walk->at.y, y), walk->rowsFrom);
    const float high = std::min(std::max(walk->at.y, y), walk->rowsTo);
    if (!(high > low))
        return 0.0;
    if (x == walk->at.x) {
        walk->edgeTurns += (low != walk->lastTop) + (high != walk->lastBottom);
        walk->lastTop = low;
        walk->lastBottom = high;
    }
    return static_cast<double>(high) - low;
}

// Widens the walk's bound, in the device's space, to the point (x, y), and
// adds the rows the edge to it from the last point crosses within the band.
// A curve's edges cross no more rows than its control points' polygon.
void Reach(ShapeWalk* walk, float x, float y)
{
    const fz_point p = fz_transform_point_xy(x, y, walk->ctm);
    walk->bound.x0 = std::min(walk->bound.x0, p.x);
    walk->bound.y0 = std::min(walk->bound.y0, p.y);
    walk->bound.x1 = std::max(walk->bound.x1, p.x);
    walk->bound.y1 = std::max(walk->bound.y1, p.y);
    walk->edgeRows += RowsCrossed(walk, p.x, p.y);
    walk->at = p;
}

// A subpath closed by an edge back to its start: `written` in the path, or
// one a fill adds to a subpath left open.
void CloseSubpath(ShapeWalk* walk, bool written)
{
    (written ? walk->edgeRows : walk->closingRows) += RowsCrossed(walk, walk->start.x, walk->start.y);
    if (written && (walk->at.x == walk->start.x) == (walk->at.y == walk->start.y))
        ++walk->slanted;
    walk->at = walk->start;
}

void WalkMove(fz_context*, void* arg, float x, float y)
{
    auto* walk = static_cast<ShapeWalk*>(arg);
    CloseSubpath(walk, false);
    walk->at = walk->start = fz_transform_point_xy(x, y, walk->ctm);
    Reach(walk, x, y);
    ++walk->segments;
    ++walk->moves;
    if (walk->moved)
        ++walk->loneMoves;
    walk->moved = true;
    walk->movedTo = fz_point{x, y};
    walk->drawn = 0;
}

// A segment drawn: it meets the one before in its subpath at a corner.
void Drawn(ShapeWalk* walk)
{
    if (walk->drawn++ > 0)
        ++walk->joins;
}

// The move before an edge begins a subpath that draws.
void BeginEdges(ShapeWalk* walk)
{
    if (!walk->moved)
        return;
    walk->moved = false;
    walk->first = walk->last = walk->movedTo;
}

void WalkLine(fz_context*, void* arg, float x, float y)
{
    auto* walk = static_cast<ShapeWalk*>(arg);
    BeginEdges(walk);
    Drawn(walk);
    const fz_point from = walk->at;
    Reach(walk, x, y);
    if ((walk->at.x == from.x) == (walk->at.y == from.y))
        ++walk->slanted;
    ++walk->segments;
    ++walk->lines;
    if (x != walk->last.x && y != walk->last.y)
        walk->upright = false;
    walk->last = fz_point{x, y};
}

// Adds the square root of the widest a curve spans along either axis, from
// the last point reached through `p1`, `p2` and `p3` (the device's space):
// what its flattening grows with.
void SpanCurve(ShapeWalk* walk, fz_point p1, fz_point p2, fz_point p3)
{
    const fz_point at = walk->at;
    const double width = std::max({at.x, p1.x, p2.x, p3.x}) - std::min({at.x, p1.x, p2.x, p3.x});
    const double height = std::max({at.y, p1.y, p2.y, p3.y}) - std::min({at.y, p1.y, p2.y, p3.y});
    const double span = std::sqrt(std::max(width, height));
    walk->curveSpans += std::isfinite(span) ? span : 0.0;
}

// A curve lies within its control points.
void WalkCurve(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3)
{
    auto* walk = static_cast<ShapeWalk*>(arg);
    BeginEdges(walk);
    Drawn(walk);
    const fz_point p1 = fz_transform_point_xy(x1, y1, walk->ctm);
    const fz_point p2 = fz_transform_point_xy(x2, y2, walk->ctm);
    const fz_point p3 = fz_transform_point_xy(x3, y3, walk->ctm);
    SpanCurve(walk, p1, p2, p3);
    Reach(walk, x1, y1);
    Reach(walk, x2, y2);
    Reach(walk, x3, y3);
    ++walk->segments;
    ++walk->curves;
    walk->curved = true;
}

void WalkQuad(fz_context*, void* arg, float x1, float y1, float x2, float y2)
{
    auto* walk = static_cast<ShapeWalk*>(arg);
    BeginEdges(walk);
    Drawn(walk);
    const fz_point p1 = fz_transform_point_xy(x1, y1, walk->ctm);
    const fz_point p2 = fz_transform_point_xy(x2, y2, walk->ctm);
    SpanCurve(walk, p1, p2, p2);
    Reach(walk, x1, y1);
    Reach(walk, x2, y2);
    ++walk->segments;
    ++walk->curves;
    walk->curved = true;
}

void WalkClose(fz_context*, void* arg)
{
    auto* walk = static_cast<ShapeWalk*>(arg);
    ++walk->segments;
    if (walk->drawn > 0)
        walk->joins += 2;
    walk->drawn = 0;
    CloseSubpath(walk, true);
}

void WalkRect(fz_context*, void* arg, float x0, float y0, float x1, float y1)
{
    auto* walk = static_cast<ShapeWalk*>(arg);
    if (walk->moved)
        ++walk->loneMoves;
    walk->moved = false;
    CloseSubpath(walk, false);
    walk->at = walk->start = fz_transform_point_xy(x0, y0, walk->ctm);
    // Its four sides, closed.
    Reach(walk, x0, y0);
    Reach(walk, x1, y0);
    Reach(walk, x1, y1);
    Reach(walk, x0, y1);
    CloseSubpath(walk, true);
    ++walk->segments;
    ++walk->rects;
    walk->joins += 4;
    walk->drawn = 0;
}

bool UprightMatrix(fz_matrix m)
{
    return (m.b == 0.0f && m.c == 0.0f) || (m.a == 0.0f && m.d == 0.0f);
}

// The length of a path through `ctm`, a curve's that of its control
// points' polygon.
struct LengthWalk {
    fz_matrix ctm = fz_identity;
    fz_rect within = fz_infinite_rect;
    fz_point at{};
    fz_point start{};
    double length = 0.0;
    // What of it runs along the rows, across the columns: `slanted` along
    // edges neither upright nor level, `level` along every edge.
    double slanted = 0.0;
    double level = 0.0;
};

// Adds the length of the edge from the last point reached to `p` that lies
// within the walk's rectangle: the library draws no dash outside it.
void LengthTo(LengthWalk* walk, fz_point p)
{
    const double dx = static_cast<double>(p.x) - walk->at.x;
    const double dy = static_cast<double>(p.y) - walk->at.y;
    double from = 0.0;
    double to = 1.0;
    const auto clip = [&](double delta, double room) {
        if (delta == 0.0)
            return room >= 0.0;
        const double t = room / delta;
        if (delta < 0.0)
            from = std::max(from, t);
        else
            to = std::min(to, t);
        return from <= to;
    };
    const fz_rect& r = walk->within;
    if (clip(-dx, walk->at.x - r.x0) && clip(dx, r.x1 - walk->at.x) && clip(-dy, walk->at.y - r.y0) &&
        clip(dy, r.y1 - walk->at.y)) {
        walk->length += (to - from) * std::hypot(dx, dy);
        const double along = (to - from) * std::fabs(dx);
        walk->level += along;
        if (dx != 0.0 && dy != 0.0)
            walk->slanted += along;
    }
    walk->at = p;
}

void LengthMove(fz_context*, void* arg, float x, float y)
{
    auto* walk = static_cast<LengthWalk*>(arg);
    walk->at = walk->start = fz_transform_point_xy(x, y, walk->ctm);
}

void LengthLine(fz_context*, void* arg, float x, float y)
{
    auto* walk = static_cast<LengthWalk*>(arg);
    LengthTo(walk, fz_transform_point_xy(x, y, walk->ctm));
}

void LengthCurve(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3)
{
    auto* walk = static_cast<LengthWalk*>(arg);
    LengthTo(walk, fz_transform_point_xy(x1, y1, walk->ctm));
    LengthTo(walk, fz_transform_point_xy(x2, y2, walk->ctm));
    LengthTo(walk, fz_transform_point_xy(x3, y3, walk->ctm));
}

void LengthQuad(fz_context*, void* arg, float x1, float y1, float x2, float y2)
{
    auto* walk = static_cast<LengthWalk*>(arg);
    LengthTo(walk, fz_transform_point_xy(x1, y1, walk->ctm));
    LengthTo(walk, fz_transform_point_xy(x2, y2, walk->ctm));
}

void LengthClose(fz_context*, void* arg)
{
    auto* walk = static_cast<LengthWalk*>(arg);
    LengthTo(walk, walk->start);
}

void LengthRect(fz_context*, void* arg, float x0, float y0, float x1, float y1)
{
    auto* walk = static_cast<LengthWalk*>(arg);
    LengthMove(nullptr, walk, x0, y0);
    LengthLine(nullptr, walk, x1, y0);
    LengthLine(nullptr, walk, x1, y1);
    LengthLine(nullptr, walk, x0, y1);
    LengthClose(nullptr, walk);
}

double PathLength(fz_context* ctx, const fz_path* path, fz_matrix ctm, fz_rect within, double* slanted = nullptr,
                  double* level = nullptr)
{
    const fz_path_walker walker = {LengthMove, LengthLine, LengthCurve, LengthClose,
                                   LengthQuad, LengthQuad, LengthQuad,  LengthRect};
    LengthWalk walk;
    walk.ctm = ctm;
    walk.within = within;
    fz_try(ctx) fz_walk_path(ctx, path, &walker, &walk);
    fz_catch(ctx) return 0.0;
    if (slanted)
        *slanted = walk.slanted;
    if (level)
        *level = walk.level;
    return walk.length;
}

}  // namespace

PathShape ShapeOfPath(fz_context* ctx, const fz_path* path, fz_matrix ctm, fz_rect rows)
{
    PathShape shape;
    if (!path)
        return shape;
    const fz_path_walker walker = {WalkMove, WalkLine, WalkCurve, WalkClose, WalkQuad, WalkQuad, WalkQuad, WalkRect};
    ShapeWalk walk;
    walk.ctm = ctm;
    walk.bound = fz_rect{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    if (!fz_is_infinite_rect(rows)) {
        walk.rowsFrom = rows.y0;
        walk.rowsTo = rows.y1;
    }
    bool failed = false;
    fz_var(failed);
    fz_try(ctx)
    {
        fz_walk_path(ctx, path, &walker, &walk);
        CloseSubpath(&walk, false);
    }
    fz_catch(ctx) failed = true;
    if (walk.moved)
        ++walk.loneMoves;
    shape.segments = walk.segments;
    shape.moves = walk.moves;
    shape.rects = walk.rects;
    shape.edgeRows = walk.edgeRows;
    shape.closingRows = walk.closingRows;
    shape.edgeTurns = walk.edgeTurns;
    shape.joins = walk.joins;
    shape.curves = walk.curves;
    shape.curveSpans = walk.curveSpans;
    shape.bound = walk.bound.x0 <= walk.bound.x1 ? walk.bound : fz_empty_rect;
    if (failed || walk.curved || !UprightMatrix(ctm))
        return shape;
    shape.uprightEdges = walk.slanted == 0;
    const bool closedByLine = walk.lines == 4 && walk.last.x == walk.first.x && walk.last.y == walk.first.y;
    const bool closing = walk.lines == 3 && (walk.last.x == walk.first.x || walk.last.y == walk.first.y);
    // A move no edge follows (a rectangle's path ending with one, as some
    // writers end every clip) leaves it a rectangle to the library.
    const int drawingMoves = walk.moves - walk.loneMoves;
    shape.uprightRectangle = (walk.rects == 1 && drawingMoves == 0 && walk.lines == 0) ||
                             (walk.rects == 0 && drawingMoves == 1 && walk.upright && (closedByLine || closing));
    return shape;
}

double DashCount(fz_context* ctx, const fz_path* path, fz_matrix ctm, const fz_stroke_state* stroke, fz_rect band,
                 double pixelsPerUnit, double* slanted, double* level)
{
    if (slanted)
        *slanted = 0.0;
    if (level)
        *level = 0.0;
    double period = 0.0;
    for (int i = 0; i < stroke->dash_len; ++i)
        period += std::fabs(static_cast<double>(stroke->dash_list[i]));
    // The library strokes a pattern shorter than a hundredth of a unit, or
    // than half a pixel, whole, undashed.
    if (period < 0.01 || period * fz_matrix_max_expansion(ctm) * pixelsPerUnit < 0.5)
        return 0.0;
    period *= fz_matrix_expansion(ctm);
    if (!(period > 0.0) || !std::isfinite(period))
        return 0.0;
    if (fz_is_empty_rect(band))
        return 0.0;
    const double perPeriod = (stroke->dash_len + 1) / 2;
    double slantedLength = 0.0;
    double levelLength = 0.0;
    const double dashes =
        std::floor(PathLength(ctx, path, ctm, band, &slantedLength, &levelLength) / period + 1.0) * perPeriod;
    if (slanted && std::isfinite(slantedLength))
        *slanted = std::ceil(slantedLength / period) * perPeriod;
    if (level && std::isfinite(levelLength))
        *level = std::ceil(levelLength / period) * perPeriod;
    return std::isfinite(dashes) ? dashes : 0.0;
}
