/*
 * Keeps one optional failure per thread, so noting, clearing and reading it need no lock between
 * writers.
 */
#include "model/WriteFailure.h"

namespace {

thread_local std::optional<WriteFailure> t_firstFailure;

}  // namespace

void NoteWriteFailure(const std::filesystem::path& place, int error)
{
    if (!t_firstFailure)
        t_firstFailure = WriteFailure{place, error};
}

void ClearWriteFailure()
{
    t_firstFailure.reset();
}

std::optional<WriteFailure> FirstWriteFailure()
{
    return t_firstFailure;
}
