#include "engine/devices/TintColours.h"

#include "engine/devices/DrawWork.h"
#include "engine/devices/FunctionTables.h"
#include "engine/devices/PictureDecode.h"
#include "engine/devices/RenderStop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

extern "C" {
void __real_fz_convert_color(fz_context* ctx, fz_colorspace* ss, const float* sv, fz_colorspace* ds, float* dv,
                             fz_colorspace* is, fz_color_params params);
void __real_pdf_eval_function(fz_context* ctx, pdf_function* func, const float* in, int inlen, float* out,
                              int outlen);
}

namespace {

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
std::size_t HashInputs(std::size_t hash, const float* inputs, int n) noexcept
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

thread_local TintColours::Table* t_table = nullptr;
thread_local TintEvaluationHook t_hook = nullptr;

// A picture's grid (TintGrid): a transform of more inputs would interpolate
// each colour between too many corners (two to the inputs); the points of a
// grid are bounded whatever the transform's cost, so that what it holds
// stays small; along each input the points of a sampled function of some
// size, at most.
constexpr int kMostGridInputs = 8;
constexpr int kMostGridSide = 17;
constexpr double kMostGridPoints = 4096.0;
// What the grid's evaluations may take of the page's bound.
constexpr double kGridShareOfBound = 1.0 / 16.0;
// What interpolating a colour takes for each corner of its cell and each
// output, in the drawing work's units, besides a function's own call.
constexpr double kUnitsPerGridCorner = 2.0;
constexpr double kUnitsPerInterpolation = 64.0;

// The colour space whose tint transform converting a colour of `cs` runs:
// `cs` itself, or the base of an Indexed space; null for any other.
fz_colorspace* TintedSpace(const fz_colorspace* cs)
{
    if (!cs)
        return nullptr;
    if (cs->type == FZ_COLORSPACE_INDEXED)
        cs = cs->u.indexed.base;
    if (!cs || cs->type != FZ_COLORSPACE_SEPARATION || !cs->u.separation.eval || !cs->u.separation.base)
        return nullptr;
    const int n = cs->n;
    const int m = cs->u.separation.base->n;
    if (n < 1 || n > FZ_MAX_COLORS || m < 1 || m > FZ_MAX_COLORS)
        return nullptr;
    return const_cast<fz_colorspace*>(cs);
}

// The transform's inputs for `color` of `cs` (whose tinted space is
// `tinted`): the colour itself, or the entry of an Indexed space's table the
// colour picks, as the library reads it.
Colour InputsOf(const fz_colorspace* cs, const fz_colorspace* tinted, const float* color)
{
    Colour colour;
    colour.cs = tinted;
    colour.n = tinted->n;
    if (cs == tinted) {
        std::memcpy(colour.inputs, color, sizeof(float) * static_cast<std::size_t>(colour.n));
        return colour;
    }
    int index = static_cast<int>(color[0] * 255.0f);
    index = std::max(0, std::min(index, cs->u.indexed.high));
    for (int k = 0; k < colour.n; ++k)
        colour.inputs[k] = cs->u.indexed.lookup[index * colour.n + k] / 255.0f;
    return colour;
}

// Counts one evaluation of `tinted`'s transform into the drawing work of
// the thread's run; past its bound the run ends before the program runs.
void CountEvaluation(fz_context* ctx, fz_colorspace* tinted)
{
    CountOrAbort(ctx, 1.0, TintEvaluationUnits(ctx, tinted));
}

// Answers a cancel and the page's clock before an evaluation of a function
// of the file runs, deep inside a conversion of many colours that nothing
// else can stop.
void AnswerBeforeEvaluation(fz_context* ctx)
{
    if (RenderStop::ThisThreadStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    if (DrawWork* work = DrawWork::OfThisThread(); work && !work->Check())
        work->Cut(ctx);
}

// The most points along each input a grid of `inputs` inputs may have
// whose evaluations, `unitsEach`, take at most `most` units; below 2, none.
int GridSide(int inputs, double unitsEach, double most)
{
    int side = kMostGridSide;
    while (side >= 2 && (std::pow(side, inputs) > kMostGridPoints || std::pow(side, inputs) * unitsEach > most))
        --side;
    return side;
}

}  // namespace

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
};

