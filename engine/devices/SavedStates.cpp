#include "engine/devices/SavedStates.h"

namespace {

thread_local SavedStatesWatch* t_watch = nullptr;

}  // namespace

SavedStatesWatch::SavedStatesWatch(Past past, bool textAlone) : past_(past), textAlone_(textAlone), outer_(t_watch)
{
    t_watch = this;
}

SavedStatesWatch::~SavedStatesWatch()
{
    t_watch = outer_;
}

void SavedStatesWatch::Watch(pdf_processor* proc) noexcept
{
    SavedStatesWatch* watch = t_watch;
    // A processor seen again (a form's content runs in its page's) is
    // watched already; one that saves nothing has nothing to watch.
    if (!watch || !proc || !proc->op_q || !proc->op_Q || proc->op_q == Save)
        return;
    try {
        watch->processors_[proc] = Saving{proc->op_q, proc->op_Q};
    } catch (...) {
        return;  // left as the library made it
    }
    watch->lastProcessor_ = nullptr;
    proc->op_q = Save;
    proc->op_Q = Restore;
    if (watch->textAlone_)
        proc->op_Do_image = nullptr;
}

// The watch of the thread that watches `proc`, and the library's own
// saving of it; null when none does.
std::pair<SavedStatesWatch*, const SavedStatesWatch::Saving*> SavedStatesWatch::Of(pdf_processor* proc)
{
    // Most saves and restores come one after another from one processor.
    SavedStatesWatch* inner = t_watch;
    if (inner && inner->lastProcessor_ == proc)
        return {inner, inner->lastSaving_};
    for (SavedStatesWatch* watch = inner; watch; watch = watch->outer_) {
        const auto found = watch->processors_.find(proc);
        if (found != watch->processors_.end()) {
            if (watch == inner) {
                inner->lastProcessor_ = proc;
                inner->lastSaving_ = &found->second;
            }
            return {watch, &found->second};
        }
    }
    return {nullptr, nullptr};
}

// Called by the library's interpreter: only plain locals live here when it
// raises its error.
void SavedStatesWatch::Save(fz_context* ctx, pdf_processor* proc)
{
    const auto [watch, saving] = Of(proc);
    if (!watch)
        return;
    if (watch->saved_ >= kMostSavedStates) {
        watch->passed_ = true;
        if (watch->past_ == Past::End)
            fz_throw(ctx, FZ_ERROR_ABORT, "%s", kTooManySavedStatesMessage);
        ++watch->unsaved_;
        return;
    }
    saving->save(ctx, proc);
    ++watch->saved_;
}

void SavedStatesWatch::Restore(fz_context* ctx, pdf_processor* proc)
{
    const auto [watch, saving] = Of(proc);
    if (!watch)
        return;
    if (watch->unsaved_ > 0) {
        --watch->unsaved_;
        return;
    }
    if (watch->saved_ > 0)
        --watch->saved_;
    saving->restore(ctx, proc);
}
