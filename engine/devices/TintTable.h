// What the files that convert colours through tint transforms share: the
// table of a page's colours (TintColours.cpp, with the library's conversions
// it serves), the planning of a picture's colours (TintPlanning.cpp), the
// grids they are interpolated from (TintGrid.cpp) and their exact conversion
// into a transform's base colours (TintExact.cpp). Private to those files.
#pragma once

#include "engine/devices/TintColours.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

extern "C" void __real_pdf_eval_function(fz_context* ctx, pdf_function* func, const float* in, int inlen, float* out,
                                         int outlen);

namespace tint_colours {

// One colour of a colour space with a tint transform: the transform's
// inputs, compared bit for bit, as the library computes with them.
struct Colour {
    const fz_colorspace* cs = nullptr;
    int n = 0;
    float inputs[FZ_MAX_COLORS] = {};

    bool operator==(const Colour& other) const
    {
        return cs == other.cs && n == other.n &&
               std::memcmp(inputs, other.inputs, sizeof(float) * static_cast<std::size_t>(n)) == 0;
    }
};

// `hash` mixed with the bits of `n` inputs.
inline std::size_t HashInputs(std::size_t hash, const float* inputs, int n) noexcept
{
    for (int i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &inputs[i], sizeof bits);
        hash = (hash ^ bits) * 0x100000001b3ull;
    }
    return hash;
}

struct ColourHash {
    std::size_t operator()(const Colour& colour) const noexcept
    {
        return HashInputs(std::hash<const void*>()(colour.cs), colour.inputs, colour.n);
    }
};

// The transform's outputs, in its base colour space; none until evaluated.
struct TintOutputs {
    int n = 0;
    float outputs[FZ_MAX_COLORS] = {};
};

// One evaluation of a function of the file: the function and its inputs,
// compared bit for bit. Every kind of function the library evaluates is a
// function of its inputs alone, so that a result found again is the one the
// library would compute.
struct Evaluation {
    const void* function = nullptr;
    int n = 0;
    int outputs = 0;
    float inputs[FZ_MAX_COLORS] = {};

    bool operator==(const Evaluation& other) const
    {
        return function == other.function && n == other.n && outputs == other.outputs &&
               std::memcmp(inputs, other.inputs, sizeof(float) * static_cast<std::size_t>(n)) == 0;
    }
};

struct EvaluationHash {
    std::size_t operator()(const Evaluation& evaluation) const noexcept
    {
        return HashInputs(std::hash<const void*>()(evaluation.function) ^ static_cast<std::size_t>(evaluation.outputs),
                          evaluation.inputs, evaluation.n);
    }
};

// A function whose evaluation takes at least this many units of the drawing
// work (a microsecond) is looked up in the page's table before it runs: a
// calculator program or a deep stitching, whose result the library computes
// again for each pixel of a picture or a shading it converts. A cheaper one
// runs at once, as a look-up would cost about as much.
constexpr double kDearEvaluationUnits = 1024.0;
// A pixel the library converts from a colour space of inks, besides its
// transform's evaluation: read, looked up, converted to the base space and
// written (some 10 ns).
constexpr double kUnitsPerConvertedPixel = 8.0;

// The table the library's conversions on this thread go through
// (TintColours::Use), a test's hook on each evaluation, and the grid
// evaluations are interpolated from (InterpolateTintsOnThisThread).
extern thread_local TintColours::Table* t_table;
extern thread_local TintEvaluationHook t_hook;
extern thread_local TintGrid* t_grid;

// A picture's grid (TintGrid): a transform of more inputs would interpolate
// each colour between too many corners (two to the inputs); the points of a
// grid are bounded whatever the transform's cost, so that what it holds
// stays small; along each input the points of a sampled function of some
// size, at most.
constexpr int kMostGridInputs = 8;
constexpr int kMostGridSide = 17;
constexpr double kMostGridPoints = 4096.0;
// A grid is checked, once made, at this many points between its own against
// the transform's values there: one that differs from them by more than a
// few levels of a byte in any output does not follow its transform (one
// that turns faster than the grid's steps), and its pictures are said to be
// drawn in colours approximated rather than close to their own.
constexpr int kGridChecks = 8;
constexpr float kCloseDifference = 4.0f / 255.0f;

