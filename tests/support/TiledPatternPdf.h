// A one-page PDF (612 x 792 points) holding the word "Tiled" over the whole
// page filled with a coloured tiling pattern: a cell of `cell` points a side
// filled blue, repeated every `step` points (0 for `cell`: the step). Written
// byte by byte: a few hundred bytes whatever the step.
#pragma once

#include <string>

namespace pwtest {

std::string TiledPatternPdfBytes(double step, double cell = 0);

}  // namespace pwtest
