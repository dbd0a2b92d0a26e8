#include "engine/devices/TextMemory.h"

namespace TextMemory {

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
    if (bytes < kUnsharedBytes)
        return MemoryBudget::Share();
    return MemoryBudget::Share(budget, bytes, stopped);
}

}  // namespace TextMemory