// The colour space whose tint transform converting a colour of `cs` runs:
// `cs` itself, or the base of an Indexed space; null for any other.
fz_colorspace* TintedSpace(const fz_colorspace* cs);

// The transform's inputs for `color` of `cs` (whose tinted space is
// `tinted`): the colour itself, or the entry of an Indexed space's table the
// colour picks, as the library reads it.
Colour InputsOf(const fz_colorspace* cs, const fz_colorspace* tinted, const float* color);

// Counts one evaluation of `tinted`'s transform into the drawing work of
// the thread's run; past its bound the run ends before the program runs.
void CountEvaluation(fz_context* ctx, fz_colorspace* tinted);

// Answers a cancel and the page's clock before an evaluation of a function
// of the file runs, deep inside a conversion of many colours that nothing
// else can stop.
void AnswerBeforeEvaluation(fz_context* ctx);

// One evaluation of the file's function by the library, after the test's
// hook and AnswerBeforeEvaluation.
void EvaluateAnswering(fz_context* ctx, pdf_function* func, const float* in, int inlen, float* out, int outlen);

// The value of `grid`'s function at `in`, interpolated between the points
// of the cell it lies in, as the library evaluates a sampled function.
void Interpolate(const TintGrid& grid, const float* in, float* out);

// Whether a picture's colours from `grid` can be written as a picture of
// the base colour space `base` without passing through the library's
// conversion: components from 0 to 1, one byte each.
bool ConvertsWhole(const fz_image* image, const fz_colorspace* base);

// The distinct colours `image`, in `cs`, may hold once decoded: no more than
// its pixels, nor than its decoded bytes tell apart.
double MostDecodedColours(const fz_image* image, const fz_colorspace* cs);

}  // namespace tint_colours

// A tint transform's values at the points of a grid over its inputs, each
// from 0 to 1 in `side` steps: the first input varies fastest.
struct TintGrid {
    pdf_function* function = nullptr;  // kept by the table
    int inputs = 0;
    int outputs = 0;
    int side = 0;
    std::size_t points = 0;
    std::vector<float> values;  // `outputs` for each point
    bool made = false;
    // Its values between its points came within kCloseDifference of the
    // transform's at each check (MakeTintGrid).
    bool close = true;
};

struct TintColours::Table {
    std::unordered_map<tint_colours::Colour, tint_colours::TintOutputs, tint_colours::ColourHash> colours;
    std::vector<fz_colorspace*> kept;  // a reference to each colour space of `colours`
    std::size_t evaluated = 0;
    // The results of dear functions' evaluations (kDearEvaluationUnits),
    // each function's reference kept while the table holds its results.
    std::unordered_map<tint_colours::Evaluation, tint_colours::TintOutputs, tint_colours::EvaluationHash> results;
    std::vector<pdf_function*> functions;
    // The shadings met (MeetShading), each kept while the table lives.
    std::unordered_set<const fz_shade*> shadings;
    std::vector<fz_shade*> keptShadings;
    // The grids of the transforms whose pictures' colours are interpolated
    // (PlanPictureColours), each function kept while the table lives.
    std::vector<std::unique_ptr<TintGrid>> grids;
    // The pictures planned to be converted whole, drawn from a grid or left
    // out, each kept while the table lives, for the replays of the page's
    // recording.
    std::vector<std::pair<fz_image*, PictureColourPlan>> planned;

