/*
 * Estimates the memory that rendering a page takes and lowers the resolution until it fits a
 * budget. A page becomes a flat list of steps, either from the nodes of a recording or by running
 * it through a device that draws nothing; both routes are meant to yield the same kinds of step,
 * so a change to one usually needs its twin. Steps keep page units and uncut areas. Only PeakBytes
 * applies the page bounds, the nesting of clips and the scale, so one list answers for whichever
 * resolution ResolutionWithinBudget tries.
 */
#include "engine/devices/RenderDemand.h"

#include "engine/devices/DerivedDevice.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/PageRecording.h"
#include "engine/devices/PictureDecode.h"
#include "engine/devices/RasterBounds.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/SavedStates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Empty and inverted rectangles count as 0, which is what lets PeakBytes intersect areas that do
// not meet without checking first. From (2, 3) to (12, 8) gives 10 * 5 = 50.
double AreaOf(fz_rect r)
{
    const double width = static_cast<double>(r.x1) - r.x0;
    const double height = static_cast<double>(r.y1) - r.y0;
    // Written as negated comparisons so that a NaN side also ends as 0 instead of spreading into
    // the sums.
    if (!(width > 0.0) || !(height > 0.0))
        return 0.0;
    return width * height;
}

// A picture decoded from its file is brought down by halves to no less than
// the size it is drawn at, so it holds at most four times those pixels.
constexpr double kDecodedOverDrawn = 4.0;

// The matrix is part of the question: a rectangle turned by it is no longer upright on the page,
// and its clip then needs a mask.
bool IsUprightRectangle(fz_context* ctx, const fz_path* path, fz_matrix ctm)
{
    return ShapeOfPath(ctx, path, ctm).uprightRectangle;
}

// The clip's own bounds: a recording keeps them cut to what is drawn inside.
fz_rect ClipBounds(fz_context* ctx, const RecordedNode& n)
{
    // Stands for nodes whose path or text is null, and for kinds not handled below.
    fz_rect bounds = n.rect;
    // Changed inside the try and read after it: without fz_var the value could be lost when an
    // error jumps out.
    fz_var(bounds);
    fz_try(ctx)
    {
        // The stroke is passed only for the stroking kinds, whose line width reaches beyond the
        // outline; a plain clip must not be widened by it.
        if ((n.kind == NodeKind::ClipPath || n.kind == NodeKind::ClipStrokePath) && n.path)
            bounds = fz_bound_path(ctx, n.path, n.kind == NodeKind::ClipStrokePath ? n.stroke : nullptr, n.ctm);
        else if ((n.kind == NodeKind::ClipText || n.kind == NodeKind::ClipStrokeText) && n.text)
            bounds = fz_bound_text(ctx, n.text, n.kind == NodeKind::ClipStrokeText ? n.stroke : nullptr, n.ctm);
        else if (n.kind == NodeKind::ClipImageMask)
            bounds = fz_transform_rect(fz_unit_rect, n.ctm);
    }
    fz_catch(ctx)
        bounds = fz_infinite_rect;  // unknown: as large as what holds it
    return bounds;
}

double ImagePixels(const fz_image* image)
{
    // Widened before multiplying: 50000 by 50000 is 2.5e9, more than a 32-bit int holds.
    return image ? static_cast<double>(image->w) * image->h : 0.0;
}

int ImageComponents(const fz_image* image)
{
    return image ? image->n : 1;
}

// A picture left out of the render (PictureDecode.h) takes nothing.
double WholeBytes(fz_context* ctx, fz_image* image)
{
    const double bytes = WholeDecodeBytes(ctx, image);
    return bytes <= kMaxWholeDecodeBytes ? bytes : 0.0;
}

}  // namespace

