// The library's own runs, counted into the drawing work of the thread's run
// (DrawWork::OfThisThread): the interpreter reads a form's, a pattern's, a
// Type 3 glyph's and an annotation's content by itself, and the draw device
// draws a Type 3 glyph at each size by running the glyph's drawing into a
// device of its own, none of which a device of ours sees whole. The linker
// hands the library's calls to these (PW_MUPDF_WRAPPED). Past the bound no
// content is read and no glyph drawn: the abort ends the run where it is,
// however deep, and wherever the library let an earlier abort pass, the
// next form it opens ends it. A mesh shading is counted a triangle at a time
// as the library makes it, and its data as it is decompressed: its painting
// is one device call that looks at no cookie, and its numbers, a few bytes
// compressed twice, can ask for millions of patches. Each processor that
// runs content is watched for the graphics states it saves (SavedStates.h),
// and a run that reads the text alone reads a content that showed no text
// once only (TextAloneRun.h).
#include "engine/devices/CountedStream.h"
#include "engine/devices/DrawWork.h"
#include "engine/devices/FormContents.h"
#include "engine/devices/PatternCycles.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/SavedStates.h"
#include "engine/devices/TextAloneRun.h"
#include "engine/devices/Type3Procedures.h"

#include <algorithm>
#include <cmath>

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
void __real_fz_process_shade(fz_context* ctx, fz_shade* shade, fz_matrix ctm, fz_rect scissor,
                             fz_shade_prepare_fn* prepare, fz_shade_process_fn* process, void* arg);
fz_stream* __real_fz_open_compressed_buffer(fz_context* ctx, fz_compressed_buffer* buffer);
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
    // The raster the list is drawn into over what it covers: a Type 3
    // glyph's bitmap at its size, made anew for each use of a large one.
    if (!work.Buffer(fz_transform_rect(fz_bound_display_list(ctx, list), ctm)))
        work.Cut(ctx);
    bool ran = false;
    {
        DrawWork part = work.Within();
        ran = RunInto(ctx, part, list, dev, ctm, scissor, cookie);
        work.Join(part);
    }
    if (!ran)
        fz_rethrow(ctx);
}

}  // namespace

// The content stream the interpreter runs, handed to it as a counted stream
// (CountedStream.h) while a run on this thread counts its drawing work: the
// interpreter's time on a content goes with its length, so its bytes count
// as ContentBytes, read ahead a block of the library's stream at a time and
// counted before the interpreter uses a byte of the block. A block past the
// bound, or a render told to stop, cuts the run there, at any depth of
// forms. A stream the run opens again comes from what it keeps of it
// (FormContents.h). With no run counting on the thread, the library's
// stream as it is.
extern "C" fz_stream* __wrap_pdf_open_contents_stream(fz_context* ctx, pdf_document* doc, pdf_obj* obj)
{
    DrawWork* work = DrawWork::OfThisThread();
    if (!work)
        return __real_pdf_open_contents_stream(ctx, doc, obj);
    // A form drawn again and again is read from the file once in the run.
    FormContents* forms = work->Forms();
    fz_stream* chain = forms ? forms->Open(ctx, doc, obj, __real_pdf_open_contents_stream)
                             : __real_pdf_open_contents_stream(ctx, doc, obj);
    // Only the interpreter reads the content, a byte at a time, through this.
    return OpenCountedContents(ctx, chain);
}

extern "C" void __wrap_pdf_process_contents(fz_context* ctx, pdf_processor* proc, pdf_document* doc, pdf_obj* obj,
                                            pdf_obj* res, fz_cookie* cookie)
{
    // The library's parameters go resources first, then the stream.
    TextAloneRun* text = TextAloneRun::OfThisThread();
    if (text && text->ShowsNoText(ctx, res))
        return;
    CountContent(ctx);
    SavedStatesWatch::Watch(proc);
    const std::size_t textsBefore = text ? text->Texts() : 0;
    ProcessContentsOnce(ctx, proc, doc, obj, res, cookie);
    if (text)
        text->ReadThrough(ctx, res, textsBefore);
}

extern "C" void __wrap_pdf_process_glyph(fz_context* ctx, pdf_processor* proc, pdf_document* doc,
                                         pdf_obj* resources, fz_buffer* contents)
{
    CountContent(ctx);
    SavedStatesWatch::Watch(proc);
    __real_pdf_process_glyph(ctx, proc, doc, resources, contents);
}