namespace {

thread_local TintGrid* t_grid = nullptr;

// The value of `grid`'s function at `in`, interpolated between the points
// of the cell it lies in, as the library evaluates a sampled function.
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
        const int cell = std::min(static_cast<int>(x * last), grid.side - 2);
        fraction[i] = x * last - static_cast<float>(cell);
        first += static_cast<std::size_t>(cell) * stride;
        step[i] = stride;
        stride *= static_cast<std::size_t>(grid.side);
    }
    for (int k = 0; k < grid.outputs; ++k)
        out[k] = 0.0f;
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

}  // namespace

struct TintColours::Table {
    std::unordered_map<Colour, TintOutputs, ColourHash> colours;
    std::vector<fz_colorspace*> kept;  // a reference to each colour space of `colours`
    std::size_t evaluated = 0;
    // The results of dear functions' evaluations (kDearEvaluationUnits),
    // each function's reference kept while the table holds its results.
    std::unordered_map<Evaluation, TintOutputs, EvaluationHash> results;
    std::vector<pdf_function*> functions;
    // The shadings met (MeetShading), each kept while the table lives.
    std::unordered_set<const fz_shade*> shadings;
    std::vector<fz_shade*> keptShadings;
    // The grids of the transforms whose pictures' colours are interpolated
    // (PlanPictureColours), each function kept while the table lives.
    std::vector<std::unique_ptr<TintGrid>> grids;
    int approximatedPictures = 0;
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
    TintOutputs* Result(fz_context* ctx, pdf_function* function, const Evaluation& evaluation) noexcept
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
            TintOutputs* entry = &results.emplace(evaluation, TintOutputs{}).first->second;
            if (!known)
                functions.push_back(pdf_keep_function(ctx, function));
            return entry;
        } catch (...) {
            return nullptr;
        }
    }

    // The entry of `colour`, made (its colour space kept) where there is
    // room; null past kMostColours or without memory. Never throws.
    TintOutputs* Entry(fz_context* ctx, const Colour& colour, bool& made) noexcept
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
            TintOutputs* entry = &colours.emplace(colour, TintOutputs{}).first->second;
            if (!known)
                kept.push_back(fz_keep_colorspace(ctx, cs));
            made = true;
            return entry;
        } catch (...) {
            return nullptr;
        }
    }
};

TintColours::TintColours(fz_context* ctx) : ctx_(ctx), table_(std::make_unique<Table>()) {}

TintColours::~TintColours()
{
    for (fz_colorspace* cs : table_->kept)
        fz_drop_colorspace(ctx_, cs);
    for (pdf_function* function : table_->functions)
        pdf_drop_function(ctx_, function);
    for (fz_shade* shade : table_->keptShadings)
        fz_drop_shade(ctx_, shade);
    for (const std::unique_ptr<TintGrid>& grid : table_->grids)
        pdf_drop_function(ctx_, grid->function);
    for (const auto& [image, plan] : table_->planned)
        fz_drop_image(ctx_, image);
}

double TintColours::Meet(fz_colorspace* cs, const float* color) noexcept
{
    fz_colorspace* tinted = TintedSpace(cs);
    if (!tinted || !color)
        return 0.0;
    bool made = false;
    const TintOutputs* entry = table_->Entry(ctx_, InputsOf(cs, tinted, color), made);
    if (entry && !made)
        return 0.0;
    return TintEvaluationUnits(ctx_, tinted);
}

double TintColours::MeetShading(const fz_shade* shade) noexcept
{
    return table_->MeetShading(ctx_, shade);
}

double MeetShadingOnThisThread(fz_context* ctx, const fz_shade* shade) noexcept
{
    return t_table ? t_table->MeetShading(ctx, shade) : ShadingTintUnits(ctx, shade);
}

std::size_t TintColours::EvaluatedColours() const
{
    return table_->evaluated;
}

int TintColours::ApproximatedPictures() const
{
    return table_->approximatedPictures;
}

TintColours::Use::Use(TintColours* table) : outer_(t_table)
{
    t_table = table ? table->table_.get() : nullptr;
}

TintColours::Use::~Use()
{
    t_table = outer_;
}

double ShadingTintUnits(fz_context* ctx, const fz_shade* shade)
{
    if (!shade || !TintedSpace(shade->colorspace))
        return 0.0;
    double evaluations = 0.0;
    if (shade->use_function) {
        evaluations = 256.0;
    } else if (shade->type == FZ_FUNCTION_BASED) {
        const double xdivs = std::max(0, shade->u.f.xdivs);
        const double ydivs = std::max(0, shade->u.f.ydivs);
        evaluations = (xdivs + 1.0) * (ydivs + 1.0);
    }
    return evaluations * TintEvaluationUnits(ctx, shade->colorspace);
}

