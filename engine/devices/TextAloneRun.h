// A run of a page's content that reads its text alone (the pass after a cut,
// RecordingDevice.cpp): a content stream that showed no text once shows none
// again, whatever it draws, so the interpreter does not read it again in
// that run (DrawWorkRuns.cpp). A tree of forms each drawing the next twice
// is then read once through, however many draws it asks for, and the text
// after it is reached. One thread; nests (the innermost counts).
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>
#include <unordered_set>

class TextAloneRun {
public:
    TextAloneRun();
    ~TextAloneRun();
    TextAloneRun(const TextAloneRun&) = delete;
    TextAloneRun& operator=(const TextAloneRun&) = delete;

    // The run on this thread; null when none lives.
    static TextAloneRun* OfThisThread();

    // A call that shows text, kept or passed over.
    void CountText() { ++texts_; }
    std::size_t Texts() const { return texts_; }

    // True when `stream`, an object of the file, was read through before in
    // this run and showed no text.
    bool ShowsNoText(fz_context* ctx, pdf_obj* stream) const noexcept;
    // `stream` was read through; `textsBefore` were counted before it.
    void ReadThrough(fz_context* ctx, pdf_obj* stream, std::size_t textsBefore) noexcept;

private:
    std::size_t texts_ = 0;
    std::unordered_set<int> textless_;  // by object number
    TextAloneRun* outer_;
};
