#include "engine/devices/TextMemory.h"

#include "engine/devices/PageRecording.h"
#include "platform/ProcessMemory.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace TextMemory {
namespace {

// The room a large recording takes at once (kLargeRecordingBytes).
constexpr std::size_t kLargeRecordingShareBytes = kMostRecordedBytesPerPage + kRecordingStepBytes;

// What the thread's open PageScope holds: the page's share, and whether the
// page is needed next.
struct ScopeState {
    MemoryBudget::Share share;
    // What the page asked of its share, a step at a time: what it keeps.
    std::size_t asked = 0;
    std::function<bool()> neededNext;
    std::function<bool()> dropped;
};
thread_local std::optional<ScopeState> t_scope;
// The most of the budget held with the shares of this thread's pages
// (FileRoom).
thread_local std::size_t t_fileMost = SIZE_MAX;

// Grows the scope's share to `bytes`; false when the wait was given up.
bool GrowScopeShare(MemoryBudget& budget, std::size_t bytes, const std::function<bool()>* stopped)
{
    ScopeState& scope = *t_scope;
    const std::function<bool()>* urgent = scope.neededNext ? &scope.neededNext : nullptr;
    if (!scope.dropped)
        return scope.share.Grow(budget, bytes, stopped, urgent, t_fileMost);
    const std::function<bool()> givenUp = [stopped, &scope] {
        return (stopped && *stopped && (*stopped)()) || scope.dropped();
    };
    return scope.share.Grow(budget, bytes, &givenUp, urgent, t_fileMost);
}

}  // namespace

std::size_t PageTextBytes(std::size_t textCalls, std::size_t glyphs, std::size_t heldBytes)
{
    return textCalls * kBytesPerTextCall + glyphs * kBytesPerGlyph + heldBytes;
}

std::size_t BudgetBytes(std::size_t systemBytes, std::size_t limitedBytes)
{
    std::size_t room = systemBytes / kShareOfSystem;
    if (limitedBytes != SIZE_MAX)
        room = systemBytes == 0 ? limitedBytes / kShareOfLimited : std::min(room, limitedBytes / kShareOfLimited);
    return std::max(kBudgetBytes, room);
}

std::size_t FileBudgetBytes(std::size_t fileBytes, std::size_t pages)
{
    const std::size_t bySize = fileBytes > SIZE_MAX / kBudgetBytesPerFileByte ? SIZE_MAX
                                                                              : fileBytes * kBudgetBytesPerFileByte;
    const std::size_t byPages = pages > SIZE_MAX / kLargeRecordingShareBytes ? SIZE_MAX
                                                                             : pages * kLargeRecordingShareBytes;
    return std::max(kBudgetBytes, std::min(bySize, byPages));
}

FileRoom::FileRoom(std::size_t mostBytes) : outer_(t_fileMost)
{
    t_fileMost = mostBytes;
}

FileRoom::~FileRoom()
{
    t_fileMost = outer_;
}

MemoryBudget& TheBudget()
{
    // Never destroyed: page threads may let their shares go while the process ends.
    static MemoryBudget* budget = new MemoryBudget(BudgetBytes(SystemMemoryBytes(), LimitedMemoryBytes()));
    return *budget;
}

MemoryBudget::Share ReservePageText(MemoryBudget& budget, std::size_t bytes, const std::function<bool()>* stopped)
{
    if (bytes < kUnsharedBytes)
        return MemoryBudget::Share();
    if (!t_scope)
        return MemoryBudget::Share(budget, bytes, stopped, nullptr, t_fileMost);
    t_scope->asked = std::max(t_scope->asked, bytes);
    if (GrowScopeShare(budget, bytes, stopped))
        return MemoryBudget::Share();
    return MemoryBudget::Share::Refusal();
}

bool ReserveRecordedText(MemoryBudget& budget, std::size_t bytes, const std::function<bool()>* stopped)
{
    if (!t_scope || bytes < kUnsharedBytes)
        return true;
    ScopeState& scope = *t_scope;
    if (bytes > scope.asked)
        scope.asked = (bytes / kRecordingStepBytes + 1) * kRecordingStepBytes;
    std::size_t room = scope.asked;
    if (bytes >= kLargeRecordingBytes)
        room = std::max(room, kLargeRecordingShareBytes);
    return room <= scope.share.Bytes() || GrowScopeShare(budget, room, stopped);
}

PageScope::PageScope(std::function<bool()> neededNext, std::function<bool()> dropped)
{
    t_scope.emplace();
    t_scope->neededNext = std::move(neededNext);
    t_scope->dropped = std::move(dropped);
}

PageScope::~PageScope()
{
    t_scope.reset();
}

MemoryBudget::Share PageScope::Keep()
{
    if (!t_scope)
        return MemoryBudget::Share();
    t_scope->share.ShrinkTo(t_scope->asked);
    return std::move(t_scope->share);
}

}  // namespace TextMemory
