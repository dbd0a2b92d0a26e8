#include "engine/devices/TileBudget.h"

#include <algorithm>
#include <cmath>

namespace {

double Width(fz_rect r)
{
    return static_cast<double>(r.x1) - r.x0;
}

double Height(fz_rect r)
{
    return static_cast<double>(r.y1) - r.y0;
}

}  // namespace

float TileBudget::Stretch(fz_rect area, fz_rect view, float xStep, float yStep, fz_matrix ctm, fz_irect clip)
{
    const double xs = std::fabs(static_cast<double>(xStep));
    const double ys = std::fabs(static_cast<double>(yStep));
    if (!(xs > 0) || !(ys > 0) || !std::isfinite(xs) || !std::isfinite(ys) || fz_is_empty_rect(area))
        return 1.0f;
    // The part of the area on the raster, back in pattern space.
    fz_rect painted = area;
    if (!fz_is_infinite_irect(clip)) {
        const fz_rect onRaster = fz_intersect_rect(fz_transform_rect(area, ctm), fz_rect_from_irect(clip));
        if (fz_is_empty_rect(onRaster))
            return 1.0f;
        painted = fz_intersect_rect(area, fz_transform_rect(onRaster, fz_invert_matrix(ctm)));
    }
    if (fz_is_empty_rect(painted) || fz_is_infinite_rect(painted))
        return 1.0f;
    // The draw device paints a cell at least a pixel wide, and a row and a
    // column more than the area holds.
    const double copies = (Width(painted) / xs + 2.0) * (Height(painted) / ys + 2.0);
    const fz_rect cell = fz_transform_rect(view, ctm);
    const double cellPixels =
        std::max(1.0, std::ceil(Width(cell)) + 1.0) * std::max(1.0, std::ceil(Height(cell)) + 1.0);
    const double pixels = copies * cellPixels;
    if (!std::isfinite(pixels))
        return 1.0e30f;
    const double copiesAllowed = std::max(1.0, std::min(kMaxPatternCopies, copiesLeft));
    const double pixelsAllowed = std::max(1.0, std::min(kMaxPatternPixels, pixelsLeft));
    const double squared = std::max(copies / copiesAllowed, pixels / pixelsAllowed);
    // Stretching both steps by s leaves about 1/s^2 of the copies.
    const double stretch = squared <= 1.0 ? 1.0 : std::ceil(std::sqrt(squared));
    copiesLeft -= copies / (stretch * stretch);
    pixelsLeft -= pixels / (stretch * stretch);
    return static_cast<float>(std::min(stretch, 1.0e30));
}
