// The area editor's drawing tool of the table-area and image-area modes: a
// press selects an area, grabs one of its handles or a table line, starts a
// cell selection or a new area; a drag resizes, moves, selects cells or
// carries the line; the release stores what the drag made.
#pragma once

#include "ui/preview/AreaTool.h"

class CAreaDrawTool : public AreaTool {
public:
    // `kind`: AREA_TABLE or AREA_IMAGE, the kind of the areas it draws.
    CAreaDrawTool(CAreaEditor& editor, int kind) : AreaTool(editor), kind(kind) {}
    bool Press(const ToolPoint& at, bool redraw) override;
    bool Move(const ToolPoint& at, QWidget* window, bool redraw) override;
    bool Drag(QPoint point) override;
    bool FollowScroll(QPoint point) override;
    bool Release(QPoint point) override;
    // The grabbed table line where the drag has carried it.
    void PaintLine(QPainter& painter, const TableOnScreen& frame) override;

private:
    // Marks the button held; the page under `point`, 0 for none.
    int HoldButton(QPoint point);
    // Grabs the table line under the press; false when there is none.
    bool GrabLine(PageArea& table, const ToolPoint& at);
    void StartNewArea(const ToolPoint& at);
    // What a drag and a scroll under the held button share: the grabbed
    // line, the cell selection and the new area follow page point q.
    void DragTo(int page, QPointF q);
    bool ResizeOrMove(PageArea& area, QPointF q);
    bool ForgetPress();
    bool DropLine(QPoint point);
    bool EndResize();
    bool StoreNewArea();

    int kind;
};
