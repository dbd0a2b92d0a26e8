// The area editor's remove-line tool: a click removes the table line under
// it, of either kind. It acts on the press only; a drag does nothing and the
// release just forgets the button.
#pragma once

#include "ui/preview/AreaTool.h"

class CLineRemoveTool : public AreaTool {
public:
    explicit CLineRemoveTool(CAreaEditor& editor) : AreaTool(editor) {}
    bool Press(const ToolPoint& at, bool redraw) override;
    bool Move(const ToolPoint& at, QWidget* window, bool redraw) override;
};
