/*
 * Carries a request to stop from any thread into a running render. A CookieWatch registers the
 * render's cookie with a question; Notify asks the registered questions and raises the abort flag
 * of each cookie whose question says yes. The stopping device stands in front of the real one: its
 * callbacks test that flag, have DrawWork count the drawing calls beforehand, pass the call on,
 * then record the container it opened or closed. That order keeps the record in step with the
 * target, so that a page cut at its bound can be closed properly. The registry is shared between
 * threads under a mutex, while the innermost watch is kept per thread.
 */
#include "engine/devices/RenderStop.h"

#include "engine/devices/DerivedDevice.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/FunctionTables.h"
#include "engine/devices/PictureDecode.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/TileBudget.h"
#include "engine/devices/TintColours.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace RenderStop {
namespace {

// A render under watch. The cookie is held by plain pointer, so the entry has to leave the
// registry before the cookie dies; ~CookieWatch sees to that.
struct Watched {
    fz_cookie* cookie;
    StopQuestion stopped;
};

// The mutex guards the list and is held while the questions are asked. It is not recursive, so a
// question must not call Notify or begin or end a watch that has a question: the thread would wait
// for itself.
struct Registry {
    std::mutex mutex;
    std::vector<Watched> renders;
};

// Never destroyed: renders may end while the process ends.
Registry& TheRegistry()
{
    static Registry* registry = new Registry();
    return *registry;
}

// The library reads the flag from the rendering thread without a lock; the
// store is atomic so that the flag is never torn or held back.
void Abort(fz_cookie& cookie)
{
    // Relaxed order is enough because the flag announces no other data; the reader needs to see
    // nothing but the change itself.
    __atomic_store_n(&cookie.abort, 1, __ATOMIC_RELAXED);
}

// Head of this thread's chain of nested watches, linked through outer_. Watches must therefore end
// on the thread that began them, in reverse order.
thread_local const CookieWatch* t_innermost = nullptr;

}  // namespace

// Tests the handle, then the question it refers to, and calls it last, so a missing or empty
// question counts as "go on".
bool Asked(StopQuestion stopped)
{
    return stopped && *stopped && (*stopped)();
}

// Looks at the innermost watch alone: an abort of an outer render's cookie is not seen while a
// nested watch is in force. Without a watch the answer is no.
bool ThisThreadStopped()
{
    return t_innermost && t_innermost->Stopped();
}

// A null cookie means a render that cannot be stopped. The load pairs with the atomic store in
// Abort.
bool CookieAborted(const fz_cookie* cookie)
{
    return cookie && __atomic_load_n(&cookie->abort, __ATOMIC_RELAXED) != 0;
}

// Takes no hint of which render is meant, so whoever cancels must first make its question answer
// yes and then call this. A flag once raised is not lowered here.
void Notify()
{
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (const Watched& render : registry.renders) {
            if (Asked(render.stopped))
                Abort(*render.cookie);
        }
    }
    // Woken after the flags are set, so that a waiting render finds its cookie already aborted,
    // and outside the lock, so that it can end its watch without waiting for this thread.
    RasterMemory::WakeWaiters();
}

// Becomes the thread's innermost watch even without a question, so that ThisThreadStopped reads
// this cookie and not that of the render around it.
CookieWatch::CookieWatch(fz_cookie& cookie, StopQuestion stopped)
    : cookie_(cookie), stopped_(stopped), outer_(t_innermost)
{
    t_innermost = this;
    if (!stopped_ || !*stopped_)
        return;
    // Registering and asking happen under one lock: a Notify runs either before, and the question
    // below already answers yes, or after, and finds the entry. Neither order loses the cancel.
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.renders.push_back(Watched{&cookie_, stopped_});
    // A cancel that came before the watch began is not notified again.
    if (Asked(stopped_))
        Abort(cookie_);
}

