/*
 * Opens a PDF from a string it owns, which must stay unchanged while the document is open, since
 * the stream reads it in place.
 */
#include "tests/support/MemoryPdf.h"

#include <utility>

namespace pwtest {

MemoryPdf::MemoryPdf(std::string bytes) : bytes_(std::move(bytes))
{
    ctx_ = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_set_warning_callback(ctx_, [](void*, const char*) {}, nullptr);
    fz_set_error_callback(ctx_, [](void*, const char*) {}, nullptr);
    fz_stream* stream = fz_open_memory(ctx_, reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size());
    doc_ = pdf_open_document_with_stream(ctx_, stream);
    // The document holds its own reference.
    fz_drop_stream(ctx_, stream);
}

MemoryPdf::~MemoryPdf()
{
    // Dropping the document needs the context, so it goes first.
    pdf_drop_document(ctx_, doc_);
    fz_drop_context(ctx_);
}

}  // namespace pwtest