    // Keeps `plan` of `image` for the replays; false without memory to.
    // Never throws.
    bool KeepPlan(fz_context* ctx, const fz_image* image, const PictureColourPlan& plan) noexcept
    {
        // A picture drawn many times is planned at each draw, alike: its
        // first plan serves them all.
        for (const auto& [kept, itsPlan] : planned)
            if (kept == image)
                return true;
        if (planned.size() == planned.capacity()) {
            try {
                planned.reserve(2 * planned.size() + 4);
            } catch (...) {
                return false;
            }
        }
        planned.emplace_back(fz_keep_image(ctx, const_cast<fz_image*>(image)), plan);
        return true;
    }

    // The grid of `function` for `inputs` and `outputs`, null when none was
    // made for it.
    TintGrid* GridOf(const pdf_function* function, int inputs, int outputs) const
    {
        for (const std::unique_ptr<TintGrid>& grid : grids) {
            if (grid->function == function && grid->inputs == inputs && grid->outputs == outputs)
                return grid.get();
        }
        return nullptr;
    }

    // A new grid of `side` points along each input, its values not yet
    // made; null without memory. Never throws.
    TintGrid* NewGrid(fz_context* ctx, pdf_function* function, int inputs, int outputs, int side) noexcept
    {
        try {
            auto grid = std::make_unique<TintGrid>();
            grid->inputs = inputs;
            grid->outputs = outputs;
            grid->side = side;
            grid->points = static_cast<std::size_t>(std::pow(side, inputs));
            grid->values.assign(grid->points * static_cast<std::size_t>(outputs), 0.0f);
            grids.reserve(grids.size() + 1);
            grid->function = pdf_keep_function(ctx, function);
            grids.push_back(std::move(grid));
            return grids.back().get();
        } catch (...) {
            return nullptr;
        }
    }

    // ShadingTintUnits of `shade` the first time it is met, 0 after.
    double MeetShading(fz_context* ctx, const fz_shade* shade) noexcept
    {
        const double units = ShadingTintUnits(ctx, shade);
        if (units <= 0.0)
            return 0.0;
        try {
            if (shadings.count(shade) > 0)
                return 0.0;
            keptShadings.reserve(keptShadings.size() + 1);
            shadings.insert(shade);
            keptShadings.push_back(fz_keep_shade(ctx, const_cast<fz_shade*>(shade)));
        } catch (...) {
            // Without room to note it, it is counted at each drawing.
        }
        return units;
    }

    // The entry of `evaluation` of `function`, made (the function kept)
    // where there is room; null past kMostColours or without memory. Never
    // throws.
    tint_colours::TintOutputs* Result(fz_context* ctx, pdf_function* function,
                                      const tint_colours::Evaluation& evaluation) noexcept
    {
        try {
            const auto found = results.find(evaluation);
            if (found != results.end())
                return &found->second;
            if (results.size() >= kMostColours)
                return nullptr;
            const bool known = std::find(functions.begin(), functions.end(), function) != functions.end();
            if (!known)
                functions.reserve(functions.size() + 1);
            tint_colours::TintOutputs* entry = &results.emplace(evaluation, tint_colours::TintOutputs{}).first->second;
            if (!known)
                functions.push_back(pdf_keep_function(ctx, function));
            return entry;
        } catch (...) {
            return nullptr;
        }
    }

    // The entry of `colour`, made (its colour space kept) where there is
    // room; null past kMostColours or without memory. Never throws.
    tint_colours::TintOutputs* Entry(fz_context* ctx, const tint_colours::Colour& colour, bool& made) noexcept
    {
        made = false;
        try {
            const auto found = colours.find(colour);
            if (found != colours.end())
                return &found->second;
            if (colours.size() >= kMostColours)
                return nullptr;
            fz_colorspace* cs = const_cast<fz_colorspace*>(colour.cs);
            const bool known = std::find(kept.begin(), kept.end(), cs) != kept.end();
            if (!known)
                kept.reserve(kept.size() + 1);
            tint_colours::TintOutputs* entry = &colours.emplace(colour, tint_colours::TintOutputs{}).first->second;
            if (!known)
                kept.push_back(fz_keep_colorspace(ctx, cs));
            made = true;
            return entry;
        } catch (...) {
            return nullptr;
        }
    }
};