CookieWatch::~CookieWatch()
{
    t_innermost = outer_;
    // Has to decide as the constructor did, so the question must not become empty or be filled in
    // while the watch lives.
    if (!stopped_ || !*stopped_)
        return;
    // Waits for a Notify in progress; once the entry is gone no later one writes to the cookie,
    // and its owner may let it go.
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // The cookie's address identifies the entry, which relies on a cookie having one registered
    // watch at a time.
    auto found = std::find_if(registry.renders.begin(), registry.renders.end(),
                              [this](const Watched& render) { return render.cookie == &cookie_; });
    if (found != registry.renders.end())
        registry.renders.erase(found);
}

bool CookieWatch::Stopped() const
{
    return CookieAborted(&cookie_);
}

namespace {

// The library's device must stay the first member, as the callbacks get an fz_device pointer and
// cast it back. The target is a counted reference; cookie, work and shownTexts are borrowed and
// must outlive the device. With a null work nothing is counted or bounded.
struct StoppingDevice {
    fz_device super;
    fz_device* target;
    const fz_cookie* cookie;
    fz_irect raster;
    TileBudget tiles;
    DrawWork* work;
    std::size_t* shownTexts;
};

StoppingDevice& StoppingOf(fz_device* dev)
{
    return *reinterpret_cast<StoppingDevice*>(dev);
}

// The device the call goes on to, once the cookie is asked.
fz_device* Next(fz_context* ctx, fz_device* dev)
{
    StoppingDevice& stopping = StoppingOf(dev);
    // fz_throw leaves by longjmp, which runs no C++ destructors on its way, and the call does not
    // reach the target.
    if (CookieAborted(stopping.cookie))
        fz_throw(ctx, FZ_ERROR_ABORT, "the render was stopped");
    return stopping.target;
}

// The device the call goes on to, once the cookie is asked and the call's
// drawing work (`count`, true while the page is within its bound) counted.
// Past the bound or the clock, what is open on the target is closed, so that
// what was drawn stands as the page, and the run ends; a cancel ends it at
// once.
template <typename Count>
fz_device* NextCounted(fz_context* ctx, fz_device* dev, const Count& count)
{
    // The cookie comes first, so a cancelled render spends nothing on counting. Without work,
    // count is not run at all, and variables it would fill keep their initial values.
    fz_device* target = Next(ctx, dev);
    DrawWork* work = StoppingOf(dev).work;
    if (work && !count(*work)) {
        // The count can also fail without the bound being passed; the containers are then left as
        // they are.
        if (work->Passed())
            CloseOpenContainers(ctx, target, *work);
        work->Cut(ctx);
    }
    return target;
}

// A container opened on the target, after the call that opened it.
void Opened(fz_context* ctx, fz_device* dev, DrawWork::Open kind, fz_rect area = fz_infinite_rect)
{
    // Called once the target has taken the opening call, so a call that threw leaves no entry. If
    // the entry cannot be stored the run has to end, since the record would no longer match what
    // is open. Tiles and layers give no area and stand as infinite.
    DrawWork* work = StoppingOf(dev).work;
    if (work && !work->Opened(kind, area))
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot count the drawing: out of memory");
}

void Closed(fz_device* dev, DrawWork::Open kind)
{
    if (DrawWork* work = StoppingOf(dev).work)
        work->Closed(kind);
}

// A call that shows text, taken whole by the target.
void Shown(fz_device* dev)
{
    // Counts calls, not glyphs, and comes after the target's call, so text whose drawing threw is
    // not included.
    if (std::size_t* shown = StoppingOf(dev).shownTexts)
        ++*shown;
}

void StopClose(fz_context* ctx, fz_device* dev)
{
    fz_close_device(ctx, Next(ctx, dev));
}

// Does not go through Next: a drop must not throw, and the reference taken in NewStoppingDevice
// has to be given back after a cancel too.
void StopDrop(fz_context* ctx, fz_device* dev)
{
    fz_drop_device(ctx, reinterpret_cast<StoppingDevice*>(dev)->target);
}

void StopFillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                  fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    // KnockedOut is reached only if the path itself was accepted. Calls that paint add it; those
    // that merely clip do not.
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) {
        return work.Path(ctx, path, ctm, fz_bound_path(ctx, path, nullptr, ctm), true) && work.KnockedOut();
    });
    fz_fill_path(ctx, next, path, evenOdd, ctm, cs, color, alpha, params);
}

void StopStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                    fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) {
        return work.Path(ctx, path, ctm, fz_bound_path(ctx, path, stroke, ctm), true, stroke) && work.KnockedOut();
    });
    fz_stroke_path(ctx, next, path, stroke, ctm, cs, color, alpha, params);
}

void StopClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm, fz_rect scissor)
{
    // Stays infinite when there is no work, as the lambda is then not run. Otherwise it is the
    // part both rectangles share: path bounds of x 0 to 200 and a scissor of x 100 to 300 leave x
    // 100 to 200.
    fz_rect clip = fz_infinite_rect;
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) {
        clip = fz_intersect_rect(fz_bound_path(ctx, path, nullptr, ctm), scissor);
        return work.Path(ctx, path, ctm, clip, false);
    });
    fz_clip_path(ctx, next, path, evenOdd, ctm, scissor);
    Opened(ctx, dev, DrawWork::Open::Clip, clip);
}

void StopClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    fz_rect clip = fz_infinite_rect;
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) {
        // Bounded with the stroke, since the line's width reaches beyond the path itself.
        clip = fz_intersect_rect(fz_bound_path(ctx, path, stroke, ctm), scissor);
        return work.Path(ctx, path, ctm, clip, false, stroke);
    });
    fz_clip_stroke_path(ctx, next, path, stroke, ctm, scissor);
    Opened(ctx, dev, DrawWork::Open::Clip, clip);
}

void StopFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                  const float* color, float alpha, fz_color_params params)
{
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) {
        return work.Text(text, fz_bound_text(ctx, text, nullptr, ctm), &ctm) && work.KnockedOut();
    });
    fz_fill_text(ctx, next, text, ctm, cs, color, alpha, params);
    Shown(dev);
}

void StopStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                    fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    fz_device* next = NextCounted(
        ctx, dev,
        [&](DrawWork& work) { return work.Text(text, fz_bound_text(ctx, text, stroke, ctm)) && work.KnockedOut(); });
    fz_stroke_text(ctx, next, text, stroke, ctm, cs, color, alpha, params);
    Shown(dev);
}

void StopClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor)
{
    fz_rect clip = fz_infinite_rect;
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) {
        clip = fz_intersect_rect(fz_bound_text(ctx, text, nullptr, ctm), scissor);
        return work.Text(text, clip);
    });
    fz_clip_text(ctx, next, text, ctm, scissor);
    Opened(ctx, dev, DrawWork::Open::Clip, clip);
    Shown(dev);
}

void StopClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    fz_rect clip = fz_infinite_rect;
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) {
        clip = fz_intersect_rect(fz_bound_text(ctx, text, stroke, ctm), scissor);
        return work.Text(text, clip);
    });
    fz_clip_stroke_text(ctx, next, text, stroke, ctm, scissor);
    Opened(ctx, dev, DrawWork::Open::Clip, clip);
    Shown(dev);
}

void StopIgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    // Ignored text paints nothing, hence the empty area and no KnockedOut, but its glyphs still
    // cost work and the call still counts as shown text.
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) { return work.Text(text, fz_empty_rect, &ctm); });
    fz_ignore_text(ctx, next, text, ctm);
    Shown(dev);
}

void StopFillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                   fz_color_params params)
{
    // The steps stop at the first that fails, so the shading's functions and colour conversion are
    // not looked into once its area alone has passed the bound.
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) {
        const fz_rect covered = fz_bound_shade(ctx, shade, ctm);
        return work.Shade(covered, shade) && work.Evaluations(1.0, MeetShadingOnThisThread(ctx, shade)) &&
               work.ConvertedPixels(covered, ShadingPixelUnits(ctx, shade)) && work.KnockedOut();
    });
    fz_fill_shade(ctx, next, shade, ctm, alpha, params);
}

void StopFillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                   fz_color_params params)
{
    // The picture's colours through a tint transform are computed inside
    // the one call, each distinct colour once: counted before it. Too many
    // for what remains of the bound, they come from a grid of the
    // transform's values where one fits; without room for the library's
    // hash of them, converted whole here, each pixel counted too, or left
    // out.
    PictureColourPlan colours;
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) {
        if (!work.Picture(image, fz_transform_rect(fz_unit_rect, ctm), ctx))
            return false;
        // Planned after the picture's own samples are counted, so that Left is what truly remains
        // for its colours; the plan's units are then charged in turn. Without work the plan keeps
        // its default state.
        colours = PlanPictureColours(ctx, image, work.Left());
        return work.Evaluations(colours.units, 1.0) && work.KnockedOut();
    });
    // A picture that cannot be decoded is left out and the page goes on; its work stays counted.
    if (PictureDecodable(ctx, image))
        FillImageAsPlanned(ctx, next, image, ctm, alpha, params, colours);
}

void StopFillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                       const float* color, float alpha, fz_color_params params)
{
    // The mask is painted in one given colour, so there are no picture colours to plan.
    fz_device* next = NextCounted(
        ctx, dev,
        [&](DrawWork& work) { return work.Picture(image, fz_transform_rect(fz_unit_rect, ctm), ctx) && work.KnockedOut(); });
    if (PictureDecodable(ctx, image))
        fz_fill_image_mask(ctx, next, image, ctm, cs, color, alpha, params);
}

void StopClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor)
{
    const fz_rect clip = fz_intersect_rect(fz_transform_rect(fz_unit_rect, ctm), scissor);
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) { return work.Picture(image, clip, ctx); });
    // Both branches have to leave a clip open on the target, because the matching pop_clip still
    // comes. Skipping the call, as the fills do, would make that pop close the wrong container.
    if (PictureDecodable(ctx, image))
        fz_clip_image_mask(ctx, next, image, ctm, scissor);
    else
        ClipToNothing(ctx, next, scissor);
    Opened(ctx, dev, DrawWork::Open::Clip, clip);
}

void StopPopClip(fz_context* ctx, fz_device* dev)
{
    // If the count ends the run here, the clip is still in the record and is closed with the
    // others; that is why Closed follows the target's call.
    fz_pop_clip(ctx, NextCounted(ctx, dev, [](DrawWork& work) { return work.Call(); }));
    Closed(dev, DrawWork::Open::Clip);
}

void StopBeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
                   const float* backdrop, fz_color_params params)
{
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) { return work.Buffer(area); });
    fz_begin_mask(ctx, next, area, luminosity, cs, backdrop, params);
    Opened(ctx, dev, DrawWork::Open::Mask, area);
}

void StopEndMask(fz_context* ctx, fz_device* dev)
{
    // In the library a finished mask goes on as a clip until pop_clip, so the record later meets a
    // closed Clip that had no Opened of its own.
    fz_end_mask(ctx, NextCounted(ctx, dev, [](DrawWork& work) { return work.Call(); }));
    Closed(dev, DrawWork::Open::Mask);
}

void StopBeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                    int blendMode, float alpha)
{
    // Counted before the group is recorded, so KnockedOut concerns the groups around this one, not
    // itself.
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) { return work.Buffer(area) && work.KnockedOut(); });
    fz_begin_group(ctx, next, area, cs, isolated, knockout, blendMode, alpha);
    DrawWork* work = StoppingOf(dev).work;
    // Recorded apart from the other containers because the work must also know whether the group
    // knocks out.
    if (work && !work->OpenedGroup(area, knockout != 0))
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot count the drawing: out of memory");
}

void StopEndGroup(fz_context* ctx, fz_device* dev)
{
    fz_end_group(ctx, NextCounted(ctx, dev, [](DrawWork& work) { return work.Call(); }));
    Closed(dev, DrawWork::Open::Group);
}

int StopBeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xStep, float yStep,
                  fz_matrix ctm, int id)
{
    StoppingDevice& stopping = StoppingOf(dev);
    fz_device* next = NextCounted(ctx, dev, [&](DrawWork& work) { return work.Buffer(area) && work.KnockedOut(); });
    // One factor widens both steps, keeping their proportion: with a stretch of 2, steps of 10 and
    // 15 become 20 and 30. A stretch of 1 leaves the pattern as it is.
    const float stretch = stopping.tiles.Stretch(area, view, xStep, yStep, ctm, stopping.raster);
    const int cached = fz_begin_tile_id(ctx, next, area, view, xStep * stretch, yStep * stretch, ctm, id);
    Opened(ctx, dev, DrawWork::Open::Tile);
    // Must reach the caller unchanged: nonzero tells it that the tile is cached and its content
    // need not be run again. The end_tile call comes in either case, so the tile is recorded
    // regardless.
    return cached;
}

void StopEndTile(fz_context* ctx, fz_device* dev)
{
    fz_end_tile(ctx, NextCounted(ctx, dev, [](DrawWork& work) { return work.Call(); }));
    Closed(dev, DrawWork::Open::Tile);
}

void StopRenderFlags(fz_context* ctx, fz_device* dev, int set, int clear)
{
    // Draws nothing, so the cookie is asked but no work is counted.
    fz_render_flags(ctx, Next(ctx, dev), set, clear);
}

void StopDefaultColorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* spaces)
{
    fz_set_default_colorspaces(ctx, Next(ctx, dev), spaces);
}

void StopBeginLayer(fz_context* ctx, fz_device* dev, const char* name)
{
    fz_begin_layer(ctx, NextCounted(ctx, dev, [](DrawWork& work) { return work.Call(); }), name);
    // A layer takes no buffer, yet is recorded so that a page cut short closes it in its proper
    // place among the others.
    Opened(ctx, dev, DrawWork::Open::Layer);
}

void StopEndLayer(fz_context* ctx, fz_device* dev)
{
    fz_end_layer(ctx, NextCounted(ctx, dev, [](DrawWork& work) { return work.Call(); }));
    Closed(dev, DrawWork::Open::Layer);
}

}  // namespace

// Gives null without a context or target, or when the allocation yields none. The caller keeps its
// own reference to the target. Cookie, work and shownTexts may each be null, which turns off
// stopping, counting or the tally of texts.
fz_device* NewStoppingDevice(fz_context* ctx, fz_device* target, const fz_cookie* cookie, fz_irect raster,
                             DrawWork* work, std::size_t* shownTexts)
{
    if (!ctx || !target)
        return nullptr;
    StoppingDevice* dev = AllocateDerivedDevice<StoppingDevice>(ctx);
    if (!dev)
        return nullptr;
    dev->target = fz_keep_device(ctx, target);
    dev->cookie = cookie;
    dev->raster = raster;
    dev->tiles = TileBudget{};
    dev->work = work;
    dev->shownTexts = shownTexts;
    fz_device& d = dev->super;
    // The interpreter reads these of the device it runs into.
    d.hints = target->hints;
    d.flags = target->flags;
    // The library skips a callback left null, so a kind of call has to be entered here to reach
    // the target; an opening and its closing call belong together.
    d.close_device = StopClose;
    d.drop_device = StopDrop;
    d.fill_path = StopFillPath;
    d.stroke_path = StopStrokePath;
    d.clip_path = StopClipPath;
    d.clip_stroke_path = StopClipStrokePath;
    d.fill_text = StopFillText;
    d.stroke_text = StopStrokeText;
    d.clip_text = StopClipText;
    d.clip_stroke_text = StopClipStrokeText;
    d.ignore_text = StopIgnoreText;
    d.fill_shade = StopFillShade;
    d.fill_image = StopFillImage;
    d.fill_image_mask = StopFillImageMask;
    d.clip_image_mask = StopClipImageMask;
    d.pop_clip = StopPopClip;
    d.begin_mask = StopBeginMask;
    d.end_mask = StopEndMask;
    d.begin_group = StopBeginGroup;
    d.end_group = StopEndGroup;
    d.begin_tile = StopBeginTile;
    d.end_tile = StopEndTile;
    d.render_flags = StopRenderFlags;
    d.set_default_colorspaces = StopDefaultColorspaces;
    d.begin_layer = StopBeginLayer;
    d.end_layer = StopEndLayer;
    return &d;
}

}  // namespace RenderStop
