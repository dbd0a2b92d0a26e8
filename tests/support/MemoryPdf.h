// A PDF held in memory and open in a context of its own, whose warnings and
// errors go nowhere: for tests that read a hand-made file's objects.
#pragma once

#include "engine/devices/Fitz.h"

#include <string>

namespace pwtest {

class MemoryPdf {
public:
    explicit MemoryPdf(std::string bytes);
    ~MemoryPdf();
    MemoryPdf(const MemoryPdf&) = delete;
    MemoryPdf& operator=(const MemoryPdf&) = delete;

    fz_context* ctx() const { return ctx_; }
    pdf_document* pdf() const { return doc_; }
    fz_document* doc() const { return &doc_->super; }

private:
    std::string bytes_;
    fz_context* ctx_ = nullptr;
    pdf_document* doc_ = nullptr;
};

}  // namespace pwtest
