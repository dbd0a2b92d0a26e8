#include "engine/devices/RenderStop.h"

#include "engine/devices/DerivedDevice.h"
#include "engine/devices/PictureDecode.h"
#include "engine/devices/RasterMemory.h"
#include "engine/devices/TileBudget.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace RenderStop {
namespace {

struct Watched {
    fz_cookie* cookie;
    StopQuestion stopped;
};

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
    __atomic_store_n(&cookie.abort, 1, __ATOMIC_RELAXED);
}

thread_local const CookieWatch* t_innermost = nullptr;

}  // namespace

bool Asked(StopQuestion stopped)
{
    return stopped && *stopped && (*stopped)();
}

bool ThisThreadStopped()
{
    return t_innermost && t_innermost->Stopped();
}

bool CookieAborted(const fz_cookie* cookie)
{
    return cookie && __atomic_load_n(&cookie->abort, __ATOMIC_RELAXED) != 0;
}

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
    RasterMemory::WakeWaiters();
}

CookieWatch::CookieWatch(fz_cookie& cookie, StopQuestion stopped)
    : cookie_(cookie), stopped_(stopped), outer_(t_innermost)
{
    t_innermost = this;
    if (!stopped_ || !*stopped_)
        return;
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
    if (!stopped_ || !*stopped_)
        return;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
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

struct StoppingDevice {
    fz_device super;
    fz_device* target;
    const fz_cookie* cookie;
    fz_irect raster;
    TileBudget tiles;
};

// The device the call goes on to, once the cookie is asked.
fz_device* Next(fz_context* ctx, fz_device* dev)
{
    auto* stopping = reinterpret_cast<StoppingDevice*>(dev);
    if (CookieAborted(stopping->cookie))
        fz_throw(ctx, FZ_ERROR_ABORT, "the render was stopped");
    return stopping->target;
}

void StopClose(fz_context* ctx, fz_device* dev)
{
    fz_close_device(ctx, Next(ctx, dev));
}

void StopDrop(fz_context* ctx, fz_device* dev)
{
    fz_drop_device(ctx, reinterpret_cast<StoppingDevice*>(dev)->target);
}

void StopFillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
                  fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    fz_fill_path(ctx, Next(ctx, dev), path, evenOdd, ctm, cs, color, alpha, params);
}

void StopStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                    fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    fz_stroke_path(ctx, Next(ctx, dev), path, stroke, ctm, cs, color, alpha, params);
}

void StopClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_path(ctx, Next(ctx, dev), path, evenOdd, ctm, scissor);
}

void StopClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    fz_clip_stroke_path(ctx, Next(ctx, dev), path, stroke, ctm, scissor);
}

void StopFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                  const float* color, float alpha, fz_color_params params)
{
    fz_fill_text(ctx, Next(ctx, dev), text, ctm, cs, color, alpha, params);
}

void StopStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                    fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha, fz_color_params params)
{
    fz_stroke_text(ctx, Next(ctx, dev), text, stroke, ctm, cs, color, alpha, params);
}

void StopClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_text(ctx, Next(ctx, dev), text, ctm, scissor);
}

void StopClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                        fz_matrix ctm, fz_rect scissor)
{
    fz_clip_stroke_text(ctx, Next(ctx, dev), text, stroke, ctm, scissor);
}

void StopIgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    fz_ignore_text(ctx, Next(ctx, dev), text, ctm);
}

void StopFillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                   fz_color_params params)
{
    fz_fill_shade(ctx, Next(ctx, dev), shade, ctm, alpha, params);
}

void StopFillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                   fz_color_params params)
{
    if (PictureDecodable(ctx, image))
        fz_fill_image(ctx, Next(ctx, dev), image, ctm, alpha, params);
}

void StopFillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                       const float* color, float alpha, fz_color_params params)
{
    if (PictureDecodable(ctx, image))
        fz_fill_image_mask(ctx, Next(ctx, dev), image, ctm, cs, color, alpha, params);
}

void StopClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor)
{
    if (PictureDecodable(ctx, image))
        fz_clip_image_mask(ctx, Next(ctx, dev), image, ctm, scissor);
    else
        ClipToNothing(ctx, Next(ctx, dev), scissor);
}

void StopPopClip(fz_context* ctx, fz_device* dev)
{
    fz_pop_clip(ctx, Next(ctx, dev));
}

void StopBeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
                   const float* backdrop, fz_color_params params)
{
    fz_begin_mask(ctx, Next(ctx, dev), area, luminosity, cs, backdrop, params);
}

void StopEndMask(fz_context* ctx, fz_device* dev)
{
    fz_end_mask(ctx, Next(ctx, dev));
}

void StopBeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                    int blendMode, float alpha)
{
    fz_begin_group(ctx, Next(ctx, dev), area, cs, isolated, knockout, blendMode, alpha);
}

void StopEndGroup(fz_context* ctx, fz_device* dev)
{
    fz_end_group(ctx, Next(ctx, dev));
}

int StopBeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xStep, float yStep,
                  fz_matrix ctm, int id)
{
    auto* stopping = reinterpret_cast<StoppingDevice*>(dev);
    const float stretch = stopping->tiles.Stretch(area, view, xStep, yStep, ctm, stopping->raster);
    return fz_begin_tile_id(ctx, Next(ctx, dev), area, view, xStep * stretch, yStep * stretch, ctm, id);
}

void StopEndTile(fz_context* ctx, fz_device* dev)
{
    fz_end_tile(ctx, Next(ctx, dev));
}

void StopRenderFlags(fz_context* ctx, fz_device* dev, int set, int clear)
{
    fz_render_flags(ctx, Next(ctx, dev), set, clear);
}

void StopDefaultColorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* spaces)
{
    fz_set_default_colorspaces(ctx, Next(ctx, dev), spaces);
}

void StopBeginLayer(fz_context* ctx, fz_device* dev, const char* name)
{
    fz_begin_layer(ctx, Next(ctx, dev), name);
}

void StopEndLayer(fz_context* ctx, fz_device* dev)
{
    fz_end_layer(ctx, Next(ctx, dev));
}

}  // namespace

fz_device* NewStoppingDevice(fz_context* ctx, fz_device* target, const fz_cookie* cookie, fz_irect raster)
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
    fz_device& d = dev->super;
    // The interpreter reads these of the device it runs into.
    d.hints = target->hints;
    d.flags = target->flags;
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
