// The graphics states a page's content saves (`q`) and has not restored.
// The library keeps them on a stack of its own, some hundreds of bytes a
// state, grown by doubling and never bounded: a few megabytes of `q` ask for
// gigabytes, and the page's run fails for want of memory. While a watch
// lives on the thread, the interpreter's processors (seen as the library
// runs content, DrawWorkRuns.cpp) save at most kMostSavedStates: past them a
// run that draws ends in kTooManySavedStatesMessage, where one that reads
// the text alone saves no more and restores none for those it did not save.
// One thread; nests (the innermost watches).
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>
#include <unordered_map>
#include <utility>

constexpr std::size_t kMostSavedStates = 65536;
inline constexpr const char* kTooManySavedStatesMessage =
    "the page saves its graphics state more than 65536 deep, too deep to draw";

class SavedStatesWatch {
public:
    // What a run does past kMostSavedStates.
    enum class Past : unsigned char { End, SaveNoMore };
    // `textAlone`: the run reads the text alone, so its processors load no
    // pictures (which the library reads and checks before any device sees
    // them).
    explicit SavedStatesWatch(Past past, bool textAlone = false);
    ~SavedStatesWatch();
    SavedStatesWatch(const SavedStatesWatch&) = delete;
    SavedStatesWatch& operator=(const SavedStatesWatch&) = delete;

    // The run saved more states than it may.
    bool Passed() const { return passed_; }

    // Watches the states `proc` saves, for the thread's watch; nothing when
    // none lives. Never throws.
    static void Watch(pdf_processor* proc) noexcept;

private:
    struct Saving {
        void (*save)(fz_context*, pdf_processor*);
        void (*restore)(fz_context*, pdf_processor*);
    };
    static std::pair<SavedStatesWatch*, const Saving*> Of(pdf_processor* proc);
    static void Save(fz_context* ctx, pdf_processor* proc);
    static void Restore(fz_context* ctx, pdf_processor* proc);

    Past past_;
    bool textAlone_;
    bool passed_ = false;
    // The states saved and not restored, by every processor of the run (their
    // contents nest, so their saves and restores do too), and those past the
    // most that were not saved.
    std::size_t saved_ = 0;
    std::size_t unsaved_ = 0;
    // The library's own saving and restoring of each processor watched.
    std::unordered_map<pdf_processor*, Saving> processors_;
    pdf_processor* lastProcessor_ = nullptr;
    const Saving* lastSaving_ = nullptr;
    SavedStatesWatch* outer_;
};
