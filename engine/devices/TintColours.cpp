#include "engine/devices/TintColours.h"

#include "engine/devices/DrawWork.h"
#include "engine/devices/FunctionTables.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/TintTable.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" void __real_fz_convert_color(fz_context* ctx, fz_colorspace* ss, const float* sv, fz_colorspace* ds,
                                        float* dv, fz_colorspace* is, fz_color_params params);

namespace tint_colours {

thread_local TintColours::Table* t_table = nullptr;
thread_local TintEvaluationHook t_hook = nullptr;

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

void CountEvaluation(fz_context* ctx, fz_colorspace* tinted)
{
    CountOrAbort(ctx, 1.0, TintEvaluationUnits(ctx, tinted));
}

void AnswerBeforeEvaluation(fz_context* ctx)
{
    if (RenderStop::ThisThreadStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    if (DrawWork* work = DrawWork::OfThisThread(); work && !work->Check())
        work->Cut(ctx);
}

void EvaluateAnswering(fz_context* ctx, pdf_function* func, const float* in, int inlen, float* out, int outlen)
{
    if (t_hook)
        t_hook();
    AnswerBeforeEvaluation(ctx);
    __real_pdf_eval_function(ctx, func, in, inlen, out, outlen);
}

}  // namespace tint_colours

using namespace tint_colours;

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
    int approximated = 0;
    for (const auto& [image, plan] : table_->planned)
        if (plan.grid)
            ++approximated;
    return approximated;
}

int TintColours::RoughlyApproximatedPictures() const
{
    int rough = 0;
    for (const auto& [image, plan] : table_->planned)
        if (plan.grid && plan.grid->made && !plan.grid->close)
            ++rough;
    return rough;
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
    // A picture drawn from its transform's grid (PlanPictureColours).
    if (const TintGrid* grid = t_grid;
        grid && grid->made && grid->function == func && in && out && inlen == grid->inputs && outlen == grid->outputs) {
        AnswerBeforeEvaluation(ctx);
        Interpolate(*grid, in, out);
        return;
    }
    TintOutputs* result = nullptr;
    if (t_table && func && in && inlen >= 1 && inlen <= FZ_MAX_COLORS && outlen >= 1 && outlen <= FZ_MAX_COLORS &&
        FunctionEvaluationUnits(ctx, func) >= kDearEvaluationUnits) {
        AnswerBeforeEvaluation(ctx);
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
    EvaluateAnswering(ctx, func, in, inlen, out, outlen);
    if (result) {
        std::memcpy(result->outputs, out, sizeof(float) * static_cast<std::size_t>(outlen));
        result->n = outlen;
    }
}
