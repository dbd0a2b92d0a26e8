/*
 * Keeps the tool tip and art of the area tools in one constant table and hands out views of it.
 * LookOf uses a tool's enum value directly as the index, so the table must follow the enum's
 * order, which is checked at compile time.
 */
#include "ui/preview/AreaToolButtons.h"

#include <iterator>

namespace {

constexpr AreaToolLook kAreaToolLooks[] = {
    {AreaToolId::RecognizeTable, "Detect and show table areas", 258},
    {AreaToolId::DrawTable, "Draw table areas", 260},
    {AreaToolId::DrawImage, "Draw image areas", 261},
    {AreaToolId::DeleteGrid, "Delete selected area", 257},
    {AreaToolId::AddRowLine, "Add horizontal line", 268},
    {AreaToolId::AddColumnLine, "Add vertical line", 271},
    {AreaToolId::DeleteLine, "Remove table line", 267},
    {AreaToolId::MergeCells, "Merge Cells", 269},
    {AreaToolId::SplitCells, "Split Cells", 270},
    {AreaToolId::RotateLeft, "Rotate page left", 241, true},
    {AreaToolId::RotateRight, "Rotate page right", 242, true},
    {AreaToolId::ClearGrid, "", 0, true},
};

// Indexed by the tool's value; ClearGrid, last, has no place in the row.
constexpr bool InToolOrder()
{
    for (std::size_t i = 0; i < std::size(kAreaToolLooks); ++i)
        if (static_cast<std::size_t>(kAreaToolLooks[i].tool) != i)
            return false;
    return true;
}
static_assert(InToolOrder());
// The order check would pass a table that lacks its last entries, so the size is checked too:
// ClearGrid is 11, so 12 entries.
static_assert(std::size(kAreaToolLooks) == static_cast<std::size_t>(AreaToolId::ClearGrid) + 1);

}  // namespace

std::span<const AreaToolLook> AreaToolLooks()
{
    return kAreaToolLooks;
}

std::span<const AreaToolLook> AreaToolRow()
{
    // Stops before ClearGrid, giving the first 11 entries. The two rotate tools are among them
    // although they are marked keptHidden.
    return AreaToolLooks().first(static_cast<std::size_t>(AreaToolId::ClearGrid));
}

const AreaToolLook& LookOf(AreaToolId tool)
{
    return kAreaToolLooks[static_cast<std::size_t>(tool)];
}
