#include "engine/devices/TextMemory.h"

#include "platform/ProcessMemory.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace TextMemory {
namespace {

// What the thread's open PageScope holds: the page's share, whether the
// page is needed next, and whether it gives way and did.
struct ScopeState {
    MemoryBudget::Share share;
    std::function<bool()> neededNext;
    std::function<bool()> dropped;
    bool giveWay = false;
    std::size_t gaveWayFor = 0;
};
thread_local std::optional<ScopeState> t_scope;

bool Asked(const std::function<bool()>* question)
{
    return question && *question && (*question)();
}

// Grows the scope's share to `bytes`; false when the wait was given up, or
// when, holding part of its share, the page gives way (`mayGiveWay`) rather
// than wait.
bool GrowScopeShare(MemoryBudget& budget, std::size_t bytes, const std::function<bool()>* stopped,
                    bool mayGiveWay = false)
{
    ScopeState& scope = *t_scope;
    const std::function<bool()>* urgent = scope.neededNext ? &scope.neededNext : nullptr;
    const bool givesWay = mayGiveWay && scope.giveWay && scope.share.Bytes() > 0;
    if (!scope.dropped && !givesWay)
        return scope.share.Grow(budget, bytes, stopped, urgent);
    // Asked only where the bytes are not given at once.
    const std::function<bool()> givenUp = [stopped, &scope, givesWay, bytes] {
        if (Asked(stopped) || Asked(&scope.dropped))
            return true;
        if (givesWay)
            scope.gaveWayFor = bytes;
        return givesWay;
    };
    return scope.share.Grow(budget, bytes, &givenUp, urgent);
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
        return MemoryBudget::Share(budget, bytes, stopped);
    if (GrowScopeShare(budget, bytes, stopped))
        return MemoryBudget::Share();
    return MemoryBudget::Share::Refusal();
}

bool ReserveRecordedText(MemoryBudget& budget, std::size_t bytes, const std::function<bool()>* stopped)
{
    if (!t_scope || bytes < kUnsharedBytes || bytes <= t_scope->share.Bytes())
        return true;
    return GrowScopeShare(budget, (bytes / kRecordingStepBytes + 1) * kRecordingStepBytes, stopped, true);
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

void PageScope::GiveWay(bool giveWay)
{
    t_scope->giveWay = giveWay;
}

std::size_t PageScope::GaveWayFor() const
{
    return t_scope->gaveWayFor;
}

bool PageScope::StartOver(MemoryBudget& budget, std::size_t bytes, const std::function<bool()>* stopped)
{
    ScopeState& scope = *t_scope;
    scope.share = MemoryBudget::Share();
    scope.gaveWayFor = 0;
    const std::function<bool()> givenUp = [stopped, &scope] { return Asked(stopped) || Asked(&scope.dropped); };
    const std::function<bool()>* urgent = scope.neededNext ? &scope.neededNext : nullptr;
    scope.share = MemoryBudget::Share(budget, bytes, &givenUp, urgent);
    if (!scope.share.Refused())
        return true;
    scope.share = MemoryBudget::Share();
    return false;
}

MemoryBudget::Share PageScope::Keep()
{
    return t_scope ? std::move(t_scope->share) : MemoryBudget::Share();
}

}  // namespace TextMemory
