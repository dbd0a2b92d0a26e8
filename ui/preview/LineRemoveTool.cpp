/*
 * Removes the table line under a click in the active table; with no table or no line there, the
 * press returns the caller's redraw flag unchanged.
 */
#include "ui/preview/LineRemoveTool.h"

#include "ui/preview/AreaEditor.h"

bool CLineRemoveTool::Press(const ToolPoint& at, bool redraw)
{
    if (editor.activeTable == nullptr)
        return redraw;
    PageArea& table = *editor.activeTable;
    const std::optional<TableLine> line = LineUnder(table, at.q, at.rotation);
    if (!line)
        return redraw;
    RemoveLine(table, *line);
    FinishLineEdit(table);
    return true;
}

bool CLineRemoveTool::Move(const ToolPoint& at, QWidget* window, bool redraw)
{
    const bool found = editor.activeTable != nullptr && LineUnder(*editor.activeTable, at.q, at.rotation).has_value();
    // Written for both outcomes, so the flag clears once the pointer leaves the line.
    editor.lineGrabbed = found;
    SetCursor(found ? EditorCursor::RemoveLine : EditorCursor::Arrow, window);
    return redraw;
}
