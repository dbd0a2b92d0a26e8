// Why the library failed, in the words a page's or a file's message gives:
// its own message, save where it could not get memory, whose message names
// a block's bytes and says nothing a reader can act on. Any thread, with
// that thread's context, inside the fz_catch of the failure.
#pragma once

#include "engine/devices/Fitz.h"


// A page that failed for want of memory, whatever step it was at.
inline constexpr const char* kNotEnoughMemoryMessage = "there is not enough memory to convert the page";

// The reason of the error just caught.
inline const char* CaughtReason(fz_context* ctx)
{
    return fz_caught(ctx) == FZ_ERROR_MEMORY ? kNotEnoughMemoryMessage : fz_caught_message(ctx);
}