double ShadingPixelUnits(fz_context* ctx, const fz_shade* shade)
{
    if (!shade || !shade->use_function || !shade->colorspace || TintedSpace(shade->colorspace) != shade->colorspace)
        return 0.0;
    // Pixel after pixel the same program runs on warm caches: an axial
    // shading over 572 x 600 points (950000 pixels at 120 dpi) takes, its
    // painting included, 117 ns a pixel through a transform of five
    // operators into RGB, one evaluation priced at 158; 61 ns through
    // four into CMYK, priced at 98; 267 ns through the fifty of a
    // publishing program's DeviceN black, priced at 590.
    constexpr double kWarmEvaluation = 0.3;
    const double each = TintEvaluationUnits(ctx, shade->colorspace);
    return kUnitsPerConvertedPixel + (each < kDearEvaluationUnits ? each * kWarmEvaluation : 0.0);
}

namespace {

// The most pixels of a picture converted whole from its grid, as its
// transform's base colours: a larger one is left to the library's
// conversion, which scales it first.
constexpr double kMostGridPicturePixels = 4096.0 * 4096.0;

// The library converts a picture of one ink through a table of its 256
// values, and one of fewer pixels than this colour by colour; any other
// through a hash of the distinct colours it met, held until the picture is
// converted: an entry of its table, with its share of the table's room and
// of the table made anew as it grows, some 230 bytes a colour.
constexpr double kLibraryHashedPixels = 256.0;
constexpr double kLibraryBytesPerColour = 240.0;

// Whether a picture's colours from `grid` can be written as a picture of
// the base colour space `base` without passing through the library's
// conversion: components from 0 to 1, one byte each.
bool ConvertsWhole(const fz_image* image, const fz_colorspace* base)
{
    if (!base || image->use_colorkey || image->imagemask ||
        static_cast<double>(image->w) * image->h > kMostGridPicturePixels)
        return false;
    switch (base->type) {
    case FZ_COLORSPACE_GRAY:
    case FZ_COLORSPACE_RGB:
    case FZ_COLORSPACE_BGR:
    case FZ_COLORSPACE_CMYK:
        return true;
    default:
        return false;
    }
}

// Charges `bytes` of the library's hash of `image`'s colours to the page
// that runs on this thread: in the room of the decodes its walk did not
// count, which its share of the raster budget takes in (StandInPictures);
// within that room's own bound where no page runs. False where it has no
// room. Never throws.
bool ChargeColourHash(const fz_image* image, double bytes) noexcept
{
    if (bytes <= 0.0)
        return true;
    StandInPictures* page = PageOnThisThread();
    if (!page)
        return bytes <= kUncountedDecodeBytes;
    // Each picture once, however often it is drawn.
    const std::uint64_t fingerprint = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(image)) *
                                      0x9e3779b97f4a7c15ull;
    if (bytes > page->UncountedRoom(fingerprint))
        return false;
    try {
        page->NoteUncounted(fingerprint, bytes);
    } catch (...) {
        return false;
    }
    return true;
}

// Says that `image` was left out for want of room. Never throws.
void NoteLeftOutPicture(const fz_image* image) noexcept
{
    RefusedPictures* refused = RefusedOnThisThread();
    if (!refused)
        return;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(image);
    try {
        refused->NoteWithoutRoom(reinterpret_cast<const unsigned char*>(&at), sizeof at);
    } catch (...) {
    }
}

