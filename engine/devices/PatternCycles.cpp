/*
 * Keeps a per-thread stack of the pattern streams being run and skips a run whose stream is
 * already on it. ProcessContentsOnce searches the stack, pushes the stream for the library's run
 * and pops it on success or error. A skipped run is noted in the innermost live
 * SelfPaintingPatterns, if any, so these must be destroyed in reverse order of creation, on their
 * own thread.
 */
#include "engine/devices/PatternCycles.h"

#include <algorithm>
#include <new>

extern "C" void __real_pdf_process_contents(fz_context* ctx, pdf_processor* proc, pdf_document* doc, pdf_obj* obj,
                                            pdf_obj* res, fz_cookie* cookie);

namespace {

thread_local SelfPaintingPatterns* t_counting = nullptr;

// The patterns whose content this thread is running, innermost last. Held
// as plain pointers, so that the library's frames around their runs hold
// nothing to destroy.
constexpr int kMostNested = 64;
thread_local pdf_obj* t_running[kMostNested];
thread_local int t_depth = 0;

bool IsPattern(fz_context* ctx, pdf_obj* stream)
{
    return pdf_is_dict(ctx, stream) && pdf_dict_get(ctx, stream, PDF_NAME(PatternType)) != nullptr;
}

bool SameObject(fz_context* ctx, pdf_obj* a, pdf_obj* b)
{
    // Separate references to one object may be different pointers, so numbered objects compare by
    // number; direct ones, numbered 0, compare by identity.
    const int number = pdf_to_num(ctx, a);
    return number > 0 ? number == pdf_to_num(ctx, b) : pdf_resolve_indirect(ctx, a) == pdf_resolve_indirect(ctx, b);
}

}  // namespace

SelfPaintingPatterns::SelfPaintingPatterns() : outer_(t_counting)
{
    t_counting = this;
}

SelfPaintingPatterns::~SelfPaintingPatterns()
{
    t_counting = outer_;
}

void SelfPaintingPatterns::Note(int object)
{
    if (std::find(patterns_.begin(), patterns_.end(), object) == patterns_.end())
        patterns_.push_back(object);
}

void ProcessContentsOnce(fz_context* ctx, pdf_processor* proc, pdf_document* doc, pdf_obj* resources,
                         pdf_obj* stream, fz_cookie* cookie)
{
    if (!IsPattern(ctx, stream)) {
        __real_pdf_process_contents(ctx, proc, doc, resources, stream, cookie);
        return;
    }
    // The depth counts on past the array: at depth 70, entries 0 to 63 are searched.
    for (int i = 0; i < std::min(t_depth, kMostNested); ++i) {
        if (!SameObject(ctx, t_running[i], stream))
            continue;
        // fz_throw leaves by longjmp, which must not jump out of a C++ catch handler, so a flag
        // carries the failure out.
        bool noted = true;
        if (t_counting) {
            try {
                t_counting->Note(pdf_to_num(ctx, stream));
            } catch (const std::bad_alloc&) {
                noted = false;
            }
        }
        if (!noted)
            fz_throw(ctx, FZ_ERROR_MEMORY, "cannot note a pattern that paints with itself");
        return;
    }
    // Never changed after fz_try, so it still holds its value after a longjmp.
    const int depth = t_depth;
    if (depth < kMostNested)
        t_running[depth] = stream;
    t_depth = depth + 1;
    fz_try(ctx)
        __real_pdf_process_contents(ctx, proc, doc, resources, stream, cookie);
    fz_always(ctx)
        t_depth = depth;
    fz_catch(ctx)
        fz_rethrow(ctx);
}
