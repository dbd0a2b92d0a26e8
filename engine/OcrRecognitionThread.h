// Recognition of a page image on a thread of its own, so that a cancel ends
// the page at once whatever the OCR library is doing: the library asks its
// cancel only between words, never during its layout analysis, which can
// take minutes on a dense page. Each calling thread has one recognition
// thread, which keeps the module's engine object with its loaded models for
// the caller's next pages. A cancel that the library does not answer within
// a second leaves that thread to finish on its own (it then lets its engine
// go and ends); the caller's next page starts a new one.
#pragma once

#include "engine/OcrModule.h"

#include <cstddef>
#include <functional>

// Recognises `request` with `module` on the calling thread's recognition
// thread and waits for it; the request's own cancel is not used, `cancelled`
// is asked instead, on the calling thread. A PageStatus; kFailed, with no
// words, when cancelled.
int RecogniseOnOcrThread(const ocrmodule::Functions& module, const ocrmodule::PageRequest& request,
                         ocrmodule::PageResult& result, const std::function<bool()>& cancelled);

// Ends the calling thread's recognition thread, which lets its engine go
// (the module's releaseThread); nothing when it has none.
void EndOcrThread();

// How many recognition threads a cancel left inside the library. A process
// that ends with some should end without running its static destructors,
// which the library may still use; one that ends through exit() waits for
// them before those destructors run.
size_t OcrThreadsLeftRunning();

// The end of a program's main: with recognition threads left inside the
// library, flushes the standard streams, removes the private temporary
// folder and ends the process at once with `status`, without the static
// destructors; otherwise returns and main returns as usual.
void EndProcessIfOcrThreadsLeft(int status);

// How many recognition threads hold an engine, left ones among them: each
// holds its language's models until its caller lets it go.
size_t OcrThreadsHeld();

// Waits until every recognition thread a cancel left has ended.
void WaitForOcrThreadsLeftRunning();
