/*
 * Builds PDF pages out of nested transparency groups, or of thick blended curves, and saves them
 * to a path. Each public function prepares the drawing operators as a string and gives them, with
 * a writer function, to SaveWith, which owns the library's context and document and turns a
 * library error into PdfError. The writers work from the inside out, because a form's or page's
 * resources need a reference to what it draws. On success each reference they make is either
 * handed on by a call that takes it or dropped explicitly.
 */
#include "tests/support/GroupPagesPdf.h"

#include "tests/support/PdfFixtures.h"

#include "engine/devices/Fitz.h"

#include <memory>
#include <string>

namespace pwtest {
namespace {

// Silences the library's printed messages only; an error still reaches the fz_catch in SaveWith.
void Quiet(void*, const char*) {}

// Lets a unique_ptr release the context however SaveWith ends, including when it throws.
struct ContextDeleter {
    void operator()(fz_context* ctx) const { fz_drop_context(ctx); }
};

// Fixed notation with six decimals, so 612 becomes "612.000000"; PDF syntax has no exponents,
// which a general number format could produce.
std::string Number(double v)
{
    return std::to_string(v);
}

// A form of the page's size that is a transparency group, drawing `content`
// with the named forms of `resources` (may be null).
pdf_obj* AddGroupForm(fz_context* ctx, pdf_document* doc, double side, bool knockout, const std::string& content,
                      pdf_obj* xobjects)
{
    pdf_obj* dict = pdf_new_dict(ctx, doc, 6);
    pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
    pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Form));
    pdf_dict_put_drop(ctx, dict, PDF_NAME(BBox), pdf_new_rect(ctx, doc, fz_make_rect(0, 0, side, side)));
    pdf_obj* group = pdf_dict_put_dict(ctx, dict, PDF_NAME(Group), 3);
    pdf_dict_put(ctx, group, PDF_NAME(S), PDF_NAME(Transparency));
    pdf_dict_put_bool(ctx, group, PDF_NAME(I), 1);
    pdf_dict_put_bool(ctx, group, PDF_NAME(K), knockout);
    pdf_obj* resources = pdf_dict_put_dict(ctx, dict, PDF_NAME(Resources), 2);
    // The dictionary takes a reference of its own here, so the caller still has to drop
    // `xobjects`.
    if (xobjects)
        pdf_dict_put(ctx, resources, PDF_NAME(XObject), xobjects);
    // Each form gets this state, though only content that says "/Half gs" is painted with it; `ca`
    // is the opacity of fills, not of strokes.
    pdf_obj* gs = pdf_dict_put_dict(ctx, resources, PDF_NAME(ExtGState), 1);
    pdf_obj* half = pdf_dict_puts_dict(ctx, gs, "Half", 1);
    pdf_dict_put_real(ctx, half, PDF_NAME(ca), 0.5);
    fz_buffer* buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(content.data()),
                                                       content.size());
    pdf_obj* form = nullptr;
    fz_try(ctx) form = pdf_add_stream(ctx, doc, buffer, dict, 0);
    // Runs whether or not the stream was added: the new object holds what it needs, and on failure
    // these two would otherwise leak before the rethrow.
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buffer);
        pdf_drop_obj(ctx, dict);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return form;
}

// Appends a page `side` points square drawing `content` with `resources`,
// whose reference it takes.
void AddSquarePage(fz_context* ctx, pdf_document* doc, double side, pdf_obj* resources, const std::string& content)
{
    fz_buffer* contents = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(content.data()),
                                                         content.size());
    pdf_obj* page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, side, side), 0, resources, contents);
    fz_drop_buffer(ctx, contents);
    pdf_drop_obj(ctx, resources);
    // Adding the page only creates its object; this puts it into the page tree, -1 meaning after
    // the last page.
    pdf_insert_page(ctx, doc, -1, page);
    pdf_drop_obj(ctx, page);
}

// The content of the page and its forms, innermost first; plain library
// calls only, so that an error unwinds nothing of ours.
void WritePages(fz_context* ctx, pdf_document* doc, const GroupPages& shape, const std::string& fillContent,
                const std::string& path)
{
    const std::string side = Number(shape.side);
    for (int p = 0; p < shape.pages; ++p) {
        // Made anew for each page, so pages share no forms. With depth 3 and fills 5 a page has
        // four forms: two outer groups, the innermost group, and the fill group it paints five
        // times.
        pdf_obj* fill = AddGroupForm(ctx, doc, shape.side, shape.knockout, fillContent, nullptr);
        // The innermost group paints the fill group `fills` times.
        std::string inner;
        for (int i = 0; i < shape.fills; ++i)
            inner += "/F Do\n";
        pdf_obj* names = pdf_new_dict(ctx, doc, 1);
        // Hands over the reference to `fill`, which must not be dropped again; `level` passes into
        // its parent the same way below.
        pdf_dict_puts_drop(ctx, names, "F", fill);
        pdf_obj* level = AddGroupForm(ctx, doc, shape.side, shape.knockout, inner, names);
        pdf_drop_obj(ctx, names);
        // Starts at 1 because the innermost group made above is already the first level, so a
        // depth of 1 adds no wrapper.
        for (int d = 1; d < shape.depth; ++d) {
            names = pdf_new_dict(ctx, doc, 1);
            pdf_dict_puts_drop(ctx, names, "G", level);
            // Each wrapper paints the whole page opaque blue before drawing the group inside it.
            // The name G can repeat at each level because each form looks it up in its own
            // resources.
            level = AddGroupForm(ctx, doc, shape.side, shape.knockout,
                                 "0 0 1 rg 0 0 " + side + " " + side + " re f\n/G Do\n", names);
            pdf_drop_obj(ctx, names);
        }
        pdf_obj* resources = pdf_new_dict(ctx, doc, 1);
        pdf_obj* xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
        pdf_dict_puts_drop(ctx, xobjects, "G", level);
        AddSquarePage(ctx, doc, shape.side, resources, "/G Do\n");
    }
    pdf_write_options options = pdf_default_write_options;
    pdf_save_document(ctx, doc, path.c_str(), &options);
}