// `image`'s colours from a grid of its transform's values in the table of
// the thread's page, where one fits `left`; no grid where none does (no
// table, a transform too cheap to need one unless `anyCost`, of too many
// inputs or outputs, or a grid too dear).
PictureColourPlan GridPlan(fz_context* ctx, const fz_image* image, double left, bool anyCost)
{
    PictureColourPlan plan;
    if (!t_table)
        return plan;
    // A picture whose colours are converted through a tint transform is in
    // the transform's own colour space (PictureEvaluationUnits).
    fz_colorspace* cs = image->colorspace;
    pdf_function* function = static_cast<pdf_function*>(cs->u.separation.tint);
    const double each = TintEvaluationUnits(ctx, cs);
    const int inputs = cs->n;
    const int outputs = cs->u.separation.base ? cs->u.separation.base->n : 0;
    if (!function || (!anyCost && each < kDearEvaluationUnits) || inputs < 1 || inputs > kMostGridInputs ||
        outputs < 1 || outputs > FZ_MAX_COLORS)
        return plan;
    // Each pixel is interpolated, where the picture is converted whole
    // (NewImageInBaseColours), each distinct colour where the library
    // converts it: the pixels bound both.
    const double pixels = static_cast<double>(image->w) * image->h;
    const double interpolation =
        pixels * (kUnitsPerInterpolation + kUnitsPerGridCorner * std::exp2(inputs) * outputs);
    TintGrid* grid = t_table->GridOf(function, inputs, outputs);
    double making = 0.0;
    if (!grid || !grid->made) {
        const int side =
            grid ? grid->side : GridSide(inputs, each, std::min(DrawWork::Bound() * kGridShareOfBound, left / 2.0));
        if (side < 2)
            return plan;
        making = std::pow(side, inputs) * each;
        if (!grid)
            grid = t_table->NewGrid(ctx, function, inputs, outputs, side);
    }
    if (!grid || making + interpolation > left)
        return plan;
    plan.units = making + interpolation;
    plan.grid = grid;
    return plan;
}

// A plan no page can afford: the run ends before the picture.
PictureColourPlan Unaffordable(double left)
{
    PictureColourPlan plan;
    plan.units = left + 1.0;
    return plan;
}

// The distinct colours `image`, in `cs`, may hold once decoded: no more than
// its pixels, nor than its decoded bytes tell apart.
double MostDecodedColours(const fz_image* image, const fz_colorspace* cs)
{
    const double bits = static_cast<double>(std::min<int>(image->bpc, 8)) * cs->n;
    return std::min(static_cast<double>(image->w) * image->h, bits < 52 ? std::exp2(bits) : 1e15);
}

}  // namespace

double LibraryColourBytes(const fz_image* image)
{
    const fz_colorspace* cs = image ? image->colorspace : nullptr;
    if (!cs || TintedSpace(cs) != cs || cs->n < 2)
        return 0.0;
    if (static_cast<double>(image->w) * image->h < kLibraryHashedPixels)
        return 0.0;
    return MostDecodedColours(image, cs) * kLibraryBytesPerColour;
}

PictureColourPlan PlanPictureColours(fz_context* ctx, const fz_image* image, double left) noexcept
{
    PictureColourPlan exact;
    exact.units = PictureEvaluationUnits(ctx, image);
    if (exact.units <= 0.0)
        return exact;
    const double hashBytes = LibraryColourBytes(image);
    if (exact.units <= left && ChargeColourHash(image, hashBytes))
        return exact;
    // Exact colours within the bound whose hash has no room are converted
    // whole, each pixel besides its colour's evaluation read, looked up and
    // written; past what remains, they are drawn from a grid whatever the
    // transform costs, converted whole the same way.
    const bool withoutRoom = exact.units <= left;
    const fz_colorspace* base = image->colorspace->u.separation.base;
    if (withoutRoom && ConvertsWhole(image, base)) {
        PictureColourPlan whole = exact;
        whole.units += static_cast<double>(image->w) * image->h * kUnitsPerConvertedPixel;
        whole.whole = true;
        if (whole.units <= left) {
            if (t_table && !t_table->KeepPlan(ctx, image, whole))
                return Unaffordable(left);
            return whole;
        }
    }
    const PictureColourPlan grid = GridPlan(ctx, image, left, withoutRoom);
    if (grid.grid && (ConvertsWhole(image, base) || (!withoutRoom && ChargeColourHash(image, hashBytes)))) {
        if (!t_table->KeepPlan(ctx, image, grid))
            return Unaffordable(left);
        ++t_table->approximatedPictures;
        return grid;
    }
    if (!withoutRoom)
        return exact;  // past the bound: the run ends before it
    PictureColourPlan leftOut;
    leftOut.leftOut = true;
    if (t_table && !t_table->KeepPlan(ctx, image, leftOut))
        return Unaffordable(left);
    NoteLeftOutPicture(image);
    return leftOut;
}

PictureColourPlan PlannedPictureColours(const fz_image* image) noexcept
{
    if (t_table) {
        for (const auto& [planned, plan] : t_table->planned)
            if (planned == image)
                return plan;
    }
    return {};
}

