#include "engine/devices/DrawWork.h"

#include "engine/devices/FormContents.h"
#include "engine/devices/RenderStop.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <new>

namespace {

thread_local DrawWork* t_counting = nullptr;
// Where this thread shows the end of the clock of the counter living on it,
// or else of the replay running on it.
thread_local std::atomic<double>* t_clockShown = nullptr;
thread_local double t_replayClockEnds = 0.0;

void ShowClock()
{
    if (t_clockShown)
        t_clockShown->store(t_counting ? t_counting->ClockEnds() : t_replayClockEnds, std::memory_order_relaxed);
}
// The bound of the counters made on this thread, where one is set (below
// zero: none is), else that of every page.
constexpr double kNoThreadBound = -1.0;
thread_local double t_bound = kNoThreadBound;
std::atomic<double> g_bound{DrawWork::kMostPerPage};
std::atomic<double> g_clockSeconds{DrawWork::kMostSecondsPerPage};
// The seconds of the clock of the pages begun on this thread, where set
// (below zero: not set).
thread_local double t_clockSeconds = -1.0;
// Where the counts of this thread add their units by kind, when anywhere.
thread_local double* t_kinds = nullptr;

void Tally(DrawWork::Kind kind, double units)
{
    if (t_kinds)
        t_kinds[static_cast<int>(kind)] += units;
}

// The clock is read every this many units of work counted, each counting
// point counting at least kClockCallUnits: about a millisecond of drawing,
// or a thousand calls, between two readings of a clock that takes a system
// call to read.
constexpr double kClockStepUnits = 1048576.0;
constexpr double kClockCallUnits = 1024.0;

// The CPU seconds this thread has run.
double ThreadSeconds()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0.0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1.0e-9;
}

// The seconds at which a page's clock begun now runs out.
double ClockEndsFromNow()
{
    return ThreadSeconds() + (t_clockSeconds >= 0.0 ? t_clockSeconds : g_clockSeconds.load(std::memory_order_relaxed));
}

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

// A bit of a Type 3 glyph's device flags that the library never sets.
constexpr unsigned short kType3GlyphCutShort = 1u << 15;

bool Type3GlyphCutShort(const fz_font* font, int gid)
{
    return font->t3flags && gid >= 0 && gid < 256 && (font->t3flags[gid] & kType3GlyphCutShort) != 0;
}

// The share of a dashed stroke's length its dashes draw: all of it for a
// stroke of no dashes, or of a pattern that draws nothing as it says.
double DashedShare(const fz_stroke_state* stroke)
{
    double on = 0.0;
    double all = 0.0;
    for (int i = 0; i < stroke->dash_len; ++i) {
        const double length = std::fabs(static_cast<double>(stroke->dash_list[i]));
        all += length;
        if (i % 2 == 0)
            on += length;
    }
    return all > 0.0 && std::isfinite(all) ? on / all : 1.0;
}

// The analysis render's rows a point of the page spans, at its 120 dpi.
constexpr double kRowsPerPoint = 120.0 / 72.0;

