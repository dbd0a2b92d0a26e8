// How large one raster of a page may grow. A page box may be up to 14400
// points a side by the format and far more in a damaged file; at the
// analysis or OCR resolution such a page would need gigabytes. Rasters above
// the bound are made at the lower resolution that fits, so memory per page
// stays bounded whatever the page size. Pure arithmetic.
#pragma once

#include <algorithm>
#include <cmath>

// The analysis render keeps at most two rasters of a page at a time: 24
// megapixels is 72 MB of RGB each.
constexpr double kMaxAnalysisPixels = 24.0e6;
// OCR and page-picture renders: one raster, then its JPEG and the OCR
// library's own copies of it.
constexpr double kMaxRenderPixels = 36.0e6;
// A page rendered for OCR: while the OCR library recognises it, its copies
// of the image take many times the raster (engine/OcrShare.h), which must fit
// in the raster budget beside nothing else.
constexpr double kMaxOcrPixels = 21.0e6;
// A preview bitmap: the window asks for no more than this and scales it.
constexpr double kMaxPreviewPixels = 40.0e6;

// `dpi`, or the resolution `fit` when that is lower: a whole one, or below
// 1 dpi a fraction a little under the fit, so that rounding a box out to
// whole pixels keeps it inside; 0 when nothing fits (a page box beyond any
// number).
inline float LowerResolution(double fit, float dpi)
{
    if (!(fit < dpi))
        return dpi;
    if (fit >= 1.0)
        return static_cast<float>(std::floor(fit));
    const float fraction = static_cast<float>(fit * 0.99);
    return std::isfinite(fraction) && fraction > 0.0f ? fraction : 0.0f;
}

// `dpi`, or the lower resolution at which a page of `widthPoints` by
// `heightPoints` fits in `maxPixels`; below 1 dpi for a page too large even
// for that.
inline float BoundedResolution(double widthPoints, double heightPoints, float dpi, double maxPixels)
{
    const double area = std::max(0.0, widthPoints / 72.0) * std::max(0.0, heightPoints / 72.0);  // square inches
    if (!(area > 0.0) || area * dpi * dpi <= maxPixels)
        return dpi;
    return LowerResolution(std::sqrt(maxPixels / area), dpi);
}

// JPEG files hold at most 65500 pixels a side; two are left for rounding.
constexpr double kMaxJpegSide = 65498.0;

// `dpi`, or the lower resolution at which neither side of the page is longer
// than `maxSide` pixels.
inline float BoundedSideResolution(double widthPoints, double heightPoints, float dpi, double maxSide)
{
    const double longest = std::max(widthPoints, heightPoints) / 72.0;  // inches
    if (!(longest > 0.0) || longest * dpi <= maxSide)
        return dpi;
    return LowerResolution(maxSide / longest, dpi);
}

// True when a raster of `width` by `height` pixels keeps within `maxPixels`,
// allowing the pixel that rounding out adds on each side.
inline bool RasterWithinBound(long long width, long long height, double maxPixels)
{
    if (width < 0 || height < 0)
        return false;
    return static_cast<double>(std::max(0LL, width - 2)) * static_cast<double>(std::max(0LL, height - 2)) <=
           maxPixels;
}
