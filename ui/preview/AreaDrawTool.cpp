/*
 * Turns mouse input into new areas, resized or moved areas, cell selections and shifted table
 * lines. The working state lives in the CAreaEditor: Press picks an action by setting lineGrabbed,
 * resizing or creating, Drag carries it on, and Release finishes it. HoldButton sets buttonHeld
 * during a drag, so Release can tell a drag from a plain click. A grabbed line and a new area stay
 * provisional until Release, while a resize or a move changes the stored area during the drag.
 */
#include "ui/preview/AreaDrawTool.h"

#include "ui/preview/AreaEditor.h"
#include "ui/preview/PDFPreview.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// `area` as the rectangle between two opposite corners.
void SpanCorners(PageArea& area, QPointF a, QPointF b)
{
    // The corners may come in any order: (300, 500) and (100, 450) give x 100, y 450, width 200,
    // height 50, so a drag up or to the left makes no negative size.
    area.x = static_cast<float>(std::min(a.x(), b.x()));
    area.y = static_cast<float>(std::min(a.y(), b.y()));
    area.width = static_cast<float>(std::fabs(a.x() - b.x()));
    area.height = static_cast<float>(std::fabs(a.y() - b.y()));
}

}  // namespace

// The sizing cursor of a hit zone, by where the page's turn puts the zone on
// the screen.
EditorCursor CPDFPreview::CursorForZone(int hitZone, int rotation)
{
    // Maps a page zone to the one whose cursor fits after a quarter turn: the left edge, 2,
    // becomes 4 and gets the up-down cursor. Opposite zones share a cursor, so one table serves
    // both directions of turn.
    static const int turnedZone[10] = {0, 3, 4, 1, 2, 5, 8, 9, 6, 7};
    const int z = Turned(rotation) && hitZone >= 0 && hitZone <= 9 ? turnedZone[hitZone] : hitZone;
    switch (z) {
    case 1: case 9: return EditorCursor::SizeNWSE;
    case 3: case 7: return EditorCursor::SizeNESW;
    case 2: case 8: return EditorCursor::SizeWE;
    case 4: case 6: return EditorCursor::SizeNS;
    case 5: return EditorCursor::SizeAll;
    default: return EditorCursor::Arrow;
    }
}

bool CAreaDrawTool::Press(const ToolPoint& at, bool)
{
    CAreaEditor& e = editor;
    e.lineGrabbed = false;
    // HitTestHandles also writes grabOffset and fixedCorner; the call for selectedArea below comes
    // last, so its values are the ones ResizeOrMove uses.
    if (e.activeTable != nullptr && e.HitTestHandles(*e.activeTable, at.view) == 5) {
        if (GrabLine(*e.activeTable, at))
            return true;
        const float qx = static_cast<float>(at.q.x());
        const float qy = static_cast<float>(at.q.y());
        // The selection starts as a single point at the press. Control then goes on to the handle
        // test below, which sets zone to 5, the value Drag needs to extend the selection.
        e.cellSelection.x0 = e.cellSelection.x1 = qx;
        e.cellSelection.y0 = e.cellSelection.y1 = qy;
        e.cellSelection.area = e.activeTable;
        Host().SelectCells(*e.activeTable, e.cellSelection);
    }
    if (e.selectedArea != nullptr) {
        // Zone 0 is possible although the press found the area: FindAreaAt reaches 4 points out,
        // an edge 3. With the left edge at 100, a press at 96 beside the middle of that edge hits
        // no handle and starts a new area.
        e.zone = e.HitTestHandles(*e.selectedArea, at.view);
        if (e.zone != 0) {
            e.resizing = true;
            e.creating = false;
            return true;
        }
    }
    StartNewArea(at);
    return true;
}

bool CAreaDrawTool::GrabLine(PageArea& table, const ToolPoint& at)
{
    const std::optional<TableLine> line = LineUnder(table, at.q, at.rotation);
    editor.lineGrabbed = line.has_value();
    if (!line)
        return false;
    editor.grabbedRowLine = line->row;
    (line->row ? editor.grabbedRow : editor.grabbedColumn) = line->index;
    return true;
}

void CAreaDrawTool::StartNewArea(const ToolPoint& at)
{
    CAreaEditor& e = editor;
    // creating and resizing exclude each other. newArea is a scratch area in the editor; the page
    // gets nothing before StoreNewArea.
    e.selectedArea = nullptr;
    e.resizing = false;
    e.creating = true;
    e.newArea.x = static_cast<float>(at.q.x());
    e.newArea.y = static_cast<float>(at.q.y());
    e.newArea.width = 0.0f;
    e.newArea.height = 0.0f;
    e.newArea.page = at.page;
    e.newArea.areaKind = kind;
    SetCursor(EditorCursor::Cross, nullptr);
}