void MakeTintGrid(fz_context* ctx, TintGrid* grid)
{
    if (grid->made)
        return;
    float inputs[FZ_MAX_COLORS] = {};
    const std::size_t side = static_cast<std::size_t>(grid->side);
    for (std::size_t point = 0; point < grid->points; ++point) {
        std::size_t rest = point;
        for (int i = 0; i < grid->inputs; ++i) {
            inputs[i] = static_cast<float>(rest % side) / static_cast<float>(side - 1);
            rest /= side;
        }
        if (t_hook)
            t_hook();
        AnswerBeforeEvaluation(ctx);
        __real_pdf_eval_function(ctx, grid->function, inputs, grid->inputs,
                                 &grid->values[point * static_cast<std::size_t>(grid->outputs)], grid->outputs);
    }
    grid->made = true;
}

void FillImageAsPlanned(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                        fz_color_params params, const PictureColourPlan& plan)
{
    if (plan.leftOut)
        return;
    if (!plan.grid && !plan.whole) {
        fz_fill_image(ctx, dev, image, ctm, alpha, params);
        return;
    }
    // A device that draws no pictures (the text's) is spared the conversion.
    if (!dev->fill_image)
        return;
    TintGrid* outer = InterpolateTintsOnThisThread(nullptr);
    InterpolateTintsOnThisThread(outer);
    fz_image* converted = nullptr;
    fz_var(converted);
    fz_try(ctx)
    {
        if (plan.grid)
            MakeTintGrid(ctx, plan.grid);
        converted = NewImageInBaseColours(ctx, image, plan.grid);
        if (converted || plan.grid) {
            InterpolateTintsOnThisThread(plan.grid);
            fz_fill_image(ctx, dev, converted ? converted : image, ctm, alpha, params);
        } else {
            // Not to be converted whole after all: the library's hash of its
            // colours has no room.
            NoteLeftOutPicture(image);
        }
    }
    fz_always(ctx)
    {
        InterpolateTintsOnThisThread(outer);
        fz_drop_image(ctx, converted);
    }
    fz_catch(ctx)
        fz_rethrow(ctx);
}

namespace {

// The base colours of a picture's distinct colours, computed through its
// transform, each kept in a slot its inks pick: a picture of no more colours
// than slots is evaluated once a colour, whatever its size, and its pixels
// converted in bounded memory, where the library's hash would hold each of
// them. A colour of more inks than a key holds is kept by its runs alone.
struct BaseColourSlot {
    // The colour's inks, a byte each from the highest, and a mark that the
    // slot is used; the base colour, a byte each.
    std::uint32_t key[2] = {};
    unsigned char base[4] = {};
};

constexpr std::size_t kBaseColourSlots = std::size_t{1} << 15;
constexpr int kMostKeyedInks = 7;

// The slot of `slots` (kBaseColourSlots) for the colour of `n` `inks`, whose
// key is set in `key`.
BaseColourSlot* SlotOf(BaseColourSlot* slots, const unsigned char* inks, int n, std::uint64_t& key)
{
    key = 1;
    for (int i = 0; i < n; ++i)
        key = key << 8 | inks[i];
    // Two inks pick their slot by their bytes; more are spread over the
    // slots.
    const std::uint64_t at = n <= 2 ? key : (key * 0x9e3779b97f4a7c15ull) >> 40;
    return &slots[at & (kBaseColourSlots - 1)];
}

// Whether `slot` keeps the colour of `key`.
bool Keeps(const BaseColourSlot& slot, std::uint64_t key)
{
    return slot.key[0] == static_cast<std::uint32_t>(key) && slot.key[1] == static_cast<std::uint32_t>(key >> 32);
}

// The pixels of a picture in `cs` converted into its base colour space as
// the library converts them: each colour through the transform, kept in
// `slots` (null: none), and the evaluations past `counted` counted.
struct ExactBaseColours {
    fz_context* ctx;
    fz_colorspace* cs;
    BaseColourSlot* slots;
    double counted;
    double evaluations = 0.0;

