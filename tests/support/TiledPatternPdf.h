// A one-page PDF (612 x 792 points) holding the word "Tiled" over the whole
// page filled with a coloured tiling pattern: a cell of `cell` points a side
// filled blue, repeated every `step` points (0 for `cell`: the step). Written
// byte by byte: a few hundred bytes whatever the step.
#pragma once

#include <string>

namespace pwtest {

std::string TiledPatternPdfBytes(double step, double cell = 0);

// How a pattern's cell paints with the pattern itself.
enum class SelfPainting {
    // The cell fills itself with the pattern, then paints a red square.
    Once,
    // The cell fills itself with the pattern, then paints a shading over it.
    ThenShading,
    // The cell fills itself with the pattern three times over.
    Thrice,
};

// A one-page PDF (612 x 792 points) whose lower left 200 points square is
// filled with a coloured tiling pattern of 20-point cells that paints with
// itself as `how` says, and then, in its top half, the line
// kSelfPaintingPatternLine in Helvetica 24.
std::string SelfPaintingPatternPdfBytes(SelfPainting how);
inline constexpr const char* kSelfPaintingPatternLine = "Written after the pattern";

}  // namespace pwtest