// The steps the library's scan converter takes along an edge in each pixel
// row at the graphics smoothing `level`: its rows are cut into this many
// for the coverage of the edges' pixels, none at level 0 nor at the levels
// above 8, which find it otherwise.
double ScanStepsPerRow(int level)
{
    if (level > 8)
        return 1.0;
    if (level > 6)
        return 15.0;
    if (level > 4)
        return 8.0;
    if (level > 2)
        return 3.0;
    return level > 0 ? 2.0 : 1.0;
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

// The dashes a dashed stroke of `path` through `ctm` draws within `band`:
// as many a period of its pattern as the pattern has dashes, along the
// length of the path there. Of them, as many as the length that runs along
// the rows, across the columns, holds: along slanted edges (`slanted`), and
// along every edge (`level`).
double DashCount(fz_context* ctx, const fz_path* path, fz_matrix ctm, const fz_stroke_state* stroke, fz_rect band,
                 double pixelsPerUnit, double* slanted = nullptr, double* level = nullptr)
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

// The segments the library flattens a round cap of a stroke `across` rows
// wide into: a half circle, an arc of 2 sqrt(2 flatness / radius) a segment
// at its flatness of a third of a row.
double RoundCapSegments(double across)
{
    constexpr double kFlatness = 0.3;
    const double radius = across / 2.0;
    if (!(radius > 0.0) || !std::isfinite(radius))
        return 0.0;
    return std::ceil(3.14159265358979 / (2.0 * std::sqrt(2.0) * std::sqrt(kFlatness / radius)));
}

// Whether a stroke of `shape` is outlined as rectangles where its edges are
// upright: no round cap nor dash, and no round join where two of its
// segments meet (a rule of one segment has none).
bool SquaredStroke(const PathShape& shape, const fz_stroke_state& stroke)
{
    return stroke.start_cap != FZ_LINECAP_ROUND && stroke.end_cap != FZ_LINECAP_ROUND &&
           stroke.dash_cap != FZ_LINECAP_ROUND && (stroke.linejoin != FZ_LINEJOIN_ROUND || shape.joins == 0) &&
           stroke.dash_len == 0;
}

bool UprightMatrix(fz_matrix m)
{
    return (m.b == 0.0f && m.c == 0.0f) || (m.a == 0.0f && m.d == 0.0f);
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

namespace {

// The units past which a counter of bound `most` finds out a page that
// painted too little: none for a pass past the drawing's bound.
double FoundOutPast(double most)
{
    return most <= DrawWork::Bound() ? DrawWork::kFoundOutUnits : DBL_MAX;
}

}  // namespace

// A counter made while another lives on its thread counts within the same
// page: it runs on that page's clock.
DrawWork::DrawWork(fz_rect page, fz_matrix toDevice, double most)
    : page_(page),
      most_(most),
      foundOutPast_(FoundOutPast(most)),
      clockEnds_(t_counting ? t_counting->clockEnds_ : ClockEndsFromNow()),
      untilClock_(kClockStepUnits),
      outer_(t_counting)
{
    const double scale = std::fabs(static_cast<double>(toDevice.a) * toDevice.d -
                                   static_cast<double>(toDevice.b) * toDevice.c);
    squarePointsPerArea_ = scale > 0.0 ? 1.0 / scale : 1.0;
    t_counting = this;
    ShowClock();
}

DrawWork::DrawWork(double squarePointsPerArea, double most, double clockEnds, Stop stop)
    : page_(fz_empty_rect),
      squarePointsPerArea_(squarePointsPerArea),
      most_(most),
      foundOutPast_(FoundOutPast(most)),
      stop_(stop),
      clockEnds_(clockEnds),
      untilClock_(kClockStepUnits),
      outer_(t_counting)
{
    t_counting = this;
    ShowClock();
}

DrawWork::~DrawWork()
{
    // Counters end in the order they began, but one that outlives a later
    // one is taken out of the chain all the same.
    if (t_counting == this) {
        t_counting = outer_;
        ShowClock();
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
    return t_bound >= 0.0 ? t_bound : g_bound.load(std::memory_order_relaxed);
}

double DrawWork::TextAloneBound()
{
    return kClockTimesBound * Bound();
}

DrawWork::BoundOnThisThread::BoundOnThisThread(double most) : outer_(t_bound)
{
    t_bound = most;
}

DrawWork::BoundOnThisThread::~BoundOnThisThread()
{
    t_bound = outer_;
}

DrawWork::BoundOfEveryPage::BoundOfEveryPage(double most) : outer_(g_bound.exchange(most)) {}

DrawWork::BoundOfEveryPage::~BoundOfEveryPage()
{
    g_bound.store(outer_);
}

DrawWork::ClockOnThisThread::ClockOnThisThread(double seconds) : outer_(t_clockSeconds)
{
    t_clockSeconds = seconds;
}

DrawWork::ClockOnThisThread::~ClockOnThisThread()
{
    t_clockSeconds = outer_;
}

DrawWork::ClockOfEveryPage::ClockOfEveryPage(double seconds) : outer_(g_clockSeconds.exchange(seconds)) {}

DrawWork::ClockOfEveryPage::~ClockOfEveryPage()
{
    g_clockSeconds.store(outer_);
}

DrawWork::ClockShownTo::ClockShownTo(std::atomic<double>& clockEnds) : outer_(t_clockShown)
{
    t_clockShown = &clockEnds;
    ShowClock();
}

DrawWork::ClockShownTo::~ClockShownTo()
{
    t_clockShown = outer_;
    ShowClock();
}

DrawWork::ClockOfAReplay::ClockOfAReplay() : outer_(t_replayClockEnds)
{
    if (outer_ <= 0.0)
        t_replayClockEnds = ClockEndsFromNow();
    ShowClock();
}

DrawWork::ClockOfAReplay::~ClockOfAReplay()
{
    t_replayClockEnds = outer_;
    ShowClock();
}

DrawWork::KindsOnThisThread::KindsOnThisThread(double* units) : outer_(t_kinds)
{
    t_kinds = units;
}

DrawWork::KindsOnThisThread::~KindsOnThisThread()
{
    t_kinds = outer_;
}

const char* DrawWork::NameOf(Kind kind)
{
    static constexpr const char* kNames[kKinds] = {
        "call",  "segments", "curves", "strokes", "dashes", "edges",     "ends",    "area",        "glyphs",
        "type3", "samples",  "buffer", "content", "bytes",  "tokens",    "triangles", "decoded", "evaluations"};
    return kNames[static_cast<int>(kind)];
}

DrawWork* DrawWork::OfThisThread()
{
    return t_counting;
}

FormContents* DrawWork::Forms() noexcept
{
    DrawWork* page = this;
    while (page->outer_)
        page = page->outer_;
    if (!page->forms_)
        page->forms_.reset(new (std::nothrow) FormContents());
    return page->forms_.get();
}

DrawWork DrawWork::Within() const
{
    return DrawWork(squarePointsPerArea_, stop_ != Stop::None ? 0.0 : most_ - counted_, clockEnds_, stop_);
}

// Every counting point comes here: the units are deterministic, the clock
// and the cancel only end the count sooner. The first reason to stop is the
// one kept.
bool DrawWork::Add(double units)
{
    counted_ += units;
    if (stop_ != Stop::None)
        return false;
    if (counted_ > most_ || (counted_ > foundOutPast_ && counted_ > painted_ * kMostUnitsPerPaintedUnit))
        stop_ = Stop::Bound;
    else if (RenderStop::ThisThreadStopped())
        stop_ = Stop::Cancel;
    else if ((untilClock_ -= units + kClockCallUnits) <= 0.0)
        ReadClock();
    return stop_ == Stop::None;
}

void DrawWork::ReadClock()
{
    untilClock_ = kClockStepUnits;
    if (ThreadSeconds() > clockEnds_)
        stop_ = Stop::Clock;
}

bool DrawWork::Check()
{
    return Add(0.0);
}

const char* DrawWork::Message() const
{
    switch (stop_) {
    case Stop::Clock:
        return kDrawingTimedOutMessage;
    case Stop::Cancel:
        return RenderStop::kStoppedMessage;
    case Stop::None:
    case Stop::Bound:
        break;
    }
    return kDrawingCutMessage;
}

void DrawWork::Cut(fz_context* ctx) const
{
    fz_throw(ctx, FZ_ERROR_ABORT, "%s", Message());
}

void CountOrAbort(fz_context* ctx, double count, double unitsEach)
{
    DrawWork* work = DrawWork::OfThisThread();
    if (work && !work->Evaluations(count, unitsEach))
        work->Cut(ctx);
}

double DrawWork::AreaUnits(fz_rect covered) const
{
    return SquarePointsWithin(covered) * kUnitsPerSquarePoint;
}

double DrawWork::PixelsPerUnit() const
{
    return std::max(1.0, kRowsPerPoint * std::sqrt(squarePointsPerArea_));
}

double DrawWork::SquarePointsWithin(fz_rect covered) const
{
    fz_rect on = fz_is_empty_rect(page_) ? covered : fz_intersect_rect(covered, page_);
    if (!paintable_.empty())
        on = fz_intersect_rect(on, paintable_.back());
    if (fz_is_empty_rect(on) || fz_is_infinite_rect(on))
        return 0.0;
    const double area = (static_cast<double>(on.x1) - on.x0) * (static_cast<double>(on.y1) - on.y0);
    // No raster of ours holds more pixels than the largest, however large
    // the page: a call paints at most that many.
    return std::isfinite(area) ? std::min(area * squarePointsPerArea_, kMostAreaUnits / kUnitsPerSquarePoint) : 0.0;
}

double DrawWork::GlyphUnits(fz_matrix trm, fz_matrix ctm, double within) const
{
    const fz_matrix m = fz_concat(trm, ctm);
    const double square = std::fabs(static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c);
    if (!std::isfinite(square))
        return within * kUnitsPerSquarePoint;
    // A page larger than the largest raster is drawn smaller, each glyph
    // with it: a glyph paints at most its share of that raster.
    const double mostPoints = kMostAreaUnits / kUnitsPerSquarePoint;
    const double pagePoints =
        fz_is_empty_rect(page_) || fz_is_infinite_rect(page_)
            ? 0.0
            : (static_cast<double>(page_.x1) - page_.x0) * (static_cast<double>(page_.y1) - page_.y0) *
                  squarePointsPerArea_;
    const double shrink = std::isfinite(pagePoints) && pagePoints > mostPoints ? mostPoints / pagePoints : 1.0;
    const double points = std::min(square * squarePointsPerArea_ * shrink, within);
    // The side of its square in the pixels of the pass, the analysis
    // render's or the device's own where finer.
    const double side = std::sqrt(square * shrink) * PixelsPerUnit();
    return points * (side <= kLargestCachedGlyphPixels ? kUnitsPerGlyphSquarePoint : kUnitsPerOutlinedGlyphSquarePoint);
}

bool DrawWork::Path(fz_context* ctx, const fz_path* path, fz_matrix ctm, fz_rect covered, bool paints,
                    const fz_stroke_state* stroke)
{
    fz_rect band = fz_is_empty_rect(page_) ? covered : fz_intersect_rect(covered, page_);
    if (!paintable_.empty())
        band = fz_intersect_rect(band, paintable_.back());
    PathShape shape = ShapeOfPath(ctx, path, ctm, band);
    const double pixelsPerUnit = PixelsPerUnit();
    if (stroke && stroke->dash_len > 0) {
        shape.dashes = DashCount(ctx, path, ctm, stroke, band, pixelsPerUnit);
        // The library makes every dash within a line width of what it draws
        // in, whichever it paints.
        const float width = std::max(stroke->linewidth, 0.0f) * fz_matrix_expansion(ctm);
        const fz_rect made = fz_is_empty_rect(band) || !std::isfinite(width)
                                 ? band
                                 : fz_rect{band.x0 - width, band.y0 - width, band.x1 + width, band.y1 + width};
        shape.madeDashes = std::max(shape.dashes, DashCount(ctx, path, ctm, stroke, made, pixelsPerUnit,
                                                                    &shape.slantedDashes, &shape.levelDashes));
        const bool round = stroke->start_cap == FZ_LINECAP_ROUND || stroke->dash_cap == FZ_LINECAP_ROUND ||
                           stroke->end_cap == FZ_LINECAP_ROUND;
        shape.capSegments = round ? 2.0 * RoundCapSegments(static_cast<double>(width) * pixelsPerUnit) : 0.0;
    }
    lastPath_ = shape;
    if (stroke) {
        // A stroke paints within half its width of its path: the library's
        // bound of a stroke allows for the longest miter, ten widths.
        const float half = 0.5f * std::max(stroke->linewidth, 1.0f) * fz_matrix_expansion(ctm);
        const fz_rect widened{shape.bound.x0 - half, shape.bound.y0 - half, shape.bound.x1 + half,
                              shape.bound.y1 + half};
        if (shape.bound.x0 <= shape.bound.x1 && shape.bound.y0 <= shape.bound.y1)
            covered = fz_intersect_rect(covered, widened);
    }
    const bool scanned = paints || !shape.uprightRectangle;
    const double area = scanned ? SquarePointsWithin(covered) * kUnitsPerFilledSquarePoint : 0.0;
    const double edges = scanned ? EdgeUnits(shape, band, stroke, ScanStepsPerRow(fz_graphics_aa_level(ctx))) : 0.0;
    // The dashes made beyond what is drawn are outlined and set aside, and
    // their caps' segments made, each one at a time.
    const double segments =
        stroke ? StrokedSegmentUnits(shape, *stroke) + shape.dashes * 4.0 * kUnitsPerSegment +
                     (shape.madeDashes - shape.dashes) * kUnitsPerSegment +
                     shape.madeDashes * shape.capSegments * kUnitsPerCapSegment
               : shape.segments * kUnitsPerSegment + CurveUnits(shape);
    const double ends =
        stroke && scanned ? EndUnits(shape, band, stroke, ctm, ScanStepsPerRow(fz_graphics_aa_level(ctx))) : 0.0;
    // A clip to an upright rectangle only narrows what the library paints.
    const double call = scanned ? kUnitsPerCall : kUnitsPerPlainCall;
    if (t_kinds) {
        Tally(Kind::Call, call);
        Tally(Kind::Segments, stroke ? 0.0 : shape.segments * kUnitsPerSegment);
        Tally(Kind::Curves, stroke ? 0.0 : CurveUnits(shape));
        Tally(Kind::Strokes, stroke ? StrokedSegmentUnits(shape, *stroke) : 0.0);
        Tally(Kind::Dashes, stroke ? shape.dashes * 4.0 * kUnitsPerSegment +
                                         (shape.madeDashes - shape.dashes) * kUnitsPerSegment +
                                         shape.madeDashes * shape.capSegments * kUnitsPerCapSegment
                                   : 0.0);
        Tally(Kind::Area, area);
        Tally(Kind::Edges, edges);
        Tally(Kind::Ends, ends);
    }
    if (paints)
        painted_ += area;
    return Add(call + segments + area + edges + ends);
}

double DrawWork::StrokedSegmentUnits(const PathShape& shape, const fz_stroke_state& stroke)
{
    // A stroke of a few upright and level segments (a rule, a table's
    // cell) is outlined as rectangles meeting at square corners, its edges
    // few on any row: a cell of four sides stroked takes 2 to 3 us with
    // its interpreting, a rule alone 1, where a short slanted line takes
    // 3. Past the first few, a segment costs as any other: each more edge
    // on the rows its stroke crosses, as many as its segments, sorted along
    // each (a staircase of 20000 steps stroked takes 4.5 us a step).
    // Round caps and joins are arcs flattened, dashes priced each.
    const double stroked = shape.segments - shape.moves;
    const double upright =
        shape.uprightEdges && SquaredStroke(shape, stroke) ? std::min(stroked, kFewUprightStrokedSegments) : 0.0;
    return upright * kUnitsPerUprightStrokedSegment + (stroked - upright) * kUnitsPerStrokedSegment;
}

double DrawWork::CurveUnits(const PathShape& shape) const
{
    // A curve is cut in two until each piece lies within a few tenths of a
    // pixel of its chord, into about as many lines as the square root of
    // the pixels it spans, each an edge made: a curve of a few pixels, as
    // a glyph's drawn as a path, takes a few lines; one across the page at
    // 120 dpi some sixty.
    const double pixelsPerUnit = PixelsPerUnit();
    const double units =
        shape.curves * kUnitsPerCurve + shape.curveSpans * std::sqrt(pixelsPerUnit) * kUnitsPerCurveSpan;
    return std::isfinite(units) ? units : 0.0;
}

double DrawWork::EndUnits(const PathShape& shape, fz_rect band, const fz_stroke_state* stroke, fz_matrix ctm,
                          double stepsPerRow) const
{
    // A stroke's joins and caps, and each dash's two ends, are outlines
    // across its width: a join's edges cross its width's rows twice, an
    // end's once, however wide, within the rows it is drawn in. A wide line
    // of many joins is priced by them, not by its path's own edges.
    const double height = static_cast<double>(band.y1) - band.y0;
    const double across = std::min(static_cast<double>(stroke->linewidth) * fz_matrix_expansion(ctm), height);
    if (!(across > 0.0) || !std::isfinite(across))
        return 0.0;
    const double joins = 2.0 * shape.joins * across;
    const double ends = (2.0 * shape.moves + 2.0 * shape.dashes) * across;
    // A dash made beyond the rows' columns is set aside as a rectangle only
    // when it is one, upright, and the pass smooths its graphics: any other
    // keeps its sides, held at the rows' edge, across its width, as far as
    // its path runs along the rows.
    const double slanted = 2.0 * std::max(0.0, shape.slantedDashes) * across;
    const double upright =
        stepsPerRow > 1.0 ? 0.0 : 2.0 * std::max(0.0, shape.levelDashes - shape.slantedDashes) * across;
    // A join's edges turn about it, and are sorted anew along each row they
    // cross with all the others there, as the path's own edges are, and so
    // are a slanted dash's sides; the straight ends of caps and dashes keep
    // their order, and so do an upright dash's sides, all held at one place
    // on every row they cross (a line 100000 points wide of 10000 level
    // dashes beyond the page, unsmoothed, takes 0.06 s at 120 dpi).
    const double crossing = (joins + slanted + upright + ends + 2.0 * shape.edgeRows) / height;
    const double rows = ((joins + slanted) * std::log2(2.0 + crossing) + upright + ends) * PixelsPerUnit();
    return rows * stepsPerRow / kStepsPerSmoothRow * kUnitsPerEdgeRow;
}

double DrawWork::EdgeUnits(const PathShape& shape, fz_rect band, const fz_stroke_state* stroke,
                           double stepsPerRow) const
{
    // A stroke is filled as its outline: two edges along each segment, and
    // along the dashes' share of it when dashed.
    double rows = stroke ? 2.0 * shape.edgeRows * DashedShare(stroke) : shape.edgeRows + shape.closingRows;
    // A stroke's outline spans its width about its path.
    const double top = stroke ? band.y0 : std::max(shape.bound.y0, band.y0);
    const double bottom = stroke ? band.y1 : std::min(shape.bound.y1, band.y1);
    if (!(rows > 0.0) || !(bottom > top) || !std::isfinite(rows))
        return 0.0;
    // The edges crossing a row on average, however finely the device's
    // rows are cut.
    const double crossing = rows / (bottom - top);
    // The rows of the analysis render's raster, or the device's own where
    // they are finer.
    const double pixelsPerUnit = PixelsPerUnit();
    rows *= pixelsPerUnit;
    // Priced at the library's default smoothing, a row of fifteen steps.
    const double perEdgeStep = kUnitsPerEdgeRow / kStepsPerSmoothRow * std::log2(2.0 + crossing);
    const double stepped = rows * stepsPerRow * perEdgeStep;
    // Where every edge is upright (a table's rules and cells, filled or
    // stroked square), the smoothing library steps its edges only from a
    // row where one begins or ends to the next, and paints the whole rows
    // between as the one before: each such row costs a step of every edge
    // crossing it and the row's pixels summed anew, each row painted a
    // call of its own (rules of 500 points, one a call, 7 to 9 ns a pixel
    // row with their interpreting; a comb of 200 rules in one path, 1.3 us
    // a row of 1500 pixels; 200 rules of a path each beginning at a row
    // of its own, 4 us). A stroke's ends and corners add their own.
    if (stepsPerRow <= 1.0 || !shape.uprightEdges || (stroke && !SquaredStroke(shape, *stroke)))
        return stepped;
    const double left = stroke ? band.x0 : std::max(shape.bound.x0, band.x0);
    const double right = stroke ? band.x1 : std::min(shape.bound.x1, band.x1);
    const double width = right > left ? (right - left) * pixelsPerUnit : 0.0;
    const double height = (bottom - top) * pixelsPerUnit;
    const double ends = stroke ? 2.0 * shape.edgeTurns + 2.0 * (shape.segments - shape.moves + 4.0 * shape.rects)
                               : shape.edgeTurns;
    const double turns = std::min(ends, height * stepsPerRow);
    const double upright = height * kUnitsPerUprightEdgeRow + turns * crossing * perEdgeStep +
                           std::min(turns, height) * width * kUnitsPerTurnPixel;
    return std::isfinite(upright) ? std::min(stepped, upright) : stepped;
}

bool DrawWork::Text(const fz_text* text, fz_rect covered, const fz_matrix* glyphsThrough)
{
    double glyphs = 0.0;
    double type3Glyphs = 0.0;
    const double within = SquarePointsWithin(covered);
    double painted = 0.0;
    for (const fz_text_span* span = text ? text->head : nullptr; span; span = span->next) {
        const double count = span->len > 0 ? span->len : 0;
        if (glyphsThrough && count > 0.0)
            painted += count * GlyphUnits(span->trm, *glyphsThrough, within);
        const bool type3 = span->font && span->font->t3procs;
        (type3 ? type3Glyphs : glyphs) += count * (type3 ? kUnitsPerType3Glyph : kUnitsPerGlyph);
        for (int i = 0; type3 && i < span->len && !shortGlyphs_; ++i)
            shortGlyphs_ = Type3GlyphCutShort(span->font, span->items[i].gid);
    }
    const double area = glyphsThrough ? painted : within * kUnitsPerSquarePoint;
    if (t_kinds) {
        Tally(Kind::Call, kUnitsPerCall);
        Tally(Kind::Glyphs, glyphs);
        Tally(Kind::Type3Glyphs, type3Glyphs);
        Tally(Kind::Area, area);
    }
    painted_ += area;
    return Add(kUnitsPerCall + glyphs + type3Glyphs + area);
}

bool DrawWork::Picture(const fz_image* image, fz_rect covered, fz_context* ctx)
{
    // A picture scaled up is painted pixel by pixel from its samples, each
    // pixel's colour interpolated between four of them: a grey picture of
    // 50 x 50 samples drawn over most of the page takes 3.6 to 6 ns a
    // square point at 120 dpi (1.3 to 2.2 ns a pixel), one of 2 x 2 5 to 7,
    // under a shading's. One drawn smaller than its samples is scaled down
    // anew from what the library keeps of it at every draw, and costs a
    // shading's.
    constexpr double kUnitsPerScaledUpSquarePoint = 3.0;
    const double pixelsPerUnit = PixelsPerUnit();
    const bool scaledUp = image && image->w < (static_cast<double>(covered.x1) - covered.x0) * pixelsPerUnit &&
                          image->h < (static_cast<double>(covered.y1) - covered.y0) * pixelsPerUnit;
    const double area =
        SquarePointsWithin(covered) * (scaledUp ? kUnitsPerScaledUpSquarePoint : kUnitsPerSquarePoint);
    // The library decodes a picture only where it shows, and keeps what it
    // decoded in its store for the draws after: its samples are priced at
    // its first draw that shows.
    const double samples = image && area > 0.0 && FirstDraw(image) ? SampleUnits(ctx, image, covered) : 0.0;
    if (t_kinds) {
        Tally(Kind::Call, kUnitsPerCall);
        Tally(Kind::Samples, samples);
        Tally(Kind::Area, area);
    }
    painted_ += area;
    return Add(kUnitsPerCall + samples + area);
}

bool DrawWork::FirstDraw(const fz_image* image)
{
    try {
        return drawnPictures_.insert(image).second;
    } catch (...) {
        return true;  // priced at every draw, as a picture it cannot remember
    }
}

double DrawWork::SampleUnits(fz_context* ctx, const fz_image* image, fz_rect covered) const
{
    const double samples = static_cast<double>(image->w) * image->h;
    // The library brings a picture down by halves to near the size it is
    // drawn at: the samples past that are only decoded and dropped, a
    // nanosecond each, the rest converted and scaled as well.
    const double pixelsPerUnit = PixelsPerUnit();
    const double wide = (static_cast<double>(covered.x1) - covered.x0) * pixelsPerUnit;
    const double high = (static_cast<double>(covered.y1) - covered.y0) * pixelsPerUnit;
    int halvings = 0;
    while (halvings < 6 && (image->w >> (halvings + 1)) >= wide + 2 && (image->h >> (halvings + 1)) >= high + 2)
        ++halvings;
    const double kept = samples / static_cast<double>(1 << (2 * halvings));
    constexpr double kUnitsPerDroppedSample = 1.0;
    fz_compressed_buffer* data = ctx ? fz_compressed_image_buffer(ctx, const_cast<fz_image*>(image)) : nullptr;
    if (!data || data->params.type != FZ_IMAGE_JPEG || !data->buffer)
        return kept * kUnitsPerSample + (samples - kept) * kUnitsPerDroppedSample;
    // A JPEG picture is decoded at up to an eighth of its size a side, its
    // entropy coding all through; data that does not begin as a JPEG stream
    // is not decoded at all.
    const unsigned char* bytes = data->buffer->data;
    const std::size_t length = data->buffer->len;
    if (length < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return 0.0;
    const double decoded = samples / static_cast<double>(1 << (2 * std::min(halvings, 3)));
    return kept * kUnitsPerSample + (decoded - kept) * kUnitsPerDroppedSample +
           static_cast<double>(length) * kUnitsPerDecodedByte;
}

bool DrawWork::Shade(fz_rect covered)
{
    const double area = AreaUnits(covered);
    Tally(Kind::Call, kUnitsPerCall);
    Tally(Kind::Area, area);
    painted_ += area;
    return Add(kUnitsPerCall + area);
}

bool DrawWork::Shade(fz_rect covered, const fz_shade* shade)
{
    const bool mesh = shade && shade->type >= FZ_MESH_TYPE4 && shade->type <= FZ_MESH_TYPE7;
    if (mesh && !shade->use_function) {
        Tally(Kind::Call, kUnitsPerCall);
        return Add(kUnitsPerCall);
    }
    return Shade(covered);
}

bool DrawWork::ConvertedPixels(fz_rect covered, double unitsEach)
{
    if (!(unitsEach > 0.0))
        return Add(0.0);
    // The pixels of the pass: the analysis render's, or the device's own
    // where finer.
    const double pixels = SquarePointsWithin(covered) / squarePointsPerArea_ * PixelsPerUnit() * PixelsPerUnit();
    const double units = pixels * unitsEach;
    Tally(Kind::Evaluations, units);
    return Add(units);
}

bool DrawWork::Buffer(fz_rect covered)
{
    const double area = SquarePointsWithin(covered) * kUnitsPerFilledSquarePoint;
    Tally(Kind::Call, kUnitsPerCall);
    Tally(Kind::Buffer, area);
    return Add(kUnitsPerCall + area);
}

bool DrawWork::Call()
{
    Tally(Kind::Call, kUnitsPerPlainCall);
    return Add(kUnitsPerPlainCall);
}

bool DrawWork::Content()
{
    Tally(Kind::Content, kUnitsPerContent);
    return Add(kUnitsPerContent);
}

bool DrawWork::ContentBytes(double bytes)
{
    Tally(Kind::ContentBytes, bytes * kUnitsPerContentByte);
    return Add(bytes * kUnitsPerContentByte);
}

bool DrawWork::ContentTokens(double tokens)
{
    Tally(Kind::ContentTokens, tokens * kUnitsPerContentToken);
    return Add(tokens * kUnitsPerContentToken);
}

bool DrawWork::Triangle(double area)
{
    // Its pixels are painted one by one, their colours interpolated along
    // each row.
    const double units =
        std::isfinite(area) && area > 0.0 ? area * squarePointsPerArea_ * kUnitsPerTriangleSquarePoint : 0.0;
    // One that paints nothing within the scissor is only set up and left.
    const double counted =
        (units > 0.0 ? kUnitsPerTriangle : kUnitsPerCulledTriangle) + std::min(units, kMostAreaUnits);
    Tally(Kind::Triangles, counted);
    painted_ += std::min(units, kMostAreaUnits);
    return Add(counted);
}

bool DrawWork::Decoded(double bytes)
{
    Tally(Kind::Decoded, bytes * kUnitsPerDecodedByte);
    return Add(bytes * kUnitsPerDecodedByte);
}

bool DrawWork::MeshDecoded(double bytes)
{
    Tally(Kind::Decoded, bytes * kUnitsPerMeshByte);
    return Add(bytes * kUnitsPerMeshByte);
}

bool DrawWork::Join(const DrawWork& part)
{
    if (stop_ == Stop::None)
        stop_ = part.stop_;
    shortGlyphs_ = shortGlyphs_ || part.shortGlyphs_;
    painted_ += part.painted_;
    return Add(part.counted_);
}

bool DrawWork::Evaluations(double count, double unitsEach)
{
    Tally(Kind::Evaluations, count * unitsEach);
    painted_ += count * unitsEach;
    return Add(count * unitsEach);
}

bool DrawWork::Opened(Open kind, fz_rect area) noexcept
{
    // A group of no knockout ends the knockout of the one around it; every
    // other container keeps it.
    const fz_rect inherited = knockouts_.empty() ? fz_empty_rect : knockouts_.back();
    return OpenedWith(kind, kind == Open::Group ? fz_empty_rect : inherited, area);
}

bool DrawWork::OpenedGroup(fz_rect area, bool knockout) noexcept
{
    return OpenedWith(Open::Group, knockout ? area : fz_empty_rect, area);
}

bool DrawWork::OpenedWith(Open kind, fz_rect knockout, fz_rect area) noexcept
{
    fz_rect paintable = fz_infinite_rect;
    if (kind == Open::Clip || kind == Open::Mask || kind == Open::Group)
        paintable = paintable_.empty() ? area : fz_intersect_rect(paintable_.back(), area);
    else if (kind == Open::Layer && !paintable_.empty())
        paintable = paintable_.back();
    try {
        if (paintable_.size() == paintable_.capacity())
            paintable_.reserve(paintable_.size() + paintable_.size() / 2 + 16);
        // Room for the knockout beside it made first, so that the push after
        // cannot throw; grown by half at least, as the containers open
        // nest by the hundred thousand.
        if (knockouts_.size() == knockouts_.capacity())
            knockouts_.reserve(knockouts_.size() + knockouts_.size() / 2 + 16);
        open_.push_back(kind);
    } catch (...) {
        return false;
    }
    knockouts_.push_back(knockout);
    paintable_.push_back(paintable);
    return true;
}

bool DrawWork::KnockedOut()
{
    if (knockouts_.empty() || fz_is_empty_rect(knockouts_.back()))
        return stop_ == Stop::None;
    // A copy of what lies under the group and a shape plane, each made and
    // blended back: some 3 to 13 ns a square point of the group at the
    // analysis render's resolution, far more than a buffer the library only
    // makes and blends back.
    const double area = SquarePointsWithin(knockouts_.back()) * kUnitsPerSquarePoint;
    Tally(Kind::Call, kUnitsPerCall);
    Tally(Kind::Buffer, area);
    return Add(kUnitsPerCall + area);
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
        paintable_.pop_back();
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