// Each band a little thicker than the one before, so that no two paint
// through buffers of the same size.
std::string BlendPathContent(double side, int paths)
{
    // The name M has to match the graphics state that WriteBlendPathPages puts in the page's
    // resources.
    std::string content = "/M gs\n";
    for (int i = 0; i < paths; ++i) {
        // Centres the bands in equal slices of the page: with side 600 and 3 paths, y is 100, 300
        // and 500.
        const double y = side * (i + 0.5) / paths;
        const double bend = side * 0.02;
        // Fill red cycles over three values and blue over five, so a fill colour returns after 15
        // bands; the stroke's green alternates between 0 and 0.8.
        content += Number((i % 3) / 2.0) + " 0.5 " + Number((i % 5) / 4.0) + " rg 0 " + Number((i % 2) * 0.8) +
                   " 0.3 RG " + Number(100 + 10 * i) + " w\n";
        // One curve runs to the right edge and a flatter one comes back, enclosing only a sliver;
        // the band's thickness comes from the stroke. The final b closes, fills and strokes the
        // path in one operation.
        content += Number(side * 0.02) + " " + Number(y) + " m " + Number(side * 0.3) + " " + Number(y - bend) + " " +
                   Number(side * 0.7) + " " + Number(y + bend) + " " + Number(side * 0.98) + " " + Number(y) +
                   " c " + Number(side * 0.6) + " " + Number(y + bend / 2) + " " + Number(side * 0.4) + " " +
                   Number(y - bend / 2) + " " + Number(side * 0.02) + " " + Number(y) + " c b\n";
    }
    return content;
}

void WriteBlendPathPages(fz_context* ctx, pdf_document* doc, const GroupPages& shape, const std::string& content,
                         const std::string& path)
{
    const double side = shape.side;
    for (int p = 0; p < shape.pages; ++p) {
        pdf_obj* resources = pdf_new_dict(ctx, doc, 1);
        pdf_obj* states = pdf_dict_put_dict(ctx, resources, PDF_NAME(ExtGState), 1);
        // Strokes and fills have separate opacities, CA and ca, and the paths use both, so both
        // are set.
        pdf_obj* multiply = pdf_dict_puts_dict(ctx, states, "M", 3);
        pdf_dict_put(ctx, multiply, PDF_NAME(BM), PDF_NAME(Multiply));
        pdf_dict_put_real(ctx, multiply, PDF_NAME(CA), 0.5);
        pdf_dict_put_real(ctx, multiply, PDF_NAME(ca), 0.5);
        AddSquarePage(ctx, doc, side, resources, content);
    }
    pdf_write_options options = pdf_default_write_options;
    pdf_save_document(ctx, doc, path.c_str(), &options);
}

// Writes a new document of `shape` through `write`, the library's errors
// raised as PdfError.
void SaveWith(const std::filesystem::path& path, const char* what,
              void (*write)(fz_context*, pdf_document*, const GroupPages&, const std::string&, const std::string&),
              const GroupPages& shape, const std::string& content)
{
    std::unique_ptr<fz_context, ContextDeleter> owned(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT));
    if (!owned)
        throw PdfError("the PDF library could not make a context");
    fz_context* ctx = owned.get();
    fz_set_error_callback(ctx, Quiet, nullptr);
    fz_set_warning_callback(ctx, Quiet, nullptr);
    // Converted before fz_try, since a library error jumps out of the block without running the
    // destructors of strings made inside it.
    const std::string file = path.string();
    pdf_document* doc = nullptr;
    bool failed = false;
    // Keeps the value assigned inside fz_try valid after the library's long jump, so that
    // fz_always drops the right document.
    fz_var(doc);
    fz_try(ctx)
    {
        doc = pdf_create_document(ctx);
        write(ctx, doc, shape, content, file);
    }
    fz_always(ctx)
        pdf_drop_document(ctx, doc);
    // Only records the failure; the C++ exception is thrown once the library's try block is over.
    // The context is still alive then, so its message can be read.
    fz_catch(ctx)
        failed = true;
    if (failed)
        throw PdfError(std::string("cannot write the ") + what + " pages: " + fz_caught_message(ctx));
}

}  // namespace

void SaveBlendPathPages(const std::filesystem::path& path, int pages, double side, int paths)
{
    const GroupPages shape{pages, side};  // of its fields, only the pages and their size
    SaveWith(path, "blend path", WriteBlendPathPages, shape, BlendPathContent(side, paths));
}

void SaveGroupPages(const std::filesystem::path& path, const GroupPages& shape)
{
    const std::string side = Number(shape.side);
    // Half is the state AddGroupForm defines in each form, making the red page-sized rectangle
    // half transparent.
    SaveWith(path, "group", WritePages, shape, "/Half gs 1 0 0 rg 0 0 " + side + " " + side + " re f\n");
}

}  // namespace pwtest