extern "C" void __wrap_pdf_process_annot(fz_context* ctx, pdf_processor* proc, pdf_annot* annot, fz_cookie* cookie)
{
    CountContent(ctx);
    SavedStatesWatch::Watch(proc);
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
    if (SharePreparedType3Glyph(ctx, font, gid))
        return;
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

namespace {

// Set while the library makes the triangles of a mesh shading on this
// thread: the data it opens then is the mesh's.
thread_local int t_meshes = 0;

bool IsMesh(const fz_shade* shade)
{
    return shade && shade->type >= FZ_MESH_TYPE4 && shade->type <= FZ_MESH_TYPE7;
}

// The library's own preparation and painting of a mesh's triangles, behind
// the count.
struct CountedMesh {
    fz_shade_prepare_fn* prepare;
    fz_shade_process_fn* process;
    void* arg;
    fz_rect scissor;
};

double Span(double low, double high)
{
    return high > low ? high - low : 0.0;
}

// The area of the triangle the painter fills: no more than the part of its
// box within the scissor.
double TriangleArea(fz_point a, fz_point b, fz_point c, fz_rect scissor)
{
    const double cross = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                         (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
    const double area = std::fabs(cross) / 2.0;
    if (!std::isfinite(area) || fz_is_infinite_rect(scissor))
        return std::isfinite(area) ? area : 0.0;
    const double x0 = std::max<double>(std::min({a.x, b.x, c.x}), scissor.x0);
    const double x1 = std::min<double>(std::max({a.x, b.x, c.x}), scissor.x1);
    const double y0 = std::max<double>(std::min({a.y, b.y, c.y}), scissor.y0);
    const double y1 = std::min<double>(std::max({a.y, b.y, c.y}), scissor.y1);
    return std::min(area, Span(x0, x1) * Span(y0, y1));
}

void PrepareCounted(fz_context* ctx, void* arg, fz_vertex* vertex, const float* colour)
{
    const auto* mesh = static_cast<const CountedMesh*>(arg);
    mesh->prepare(ctx, mesh->arg, vertex, colour);
}

void ProcessCounted(fz_context* ctx, void* arg, fz_vertex* a, fz_vertex* b, fz_vertex* c)
{
    const auto* mesh = static_cast<const CountedMesh*>(arg);
    DrawWork* work = DrawWork::OfThisThread();
    if (work && !work->Triangle(TriangleArea(a->p, b->p, c->p, mesh->scissor)))
        work->Cut(ctx);
    if (!work && RenderStop::ThisThreadStopped())
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    if (mesh->process)
        mesh->process(ctx, mesh->arg, a, b, c);
}

}  // namespace

// The draw device paints a shading through this, each triangle as the
// library makes it; a mesh's are counted first.
extern "C" void __wrap_fz_process_shade(fz_context* ctx, fz_shade* shade, fz_matrix ctm, fz_rect scissor,
                                        fz_shade_prepare_fn* prepare, fz_shade_process_fn* process, void* arg)
{
    if (!IsMesh(shade)) {
        __real_fz_process_shade(ctx, shade, ctm, scissor, prepare, process, arg);
        return;
    }
    CountedMesh mesh{prepare, process, arg, scissor};
    ++t_meshes;
    fz_try(ctx)
    {
        __real_fz_process_shade(ctx, shade, ctm, scissor, prepare ? PrepareCounted : nullptr, ProcessCounted,
                                &mesh);
        RaiseAbortRead(ctx);
    }
    fz_always(ctx)
    {
        --t_meshes;
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

// The library opens a shading's data (and only a mesh's) where it makes its
// triangles: decompressed as read, counted as read.
extern "C" fz_stream* __wrap_fz_open_compressed_buffer(fz_context* ctx, fz_compressed_buffer* buffer)
{
    fz_stream* chain = __real_fz_open_compressed_buffer(ctx, buffer);
    if (t_meshes == 0)
        return chain;
    return OpenCountedStream(ctx, chain, &DrawWork::MeshDecoded, true);
}

void CountMeshShading(fz_context* ctx, fz_shade* shade, fz_matrix ctm, fz_rect scissor)
{
    // The library paints a shading through its own matrix, as here.
    if (IsMesh(shade))
        fz_process_shade(ctx, shade, fz_concat(shade->matrix, ctm), scissor, nullptr, nullptr, nullptr);
}
