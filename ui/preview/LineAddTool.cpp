/*
 * Turns a click in the active table into one edit: a line within reach is removed, otherwise one
 * is added where LineFitsAt allows it. Move makes the same choice for the cursor and notes a line
 * under the pointer in editor.lineGrabbed, which PaintLine reads to decide whether to draw the
 * dashed preview.
 */
#include "ui/preview/LineAddTool.h"

#include "ui/preview/AreaEditor.h"

#include <QPainter>

namespace {

const QColor kPreviewLine = QColor::fromRgba(0xFF004C80);

}  // namespace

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
    // Reached even when neither branch changed a line.
    FinishLineEdit(table);
    return true;
}

// The line is passed as a strip 1 unit thick, at the click's position and over the table's full
// width or height.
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

void CLineAddTool::PaintLine(QPainter& painter, const TableOnScreen& frame)
{
    // Over a line the click would remove it: nothing to preview.
    if (editor.lineGrabbed || Host().PageAtPoint(editor.hoverPoint) != frame.page)
        return;
    // The fit is tested in page coordinates but the line is drawn in view coordinates, so the
    // hover point is used in both forms.
    const QPointF q = Host().ViewToPage(editor.hoverPoint, frame.page);
    if (!LineFitsAt(frame.table, q, Rows(frame.rotation)))
        return;
    QPen pen(kPreviewLine, 1.0);
    pen.setDashPattern({3, 2});
    painter.setPen(pen);
    if (acrossScreen)
        frame.DrawAcross(painter, editor.hoverPoint.y());
    else
        frame.DrawDown(painter, editor.hoverPoint.x());
}
