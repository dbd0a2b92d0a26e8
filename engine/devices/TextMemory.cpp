#include "engine/devices/TextMemory.h"

#include <optional>

namespace TextMemory {
namespace {

// The share of the page that the thread's open PageScope holds.
thread_local std::optional<MemoryBudget::Share> t_pageShare;

}  // namespace

std::size_t PageTextBytes(std::size_t textCalls, std::size_t glyphs)
{
    return textCalls * kBytesPerTextCall + glyphs * kBytesPerGlyph;
}

MemoryBudget& TheBudget()
{
    // Never destroyed: page threads may let their shares go while the process ends.
    static MemoryBudget* budget = new MemoryBudget(kBudgetBytes);
    return *budget;
}

MemoryBudget::Share ReservePageText(MemoryBudget& budget, std::size_t bytes, const std::function<bool()>* stopped)
{
    // A thread never waits while it holds a share of its own.
    if (t_pageShare)
        *t_pageShare = MemoryBudget::Share();
    if (bytes < kUnsharedBytes)
        return MemoryBudget::Share();
    MemoryBudget::Share share(budget, bytes, stopped);
    if (!t_pageShare || share.Refused())
        return share;
    *t_pageShare = std::move(share);
    return MemoryBudget::Share();
}

PageScope::PageScope()
{
    t_pageShare.emplace();
}

PageScope::~PageScope()
{
    t_pageShare.reset();
}

}  // namespace TextMemory
