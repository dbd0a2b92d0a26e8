// What a render of a page needs besides its own raster. The library's draw
// device gives each clip, soft mask, transparency group and tile a buffer of
// its own over its area (cut to the area of the one around it) for as long
// as it is open, a knockout group a second one, and a picture a decoded and a
// scaled copy while it is drawn; an upright rectangle clips by narrowing the
// box alone. A page of nested groups over a large area can so need several
// times its raster. Each buffer is counted at the most it can take, so the
// estimate never falls short; it decides when a render runs and how fine,
// never what it paints.
// Values; MeasurePageDemand runs on the engine's thread with its context.
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>
#include <vector>

class PageRecording;

class RenderDemand {
public:
    // Bytes a pixel of each kind of buffer can take: an RGB buffer with its
    // alpha, a mask and a shape plane; a knockout group keeps a second copy,
    // a luminosity mask its colour buffer besides.
    static constexpr double kClipBytes = 6.0;
    static constexpr double kGroupBytes = 6.0;
    static constexpr double kKnockoutGroupBytes = 11.0;
    static constexpr double kMaskBytes = 11.0;
    static constexpr double kTileBytes = 6.0;

    // A buffer over `area` (page points) opened, and the last one closed.
    void Open(fz_rect area, double bytesPerPixel);
    void Close();
    // A picture of `pixels` samples of `components` drawn over `area`; one
    // the library decodes whole takes `wholeBytes` while it is drawn,
    // whatever the resolution.
    void Picture(fz_rect area, double pixels, int components, double wholeBytes = 0.0);

    // The most the buffers and pictures take at once at `scale` device
    // pixels a point, within a page of `bounds`.
    std::size_t PeakBytes(fz_rect bounds, double scale) const;

    bool operator==(const RenderDemand&) const = default;

private:
    enum class Kind { Open, Close, Picture };
    struct Step {
        Kind kind = Kind::Open;
        fz_rect area = fz_empty_rect;
        double bytesPerPixel = 0.0;  // Open; for Picture its components and alpha
        double pixels = 0.0;         // Picture: its own samples
        double wholeBytes = 0.0;     // Picture: its decode at its own size

        bool operator==(const Step& other) const;
    };
    std::vector<Step> steps_;
};

// The demand of a recorded page's replay.
RenderDemand DemandOfRecording(fz_context* ctx, const PageRecording& recording);

// Runs the page through a device that only measures. False when the library
// fails or `cookie` stops it; the demand is then incomplete. A page whose
// drawing passes DrawWork's bound is measured up to it, as it is drawn.
bool MeasurePageDemand(fz_context* ctx, fz_page* page, fz_cookie* cookie, RenderDemand& demand);

// `dpi`, or the lower resolution at which a render of a page of `bounds`
// (points) whose rasters take `rasterBytesPerPixel` a device pixel, with
// `demand` beside them, fits in `budget` bytes; the bytes it needs in
// `needed`. A page that fits at `dpi` keeps it.
float ResolutionWithinBudget(const RenderDemand& demand, fz_rect bounds, float dpi, double rasterBytesPerPixel,
                             std::size_t budget, std::size_t& needed);
