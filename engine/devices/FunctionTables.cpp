#include "engine/devices/FunctionTables.h"

#include "engine/devices/CountedStream.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/RenderStop.h"

#include <algorithm>
#include <atomic>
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
    return static_cast<double>(DecodedStreamBytes(ctx, function, static_cast<std::size_t>(kMostProgramBytes)));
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
    cost.loadUnits += samples * kUnitsPerTableValue;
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
        cost.evaluationUnits = std::max(cost.evaluationUnits, kUnitsPerEvaluation + program * kUnitsPerProgramByte);
        cost.loadUnits += program * kUnitsPerCompiledByte;
        break;
    }
    default:
        cost.evaluationUnits = std::max(cost.evaluationUnits, kUnitsPerEvaluation);
        break;
    }
}

// What an evaluation of each function the library loaded through this
// thread takes, and the bytes of its tables, by the function it made.
struct LoadedFunction {
    double evaluationUnits = 0.0;
    std::size_t tableBytes = 0;
};
thread_local std::unordered_map<const void*, LoadedFunction> t_loaded;
// Whether a function with tables was loaded through this thread since its
// memory last started afresh: the stores of colour spaces are looked at.
thread_local bool t_anyTables = false;

void RememberFunction(const void* function, double units, std::size_t tableBytes)
{
    try {
        if (t_loaded.size() >= kMostRemembered) {
            t_loaded.clear();
            t_anyTables = false;
        }
        t_loaded[function] = LoadedFunction{units, tableBytes};
        t_anyTables = t_anyTables || tableBytes > 0;
    } catch (...) {
        // Forgotten: its pictures count their samples alone, the store
        // counts its colour spaces as the library sizes them.
    }
}

std::size_t TableBytesOf(const void* function)
{
    const auto found = t_loaded.find(function);
    return found == t_loaded.end() ? 0 : found->second.tableBytes;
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
        // Each function is evaluated at every sample point: one for all
        // components, or one for each.
        const auto add = [&](pdf_obj* one, int outputs) {
            FunctionCost part;
            AddFunction(ctx, one, outputs, 0, part);
            cost.tableBytes += part.tableBytes;
            cost.loadUnits += part.loadUnits;
            cost.evaluationUnits += part.evaluationUnits;
            cost.loadable = cost.loadable && part.loadable;
        };
        if (pdf_is_array(ctx, function)) {
            const int count = std::min(pdf_array_len(ctx, function), kMostInputsOrOutputs);
            for (int i = 0; i < count && cost.loadable && cost.tableBytes <= kMostFunctionBytes; ++i)
                add(pdf_array_get(ctx, function, i), 1);
        } else {
            add(function, 0);
        }
        const bool functionBased = pdf_dict_get_int(ctx, shading, PDF_NAME(ShadingType)) == 1;
        cost.evaluationUnits *= functionBased ? kFunctionShadingSamples : kShadingSamples;
    }
    fz_catch(ctx) cost = FunctionCost{};
    return Bounded(cost);
}

double TintEvaluationUnits(fz_context* ctx, const fz_colorspace* cs)
{
    if (!cs || fz_colorspace_type(ctx, const_cast<fz_colorspace*>(cs)) != FZ_COLORSPACE_SEPARATION)
        return 0.0;
    return FunctionEvaluationUnits(ctx, static_cast<pdf_function*>(cs->u.separation.tint));
}

