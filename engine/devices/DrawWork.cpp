#include "engine/devices/DrawWork.h"

#include "engine/devices/FormContents.h"
#include "engine/devices/RenderStop.h"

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

bool DrawWork::Join(const DrawWork& part)
{
    if (stop_ == Stop::None)
        stop_ = part.stop_;
    shortGlyphs_ = shortGlyphs_ || part.shortGlyphs_;
    painted_ += part.painted_;
    return Add(part.counted_);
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
