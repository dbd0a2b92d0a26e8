// What one edit mode of the area editor does with the mouse, and the table
// line it draws while the user aims or drags one. The editor owns
// one tool per mode and hands each mouse event to the current mode's tool
// after the work every mode shares (the page under the point, the area there,
// the selection and the active table). A tool keeps no state of its own: it
// reads and changes the editor's fields, so that switching modes, resetting
// the selection and the painting see one state. Only the user-interface
// thread uses a tool; it lives as long as its editor.
#pragma once

#include "model/Geometry.h"
#include "model/PageRecords.h"

#include <QColor>
#include <QPoint>
#include <QPointF>

#include <optional>

class AreaEditorHost;
class CAreaEditor;
class QPainter;
class QWidget;
enum class EditorCursor;

// A table line is added only this far inside the borders, and a ruling this
// close to a grid line is drawn on it.
inline constexpr float kTableLineMargin = 3.5f;

// The outline of table areas, and the pen of a dragged table line.
inline const QColor kTableOutline = QColor::fromRgba(0xFF0000FF);

// A quarter turn exchanges what runs across the screen and what runs down it.
inline bool Turned(int rotation) { return rotation == 90 || rotation == 270; }

// Whether a row line (or a column line) added at page point q would lie
// inside the table's borders; false for a table without its borders.
bool LineFitsAt(const PageArea& table, QPointF q, bool row);

// Where the pointer is, as the editor worked it out for every mode.
struct ToolPoint {
    QPoint view;
    int page = 0;            // 1-based
    QPointF q;               // the view point in page points
    int rotation = 0;        // the page's turn
    PageArea* area = nullptr;  // the area under the point, null for none
};

// One inner line of a table.
struct TableLine {
    bool row = false;
    int index = -1;
};

// A table's borders as they lie on the screen: a line drawn through the table
// runs between the view ends of the border that lies the same way.
struct TableOnScreen {
    const PageArea& table;
    int page = 0;
    int rotation = 0;
    RectF top, left, bottom, right;  // the borders' boxes, page points
    QPoint acrossA, acrossB;         // the ends of the border across the screen
    QPoint downA, downB;             // the ends of the border down the screen
    void DrawAcross(QPainter& painter, int viewY) const;
    void DrawDown(QPainter& painter, int viewX) const;
};

class AreaTool {
public:
    explicit AreaTool(CAreaEditor& editor) : editor(editor) {}
    AreaTool(const AreaTool&) = delete;
    AreaTool& operator=(const AreaTool&) = delete;
    virtual ~AreaTool() = default;

    // Each returns true when the preview must be repainted.
    // The left button went down; `redraw` says whether the change of the
    // selection already needs a repaint.
    virtual bool Press(const ToolPoint& at, bool redraw) = 0;
    // The pointer moved with no button held; `redraw` as for Press.
    virtual bool Move(const ToolPoint& at, QWidget* window, bool redraw) = 0;
    // The pointer moved with the left button held.
    virtual bool Drag(QPoint) { return false; }
    // The view scrolled under the held button; `point` is the cursor now.
    virtual bool FollowScroll(QPoint) { return false; }
    // The left button came up. A tool that acts on the press only forgets the button.
    virtual bool Release(QPoint point);
    // Draws the line the tool would make or is carrying through the active
    // table, when there is one.
    virtual void PaintLine(QPainter&, const TableOnScreen&) {}

protected:
    AreaEditorHost& Host() const;
    void SetCursor(EditorCursor shape, QWidget* window);
    void ShowEditNotice();
    void ShowBordersNotice();

    // The index of the row line (or column line) under q, -1 for none.
    int FindLine(PageArea& table, QPointF q, bool row);
    // The line under q, looking first for the kind that runs down the
    // screen (columns on an upright page, rows on a turned one).
    std::optional<TableLine> LineUnder(PageArea& table, QPointF q, int rotation);
    void RemoveLine(PageArea& table, TableLine line);
    // After a line was added or removed: the grid follows, the old cell
    // selection goes and the user hears about the edit.
    void FinishLineEdit(PageArea& table);

    CAreaEditor& editor;
};
