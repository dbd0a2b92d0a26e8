// The budget of the text the page threads convert at once. A page's text is
// bounded (kConvertedPageText, kMostLinesPerPage), but below its bounds it
// costs its recording, its text page, its words and lines, and its layout,
// some hundreds of bytes a glyph: eight threads each converting a page near
// the bounds would take gigabytes. A page of much text takes a share of this
// budget once it is recorded (its text then counted) and holds it while it
// converts; a share that does not fit waits for the others' pages, so what a
// page comes out as never depends on it. Thread-safe.
#pragma once

#include "engine/devices/MemoryBudget.h"

#include <cstddef>
#include <functional>

namespace TextMemory {

// The bytes the text of the pages converting at once may hold together.
constexpr std::size_t kBudgetBytes = 640u << 20;

// What a page holds at most while it converts and its writer prepares it,
// per text call and per glyph of its recording, as measured on pages of
// many small words, of glyphs that are each a line, and of small cells.
constexpr std::size_t kBytesPerTextCall = 1500;
constexpr std::size_t kBytesPerGlyph = 2500;

// Pages whose text costs less than this take no share: a page of ordinary
// text never waits.
constexpr std::size_t kUnsharedBytes = 16u << 20;

// The bytes the text of a page of `textCalls` calls and `glyphs` glyphs holds.
std::size_t PageTextBytes(std::size_t textCalls, std::size_t glyphs);

// The process's budget of text; RasterMemory::WakeWaiters wakes its waiters.
MemoryBudget& TheBudget();

// The share of `budget` for a page whose text holds `bytes`: none for a page
// below kUnsharedBytes; otherwise waited for as MemoryBudget::Share, given up
// (Refused) when `stopped` answers true. While a PageScope is open on the
// thread, the share the scope holds is let go first, and the new one is
// kept by the scope (an empty, unrefused share comes back).
MemoryBudget::Share ReservePageText(MemoryBudget& budget, std::size_t bytes,
                                    const std::function<bool()>* stopped = nullptr);

// Open on a thread while it converts one page and prepares its writing: the
// page's share of text is held until the scope ends, past the page's
// analysis. Scopes do not nest.
class PageScope {
public:
    PageScope();
    ~PageScope();
    PageScope(const PageScope&) = delete;
    PageScope& operator=(const PageScope&) = delete;
};

}  // namespace TextMemory
