// The area editor's add-line tool: a click adds a table line, or removes the
// one under it. It acts on the press only; a drag does nothing and the release
// just forgets the button.
#pragma once

#include "ui/preview/AreaTool.h"

// Adds a line at the click, or removes the one under it. `acrossScreen`: the
// line runs across the screen (the add-row mode), else down it (the add-column
// mode); on a quarter-turned page that is a column line, or a row line.
class CLineAddTool : public AreaTool {
public:
    CLineAddTool(CAreaEditor& editor, bool acrossScreen) : AreaTool(editor), acrossScreen(acrossScreen) {}
    bool Press(const ToolPoint& at, bool redraw) override;
    bool Move(const ToolPoint& at, QWidget* window, bool redraw) override;
    // The dashed line a click at the hover point would add.
    void PaintLine(QPainter& painter, const TableOnScreen& frame) override;

private:
    // Whether this tool's lines are the table's row lines on the page's turn.
    bool Rows(int rotation) const { return acrossScreen != Turned(rotation); }
    void AddLine(PageArea& table, QPointF q, bool row);

    bool acrossScreen;
};