bool CAreaDrawTool::Move(const ToolPoint& at, QWidget* window, bool redraw)
{
    if (at.area == nullptr) {
        SetCursor(EditorCursor::Cross, window);
        return redraw;
    }
    PageArea& area = *at.area;
    const int hit = editor.HitTestHandles(area, at.view);
    if (area.areaKind != AREA_TABLE || hit != 5) {
        SetCursor(CPDFPreview::CursorForZone(hit, at.rotation), window);
        return redraw;
    }
    const std::optional<TableLine> line = LineUnder(area, at.q, at.rotation);
    if (line) {
        // A row line runs across the screen on an upright page and down it
        // on a turned one; it is dragged across its run.
        SetCursor(line->row != Turned(at.rotation) ? EditorCursor::SizeNS : EditorCursor::SizeWE, window);
        // Set on a mere hover as well, which is why PaintLine also asks for buttonHeld and Press
        // clears the flag first.
        editor.lineGrabbed = true;
    } else {
        SetCursor(EditorCursor::Arrow, window);
    }
    return redraw;
}

int CAreaDrawTool::HoldButton(QPoint point)
{
    // Set before the page is known, so that a drag outside the pages still counts as a drag when
    // the button is released.
    editor.buttonHeld = true;
    return std::max(Host().PageAtPoint(point), 0);
}

void CAreaDrawTool::DragTo(int page, QPointF q)
{
    CAreaEditor& e = editor;
    if (e.activeTable != nullptr) {
        if (e.lineGrabbed) {
            // The table keeps its lines during the drag; DropLine makes the change. dragPoint is
            // in view coordinates.
            e.dragPoint = Host().PageToView(q, page);
            return;
        }
        const PageArea& table = *e.activeTable;
        // Outside the table, or on another page, the selection keeps its last far corner; x0 and
        // y0 stay at the press point.
        if (e.zone == 5 && table.page == page && q.x() >= table.x && q.x() <= table.x + table.width &&
            q.y() >= table.y && q.y() <= table.y + table.height && e.cellSelection.area == e.activeTable) {
            e.cellSelection.x1 = static_cast<float>(q.x());
            e.cellSelection.y1 = static_cast<float>(q.y());
            Host().SelectCells(*e.activeTable, e.cellSelection);
        }
    }
    // A drag onto another page leaves the new area as it last was on its own page.
    if (e.creating && e.newArea.page == page)
        SpanCorners(e.newArea, e.pressPoint, q);
}

bool CAreaDrawTool::Drag(QPoint point)
{
    const int page = HoldButton(point);
    if (page < 1)
        return false;
    const QPointF q = Host().ViewToPage(point, page);
    CAreaEditor& e = editor;
    // A grabbed line, a cell selection in the active table, a new area.
    const bool selectingCells = e.zone == 5 && e.activeTable == e.selectedArea && !e.creating;
    if (e.creating || (e.activeTable != nullptr && (e.lineGrabbed || selectingCells))) {
        DragTo(page, q);
        return true;
    }
    if (e.selectedArea == nullptr || e.selectedArea->page != page || !e.resizing)
        return false;
    return ResizeOrMove(*e.selectedArea, q);
}

bool CAreaDrawTool::ResizeOrMove(PageArea& area, QPointF q)
{
    const float ox = static_cast<float>(editor.grabOffset.x());
    const float oy = static_cast<float>(editor.grabOffset.y());
    const float qx = static_cast<float>(q.x());
    const float qy = static_cast<float>(q.y());
    QPointF moved;
    // fixedCorner stays and the opposite corner moves; a dragged edge takes its other coordinate
    // from the area. Left edge at 100, width 200, pressed at 98: offset 2, fixed x 300; dragged to
    // 150, the corner is at 152 and the width 148.
    switch (editor.zone) {
    case 1: case 3: case 7: case 9: moved = QPointF(qx + ox, qy + oy); break;
    case 2: moved = QPointF(qx + ox, area.y); break;
    case 8: moved = QPointF(qx + ox, area.y + area.height); break;
    case 4: moved = QPointF(area.x, qy + oy); break;
    case 6: moved = QPointF(area.x + area.width, qy + oy); break;
    case 5:
        // Only an image moves, by whole points; a table keeps its place.
        if (area.areaKind != AREA_IMAGE)
            return false;
        area.x += static_cast<float>(static_cast<int>(qx - static_cast<float>(editor.pressPoint.x())));
        area.y += static_cast<float>(static_cast<int>(qy - static_cast<float>(editor.pressPoint.y())));
        editor.pressPoint = q;
        return true;
    default: return false;
    }
    SpanCorners(area, editor.fixedCorner, moved);
    return true;
}