// Compares exactly, floats included, with no tolerance: two lists match only when they were built
// from the same values, and a NaN field makes a step unequal even to itself.
bool RenderDemand::Step::operator==(const Step& other) const
{
    return kind == other.kind && area.x0 == other.area.x0 && area.y0 == other.area.y0 && area.x1 == other.area.x1 &&
           area.y1 == other.area.y1 && bytesPerPixel == other.bytesPerPixel && pixels == other.pixels &&
           wholeBytes == other.wholeBytes;
}

// The area is stored as given, possibly infinite or beyond the page. Each Open needs its own
// Close, even at 0 bytes per pixel, or later closes would release the wrong level.
void RenderDemand::Open(fz_rect area, double bytesPerPixel)
{
    steps_.push_back(Step{Kind::Open, area, bytesPerPixel, 0.0, 0.0});
}

void RenderDemand::Close()
{
    // PeakBytes reads only the kind of this step; the last level still open supplies the area and
    // bytes to give back.
    steps_.push_back(Step{Kind::Close, fz_empty_rect, 0.0, 0.0, 0.0});
}

void RenderDemand::Picture(fz_rect area, double pixels, int components, double wholeBytes)
{
    // One byte per component and one more for each pixel: three components make 4 bytes, and a
    // count of zero or less is taken as one, making 2.
    steps_.push_back(
        Step{Kind::Picture, area, static_cast<double>(std::max(components, 1)) + 1.0, pixels, std::max(wholeBytes, 0.0)});
}

// Replays the steps against a stack of open buffers and keeps the highest total seen. With bounds
// of 100 by 100 and scale 2, an Open of the whole page at 4 bytes holds 10000 * 4 * 4 = 160000; a
// 50 by 50 one inside it at 1 byte adds 10000, for a peak of 170000. Were the second opened after
// the first closed, the peak would stay 160000.
std::size_t RenderDemand::PeakBytes(fz_rect bounds, double scale) const
{
    struct Level {
        fz_rect outer;
        double bytes;
    };
    std::vector<Level> levels;
    // Scale is pixels per page unit along one side, so areas grow with its square.
    const double pixelsPerArea = scale * scale;
    fz_rect top = bounds;
    double open = 0.0;
    double peak = 0.0;
    for (const Step& step : steps_) {
        switch (step.kind) {
        case Kind::Open: {
            // Cut to what is already open, so an infinite area costs no more than its holder. A
            // clip that costs no bytes still narrows everything inside it.
            const fz_rect area = fz_intersect_rect(step.area, top);
            const double bytes = AreaOf(area) * pixelsPerArea * step.bytesPerPixel;
            // Keeps the outer area and the exact bytes added, since neither can be worked out
            // again once top has been narrowed.
            levels.push_back(Level{top, bytes});
            top = area;
            open += bytes;
            peak = std::max(peak, open);
            break;
        }
        case Kind::Close:
            // A close with nothing open is the page's own mistake: ignored,
            // as the library ignores it.
            if (!levels.empty()) {
                open -= levels.back().bytes;
                top = levels.back().outer;
                levels.pop_back();
            }
            break;
        case Kind::Picture: {
            // Drawn pixels are cut by the open clips, but the decoded size follows the picture's
            // whole extent on the page, since a clip does not make the decoded picture smaller.
            const double drawn = AreaOf(fz_intersect_rect(step.area, top)) * pixelsPerArea;
            const double whole = AreaOf(fz_intersect_rect(step.area, bounds)) * pixelsPerArea;
            // A picture of 4000000 pixels covering 100 by 100 at scale 1 decodes to min(4000000, 4
            // * 10000) = 40000. If a clip leaves a quarter of it, 2500 are drawn, and at 4 bytes
            // that makes 42500 * 4 = 170000, besides its whole bytes.
            const double decoded = std::min(step.pixels, kDecodedOverDrawn * whole);
            // Raises the peak without adding to what is open: a picture is held only while it is
            // drawn, so two in a row cost the larger, not the sum.
            peak = std::max(peak, open + (decoded + drawn) * step.bytesPerPixel + step.wholeBytes);
            break;
        }
        }
    }
    // Converting a double too large for size_t is undefined. On 64 bits the full maximum would
    // round up to 2^64, which does not fit, while half of it rounds to 2^63, which does.
    constexpr double kMost = static_cast<double>(std::numeric_limits<std::size_t>::max() / 2);
    return std::isfinite(peak) ? static_cast<std::size_t>(std::min(peak, kMost)) : static_cast<std::size_t>(kMost);
}

