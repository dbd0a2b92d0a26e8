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

// `dpi`, or the lower whole resolution at which a page of `widthPoints` by
// `heightPoints` fits in `maxPixels`; never below 1 dpi.
inline float BoundedResolution(double widthPoints, double heightPoints, float dpi, double maxPixels)
{
    const double area = std::max(0.0, widthPoints / 72.0) * std::max(0.0, heightPoints / 72.0);  // square inches
    if (!(area > 0.0) || area * dpi * dpi <= maxPixels)
        return dpi;
    return static_cast<float>(std::max(1.0, std::floor(std::sqrt(maxPixels / area))));
}
