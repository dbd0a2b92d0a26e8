#include "engine/devices/TintColours.h"

#include "engine/devices/DrawWork.h"
#include "engine/devices/FunctionTables.h"
#include "engine/devices/RenderStop.h"

#include <algorithm>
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

thread_local TintColours::Table* t_table = nullptr;
thread_local TintEvaluationHook t_hook = nullptr;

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
// evaluation runs, a cancel and the page's clock are answered (DrawWork's
// Check), deep inside a conversion of many colours that nothing else can
// stop.
extern "C" void __wrap_pdf_eval_function(fz_context* ctx, pdf_function* func, const float* in, int inlen,
                                         float* out, int outlen)
{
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
    if (RenderStop::ThisThreadStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    if (DrawWork* work = DrawWork::OfThisThread(); work && !work->Check())
        work->Cut(ctx);
    __real_pdf_eval_function(ctx, func, in, inlen, out, outlen);
    if (result) {
        std::memcpy(result->outputs, out, sizeof(float) * static_cast<std::size_t>(outlen));
        result->n = outlen;
    }
}