// After a scroll the same view point lies over another page point. DragTo is all that runs here,
// so a resize or a move waits for the next Drag.
bool CAreaDrawTool::FollowScroll(QPoint point)
{
    const int page = HoldButton(point);
    if (page < 1)
        return false;
    DragTo(page, Host().ViewToPage(point, page));
    return true;
}

bool CAreaDrawTool::Release(QPoint point)
{
    if (!editor.buttonHeld)
        return ForgetPress();
    if (editor.activeTable != nullptr && editor.lineGrabbed)
        return DropLine(point);
    if (!editor.creating)
        return EndResize();
    return StoreNewArea();
}

// A click without a drag still ends a new area or a grab.
bool CAreaDrawTool::ForgetPress()
{
    CAreaEditor& e = editor;
    e.buttonHeld = false;
    e.lineGrabbed = false;
    if (e.creating) {
        e.creating = false;
        e.newArea.width = e.newArea.height = 0.0f;
    }
    e.resizing = false;
    return false;
}

bool CAreaDrawTool::DropLine(QPoint point)
{
    CAreaEditor& e = editor;
    PageArea& table = *e.activeTable;
    const int page = Host().PageAtPoint(point);
    // Dropped outside the pages, the line stays where it was, but the grab and the table's cell
    // selection still end.
    if (page >= 1) {
        const QPointF q = Host().ViewToPage(point, page);
        if (e.grabbedRowLine)
            Host().MoveRowLine(table, e.grabbedRow, static_cast<float>(q.y()));
        else
            Host().MoveColumnLine(table, e.grabbedColumn, static_cast<float>(q.x()));
        Host().RebuildTableGrid(table);
    }
    e.lineGrabbed = false;
    // The selected cells and their numbers belong to the grid as it was before the move.
    if (e.cellSelection.area == e.activeTable) {
        e.cellSelection.area = nullptr;
        e.cellSelection.cells.clear();
    }
    e.buttonHeld = false;
    if (page >= 1)
        ShowEditNotice();
    return true;
}

bool CAreaDrawTool::EndResize()
{
    CAreaEditor& e = editor;
    // A table resized by a handle or an edge is analysed anew; one only
    // clicked inside keeps its grid.
    if (e.selectedArea != nullptr && e.resizing && e.zone != 0 && e.zone != 5 &&
        e.selectedArea->areaKind == AREA_TABLE) {
        Host().AnalyseArea(*e.selectedArea, false, false);
        if (e.cellSelection.area == e.activeTable) {
            e.cellSelection.area = nullptr;
            e.cellSelection.cells.clear();
        }
        ShowBordersNotice();
    }
    e.buttonHeld = false;
    e.resizing = false;
    SetCursor(EditorCursor::Arrow, nullptr);
    return false;
}

bool CAreaDrawTool::StoreNewArea()
{
    CAreaEditor& e = editor;
    e.creating = false;
    e.buttonHeld = false;
    // A side under 10 points stores nothing: corners at (100, 200) and (108, 260) give width 8 and
    // leave no area.
    std::unique_ptr<PageArea> made = e.newArea.width >= 10.0f && e.newArea.height >= 10.0f ? Host().NewPageArea() : nullptr;
    if (made) {
        made->x = e.newArea.x;
        made->y = e.newArea.y;
        made->width = e.newArea.width;
        made->height = e.newArea.height;
        made->page = e.newArea.page;
        made->areaKind = e.newArea.areaKind;
        // AddPageArea takes ownership, so from here the area is reached through the pointer it
        // returns; on null the selection stays as it was.
        if (PageArea* stored = Host().AddPageArea(std::move(made)); stored != nullptr) {
            if (stored->areaKind == AREA_TABLE) {
                Host().AnalyseArea(*stored, false, false);
                ShowBordersNotice();
            }
            e.selectedArea = stored;
            e.activeTable = stored->areaKind == AREA_TABLE ? stored : nullptr;
        }
    }
    e.newArea.width = e.newArea.height = 0.0f;
    return true;
}

void CAreaDrawTool::PaintLine(QPainter& painter, const TableOnScreen& frame)
{
    const CAreaEditor& e = editor;
    if (!e.lineGrabbed || !e.buttonHeld)
        return;
    // Only between the two borders across the grabbed line.
    const QPointF q = Host().ViewToPage(e.dragPoint, frame.page);
    const bool inside = e.grabbedRowLine ? (q.y() >= frame.top.y && q.y() <= frame.bottom.y)
                                         : (q.x() >= frame.left.x && q.x() <= frame.right.x);
    if (!inside)
        return;
    painter.setPen(QPen(kTableOutline, 1.0));
    // A row line runs along the top border, a column line along the left one.
    if (e.grabbedRowLine != Turned(frame.rotation))
        frame.DrawAcross(painter, e.dragPoint.y());
    else
        frame.DrawDown(painter, e.dragPoint.x());
}
