// Why an output could not be written: the file or folder whose write the
// system refused, and its reason (errno). Noted where the call failed, before
// any clean-up can change errno, and read by whoever words the job's message
// (see writers/common/WriteFailureText.h). A job's writer runs on one thread,
// so each thread keeps its own record: the first failure noted since it was
// cleared, as the later ones of a job follow from it.
#pragma once

#include <filesystem>
#include <optional>

struct WriteFailure {
    std::filesystem::path place;  // the file or folder that could not be written
    int error = 0;                // errno of the call that failed; 0 when it gave none

    bool operator==(const WriteFailure&) const = default;
};

// Keeps the failure unless one was noted since the last clear.
void NoteWriteFailure(const std::filesystem::path& place, int error);
// Forgets the failure noted: a job's writer starts with this.
void ClearWriteFailure();
// The first failure noted on this thread since the last clear.
std::optional<WriteFailure> FirstWriteFailure();
