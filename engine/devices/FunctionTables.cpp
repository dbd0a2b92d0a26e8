#include "engine/devices/FunctionTables.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// The library reads at most this many inputs and outputs of a function.
constexpr int kMostInputsOrOutputs = 32;
// What an evaluation takes besides a calculator program's own work: a
// sampled function's interpolation, an exponential one's powers.
constexpr double kUnitsPerEvaluation = 64.0;
// The most functions whose evaluation this thread remembers; past it the
// memory starts afresh (a page loads its own again).
constexpr std::size_t kMostRemembered = 4096;

// The innermost count of this thread.
thread_local LeftOutFunctions* t_leftOut = nullptr;

int ClampedHalf(int length)
{
    return std::clamp(length / 2, 1, kMostInputsOrOutputs);
}

// The bytes of a calculator function's program, up to one past the bound.
double ProgramBytes(fz_context* ctx, pdf_obj* function)
{
    double bytes = 0.0;
    fz_stream* program = nullptr;
    fz_var(program);
    fz_var(bytes);
    fz_try(ctx)
    {
        program = pdf_open_stream(ctx, function);
        bytes = static_cast<double>(fz_skip(ctx, program, static_cast<size_t>(kMostProgramBytes) + 1));
    }
    fz_always(ctx)
        fz_drop_stream(ctx, program);
    fz_catch(ctx)
        bytes = 0.0;  // the library meets the same damage and fails the function
    return bytes;
}

// A sampled function: its table holds its outputs for every point of its
// grid. Each input's samples are bounded first, so the product stays small.
void AddSampled(fz_context* ctx, pdf_obj* function, int outputs, FunctionCost& cost)
{
    const int inputs = ClampedHalf(pdf_array_len(ctx, pdf_dict_get(ctx, function, PDF_NAME(Domain))));
    const int declared = pdf_array_len(ctx, pdf_dict_get(ctx, function, PDF_NAME(Range))) / 2;
    pdf_obj* sizes = pdf_dict_get(ctx, function, PDF_NAME(Size));
    double samples = std::clamp(std::max(declared, outputs), 1, kMostInputsOrOutputs);
    for (int i = 0; i < inputs; ++i) {
        const double size = std::max(1, pdf_array_get_int(ctx, sizes, i));
        if (size > kMostSamplesPerInput) {
            cost.loadable = false;
            return;
        }
        samples *= size;
    }
    cost.tableBytes += samples * sizeof(float);
    cost.evaluationUnits = std::max(cost.evaluationUnits, kUnitsPerEvaluation);
}

void AddFunction(fz_context* ctx, pdf_obj* function, int outputs, int depth, FunctionCost& cost);

// A stitching function loads each of its parts, each for the stitching
// function's outputs.
void AddStitching(fz_context* ctx, pdf_obj* function, int outputs, int depth, FunctionCost& cost)
{
    if (depth >= kMostFunctionDepth) {
        cost.loadable = false;
        return;
    }
    const int declared = pdf_array_len(ctx, pdf_dict_get(ctx, function, PDF_NAME(Range))) / 2;
    const int partOutputs = declared > 0 ? std::min(declared, kMostInputsOrOutputs) : outputs;
    pdf_obj* parts = pdf_dict_get(ctx, function, PDF_NAME(Functions));
    const int count = pdf_array_len(ctx, parts);
    // One part runs for each evaluation: the dearest one is counted.
    for (int i = 0; i < count && cost.loadable && cost.tableBytes <= kMostFunctionBytes; ++i)
        AddFunction(ctx, pdf_array_get(ctx, parts, i), partOutputs, depth + 1, cost);
    cost.evaluationUnits += kUnitsPerEvaluation;
}

void AddFunction(fz_context* ctx, pdf_obj* function, int outputs, int depth, FunctionCost& cost)
{
    if (!pdf_is_dict(ctx, function))
        return;
    switch (pdf_to_int(ctx, pdf_dict_get(ctx, function, PDF_NAME(FunctionType)))) {
    case 0:
        AddSampled(ctx, function, outputs, cost);
        break;
    case 3:
        AddStitching(ctx, function, outputs, depth, cost);
        break;
    case 4: {
        const double program = ProgramBytes(ctx, function);
        if (program > kMostProgramBytes)
            cost.loadable = false;
        cost.evaluationUnits = std::max(cost.evaluationUnits, kUnitsPerEvaluation + program);
        break;
    }
    default:
        cost.evaluationUnits = std::max(cost.evaluationUnits, kUnitsPerEvaluation);
        break;
    }
}

// What an evaluation of each function the library loaded through this thread
// takes, by the function it made.
thread_local std::unordered_map<const void*, double> t_evaluationUnits;

void RememberEvaluation(const void* function, double units)
{
    try {
        if (t_evaluationUnits.size() >= kMostRemembered)
            t_evaluationUnits.clear();
        t_evaluationUnits[function] = units;
    } catch (...) {
        // Forgotten: its pictures count their samples alone.
    }
}

// Ends an unsound cost as past the bound.
FunctionCost Bounded(FunctionCost cost)
{
    if (cost.tableBytes > kMostFunctionBytes)
        cost.loadable = false;
    return cost;
}

void NoteOnce(std::vector<int>& seen, int object)
{
    if (std::find(seen.begin(), seen.end(), object) == seen.end())
        seen.push_back(object);
}

}  // namespace

FunctionCost CostOfFunction(fz_context* ctx, pdf_obj* function, int outputs)
{
    FunctionCost cost;
    fz_try(ctx) AddFunction(ctx, function, outputs, 0, cost);
    fz_catch(ctx) cost = FunctionCost{};  // the library meets the same damage and fails the function
    return Bounded(cost);
}

