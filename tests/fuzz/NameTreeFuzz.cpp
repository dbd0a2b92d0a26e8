// Fuzz target of a document's tree of named destinations: any bytes as a
// PDF, repaired if ever and its tree read and flattened as the engine opens
// a document, names looked up as links resolve them, and its first page
// loaded with its links (the library resolves them as it loads the page).
#include "engine/DocumentRepair.h"
#include "engine/NameTree.h"
#include "engine/PageLinks.h"

#include <cstdint>
#include <cstring>

namespace {

void IgnoreMessage(void*, const char*) {}

void LookUpNames(fz_context* ctx, pdf_document* pdf)
{
    static const char* const names[] = {"m", "a", "z", "chapter.1", ""};
    for (const char* name : names) {
        pdf_obj* needle = nullptr;
        fz_var(needle);
        fz_try(ctx) {
            needle = pdf_new_string(ctx, name, std::strlen(name));
            pdf_lookup_dest(ctx, pdf, needle);
            pdf_lookup_name(ctx, pdf, PDF_NAME(Dests), needle);
        }
        fz_always(ctx) pdf_drop_obj(ctx, needle);
        fz_catch(ctx) {
            // A damaged document: the next name is tried all the same.
        }
    }
}

void LoadFirstPageLinks(fz_context* ctx, fz_document* doc)
{
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx) page = fz_load_page(ctx, doc, 0);
    fz_catch(ctx) page = nullptr;
    if (page)
        LoadSourceLinks(ctx, page);
    fz_drop_page(ctx, page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        return 0;
    fz_set_warning_callback(ctx, IgnoreMessage, nullptr);
    fz_set_error_callback(ctx, IgnoreMessage, nullptr);
    fz_stream* stream = nullptr;
    pdf_document* pdf = nullptr;
    fz_var(stream);
    fz_var(pdf);
    fz_try(ctx) {
        stream = fz_open_memory(ctx, data, size);
        pdf = pdf_open_document_with_stream(ctx, stream);
    }
    fz_always(ctx) fz_drop_stream(ctx, stream);
    fz_catch(ctx) pdf = nullptr;
    if (pdf) {
        SettleDocumentRepair(ctx, &pdf->super);
        FlattenDestinationNameTree(ctx, &pdf->super);
        LookUpNames(ctx, pdf);
        LoadFirstPageLinks(ctx, &pdf->super);
    }
    pdf_drop_document(ctx, pdf);
    fz_drop_context(ctx);
    return 0;
}