    // Writes the base colour of the inks at `s` at `d`. Raises the
    // library's error when the run must end.
    void Convert(const unsigned char* s, unsigned char* d)
    {
        const int inputs = cs->n;
        const int outputs = cs->u.separation.base->n;
        std::uint64_t key = 0;
        BaseColourSlot* slot = slots ? SlotOf(slots, s, inputs, key) : nullptr;
        if (slot && Keeps(*slot, key)) {
            std::memcpy(d, slot->base, static_cast<std::size_t>(outputs));
            return;
        }
        if (++evaluations > counted)
            CountEvaluation(ctx, cs);
        float in[FZ_MAX_COLORS];
        float out[FZ_MAX_COLORS];
        for (int i = 0; i < inputs; ++i)
            in[i] = s[i] / 255.0f;
        // The transform's values, written as the library writes a base
        // colour it converted a pixel of inks into: truncated.
        cs->u.separation.eval(ctx, cs->u.separation.tint, in, inputs, out, outputs);
        for (int k = 0; k < outputs; ++k)
            d[k] = static_cast<unsigned char>(std::clamp(out[k], 0.0f, 1.0f) * 255.0f);
        if (slot) {
            slot->key[0] = static_cast<std::uint32_t>(key);
            slot->key[1] = static_cast<std::uint32_t>(key >> 32);
            std::memcpy(slot->base, d, static_cast<std::size_t>(outputs));
        }
    }
};

}  // namespace

fz_image* NewImageInBaseColours(fz_context* ctx, fz_image* image, const TintGrid* grid)
{
    fz_colorspace* cs = TintedSpace(image->colorspace) == image->colorspace ? image->colorspace : nullptr;
    fz_colorspace* base = cs ? cs->u.separation.base : nullptr;
    if (!base || !ConvertsWhole(image, base) || base->n > 4)
        return nullptr;
    const int inputs = cs->n;
    const int outputs = base->n;
    if (grid && (grid->inputs != inputs || grid->outputs != outputs))
        return nullptr;
    fz_pixmap* inks = nullptr;
    fz_pixmap* colours = nullptr;
    fz_image* converted = nullptr;
    BaseColourSlot* slots = nullptr;
    fz_var(inks);
    fz_var(colours);
    fz_var(converted);
    fz_var(slots);
    fz_try(ctx)
    {
        if (!grid && inputs <= kMostKeyedInks)
            slots = fz_malloc_struct_array(ctx, kBaseColourSlots, BaseColourSlot);
        inks = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        const int w = fz_pixmap_width(ctx, inks);
        const int h = fz_pixmap_height(ctx, inks);
        if (inks->alpha || inks->n != inputs)
            fz_throw(ctx, FZ_ERROR_GENERIC, "the picture's colours are not its inks");
        colours = fz_new_pixmap(ctx, base, w, h, nullptr, 0);
        // The evaluations the plan counted, each distinct colour once; any
        // past them are counted as they run.
        ExactBaseColours exact{ctx, cs, slots, MostDecodedColours(image, cs)};
        float in[FZ_MAX_COLORS] = {};
        float out[FZ_MAX_COLORS] = {};
        for (int y = 0; y < h; ++y) {
            // Each row answers a cancel and the clock, as an evaluation does.
            AnswerBeforeEvaluation(ctx);
            const unsigned char* s = inks->samples + static_cast<std::ptrdiff_t>(y) * inks->stride;
            unsigned char* d = colours->samples + static_cast<std::ptrdiff_t>(y) * colours->stride;
            const unsigned char* last = nullptr;
            for (int x = 0; x < w; ++x, s += inputs, d += outputs) {
                // A run of one colour is converted once.
                if (last && std::memcmp(s, last, static_cast<std::size_t>(inputs)) == 0) {
                    std::memcpy(d, d - outputs, static_cast<std::size_t>(outputs));
                    continue;
                }
                last = s;
                if (grid) {
                    for (int i = 0; i < inputs; ++i)
                        in[i] = s[i] / 255.0f;
                    Interpolate(*grid, in, out);
                    for (int k = 0; k < outputs; ++k)
                        d[k] = static_cast<unsigned char>(std::clamp(out[k], 0.0f, 1.0f) * 255.0f + 0.5f);
                } else {
                    exact.Convert(s, d);
                }
            }
        }
        converted = fz_new_image_from_pixmap(ctx, colours, nullptr);
        converted->interpolate = image->interpolate;
    }
    fz_always(ctx)
    {
        fz_drop_pixmap(ctx, colours);
        fz_drop_pixmap(ctx, inks);
        fz_free(ctx, slots);
    }
    fz_catch(ctx)
    {
        if (fz_caught(ctx) != FZ_ERROR_GENERIC)
            fz_rethrow(ctx);
        converted = nullptr;
    }
    return converted;
}

