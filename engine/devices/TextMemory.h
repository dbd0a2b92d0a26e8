// The budget of the text the page threads convert at once. A page's text is
// bounded (kConvertedPageText, kMostLinesPerPage), but below its bounds it
// costs its recording, its text page, its words and lines, and its layout,
// some hundreds of bytes a glyph: eight threads each converting a page near
// the bounds would take gigabytes. A page of much text takes a share of this
// budget as its text is recorded and counted, a step at a time, and holds it
// while it converts; a share that does not fit waits for the others' pages,
// so what a page comes out as never depends on it. A page converted among
// others for a writer that takes them in order (PageScope) holds its share
// until it is written; the page that writer needs next never waits. Thread-safe.
#pragma once

#include "engine/devices/MemoryBudget.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace TextMemory {

// The bytes the text of the pages converting at once may hold together,
// set when the budget is first taken: never less than kBudgetBytes, more
// where the machine has room, a share of what the system can give
// (`systemBytes`, 0 when unknown; kShareOfSystem, the rest left to the
// pages' rasters, to the library and to other programs) within a share of
// what the process's own limits leave it (`limitedBytes`, SIZE_MAX for
// none; kShareOfLimited). A page may hold hundreds of megabytes of drawing
// (kMostRecordedBytesPerPage): a fixed budget would let one such page
// convert at a time on any machine.
constexpr std::size_t kBudgetBytes = 640u << 20;
constexpr std::size_t kShareOfSystem = 4;
constexpr std::size_t kShareOfLimited = 2;
std::size_t BudgetBytes(std::size_t systemBytes, std::size_t limitedBytes = SIZE_MAX);

// The most of the budget held while the pages of a file of `fileBytes` and
// `pages` take their shares: kBudgetBytesPerFileByte a byte of the file,
// no more than its pages may record at once, never less than kBudgetBytes.
// What a page records comes from its file, so a file of much drawing is a
// large one; a file of a few kilobytes may hold hundreds of thousands of
// lines in a compressed stream, but its pages convert within the least
// budget whatever the machine holds.
constexpr std::size_t kBudgetBytesPerFileByte = 32;
std::size_t FileBudgetBytes(std::size_t fileBytes, std::size_t pages);

// While it lives on a thread, the shares its pages take and grow fit once
// what the budget holds with them is within `mostBytes` (FileBudgetBytes of
// the file they come from) as well as the budget. Nests.
class FileRoom {
public:
    explicit FileRoom(std::size_t mostBytes);
    ~FileRoom();
    FileRoom(const FileRoom&) = delete;
    FileRoom& operator=(const FileRoom&) = delete;

private:
    std::size_t outer_;
};

// What a page holds at most while it converts and its writer prepares it,
// per text call and per glyph of its recording, as measured on pages of
// many small words, of glyphs that are each a line, and of small cells.
constexpr std::size_t kBytesPerTextCall = 1500;
constexpr std::size_t kBytesPerGlyph = 2500;

// Pages whose text costs less than this take no share: a page of ordinary
// text never waits.
constexpr std::size_t kUnsharedBytes = 16u << 20;

// The steps in which a page's share grows ahead of its text while the page
// is recorded within a PageScope.
constexpr std::size_t kRecordingStepBytes = 16u << 20;

// A page whose recording passes kLargeRecordingBytes, one of much drawing or
// text, may record the most a page may hold (kMostRecordedBytesPerPage):
// within a PageScope its share then grows to that at once, with a step, and
// waits for it holding no more than this. Pages that each held part of what
// they record, growing a step at a time, would fill the budget until none
// had room to finish and one converted at a time; so those that hold their
// room convert side by side while the others wait holding little. Once the
// page is converted (Keep), its share comes back to what its steps asked.
constexpr std::size_t kLargeRecordingBytes = 64u << 20;

// The bytes the text of a page of `textCalls` calls and `glyphs` glyphs
// holds, with the `heldBytes` of the fonts it loaded and of the drawing it
// recorded: a page may select thousands of fonts, or draw millions of paths,
// each held with the page while it converts.
std::size_t PageTextBytes(std::size_t textCalls, std::size_t glyphs, std::size_t heldBytes = 0);

// The process's budget of text, of BudgetBytes(SystemMemoryBytes(),
// LimitedMemoryBytes()); RasterMemory::WakeWaiters wakes its waiters.
MemoryBudget& TheBudget();

// The share of `budget` for a page whose text holds `bytes`: none for a page
// below kUnsharedBytes; otherwise waited for as MemoryBudget::Share, given up
// (Refused) when `stopped` answers true, within the thread's FileRoom. While
// a PageScope is open on the
// thread, the scope's share grows to `bytes` instead, what it holds already
// counting as its own, and at once when the scope's page is needed next; an
// empty share comes back, Refused when the wait was given up.
MemoryBudget::Share ReservePageText(MemoryBudget& budget, std::size_t bytes,
                                    const std::function<bool()>* stopped = nullptr);

// While a page is recorded within a PageScope, with its text so far costing
// `bytes`: once they pass kUnsharedBytes and what the scope holds, its share
// grows to the kRecordingStepBytes step above them, and past
// kLargeRecordingBytes to the most a page may record, waiting as
// ReservePageText does. A page that will be large so waits before it holds a
// large recording. False when the wait was given up; outside a scope, true
// at once.
bool ReserveRecordedText(MemoryBudget& budget, std::size_t bytes, const std::function<bool()>* stopped = nullptr);

// Open on a thread while it converts one page and prepares its writing: the
// page's share of text is held by the scope, past the page's analysis, until
// the scope ends or Keep hands it over. `neededNext` answers whether the page
// is the one its writer needs next (its share is then given at once, past
// the budget): it is asked while the share waits, again at each wake of the
// budget, so whoever moves the writer on wakes the budget's waiters. The wait
// is given up, as a cancel gives it up, when `dropped` answers true: nobody
// takes the page any more. Scopes do not nest.
class PageScope {
public:
    explicit PageScope(std::function<bool()> neededNext = {}, std::function<bool()> dropped = {});
    ~PageScope();
    PageScope(const PageScope&) = delete;
    PageScope& operator=(const PageScope&) = delete;

    // The page's share, handed over to be held until the page is written:
    // what the page asked of it, the rest of the room a large recording
    // took let go.
    MemoryBudget::Share Keep();
};

}  // namespace TextMemory