FunctionCost CostOfShadingFunctions(fz_context* ctx, pdf_obj* shading)
{
    FunctionCost cost;
    fz_try(ctx)
    {
        pdf_obj* function = pdf_dict_get(ctx, shading, PDF_NAME(Function));
        if (pdf_is_array(ctx, function)) {
            const int count = std::min(pdf_array_len(ctx, function), kMostInputsOrOutputs);
            for (int i = 0; i < count && cost.loadable; ++i)
                AddFunction(ctx, pdf_array_get(ctx, function, i), 1, 0, cost);
        } else {
            AddFunction(ctx, function, 0, 0, cost);
        }
    }
    fz_catch(ctx) cost = FunctionCost{};
    return Bounded(cost);
}

double TintEvaluationUnits(fz_context* ctx, const fz_colorspace* cs)
{
    if (!cs || fz_colorspace_type(ctx, const_cast<fz_colorspace*>(cs)) != FZ_COLORSPACE_SEPARATION)
        return 0.0;
    const auto found = t_evaluationUnits.find(cs->u.separation.tint);
    if (found != t_evaluationUnits.end())
        return found->second;
    // A transform this thread loaded too long ago to remember: what the
    // library keeps of it, a compiled program's operators among it.
    if (!cs->u.separation.tint)
        return 0.0;
    return kUnitsPerEvaluation +
           static_cast<double>(pdf_function_size(ctx, static_cast<pdf_function*>(cs->u.separation.tint)));
}

double PictureEvaluationUnits(fz_context* ctx, const fz_image* image)
{
    const double each = image ? TintEvaluationUnits(ctx, image->colorspace) : 0.0;
    if (each <= 0.0)
        return 0.0;
    // No more colours than samples, nor than the samples' bits can tell apart.
    const double bits = static_cast<double>(image->bpc) * image->n;
    const double distinct = std::min(static_cast<double>(image->w) * image->h, bits < 52 ? std::exp2(bits) : 1e15);
    return distinct * each;
}

LeftOutFunctions::LeftOutFunctions() : outer_(t_leftOut)
{
    t_leftOut = this;
}

LeftOutFunctions::~LeftOutFunctions()
{
    t_leftOut = outer_;
}

void LeftOutFunctions::NoteShading(int object)
{
    NoteOnce(shadings_, object);
}

void LeftOutFunctions::NoteColourSpace(int object)
{
    NoteOnce(colourSpaces_, object);
}

namespace {

// The shading the library loads on this thread, while it does: a function
// refused within it leaves the shading out.
thread_local pdf_obj* t_shading = nullptr;

// Notes on the thread's count; called within the library, so nothing may be
// thrown through it.
template <typename Note>
void NoteLeftOut(const Note& note)
{
    if (!t_leftOut)
        return;
    try {
        note(*t_leftOut);
    } catch (...) {
    }
}

}  // namespace

extern "C" pdf_function* __real_pdf_load_function(fz_context* ctx, pdf_obj* ref, int in, int out);
extern "C" fz_shade* __real_pdf_load_shading(fz_context* ctx, pdf_document* doc, pdf_obj* obj);

// The library loads a function here for a colour space's tint transform and
// for a shading: one over the bound is refused with the library's error for
// the function, and what needs it fails with it.
extern "C" pdf_function* __wrap_pdf_load_function(fz_context* ctx, pdf_obj* ref, int in, int out)
{
    const FunctionCost cost = CostOfFunction(ctx, ref, out);
    if (!cost.loadable) {
        if (t_shading) {
            const int object = pdf_to_num(ctx, t_shading);
            NoteLeftOut([object](LeftOutFunctions& left) { left.NoteShading(object); });
        } else {
            const int object = pdf_to_num(ctx, ref);
            NoteLeftOut([object](LeftOutFunctions& left) { left.NoteColourSpace(object); });
        }
        fz_warn(ctx, "a function too large to compute is left out (its tables would take %.0f MB)",
                cost.tableBytes / (1024.0 * 1024.0));
        fz_throw(ctx, FZ_ERROR_SYNTAX, "a function too large to compute is left out");
    }
    pdf_function* function = __real_pdf_load_function(ctx, ref, in, out);
    RememberEvaluation(function, cost.evaluationUnits);
    return function;
}

// A shading whose functions together pass the bound is left out whole.
extern "C" fz_shade* __wrap_pdf_load_shading(fz_context* ctx, pdf_document* doc, pdf_obj* obj)
{
    pdf_obj* shading = pdf_is_stream(ctx, obj) || pdf_is_dict(ctx, obj) ? obj : nullptr;
    // A shading pattern names its shading.
    if (shading && pdf_dict_get(ctx, shading, PDF_NAME(PatternType)))
        shading = pdf_dict_get(ctx, shading, PDF_NAME(Shading));
    const FunctionCost cost = CostOfShadingFunctions(ctx, shading);
    if (!cost.loadable) {
        const int object = pdf_to_num(ctx, obj);
        NoteLeftOut([object](LeftOutFunctions& left) { left.NoteShading(object); });
        fz_warn(ctx, "a shading too large to compute is left out (its functions would take %.0f MB)",
                cost.tableBytes / (1024.0 * 1024.0));
        fz_throw(ctx, FZ_ERROR_SYNTAX, "a shading too large to compute is left out");
    }
    pdf_obj* outer = t_shading;
    t_shading = obj;
    fz_shade* shade = nullptr;
    fz_var(shade);
    fz_try(ctx) shade = __real_pdf_load_shading(ctx, doc, obj);
    fz_always(ctx) t_shading = outer;
    fz_catch(ctx) fz_rethrow(ctx);
    return shade;
}
