/*
 * Holds what the tools of the edit modes share: the test whether a new line fits a table, the
 * drawing of a line across or down the screen, and the steps of a line edit. LineUnder finds a
 * line, RemoveLine takes its answer, and FinishLineEdit comes last, once the lines have changed.
 */
#include "ui/preview/AreaTool.h"

#include "analysis/tables/Rulings.h"
#include "ui/preview/AreaEditor.h"

#include <QPainter>

bool LineFitsAt(const PageArea& table, QPointF q, bool row)
{
    if (row) {
        if (table.topBorder == nullptr || table.bottomBorder == nullptr)
            return false;
        const float y = static_cast<float>(q.y());
        // Both ends count as inside. With borders at y 100 and 200 a row line fits from 103.5 to
        // 196.5, and a table less than 7 points high takes none.
        return y >= RulingBox(*table.topBorder).y + kTableLineMargin &&
               y <= RulingBox(*table.bottomBorder).y - kTableLineMargin;
    }
    if (table.leftBorder == nullptr || table.rightBorder == nullptr)
        return false;
    const float x = static_cast<float>(q.x());
    return x >= RulingBox(*table.leftBorder).x + kTableLineMargin &&
           x <= RulingBox(*table.rightBorder).x - kTableLineMargin;
}

void TableOnScreen::DrawAcross(QPainter& painter, int viewY) const
{
    painter.drawLine(QPoint(acrossA.x(), viewY), QPoint(acrossB.x(), viewY));
}

void TableOnScreen::DrawDown(QPainter& painter, int viewX) const
{
    painter.drawLine(QPoint(viewX, downA.y()), QPoint(viewX, downB.y()));
}

bool AreaTool::Release(QPoint)
{
    editor.buttonHeld = false;
    return false;
}

AreaEditorHost& AreaTool::Host() const
{
    return editor.host;
}

void AreaTool::SetCursor(EditorCursor shape, QWidget* window)
{
    editor.SetCursor(shape, window);
}

void AreaTool::ShowEditNotice()
{
    editor.ShowEditNotice();
}

void AreaTool::ShowBordersNotice()
{
    editor.ShowBordersNotice();
}

int AreaTool::FindLine(PageArea& table, QPointF q, bool row)
{
    const float x = static_cast<float>(q.x());
    const float y = static_cast<float>(q.y());
    return row ? Host().FindRowLine(table, x, y) : Host().FindColumnLine(table, x, y);
}

std::optional<TableLine> AreaTool::LineUnder(PageArea& table, QPointF q, int rotation)
{
    // Where a row line and a column line cross, both would be found, and the kind asked for first
    // wins. The second kind is tried only when the first gives -1.
    const bool rowFirst = Turned(rotation);
    for (const bool row : {rowFirst, !rowFirst}) {
        const int index = FindLine(table, q, row);
        if (index >= 0)
            return TableLine{row, index};
    }
    return std::nullopt;
}

void AreaTool::RemoveLine(PageArea& table, TableLine line)
{
    if (line.row)
        Host().RemoveRowLine(table, line.index);
    else
        Host().RemoveColumnLine(table, line.index);
}

void AreaTool::FinishLineEdit(PageArea& table)
{
    Host().RebuildTableGrid(table);
    // Area and cells are cleared together, because the selection was made on the grid as it was
    // before the rebuild.
    editor.cellSelection.area = nullptr;
    editor.cellSelection.cells.clear();
    ShowEditNotice();
}