// Builds the list from nodes already recorded, without running the page again. Running out of
// memory leaves here as a C++ exception, unlike in the device below, which turns it into a library
// error.
RenderDemand DemandOfRecording(fz_context* ctx, const PageRecording& recording)
{
    RenderDemand demand;
    for (const RecordedNode& n : recording.Nodes()) {
        switch (n.kind) {
        case NodeKind::ClipPath:
            // An upright rectangle clips by its bounds alone and needs no mask, yet it is opened
            // at 0 bytes so that its PopClip has a level to close.
            demand.Open(ClipBounds(ctx, n), IsUprightRectangle(ctx, n.path, n.ctm) ? 0.0 : RenderDemand::kClipBytes);
            break;
        case NodeKind::ClipStrokePath:
        case NodeKind::ClipText:
        case NodeKind::ClipStrokeText:
        case NodeKind::ClipImageMask:
            demand.Open(ClipBounds(ctx, n), RenderDemand::kClipBytes);
            break;
        // Stays open past the end of the mask, which falls to the default case: the mask then acts
        // as a clip, and the PopClip that ends it closes this level.
        case NodeKind::BeginMask:
            demand.Open(n.rect, RenderDemand::kMaskBytes);
            break;
        case NodeKind::BeginGroup:
            demand.Open(n.rect, n.knockout ? RenderDemand::kKnockoutGroupBytes : RenderDemand::kGroupBytes);
            break;
        case NodeKind::BeginTile:
            // The buffer holds one cell of the pattern, its view brought to the page, not the
            // whole area the cell is repeated over.
            demand.Open(fz_transform_rect(n.view, n.ctm), RenderDemand::kTileBytes);
            break;
        case NodeKind::PopClip:
        case NodeKind::EndGroup:
        case NodeKind::EndTile:
            demand.Close();
            break;
        case NodeKind::FillImage:
        case NodeKind::FillImageMask:
            demand.Picture(fz_transform_rect(fz_unit_rect, n.ctm), ImagePixels(n.image), ImageComponents(n.image),
                           WholeBytes(ctx, n.image));
            break;
        case NodeKind::FillShade:
            // A shading has no source pixels to decode, so 0 leaves only the area drawn, at 3 + 1
            // bytes a pixel.
            demand.Picture(n.rect, 0.0, 3);
            break;
        default:
            break;
        }
    }
    return demand;
}

namespace {

// The measuring device: every call that opens or draws a buffer goes to
// its demand. A C++ failure is raised as the library's own error.
struct MeasuringDevice {
    // Must stay the first member: the library hands back an fz_device pointer, which is cast to
    // the whole structure. The two pointers below are borrowed and must outlive the device.
    fz_device super;
    RenderDemand* demand;
    DrawWork* work;
};

// Counts the call's drawing work: a page past its bound is measured up to
// it, where its render is cut too.
template <typename Count>
void CountWork(fz_context* ctx, fz_device* dev, const Count& count)
{
    DrawWork* work = reinterpret_cast<MeasuringDevice*>(dev)->work;
    if (work && !count(*work))
        work->Cut(ctx);
}

void CountCall(fz_context* ctx, fz_device* dev)
{
    CountWork(ctx, dev, [](DrawWork& work) { return work.Call(); });
}

RenderDemand& DemandOf(fz_device* dev)
{
    return *reinterpret_cast<MeasuringDevice*>(dev)->demand;
}

// The step may throw from C++, which must not pass through the library's C frames. The flag
// carries the failure out of the handler, because fz_throw jumps and would leave the caught
// exception undestroyed if called within it.
template <typename Step>
void Measure(fz_context* ctx, fz_device* dev, Step step)
{
    bool failed = false;
    try {
        step(DemandOf(dev));
    } catch (...) {
        failed = true;
    }
    if (failed)
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot measure the page");
}

void MeasureClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_rect scissor)
{
    const fz_rect bounds = fz_bound_path(ctx, path, nullptr, ctm);
    // Work is counted only inside the scissor, while the buffer below is opened with the full
    // bounds, which PeakBytes cuts itself.
    CountWork(ctx, dev,
              [&](DrawWork& work) { return work.Path(ctx, path, ctm, fz_intersect_rect(bounds, scissor), false); });
    const double bytes = IsUprightRectangle(ctx, path, ctm) ? 0.0 : RenderDemand::kClipBytes;
    Measure(ctx, dev, [&](RenderDemand& d) { d.Open(bounds, bytes); });
}

void MeasureClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                           fz_matrix ctm, fz_rect scissor)
{
    const fz_rect bounds = fz_bound_path(ctx, path, stroke, ctm);
    CountWork(ctx, dev, [&](DrawWork& work) {
        return work.Path(ctx, path, ctm, fz_intersect_rect(bounds, scissor), false, stroke);
    });
    Measure(ctx, dev, [&](RenderDemand& d) { d.Open(bounds, RenderDemand::kClipBytes); });
}

void MeasureClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor)
{
    const fz_rect bounds = fz_bound_text(ctx, text, nullptr, ctm);
    // No matrix is passed for clipped or stroked text, only for filled and ignored text, matching
    // how CountedDrawing prices the recorded nodes.
    CountWork(ctx, dev, [&](DrawWork& work) { return work.Text(text, fz_intersect_rect(bounds, scissor)); });
    Measure(ctx, dev, [&](RenderDemand& d) { d.Open(bounds, RenderDemand::kClipBytes); });
}

void MeasureClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                           fz_matrix ctm, fz_rect scissor)
{
    const fz_rect bounds = fz_bound_text(ctx, text, stroke, ctm);
    CountWork(ctx, dev, [&](DrawWork& work) { return work.Text(text, fz_intersect_rect(bounds, scissor)); });
    Measure(ctx, dev, [&](RenderDemand& d) { d.Open(bounds, RenderDemand::kClipBytes); });
}

void MeasureClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor)
{
    CountWork(ctx, dev, [&](DrawWork& work) {
        return work.Picture(image, fz_intersect_rect(fz_transform_rect(fz_unit_rect, ctm), scissor), ctx);
    });
    Measure(ctx, dev, [&](RenderDemand& d) { d.Open(fz_transform_rect(fz_unit_rect, ctm), RenderDemand::kClipBytes); });
}

// Serves clips, groups and tiles alike: the demand keeps a single stack, so a close belongs to the
// last level opened, whatever its kind.
void MeasureClose(fz_context* ctx, fz_device* dev)
{
    CountCall(ctx, dev);
    Measure(ctx, dev, [](RenderDemand& d) { d.Close(); });
}

void MeasureBeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int, fz_colorspace*, const float*,
                      fz_color_params)
{
    CountWork(ctx, dev, [&](DrawWork& work) { return work.Buffer(area); });
    Measure(ctx, dev, [&](RenderDemand& d) { d.Open(area, RenderDemand::kMaskBytes); });
}

void MeasureBeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace*, int, int knockout, int, float)
{
    CountWork(ctx, dev, [&](DrawWork& work) { return work.Buffer(area); });
    const double bytes = knockout ? RenderDemand::kKnockoutGroupBytes : RenderDemand::kGroupBytes;
    Measure(ctx, dev, [&](RenderDemand& d) { d.Open(area, bytes); });
}

int MeasureBeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float, float, fz_matrix ctm, int)
{
    // Work is charged on the area the tiles cover, memory on the single cell.
    CountWork(ctx, dev, [&](DrawWork& work) { return work.Buffer(area); });
    Measure(ctx, dev, [&](RenderDemand& d) { d.Open(fz_transform_rect(view, ctm), RenderDemand::kTileBytes); });
    // Zero tells the interpreter that no cached tile exists, so it runs the cell's content and the
    // buffers opened inside are measured too.
    return 0;
}

void MeasureFillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float, fz_color_params)
{
    CountWork(ctx, dev, [&](DrawWork& work) { return work.Picture(image, fz_transform_rect(fz_unit_rect, ctm), ctx); });
    Measure(ctx, dev, [&](RenderDemand& d) {
        d.Picture(fz_transform_rect(fz_unit_rect, ctm), ImagePixels(image), ImageComponents(image),
                  WholeBytes(ctx, image));
    });
}

void MeasureFillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace*,
                          const float*, float, fz_color_params)
{
    CountWork(ctx, dev, [&](DrawWork& work) { return work.Picture(image, fz_transform_rect(fz_unit_rect, ctm), ctx); });
    Measure(ctx, dev, [&](RenderDemand& d) {
        // A mask carries one component, so its pixels cost 2 bytes each.
        d.Picture(fz_transform_rect(fz_unit_rect, ctm), ImagePixels(image), 1, WholeBytes(ctx, image));
    });
}

void MeasureFillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float, fz_color_params)
{
    const fz_rect bounds = fz_bound_shade(ctx, shade, ctm);
    CountWork(ctx, dev, [&](DrawWork& work) { return work.Shade(bounds); });
    Measure(ctx, dev, [&](RenderDemand& d) { d.Picture(bounds, 0.0, 3); });
}

// The calls that take no buffer count only as drawing work.
void MeasureFillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm, fz_colorspace*,
                     const float*, float, fz_color_params)
{
    CountWork(ctx, dev,
              [&](DrawWork& work) { return work.Path(ctx, path, ctm, fz_bound_path(ctx, path, nullptr, ctm), true); });
}

void MeasureStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                       fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params)
{
    CountWork(ctx, dev,
              [&](DrawWork& work) { return work.Path(ctx, path, ctm, fz_bound_path(ctx, path, stroke, ctm), true, stroke); });
}

void MeasureFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*,
                     const float*, float, fz_color_params)
{
    CountWork(ctx, dev, [&](DrawWork& work) { return work.Text(text, fz_bound_text(ctx, text, nullptr, ctm), &ctm); });
}

void MeasureStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                       fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params)
{
    CountWork(ctx, dev, [&](DrawWork& work) { return work.Text(text, fz_bound_text(ctx, text, stroke, ctm)); });
}

void MeasureIgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    // The empty area says that nothing is painted, while the text still passes through the work
    // count.
    CountWork(ctx, dev, [&](DrawWork& work) { return work.Text(text, fz_empty_rect, &ctm); });
}

// Also set as the end of a layer. It closes nothing in the demand, since a mask's level lasts
// until its pop_clip.
void MeasureEndMask(fz_context* ctx, fz_device* dev)
{
    CountCall(ctx, dev);
}

void MeasureBeginLayer(fz_context* ctx, fz_device* dev, const char*)
{
    CountCall(ctx, dev);
}

}  // namespace