TintGrid* InterpolateTintsOnThisThread(TintGrid* grid) noexcept
{
    TintGrid* outer = t_grid;
    t_grid = grid;
    return outer;
}

void SetTintEvaluationHookForTests(TintEvaluationHook hook)
{
    t_hook = hook;
}

// The library converts a single colour here: for a fill, a stroke, a text, a
// mask's colour and backdrop, in its draw device and in ours. A colour of a
// colour space with a tint transform is evaluated once in the thread's table
// and converted from the transform's base colour space as the library does.
extern "C" void __wrap_fz_convert_color(fz_context* ctx, fz_colorspace* ss, const float* sv, fz_colorspace* ds,
                                        float* dv, fz_colorspace* is, fz_color_params params)
{
    fz_colorspace* tinted = TintedSpace(ss);
    if (!tinted || !sv) {
        __real_fz_convert_color(ctx, ss, sv, ds, dv, is, params);
        return;
    }
    const Colour colour = InputsOf(ss, tinted, sv);
    bool made = false;
    TintOutputs* entry = t_table ? t_table->Entry(ctx, colour, made) : nullptr;
    TintOutputs evaluated;
    if (entry && entry->n > 0) {
        evaluated = *entry;
    } else {
        CountEvaluation(ctx, tinted);
        evaluated.n = tinted->u.separation.base->n;
        tinted->u.separation.eval(ctx, tinted->u.separation.tint, colour.inputs, colour.n, evaluated.outputs,
                                  evaluated.n);
        if (entry) {
            *entry = evaluated;
            ++t_table->evaluated;
        }
    }
    __real_fz_convert_color(ctx, tinted->u.separation.base, evaluated.outputs, ds, dv, is, params);
}

// Every evaluation of a function of the file passes here: a tint
// transform's, for a colour, a picture's colours or a shading's, and a
// shading's own. The library converts a picture's or a shading's pixels
// through a tint transform one by one, the shading's for every pixel it
// covers: a dear function's result is looked up in the table of the
// thread's page first, so that each distinct colour is evaluated once for
// the page, across its pictures, its shadings and its drawings. Before an
// evaluation runs or is looked up, a cancel and the page's clock are
// answered (DrawWork's Check), deep inside a conversion of many colours that
// nothing else can stop: a shading over the page looks up each of its
// pixels, for seconds, and a page given up there ends with it.
extern "C" void __wrap_pdf_eval_function(fz_context* ctx, pdf_function* func, const float* in, int inlen,
                                         float* out, int outlen)
{
    AnswerBeforeEvaluation(ctx);
    // A picture drawn from its transform's grid (PlanPictureColours).
    if (const TintGrid* grid = t_grid;
        grid && grid->made && grid->function == func && in && out && inlen == grid->inputs && outlen == grid->outputs) {
        Interpolate(*grid, in, out);
        return;
    }
    TintOutputs* result = nullptr;
    if (t_table && func && in && inlen >= 1 && inlen <= FZ_MAX_COLORS && outlen >= 1 && outlen <= FZ_MAX_COLORS &&
        FunctionEvaluationUnits(ctx, func) >= kDearEvaluationUnits) {
        Evaluation evaluation;
        evaluation.function = func;
        evaluation.n = inlen;
        evaluation.outputs = outlen;
        std::memcpy(evaluation.inputs, in, sizeof(float) * static_cast<std::size_t>(inlen));
        result = t_table->Result(ctx, func, evaluation);
        if (result && result->n == outlen) {
            std::memcpy(out, result->outputs, sizeof(float) * static_cast<std::size_t>(outlen));
            return;
        }
        // Past the table's room, each evaluation is counted as it runs: what
        // was counted before the call stood for each distinct colour once.
        if (!result)
            CountOrAbort(ctx, 1.0, FunctionEvaluationUnits(ctx, func));
    }
    if (t_hook)
        t_hook();
    AnswerBeforeEvaluation(ctx);
    __real_pdf_eval_function(ctx, func, in, inlen, out, outlen);
    if (result) {
        std::memcpy(result->outputs, out, sizeof(float) * static_cast<std::size_t>(outlen));
        result->n = outlen;
    }
}
