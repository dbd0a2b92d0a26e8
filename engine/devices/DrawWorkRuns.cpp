// The library's own runs, counted into the drawing work of the thread's run
// (DrawWork::OfThisThread): the interpreter reads a form's, a pattern's, a
// Type 3 glyph's and an annotation's content by itself, and the draw device
// draws a Type 3 glyph at each size by running the glyph's drawing into a
// device of its own, none of which a device of ours sees whole. The linker
// hands the library's calls to these (PW_MUPDF_WRAPPED). Past the bound no
// content is read and no glyph drawn: the abort ends the run where it is,
// however deep, and wherever the library let an earlier abort pass, the
// next form it opens ends it.
#include "engine/devices/DrawWork.h"
#include "engine/devices/PatternCycles.h"
#include "engine/devices/RenderStop.h"

extern "C" {
void __real_pdf_process_contents(fz_context* ctx, pdf_processor* proc, pdf_document* doc, pdf_obj* obj,
                                 pdf_obj* res, fz_cookie* cookie);
void __real_pdf_process_glyph(fz_context* ctx, pdf_processor* proc, pdf_document* doc, pdf_obj* resources,
                              fz_buffer* contents);
void __real_pdf_process_annot(fz_context* ctx, pdf_processor* proc, pdf_annot* annot, fz_cookie* cookie);
fz_stream* __real_pdf_open_contents_stream(fz_context* ctx, pdf_document* doc, pdf_obj* obj);
void __real_fz_prepare_t3_glyph(fz_context* ctx, fz_font* font, int gid);
void __real_fz_run_display_list(fz_context* ctx, fz_display_list* list, fz_device* dev, fz_matrix ctm,
                                fz_rect scissor, fz_cookie* cookie);
}

namespace {

// Counts one content stream read and run; past the bound, the run ends.
void CountContent(fz_context* ctx)
{
    DrawWork* work = DrawWork::OfThisThread();
    if (work && !work->Content())
        work->Cut(ctx);
}

// Runs `list` into `dev` through a device that counts its drawing into
// `part`: what the list opened on `dev` and left open, cut short here or
// when it was made, is closed, so that a glyph's drawing is always balanced.
// False when the library raised an error, left for the caller to raise
// again once `part` is joined and gone. Only plain locals live here.
bool RunInto(fz_context* ctx, DrawWork& part, fz_display_list* list, fz_device* dev, fz_matrix ctm, fz_rect scissor,
             fz_cookie* cookie)
{
    fz_device* counting = nullptr;
    int failed = 0;
    fz_var(counting);
    fz_var(failed);
    fz_try(ctx)
    {
        counting = RenderStop::NewStoppingDevice(ctx, dev, nullptr, fz_infinite_irect, &part);
        if (!counting)
            fz_throw(ctx, FZ_ERROR_MEMORY, "cannot count the drawing: out of memory");
        // The caller closes its own device: dropping this one only lets it go.
        counting->close_device = nullptr;
        __real_fz_run_display_list(ctx, list, counting, ctm, scissor, cookie);
        // A glyph whose preparation was cut holds a drawing cut short: what
        // it left open is closed, so that its device ends balanced.
        CloseOpenContainers(ctx, dev, part);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, counting);
    }
    fz_catch(ctx)
    {
        failed = 1;
    }
    return !failed;
}

// Runs `list` counted apart, within what remains of `work`, and joins the
// count back. The part's counter lives in a frame the library never jumps
// out of: it ends, and the thread's counter is `work` again, before the
// library's error goes on.
void RunCounted(fz_context* ctx, DrawWork& work, fz_display_list* list, fz_device* dev, fz_matrix ctm,
                fz_rect scissor, fz_cookie* cookie)
{
    bool ran = false;
    {
        DrawWork part = work.Within();
        ran = RunInto(ctx, part, list, dev, ctm, scissor, cookie);
        work.Join(part);
    }
    if (!ran)
        fz_rethrow(ctx);
}

