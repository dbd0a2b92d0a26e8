// Stops the renders of a cancelled conversion at once. A render watches its
// library cookie for as long as it runs, with the question its owner asks
// ("is this conversion cancelled?"); Notify, called by whoever cancels, asks
// the question of every render watched and sets the abort flag of each
// cookie whose answer is yes, and wakes every thread that waits for a share
// of the raster budget, so that it asks too. Nothing polls: a render stops at
// the library's next check of its cookie. Thread-safe.
#pragma once

#include "engine/devices/Fitz.h"

#include <cstddef>
#include <functional>

class DrawWork;

namespace RenderStop {

// The message of a page whose render was stopped.
inline constexpr const char* kStoppedMessage = "the conversion was cancelled";

// What a render asks to know whether to stop; null or empty: never stops.
// Asked on any thread, with no lock of the render's held.
using StopQuestion = const std::function<bool()>*;

// Asks every watched render whether to stop, and wakes the raster budget's
// waiters. Call after the cancel has been recorded where the questions read it.
void Notify();

// True when `stopped` asks to stop now.
bool Asked(StopQuestion stopped);

// Watches `cookie` while it lives: its abort flag is set when a Notify finds
// `stopped` true, or at once when it already is. The cookie must outlive it.
// The innermost watch of a thread is the one ThisThreadStopped asks.
class CookieWatch {
public:
    CookieWatch(fz_cookie& cookie, StopQuestion stopped);
    ~CookieWatch();
    CookieWatch(const CookieWatch&) = delete;
    CookieWatch& operator=(const CookieWatch&) = delete;

    // Whether the render was told to stop.
    bool Stopped() const;

private:
    fz_cookie& cookie_;
    StopQuestion stopped_;
    const CookieWatch* outer_;
};

// True when the innermost render watched on this thread was told to stop:
// for work the library does inside one operator, out of the cookie's sight
// (a picture's decode).
bool ThisThreadStopped();

// Whether the library was told to stop through `cookie` (null: never).
bool CookieAborted(const fz_cookie* cookie);

// A device that hands every call to `target` as it stands, and raises the
// library's abort error at the first call after `cookie` is told to stop:
// the library's interpreter looks at a cookie only between the operators of
// a page's own content, never inside the forms it draws, where a page can
// spend minutes. The patterns it hands on are painted within a tile budget
// (TileBudget.h) over `raster`, the pixels `target` paints. With `work`
// (borrowed, outliving the device), the page's drawing is counted and, past
// its bound, what is open on `target` is closed and the run ends with the
// library's abort: `target` then holds the page as drawn so far, for the
// caller to close. With `shownTexts` (borrowed, outliving the device), the
// calls that show text which `target` took whole are counted into it: a page
// cut for its drawing shows that many, and the text after them is its own
// to draw. Keeps a reference to `target`; the caller closes and drops it.
// Null when the library cannot make it.
fz_device* NewStoppingDevice(fz_context* ctx, fz_device* target, const fz_cookie* cookie,
                             fz_irect raster = fz_infinite_irect, DrawWork* work = nullptr,
                             std::size_t* shownTexts = nullptr);

}  // namespace RenderStop
