// The area tool buttons of the main window as the area editor knows them: one
// value per tool, the table of each tool's tool tip and art in the order the
// tool row shows them, and the interface through which the editor greys and
// shows them. Only the user-interface thread uses them.
#pragma once

#include <span>

// The area tools. ClearGrid is a hidden button with no place in the tool row.
enum class AreaToolId {
    RecognizeTable,
    DrawTable,
    DrawImage,
    DeleteGrid,
    AddRowLine,
    AddColumnLine,
    DeleteLine,
    MergeCells,
    SplitCells,
    RotateLeft,
    RotateRight,
    ClearGrid,
};

// A tool's tool tip, its art (a strip id, 0 for none) and whether the window
// keeps it hidden (it then takes no place of its own in the tool row).
struct AreaToolLook {
    AreaToolId tool;
    const char* toolTip;
    int strip;
    bool keptHidden = false;
};

// Every tool, in the tool row's order left to right, the hidden ones last.
std::span<const AreaToolLook> AreaToolLooks();
// The tools that have a place in the tool row, in its order.
std::span<const AreaToolLook> AreaToolRow();
const AreaToolLook& LookOf(AreaToolId tool);

class AreaToolButtons {
public:
    virtual ~AreaToolButtons() = default;
    virtual void EnableButton(AreaToolId tool, bool enabled) = 0;
    virtual void ShowButton(AreaToolId tool, bool shown) = 0;
};
