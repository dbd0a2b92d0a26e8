#include "ui/preview/LineAddTool.h"

#include "ui/preview/AreaEditor.h"

bool CLineAddTool::Press(const ToolPoint& at, bool redraw)
{
    if (editor.activeTable == nullptr)
        return redraw;
    PageArea& table = *editor.activeTable;
    const bool row = Rows(at.rotation);
    const int index = FindLine(table, at.q, row);
    if (index >= 0)
        RemoveLine(table, {row, index});
    else if (LineFitsAt(table, at.q, row))
        AddLine(table, at.q, row);
    FinishLineEdit(table);
    return true;
}

void CLineAddTool::AddLine(PageArea& table, QPointF q, bool row)
{
    if (row)
        Host().AddTableLine(table, table.x, static_cast<float>(q.y()), table.width, 1.0f);
    else
        Host().AddTableLine(table, static_cast<float>(q.x()), table.y, 1.0f, table.height);
}

bool CLineAddTool::Move(const ToolPoint& at, QWidget* window, bool redraw)
{
    if (editor.activeTable == nullptr) {
        SetCursor(EditorCursor::No, window);
        return redraw;
    }
    PageArea& table = *editor.activeTable;
    const bool row = Rows(at.rotation);
    if (FindLine(table, at.q, row) >= 0) {
        SetCursor(EditorCursor::RemoveLine, window);
        editor.lineGrabbed = true;
    } else {
        SetCursor(LineFitsAt(table, at.q, row) ? EditorCursor::Hand : EditorCursor::No, window);
    }
    // The dashed preview of the line to add follows the pointer.
    return true;
}