// Adds to the steps `demand` already has. False when the bounds cannot be read, the device cannot
// be made, the run fails for a reason other than the work bound, or the cookie was aborted; after
// a failed run, `demand` keeps the steps measured so far.
bool MeasurePageDemand(fz_context* ctx, fz_page* page, fz_cookie* cookie, RenderDemand& demand)
{
    LeaveOutOversizedPictures(ctx, page);
    fz_rect bounds = fz_empty_rect;
    fz_var(bounds);
    fz_try(ctx) bounds = fz_bound_page(ctx, page);
    fz_catch(ctx) return false;
    DrawWork work(bounds);
    MeasuringDevice* dev = AllocateDerivedDevice<MeasuringDevice>(ctx);
    if (!dev)
        return false;
    // Both outlive the device, which is dropped before this function returns.
    dev->demand = &demand;
    dev->work = &work;
    fz_device& d = dev->super;
    d.fill_path = MeasureFillPath;
    d.stroke_path = MeasureStrokePath;
    d.fill_text = MeasureFillText;
    d.stroke_text = MeasureStrokeText;
    d.ignore_text = MeasureIgnoreText;
    d.end_mask = MeasureEndMask;
    d.begin_layer = MeasureBeginLayer;
    d.end_layer = MeasureEndMask;
    d.clip_path = MeasureClipPath;
    d.clip_stroke_path = MeasureClipStrokePath;
    d.clip_text = MeasureClipText;
    d.clip_stroke_text = MeasureClipStrokeText;
    d.clip_image_mask = MeasureClipImageMask;
    d.pop_clip = MeasureClose;
    d.begin_mask = MeasureBeginMask;
    d.begin_group = MeasureBeginGroup;
    d.end_group = MeasureClose;
    d.begin_tile = MeasureBeginTile;
    d.end_tile = MeasureClose;
    d.fill_image = MeasureFillImage;
    d.fill_image_mask = MeasureFillImageMask;
    d.fill_shade = MeasureFillShade;
    // A page that saves its graphics state past what any page may ends here,
    // as its render does, rather than let the library's stack of states
    // take the memory.
    const SavedStatesWatch states(SavedStatesWatch::Past::End);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        // Run with the identity matrix, so areas stay in page units and PeakBytes can scale them
        // afterwards.
        fz_run_page(ctx, page, &d, fz_identity, cookie);
        fz_close_device(ctx, &d);
    }
    fz_always(ctx)
        fz_drop_device(ctx, &d);
    // An error raised because the work passed its bound is not a failure: the steps up to that
    // point describe what the render, cut at the same place, will hold.
    fz_catch(ctx)
        ok = work.Passed();
    // An aborted run can return without raising an error, so the cookie is asked separately.
    return ok && !RenderStop::CookieAborted(cookie);
}

// Returns the first resolution tried whose need fits, starting with `dpi` itself, and puts that
// need in `needed`. The result can still be over budget: whole decoded bytes do not shrink with
// resolution, and the steps are limited, so callers have to compare `needed` with `budget`.
float ResolutionWithinBudget(const RenderDemand& demand, fz_rect bounds, float dpi, double rasterBytesPerPixel,
                             std::size_t budget, std::size_t& needed)
{
    const auto need = [&](float at) {
        // Page units are 72 to the inch: 144 dpi is a scale of 2.
        const double scale = at / 72.0;
        const double raster = AreaOf(bounds) * scale * scale * rasterBytesPerPixel;
        return raster + static_cast<double>(demand.PeakBytes(bounds, scale));
    };
    // The need grows with the square of the resolution, the rounding of
    // each buffer to whole pixels aside: a few steps settle it.
    constexpr int kSteps = 8;
    double bytes = need(dpi);
    for (int i = 0; i < kSteps && bytes > static_cast<double>(budget) && dpi > 0.0f; ++i) {
        // Takes the square root because need follows the square, and 2 percent more off for
        // rounding. At 300 dpi, needing four times the budget, it aims at 300 * 0.5 * 0.98 = 147,
        // where a purely quadratic need would be about 96 percent of the budget.
        const float lower = LowerResolution(dpi * std::sqrt(static_cast<double>(budget) / bytes) * 0.98, dpi);
        // If LowerResolution gives nothing lower, a tenth is taken off instead, so that no step is
        // spent standing still.
        dpi = lower < dpi ? lower : dpi * 0.9f;
        bytes = need(dpi);
    }
    constexpr double kMost = static_cast<double>(std::numeric_limits<std::size_t>::max() / 2);
    needed = static_cast<std::size_t>(std::min(bytes, kMost));
    return dpi;
}