double FunctionEvaluationUnits(fz_context* ctx, pdf_function* function)
{
    if (!function)
        return 0.0;
    const auto found = t_loaded.find(function);
    if (found != t_loaded.end())
        return found->second.evaluationUnits;
    // A function this thread loaded too long ago to remember: what the
    // library keeps of it, a compiled program's operators among it.
    return kUnitsPerEvaluation + static_cast<double>(pdf_function_size(ctx, function));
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
// The innermost page whose tables this thread loads.
thread_local PageFunctionTables* t_pageTables = nullptr;
// Within the load of a function whose tables go with the page: the library
// stores nothing it makes then (the function and its parts).
thread_local int t_unstored = 0;
// How the library drops a function, learnt from the first it made: what it
// looks for in its store before it loads one.
std::atomic<fz_store_drop_fn*> g_functionDrop{nullptr};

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

// Refuses the function `ref` with the library's error: the shading it is
// loaded for, or else the colour space whose tint transform it is, fails
// with it and is noted as left out.
[[noreturn]] void LeaveOutFunction(fz_context* ctx, pdf_obj* ref, const FunctionCost& cost)
{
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

// Counts `count` of `unitsEach` the library is about to compute into the
// thread's drawing work; the load is not made when the page is past its
// bound or the conversion was cancelled.
void CountLoad(fz_context* ctx, double count, double unitsEach)
{
    if (RenderStop::ThisThreadStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    CountOrAbort(ctx, count, unitsEach);
}

// The function the library's store holds for `ref`, kept, as the library's
// load would hand it out; null when it holds none.
pdf_function* StoredFunction(fz_context* ctx, pdf_obj* ref)
{
    fz_store_drop_fn* drop = g_functionDrop.load(std::memory_order_relaxed);
    return drop ? static_cast<pdf_function*>(pdf_find_item(ctx, drop, ref)) : nullptr;
}

// The bytes of the tables of the functions a colour space the library
// stores holds: a Separation or DeviceN space its tint transform's, an
// Indexed one its base's. `value` is what the store keeps, which begins as
// every storable does.
std::size_t TablesHeldBy(void* value)
{
    if (static_cast<const fz_storable*>(value)->drop != fz_drop_colorspace_imp)
        return 0;
    std::size_t bytes = 0;
    const fz_colorspace* space = static_cast<const fz_colorspace*>(value);
    for (int depth = 0; space && depth < 4; ++depth) {
        if (space->type == FZ_COLORSPACE_SEPARATION) {
            bytes += TableBytesOf(space->u.separation.tint);
            space = space->u.separation.base;
        } else if (space->type == FZ_COLORSPACE_INDEXED) {
            space = space->u.indexed.base;
        } else {
            break;
        }
    }
    return bytes;
}

}  // namespace

PageFunctionTables::PageFunctionTables(fz_context* ctx, Charge charge)
    : ctx_(ctx), charge_(std::move(charge)), outer_(t_pageTables)
{
    t_pageTables = this;
}

PageFunctionTables::~PageFunctionTables()
{
    t_pageTables = outer_;
    for (pdf_obj* key : stored_) {
        fz_try(ctx_) pdf_remove_item(ctx_, fz_drop_colorspace_imp, key);
        fz_catch(ctx_) fz_warn(ctx_, "cannot take a colour space out of the store");
        pdf_drop_obj(ctx_, key);
    }
}

bool PageFunctionTables::Fits(std::size_t bytes) const
{
    return static_cast<double>(held_) + static_cast<double>(bytes) <= kMostPageFunctionBytes;
}

bool PageFunctionTables::Take(std::size_t bytes)
{
    if (charge_) {
        try {
            if (!charge_(held_, bytes))
                return false;
        } catch (...) {
            return false;
        }
    }
    held_ += bytes;
    return true;
}

void PageFunctionTables::KeepOutOfStoreLater(pdf_obj* key) noexcept
{
    try {
        stored_.reserve(stored_.size() + 1);
    } catch (...) {
        return;  // the store keeps it, counting what it takes
    }
    stored_.push_back(pdf_keep_obj(ctx_, key));
}

extern "C" pdf_function* __real_pdf_load_function(fz_context* ctx, pdf_obj* ref, int in, int out);
extern "C" fz_shade* __real_pdf_load_shading(fz_context* ctx, pdf_document* doc, pdf_obj* obj);
extern "C" void __real_pdf_store_item(fz_context* ctx, pdf_obj* key, void* val, size_t itemsize);

// The library loads a function here for a colour space's tint transform and
// for a shading: one over the bound, its own or its page's, is refused with
// the library's error for the function, and what needs it fails with it. A
// function the store holds is handed out as the library would, at no cost;
// any other is charged to its page, and what loading it computes counted,
// before it is made.
extern "C" pdf_function* __wrap_pdf_load_function(fz_context* ctx, pdf_obj* ref, int in, int out)
{
    if (pdf_function* stored = StoredFunction(ctx, ref)) {
        // What it takes is remembered for its pictures, should this thread
        // have forgotten it since it was made.
        if (t_loaded.find(stored) == t_loaded.end()) {
            const FunctionCost cost = CostOfFunction(ctx, ref, out);
            RememberFunction(stored, cost.evaluationUnits, static_cast<std::size_t>(cost.tableBytes));
        }
        return stored;
    }
    const FunctionCost cost = CostOfFunction(ctx, ref, out);
    const auto tableBytes = static_cast<std::size_t>(cost.tableBytes);
    PageFunctionTables* page = t_pageTables;
    if (!cost.loadable || (page && !page->Fits(tableBytes)))
        LeaveOutFunction(ctx, ref, cost);
    CountLoad(ctx, 1.0, cost.loadUnits);
    const std::size_t held = page ? page->HeldBytes() : 0;
    if (page && tableBytes > 0 && !page->Take(tableBytes))
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    const bool pageOnly = tableBytes >= kPageOnlyTableBytes;
    if (pageOnly)
        ++t_unstored;
    pdf_function* function = nullptr;
    fz_var(function);
    fz_try(ctx) function = __real_pdf_load_function(ctx, ref, in, out);
    fz_always(ctx)
    {
        if (pageOnly)
            --t_unstored;
    }
    fz_catch(ctx)
    {
        if (page)
            page->SetHeld(held);
        fz_rethrow(ctx);
    }
    if (function)
        g_functionDrop.store(reinterpret_cast<const fz_storable*>(function)->drop, std::memory_order_relaxed);
    RememberFunction(function, cost.evaluationUnits, tableBytes);
    return function;
}

// A shading whose functions together pass the bound is left out whole. One
// the store holds is handed out as the library would: it sampled its
// functions once. Any other has its evaluations counted before the library
// makes them; the tables of its functions are its page's while it loads.
extern "C" fz_shade* __wrap_pdf_load_shading(fz_context* ctx, pdf_document* doc, pdf_obj* obj)
{
    if (fz_shade* stored = static_cast<fz_shade*>(pdf_find_item(ctx, fz_drop_shade_imp, obj)))
        return stored;
    pdf_obj* shading = pdf_is_stream(ctx, obj) || pdf_is_dict(ctx, obj) ? obj : nullptr;
    // A shading pattern names its shading.
    if (shading && pdf_dict_get(ctx, shading, PDF_NAME(PatternType)))
        shading = pdf_dict_get(ctx, shading, PDF_NAME(Shading));
    const FunctionCost cost = CostOfShadingFunctions(ctx, shading);
    // A shading whose sampling would take more than what remains of its
    // page's bound is left out as one too large to compute: the sampling is
    // the shading's alone, and what the page draws after it is drawn.
    const DrawWork* work = DrawWork::OfThisThread();
    const bool pastWhatRemains =
        work && work->Stopped() == DrawWork::Stop::None && cost.evaluationUnits > work->Left();
    if (!cost.loadable || pastWhatRemains) {
        const int object = pdf_to_num(ctx, obj);
        NoteLeftOut([object](LeftOutFunctions& left) { left.NoteShading(object); });
        if (pastWhatRemains)
            fz_warn(ctx, "a shading too large to compute is left out (its functions would take %.1f s to sample)",
                    cost.evaluationUnits * DrawWork::kSecondsPerUnit);
        else
            fz_warn(ctx, "a shading too large to compute is left out (its functions would take %.0f MB)",
                    cost.tableBytes / (1024.0 * 1024.0));
        fz_throw(ctx, FZ_ERROR_SYNTAX, "a shading too large to compute is left out");
    }
    CountLoad(ctx, 1.0, cost.evaluationUnits);
    PageFunctionTables* page = t_pageTables;
    const std::size_t held = page ? page->HeldBytes() : 0;
    pdf_obj* outer = t_shading;
    t_shading = obj;
    fz_shade* shade = nullptr;
    fz_var(shade);
    fz_try(ctx) shade = __real_pdf_load_shading(ctx, doc, obj);
    fz_always(ctx)
    {
        t_shading = outer;
        if (page)
            page->SetHeld(held);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return shade;
}

// The library's store keeps what it loaded. A function whose tables go
// with its page is not kept; a colour space holding a function's tables is
// kept at what they take besides the library's own size for it (a
// thousand bytes, whatever its tables), so that the store's bound counts
// them, and one holding tables that go with the page is taken out of the
// store when the page ends.
extern "C" void __wrap_pdf_store_item(fz_context* ctx, pdf_obj* key, void* val, size_t itemsize)
{
    if (t_unstored > 0)
        return;
    if (t_anyTables && val) {
        const std::size_t tables = TablesHeldBy(val);
        itemsize += tables;
        if (tables >= kPageOnlyTableBytes && t_pageTables)
            t_pageTables->KeepOutOfStoreLater(key);
    }
    __real_pdf_store_item(ctx, key, val, itemsize);
}
