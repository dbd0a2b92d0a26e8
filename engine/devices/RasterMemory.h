// Memory for the analysis rasters, kept by the process between pages. A
// raster of a page is megabytes that the system hands out page by page, as
// fresh memory, to every thread that makes one; kept here, the next page on
// any thread (the next file's page thread among them) paints into memory that
// is already there. The blocks come from malloc, so that a pixmap can be
// left to free one itself. Thread-safe.
#pragma once

#include "engine/devices/MemoryBudget.h"

#include <cstddef>
#include <functional>

namespace RasterMemory {

// The budget of blocks kept at once; a block beyond it is freed when given.
constexpr std::size_t kKeptBytes = 64u << 20;

// The smallest kept block of at least `bytes`, or a new one; its size in
// `capacity`. While Prepare makes a block that fits, the first to ask waits
// for that block rather than making another. Null when the system has no
// memory.
unsigned char* Take(std::size_t bytes, std::size_t& capacity);

// Keeps `block` (of `capacity` bytes, from Take) for a later Take, or frees it.
void Give(unsigned char* block, std::size_t capacity);

// Keeps a block of at least `bytes` whose memory the system has already
// handed out, so that the next page that fits paints into it at once: for a
// thread with nothing else to do before the first page. Does nothing while
// a block that fits is kept or another is being prepared.
void Prepare(std::size_t bytes);

// Frees every block kept, for when no page converts for a while.
void Trim();

// The bytes kept now.
std::size_t KeptBytes();

// The bytes that the rasters of every page thread (and of any other thread
// that analyses or renders a page) may hold together. A page's rasters are
// bounded in pixels, but eight threads each holding their bounded rasters
// would still take gigabytes; a thread whose rasters do not fit waits for
// others to finish theirs, so what a page comes out as never depends on it.
constexpr std::size_t kBudgetBytes = 512u << 20;

// The most one page's render may need, its library buffers counted: a share
// above the budget waits until it is alone, and a render that would need
// more than this is made at a lower resolution, so that a page of vast
// groups or pictures cannot take the process past it.
constexpr std::size_t kLargestShareBytes = kBudgetBytes / 2 * 3;

// A share of the budget (MemoryBudget::Share), held until destroyed. A
// thread takes one share at a time, for all the rasters of one page; a share
// refused on its stop question holds nothing, and its render must not run.
// A share may grow: what a page decodes as it runs is counted first, then
// the render's rasters, while the page holds both. A thread holding one
// waits for nothing else meanwhile (the text budget's share comes first).
class Reservation : public MemoryBudget::Share {
public:
    Reservation() = default;
    explicit Reservation(std::size_t bytes, const std::function<bool()>* stopped = nullptr);

    // Grows the share to `bytes`, waiting for the difference as a new one
    // would; false, with the share as it was, when the wait was given up.
    bool Grow(std::size_t bytes, const std::function<bool()>* stopped = nullptr);
};

// Wakes every thread waiting for a share of the raster budget or of the
// text budget (TextMemory), so that each asks its stop question again.
void WakeWaiters();

// The bytes held by reservations now, and how many wait for theirs.
std::size_t ReservedBytes();
std::size_t WaitingReservations();

}  // namespace RasterMemory
