// The words of a job's message for something that could not be written:
// where the write failed and the system's reason, as noted on this thread
// (model/WriteFailure.h). One wording for every writer, so that a full
// temporary folder is never blamed on the output folder.
#pragma once

#include <string>

// "<what> cannot be written into the temporary folder: <reason>" when the
// first failure noted lies in the private temporary folder; otherwise
// "<what> cannot be written to <output>: <reason>", `output` being the job's
// output file or folder. No reason when none was noted.
std::wstring CannotBeWritten(const std::wstring& what, const std::wstring& output);

// ": <reason>" for the first failure noted on this thread, or nothing: for
// messages that name their place themselves.
std::wstring WriteFailureReason();
// ": <reason>" for an errno, or nothing for 0.
std::wstring SystemReason(int error);
