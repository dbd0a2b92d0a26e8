// How many copies of a tiling pattern's cell a render paints. The library's
// draw device paints every copy of a cell over the area a pattern fills, one
// by one and without a look at the cancel: a cell whose step is a hundredth
// of a point puts billions of copies on a page, minutes of painting. A
// render stretches the step of such a pattern (the cell painted further
// apart, each copy still a pixel or more wide) so that one pattern costs at
// most a bounded number of copies and painted pixels, and all the patterns of
// one render together a bounded amount more. Ordinary patterns are left as
// they are. Pure arithmetic over the library's geometry; a plain value,
// held inside the library's devices.
#pragma once

#include "engine/devices/Fitz.h"

struct TileBudget {
    // One pattern: copies of its cell (each costs a tenth of a microsecond
    // or so, however small) and pixels painted (copies times the cell's).
    static constexpr double kMaxPatternCopies = 4.0e6;
    static constexpr double kMaxPatternPixels = 32.0e6;
    // All the patterns of one render.
    static constexpr double kMaxRenderCopies = 16.0e6;
    static constexpr double kMaxRenderPixels = 128.0e6;

    // What the render's patterns may still paint.
    double copiesLeft = kMaxRenderCopies;
    double pixelsLeft = kMaxRenderPixels;

    // The factor (1 or more) to multiply the cell's steps by so that
    // painting it stays within the bounds; what it will paint is taken from
    // what is left. `area`, `view` and the steps are in pattern space, as the
    // device is given them; `ctm` maps pattern space onto the raster and
    // `clip` is the part of the raster painted (device pixels; an infinite
    // box for the whole area).
    float Stretch(fz_rect area, fz_rect view, float xStep, float yStep, fz_matrix ctm, fz_irect clip);
};
