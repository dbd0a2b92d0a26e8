// A tiling pattern whose content paints with the pattern itself: the
// library runs the content again inside each copy of its cell, with no end
// but its own exception stack, and there the run fails where it is (the
// rest of the page lost with it in a render) or costs copies beyond count.
// A pattern's content is run once on a thread at a time: where the content
// asks for the same pattern inside itself, that inner painting is left out
// and the page notes the pattern. Patterns nested without a cycle run as
// they are. Per thread; the library's interpreter calls in through the
// wrap of its content runs (DrawWorkRuns.cpp).
#pragma once

#include "engine/devices/Fitz.h"

#include <vector>

// The patterns of the runs made on this thread while it lives that painted
// with themselves, each counted once. Counts nest: the innermost takes them.
class SelfPaintingPatterns {
public:
    SelfPaintingPatterns();
    ~SelfPaintingPatterns();
    SelfPaintingPatterns(const SelfPaintingPatterns&) = delete;
    SelfPaintingPatterns& operator=(const SelfPaintingPatterns&) = delete;

    int Count() const { return static_cast<int>(patterns_.size()); }

    void Note(int object);

private:
    SelfPaintingPatterns* outer_;
    std::vector<int> patterns_;
};

// The library's run of the content `stream` with the resources
// `resources`, as the interpreter asks it: a pattern's content that this
// thread is running already is not run again, and is noted. May raise the
// library's error.
void ProcessContentsOnce(fz_context* ctx, pdf_processor* proc, pdf_document* doc, pdf_obj* resources,
                         pdf_obj* stream, fz_cookie* cookie);
