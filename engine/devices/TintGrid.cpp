/*
 * Stands in for a dear tint transform with a table of its values on a regular grid. MakeTintGrid
 * fills the table by running the function at each point, then compares a few interpolated colours
 * with exact ones. Once a grid is made and set for the thread, __wrap_pdf_eval_function answers
 * evaluations of that grid's function through Interpolate. Making must come first, as an unmade
 * grid is passed over there.
 */
#include "engine/devices/TintTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tint_colours {

thread_local TintGrid* t_grid = nullptr;

void Interpolate(const TintGrid& grid, const float* in, float* out)
{
    float fraction[kMostGridInputs];
    std::size_t step[kMostGridInputs];
    std::size_t first = 0;
    std::size_t stride = 1;
    const float last = static_cast<float>(grid.side - 1);
    for (int i = 0; i < grid.inputs; ++i) {
        // Colours are from 0 to 1, as the library clamps them to the
        // transform's domain; not a number is 0.
        const float x = in[i] > 0.0f ? std::min(in[i], 1.0f) : 0.0f;
        // Stops at the last cell but one point, so the upper corner exists: with side 5, 0.6 gives
        // cell 2 and fraction 0.4, and 1.0 gives cell 3 and fraction 1. The side must be at least
        // 2.
        const int cell = std::min(static_cast<int>(x * last), grid.side - 2);
        fraction[i] = x * last - static_cast<float>(cell);
        first += static_cast<std::size_t>(cell) * stride;
        step[i] = stride;
        stride *= static_cast<std::size_t>(grid.side);
    }
    for (int k = 0; k < grid.outputs; ++k)
        out[k] = 0.0f;
    // Each bit of `corner` picks the lower or upper point along one input; the weights of all
    // corners sum to 1.
    for (unsigned corner = 0; corner < (1u << grid.inputs); ++corner) {
        float weight = 1.0f;
        std::size_t at = first;
        for (int i = 0; i < grid.inputs; ++i) {
            if (corner & (1u << i)) {
                weight *= fraction[i];
                at += step[i];
            } else {
                weight *= 1.0f - fraction[i];
            }
        }
        if (weight == 0.0f)
            continue;
        const float* values = &grid.values[at * static_cast<std::size_t>(grid.outputs)];
        for (int k = 0; k < grid.outputs; ++k)
            out[k] += weight * values[k];
    }
}

}  // namespace tint_colours

using namespace tint_colours;

namespace {

// The `index`th (from 1) of a sequence of fractions from 0 to 1 that spread
// evenly, and fall between the points of any grid: `index` read backwards
// in `base`.
float SpreadFraction(unsigned index, unsigned base)
{
    float fraction = 0.0f;
    float digit = 1.0f / static_cast<float>(base);
    // For example, 6 in base 2 is 110, read backwards as 0.011, which is 0.375.
    for (; index > 0; index /= base, digit /= static_cast<float>(base))
        fraction += static_cast<float>(index % base) * digit;
    return fraction;
}

}  // namespace

void MakeTintGrid(fz_context* ctx, TintGrid* grid)
{
    if (grid->made)
        return;
    float inputs[FZ_MAX_COLORS] = {};
    const std::size_t side = static_cast<std::size_t>(grid->side);
    for (std::size_t point = 0; point < grid->points; ++point) {
        // The first input varies fastest, the order Interpolate's strides rely on: with side 5,
        // point 7 is (0.5, 0.25).
        std::size_t rest = point;
        for (int i = 0; i < grid->inputs; ++i) {
            inputs[i] = static_cast<float>(rest % side) / static_cast<float>(side - 1);
            rest /= side;
        }
        EvaluateAnswering(ctx, grid->function, inputs, grid->inputs,
                          &grid->values[point * static_cast<std::size_t>(grid->outputs)], grid->outputs);
    }
    // Checked between its points: an input's fractions in a base of its own.
    static constexpr unsigned kBases[kMostGridInputs] = {2, 3, 5, 7, 11, 13, 17, 19};
    for (unsigned check = 1; check <= kGridChecks; ++check) {
        for (int i = 0; i < grid->inputs; ++i)
            inputs[i] = SpreadFraction(check, kBases[i]);
        float exact[FZ_MAX_COLORS] = {};
        float interpolated[FZ_MAX_COLORS] = {};
        EvaluateAnswering(ctx, grid->function, inputs, grid->inputs, exact, grid->outputs);
        Interpolate(*grid, inputs, interpolated);
        // One output too far off marks the whole grid as not close; it is still used.
        for (int k = 0; k < grid->outputs; ++k) {
            // As a colour is written: from 0 to 1.
            if (std::abs(std::clamp(exact[k], 0.0f, 1.0f) - std::clamp(interpolated[k], 0.0f, 1.0f)) >
                kCloseDifference)
                grid->close = false;
        }
    }
    // Set last: an evaluation that throws leaves the grid unmade, and the next call starts again.
    grid->made = true;
}

TintGrid* InterpolateTintsOnThisThread(TintGrid* grid) noexcept
{
    TintGrid* outer = t_grid;
    t_grid = grid;
    return outer;
}