// A content stream as the interpreter reads it, its bytes counted as read:
// the interpreter's time on a content goes with its length. The bytes are
// the chained stream's own, handed on a buffer at a time as the chain fills
// it, so that the count costs a call per buffer, never per byte.
struct CountedContent {
    fz_stream* chain;
};

// What is asked of the chain at once: the interpreter's reader asks for one
// byte, and a stream that takes the number at its word (a stream of a given
// length over the file) would then hand one byte a call.
constexpr size_t kContentSpan = 4096;

int NextContentBytes(fz_context* ctx, fz_stream* stm, size_t most)
{
    fz_stream* chain = static_cast<CountedContent*>(stm->state)->chain;
    const size_t available = fz_available(ctx, chain, most > kContentSpan ? most : kContentSpan);
    if (available == 0)
        return EOF;
    DrawWork* work = DrawWork::OfThisThread();
    if (work && !work->ContentBytes(static_cast<double>(available)))
        work->Cut(ctx);
    stm->rp = chain->rp;
    stm->wp = chain->wp;
    chain->rp = chain->wp;
    stm->pos += static_cast<int64_t>(available);
    return *stm->rp++;
}

void DropCountedContent(fz_context* ctx, void* opaque)
{
    auto* state = static_cast<CountedContent*>(opaque);
    fz_drop_stream(ctx, state->chain);
    fz_free(ctx, state);
}

}  // namespace

extern "C" fz_stream* __wrap_pdf_open_contents_stream(fz_context* ctx, pdf_document* doc, pdf_obj* obj)
{
    fz_stream* chain = __real_pdf_open_contents_stream(ctx, doc, obj);
    if (!DrawWork::OfThisThread())
        return chain;
    CountedContent* state = nullptr;
    fz_var(state);
    fz_try(ctx)
    {
        state = fz_malloc_struct(ctx, CountedContent);
        state->chain = chain;
    }
    fz_catch(ctx)
    {
        fz_drop_stream(ctx, chain);
        fz_rethrow(ctx);
    }
    return fz_new_stream(ctx, state, NextContentBytes, DropCountedContent);
}

extern "C" void __wrap_pdf_process_contents(fz_context* ctx, pdf_processor* proc, pdf_document* doc, pdf_obj* obj,
                                            pdf_obj* res, fz_cookie* cookie)
{
    CountContent(ctx);
    // The library's parameters go resources first, then the stream.
    ProcessContentsOnce(ctx, proc, doc, obj, res, cookie);
}

extern "C" void __wrap_pdf_process_glyph(fz_context* ctx, pdf_processor* proc, pdf_document* doc,
                                         pdf_obj* resources, fz_buffer* contents)
{
    CountContent(ctx);
    __real_pdf_process_glyph(ctx, proc, doc, resources, contents);
}

extern "C" void __wrap_pdf_process_annot(fz_context* ctx, pdf_processor* proc, pdf_annot* annot, fz_cookie* cookie)
{
    CountContent(ctx);
    __real_pdf_process_annot(ctx, proc, annot, cookie);
}

extern "C" void __wrap_fz_run_display_list(fz_context* ctx, fz_display_list* list, fz_device* dev, fz_matrix ctm,
                                           fz_rect scissor, fz_cookie* cookie)
{
    DrawWork* work = DrawWork::OfThisThread();
    if (!work) {
        __real_fz_run_display_list(ctx, list, dev, ctm, scissor, cookie);
        return;
    }
    if (!work->Check())
        work->Cut(ctx);
    RunCounted(ctx, *work, list, dev, ctm, scissor, cookie);
}

extern "C" void __wrap_fz_prepare_t3_glyph(fz_context* ctx, fz_font* font, int gid)
{
    DrawWork* work = DrawWork::OfThisThread();
    fz_try(ctx)
    {
        __real_fz_prepare_t3_glyph(ctx, font, gid);
    }
    fz_always(ctx)
    {
        // The library keeps the glyph as far as it was drawn, and prepares
        // none of the font's glyphs after it.
        if (work && work->Passed())
            MarkType3GlyphsCutShort(font, gid, false);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}
