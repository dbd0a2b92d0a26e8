/*
 * Keeps the state of area editing on a preview and shares it with five tools, one for each mode. A
 * left press first selects the area under the pointer, then goes to the current tool; drags,
 * scrolls and the release go straight to that tool, which works on the editor's fields. Page
 * geometry, the areas and table analysis belong to the host, so the area pointers held here are
 * borrowed. PaintPage draws from the same state. Merging and splitting change the table through
 * the host, then select its cells anew.
 */
#include "ui/preview/AreaEditor.h"

#include "analysis/tables/Rulings.h"
#include "ui/preview/AreaDrawTool.h"
#include "ui/preview/LineAddTool.h"
#include "ui/preview/LineRemoveTool.h"
#include "ui/preview/PDFPreview.h"
#include "ui/skin/SkinArt.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Written as alpha, red, green, blue: the area fills' alpha of 0x19 is 25 of 255, about a tenth,
// so the page shows through.
const QColor kImageOutline = QColor::fromRgba(0xFF800080);
const QColor kGrid = QColor::fromRgba(0x330000CC);
const QColor kHandleOutline = QColor::fromRgba(0xFF4C4C4C);
const QColor kImageFill = QColor::fromRgba(0x19800080);
const QColor kTableFill = QColor::fromRgba(0x19004C80);
const QColor kSelectionFill = QColor::fromRgba(0x52003366);
const QColor kHandleFill = QColor::fromRgba(0xFFECECEC);

// Menu item ids of the preview's context menus.
enum : int {
    ID_SPLIT_CELL = 32783,
    ID_MERGE_CELLS = 32784,
    ID_AUTO_ON = 32864,
    ID_AUTO_OFF = 32865,
    ID_REMOVE_SELECTED = 32868,
    ID_ANALYSE_BORDER = 32841,
    ID_ANALYSE_STRUCTURE = 32842,
    ID_ANALYSE_DATA = 32830,
    ID_MODE_1 = 32802,
    ID_MODE_2 = 32803,
    ID_MODE_3 = 32798,
    ID_MODE_4 = 32799,
    ID_MODE_5 = 32804,
};

int Trunc(float value) { return static_cast<int>(value); }

// Left and top edges included, right and bottom excluded.
bool Contains(int left, int top, int right, int bottom, int x, int y)
{
    return x >= left && x < right && y >= top && y < bottom;
}

// Searches depth first through the submenus, the first match winning. An action without data reads
// as 0, which is none of the ids; the result is null when the id is absent.
QAction* FindAction(QMenu& menu, int id)
{
    for (QAction* action : menu.actions()) {
        if (action->data().toInt() == id)
            return action;
        if (action->menu() != nullptr) {
            if (QAction* inner = FindAction(*action->menu(), id))
                return inner;
        }
    }
    return nullptr;
}

}  // namespace

// Probes the left edge of the view. A point that misses the pages is tried again 10 pixels further
// in: with height 600, first at y 600, then at 590. The first page falls back to 1, whereas last
// may come back below 1, and the caller must allow for that.
std::pair<int, int> AreaEditorHost::PagesInView(int height)
{
    int first = PageAtPoint(QPoint(0, 0));
    if (first < 1)
        first = PageAtPoint(QPoint(0, 10));
    if (first < 1)
        first = 1;
    int last = PageAtPoint(QPoint(0, height));
    if (last < 1)
        last = PageAtPoint(QPoint(0, height - 10));
    return {first, last};
}

void DisableAreaEditButtons(AreaToolButtons& buttons)
{
    for (const AreaToolLook& look : AreaToolRow())
        buttons.EnableButton(look.tool, false);
}

// The tools stand in the order of the modes, since Tool() finds them by mode - 1; a new tool must
// be put at its mode's place. They refer back to this editor, so it must stay where it was made.
// buttons may be null.
CAreaEditor::CAreaEditor(AreaEditorHost& host, AreaToolButtons* buttons)
    : host(host),
      buttons(buttons),
      tools{std::make_unique<CAreaDrawTool>(*this, AREA_TABLE), std::make_unique<CAreaDrawTool>(*this, AREA_IMAGE),
            std::make_unique<CLineAddTool>(*this, true), std::make_unique<CLineAddTool>(*this, false),
            std::make_unique<CLineRemoveTool>(*this)}
{
    newArea.width = 0.0f;
    newArea.height = 0.0f;
}

CAreaEditor::~CAreaEditor() = default;

AreaTool& CAreaEditor::Tool()
{
    // Mode 3 gives tools[2]; a mode outside the range gets the table-area tool, so callers need no
    // null check.
    const bool known = mode >= EDITMODE_TABLE_AREA && mode <= EDITMODE_REMOVE_LINE;
    return *tools[static_cast<std::size_t>(known ? mode - 1 : 0)];
}

void CAreaEditor::Enable(AreaToolId tool, bool enabled)
{
    if (buttons != nullptr)
        buttons->EnableButton(tool, enabled);
}

void CAreaEditor::SetCursor(EditorCursor shape, QWidget* window)
{
    cursor = shape;
    if (window == nullptr)
        return;
    switch (shape) {
    case EditorCursor::Arrow: window->setCursor(Qt::ArrowCursor); break;
    case EditorCursor::SizeNWSE: window->setCursor(Qt::SizeFDiagCursor); break;
    case EditorCursor::SizeNESW: window->setCursor(Qt::SizeBDiagCursor); break;
    case EditorCursor::SizeWE: window->setCursor(Qt::SizeHorCursor); break;
    case EditorCursor::SizeNS: window->setCursor(Qt::SizeVerCursor); break;
    case EditorCursor::SizeAll: window->setCursor(Qt::SizeAllCursor); break;
    case EditorCursor::Cross: window->setCursor(Qt::CrossCursor); break;
    case EditorCursor::Hand: window->setCursor(Qt::PointingHandCursor); break;
    case EditorCursor::No: window->setCursor(Qt::ForbiddenCursor); break;
    case EditorCursor::RemoveLine: window->setCursor(SkinCursor(266)); break;
    }
}

void CAreaEditor::ResetAreaSelection()
{
    // These pointers refer to areas of the host and must be dropped before the host deletes them.
    // The row and column numbers of cellSelection stay, and count for nothing while its area is
    // null.
    selectedArea = nullptr;
    activeTable = nullptr;
    cellSelection.area = nullptr;
    cellSelection.cells.clear();
    zone = 0;
    resizing = false;
    creating = false;
    buttonHeld = false;
    lineGrabbed = false;
    hoverPoint = QPoint();
    newArea.width = 0.0f;
    newArea.height = 0.0f;
}

void CAreaEditor::SetMode(int value)
{
    // Without this the new tool would find a grab, a drag or a half-drawn area left by the old
    // one.
    ResetAreaSelection();
    mode = value;
}

void CAreaEditor::ShowEditNotice()
{
    // The first edits bring the tips; once the host answers true they stop, and later edits ask
    // about border detection instead.
    if (showModifyTips) {
        if (host.ShowModifyTips())
            showModifyTips = false;
    } else {
        ShowBordersNotice();
    }
}

void CAreaEditor::ShowBordersNotice()
{
    // A refusal is not stored, so the question returns at the next notice; consent ends it.
    if (!bordersMethod && host.AskSwitchToBorderDetection())
        bordersMethod = true;
}

PageArea* CAreaEditor::FindAreaAt(int page, QPoint point)
{
    const QPointF q = host.ViewToPage(point, page);
    const int px = Trunc(static_cast<float>(q.x()));
    const int py = Trunc(static_cast<float>(q.y()));
    // Of overlapping areas the first in the host's order wins. The margin of 4 lets a press just
    // outside the outline still find the area: x 100.6 with width 50.7 covers 96 to 153.
    for (PageArea* area : host.GetPageAreas(page)) {
        const int left = Trunc(area->x);
        const int top = Trunc(area->y);
        if (Contains(left - 4, top - 4, left + Trunc(area->width) + 4, top + Trunc(area->height) + 4, px, py))
            return area;
    }
    return nullptr;
}

// Numbers the zones down the columns: 1, 2, 3 on the left side, 4, 5, 6 in the middle and 7, 8, 9
// on the right, with 5 the inside and 0 a miss. It also prepares a resize: grabOffset is the way
// from the pointer to the grabbed corner or edge, fixedCorner the corner that stays. A miss leaves
// both as they were, and zone 5 sets the offset alone.
int CAreaEditor::HitTestHandles(const PageArea& area, QPoint point)
{
    const QPointF q = host.ViewToPage(point, area.page);
    const int px = Trunc(static_cast<float>(q.x()));
    const int py = Trunc(static_cast<float>(q.y()));
    const float x = area.x;
    const float y = area.y;
    const float w = area.width;
    const float h = area.height;
    const int l = Trunc(x);
    const int t = Trunc(y);
    const int r = Trunc(x + w);
    const int b = Trunc(y + h);
    const auto corner = [&](int cx, int cy) { return Contains(cx - 4, cy - 4, cx + 4, cy + 4, px, py); };
    struct Zone {
        int number;
        bool hit;
        QPointF offset;
        QPointF fixed;
    };
    const float fx = static_cast<float>(px);
    const float fy = static_cast<float>(py);
    // Corners come before edges because the strips overlap them: one point inside the top-left
    // corner also lies in zones 2 and 4. The inside is tested last, as it overlaps the inner part
    // of these.
    const Zone zones[] = {
        {1, corner(l, t), {x - fx, y - fy}, {x + w, y + h}},
        {3, corner(l, b), {x - fx, y + h - fy}, {x + w, y}},
        {7, corner(r, t), {x + w - fx, y - fy}, {x, y + h}},
        {9, corner(r, b), {x + w - fx, y + h - fy}, {x, y}},
        {2, Contains(l - 3, std::min(t, b), l + 3, std::max(t, b), px, py), {x - fx, 0}, {x + w, y + h}},
        {4, Contains(std::min(l, r), t - 3, std::max(l, r), t + 3, px, py), {0, y - fy}, {x + w, y + h}},
        {8, Contains(r - 3, std::min(t, b), r + 3, std::max(t, b), px, py), {x + w - fx, 0}, {x, y}},
        {6, Contains(std::min(l, r), b - 3, std::max(l, r), b + 3, px, py), {0, y + h - fy}, {x, y}},
    };
    for (const Zone& candidate : zones) {
        if (candidate.hit) {
            grabOffset = candidate.offset;
            fixedCorner = candidate.fixed;
            return candidate.number;
        }
    }
    if (Contains(l, t, r, b, px, py)) {
        grabOffset = QPointF(0, 0);
        return 5;
    }
    return 0;
}

bool CAreaEditor::OnLButtonDown(QPoint point)
{
    buttonHeld = false;
    const int page = host.PageAtPoint(point);
    if (page < 1)
        return false;
    pressPoint = host.ViewToPage(point, page);
    bool redraw = false;
    PageArea* area = FindAreaAt(page, point);
    if (area == nullptr) {
        cellSelection.area = nullptr;
        activeTable = nullptr;
        redraw = selectedArea != nullptr;
        selectedArea = nullptr;
    } else {
        selectedArea = area;
        activeTable = area->areaKind == AREA_TABLE ? area : nullptr;
        redraw = true;
    }
    const int rotation = host.GetPageRotation(page);
    // The tool is called last, because the draw tool's Press reads selectedArea and activeTable as
    // set above.
    return Tool().Press(ToolPoint{point, page, pressPoint, rotation, area}, redraw);
}

bool CAreaEditor::OnDrag(QPoint point)
{
    return Tool().Drag(point);
}

bool CAreaEditor::ContinueDragAfterScroll(QPoint point)
{
    return Tool().FollowScroll(point);
}

bool CAreaEditor::OnLButtonUp(QPoint point)
{
    return Tool().Release(point);
}

// Selects the area for the context menu without calling a tool. The result is true when the
// selected area changed, so a second click on the same area returns false.
bool CAreaEditor::OnRButtonDown(QPoint point)
{
    buttonHeld = false;
    const int page = host.PageAtPoint(point);
    if (page < 1)
        return false;
    pressPoint = host.ViewToPage(point, page);
    PageArea* area = FindAreaAt(page, point);
    if (area == nullptr) {
        cellSelection.area = nullptr;
        cellSelection.cells.clear();
        activeTable = nullptr;
        const bool had = selectedArea != nullptr;
        selectedArea = nullptr;
        return had;
    }
    if (area == selectedArea)
        return false;
    selectedArea = area;
    activeTable = area->areaKind == AREA_TABLE ? area : nullptr;
    return true;
}

bool CAreaEditor::OnMouseMove(QPoint point, QWidget* window)
{
    const int page = host.PageAtPoint(point);
    if (page < 1)
        return false;
    hoverPoint = point;
    // The draw tool sets this again if a line lies under the pointer. A call during a drag would
    // lose the grab, so moves with the button down belong to OnDrag.
    lineGrabbed = false;
    bool redraw = false;
    PageArea* area = FindAreaAt(page, point);
    PageArea* table = area != nullptr && area->areaKind == AREA_TABLE ? area : nullptr;
    if (table != activeTable) {
        // Leaving a table asks for a redraw; entering one from outside does not.
        redraw = activeTable != nullptr;
        activeTable = table;
    }
    const int rotation = host.GetPageRotation(page);
    const QPointF q = host.ViewToPage(point, page);
    return Tool().Move(ToolPoint{point, page, q, rotation, area}, window, redraw);
}

QRect CPDFPreview::AreaViewRect(AreaEditorHost& host, const PageArea& area)
{
    const QPoint a = host.PageToView(QPointF(area.x, area.y), area.page);
    const QPoint b = host.PageToView(QPointF(area.x + area.width, area.y + area.height), area.page);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

void CAreaEditor::PaintArea(QPainter& painter, const PageArea& area, bool selected)
{
    const bool table = area.areaKind == AREA_TABLE;
    const QRect box = CPDFPreview::AreaViewRect(host, area);
    const int l = box.left();
    const int t = box.top();
    // A QRect made from two corners includes both, so x 10 to 50 is 41 wide; taking 1 off gives
    // back the corner at 50.
    const int r = box.left() + box.width() - 1;
    const int b = box.top() + box.height() - 1;
    painter.fillRect(QRectF(l, t, r - l, b - t), table ? kTableFill : kImageFill);
    painter.setPen(QPen(table ? kTableOutline : kImageOutline, 1.0));
    painter.setBrush(Qt::NoBrush);
    // Through the pixels' centres, so that antialiasing keeps the one-pixel
    // outline in its full colour.
    const QPointF lt(l + 0.5, t + 0.5);
    const QPointF rt(r + 0.5, t + 0.5);
    const QPointF rb(r + 0.5, b + 0.5);
    const QPointF lb(l + 0.5, b + 0.5);
    painter.drawLine(lt, rt);
    painter.drawLine(rt, rb);
    painter.drawLine(rb, lb);
    painter.drawLine(lb, lt);

    if (table && area.table != nullptr) {
        const auto& rows = area.table->rowLines;
        const auto& columns = area.table->columnLines;
        // The first and last lines are the table's own borders, already drawn as the outline: of 4
        // lines, 1 and 2 are painted. Writing i + 1 < size() keeps an empty list from wrapping
        // below zero.
        for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
            const float row = rows[i];
            painter.setPen(QPen(kGrid, 1.0));
            painter.drawLine(host.PageToView(QPointF(area.x, row), area.page),
                             host.PageToView(QPointF(area.x + area.width, row), area.page));
            painter.setPen(QPen(kTableOutline, 1.0));
            // Where a ruling lies on the grid line, that stretch is painted over in the strong
            // colour, at the line's own height. The break relies on the rulings being sorted by y,
            // and in the column loop by x.
            for (const ShapeSegment* ruling : area.horizontalRulings) {
                const RectF rb = RulingBox(*ruling);
                if (rb.y > row + kTableLineMargin)
                    break;
                if (std::fabs(rb.y - row) < kTableLineMargin)
                    painter.drawLine(host.PageToView(QPointF(rb.x, row), area.page),
                                     host.PageToView(QPointF(rb.x + rb.width, row), area.page));
            }
        }
        for (std::size_t i = 1; i + 1 < columns.size(); ++i) {
            const float column = columns[i];
            painter.setPen(QPen(kGrid, 1.0));
            painter.drawLine(host.PageToView(QPointF(column, area.y), area.page),
                             host.PageToView(QPointF(column, area.y + area.height), area.page));
            painter.setPen(QPen(kTableOutline, 1.0));
            for (const ShapeSegment* ruling : area.verticalRulings) {
                const RectF rb = RulingBox(*ruling);
                if (rb.x > column + kTableLineMargin)
                    break;
                if (std::fabs(rb.x - column) < kTableLineMargin)
                    painter.drawLine(host.PageToView(QPointF(column, rb.y), area.page),
                                     host.PageToView(QPointF(column, rb.y + rb.height), area.page));
            }
        }
    }
    if (selected) {
        const int mx = l + (r - l) / 2;
        const int my = t + (b - t) / 2;
        // Eight round handles in view pixels, so their size does not follow the zoom. A box of 6
        // at l - 3 has its centre on the corner; at the right and bottom corners it sits one pixel
        // further in.
        const QPoint outlines[] = {{l - 3, t - 3}, {l - 3, b - 4}, {r - 4, t - 3}, {r - 4, b - 4},
                                   {l - 3, my - 4}, {mx - 3, t - 3}, {r - 4, my - 3}, {mx - 3, b - 4}};
        for (const QPoint& at : outlines) {
            painter.setPen(QPen(kHandleOutline, 2.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRect(at.x(), at.y(), 6, 6));
            painter.setPen(Qt::NoPen);
            painter.setBrush(kHandleFill);
            painter.drawEllipse(QRect(at.x() + 1, at.y() + 1, 4, 4));
        }
    }
}

// Needs a selection that has an area; PaintPage checks that. Row n lies between rowLines[n - 1]
// and rowLines[n], so rows 2 to 3 run from rowLines[1] to rowLines[3]; columns work alike.
void CAreaEditor::PaintCellSelection(QPainter& painter)
{
    const PageArea& area = *cellSelection.area;
    if (area.table == nullptr || cellSelection.firstRow < 1 || cellSelection.firstColumn < 1 ||
        cellSelection.lastRow < 1 || cellSelection.lastColumn < 1)
        return;
    const auto& rows = area.table->rowLines;
    const auto& columns = area.table->columnLines;
    const auto row = static_cast<std::size_t>(cellSelection.lastRow);
    const auto column = static_cast<std::size_t>(cellSelection.lastColumn);
    if (row >= rows.size() || column >= columns.size())
        return;
    const float x0 = static_cast<float>(Trunc(columns[static_cast<std::size_t>(cellSelection.firstColumn - 1)]));
    const float y0 = static_cast<float>(Trunc(rows[static_cast<std::size_t>(cellSelection.firstRow - 1)]));
    const float x1 = static_cast<float>(Trunc(columns[column]));
    const float y1 = static_cast<float>(Trunc(rows[row]));
    const QPoint a = host.PageToView(QPointF(x0, y0), area.page);
    const QPoint b = host.PageToView(QPointF(x1, y1), area.page);
    painter.fillRect(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                           QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y()))),
                     kSelectionFill);
}

void CAreaEditor::PaintLinePreview(QPainter& painter, int page, int rotation)
{
    const PageArea& table = *activeTable;
    if (table.leftBorder == nullptr || table.topBorder == nullptr || table.rightBorder == nullptr ||
        table.bottomBorder == nullptr)
        return;
    // Filled by position, so the borders must come in this order: top, left, bottom, right. The
    // four end points are set below.
    TableOnScreen frame{table, page, rotation, RulingBox(*table.topBorder), RulingBox(*table.leftBorder),
                        RulingBox(*table.bottomBorder), RulingBox(*table.rightBorder), {}, {}, {}, {}};
    const bool turned = Turned(rotation);
    // On a turned page the left border runs across the screen and the top one down it, so they
    // change roles for DrawAcross and DrawDown.
    const RectF across = turned ? frame.left : frame.top;
    const RectF down = turned ? frame.top : frame.left;
    frame.acrossA = host.PageToView(QPointF(across.x, across.y), page);
    frame.acrossB = host.PageToView(QPointF(across.x + across.width, across.y + across.height), page);
    frame.downA = host.PageToView(QPointF(down.x, down.y), page);
    frame.downB = host.PageToView(QPointF(down.x + down.width, down.y + down.height), page);
    Tool().PaintLine(painter, frame);
}

void CAreaEditor::PaintPage(QImage& view, const std::vector<PageArea*>& areas, int page, int rotation)
{
    QPainter painter(&view);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const PageArea* area : areas)
        PaintArea(painter, *area, area == selectedArea);
    // Waits for a drag, so a plain click shows nothing. newArea belongs to the editor and not to
    // the page's list, so it is painted separately.
    if (creating && buttonHeld && newArea.page == page)
        PaintArea(painter, newArea, false);
    if (activeTable != nullptr && activeTable->page == page)
        PaintLinePreview(painter, page, rotation);
    if (cellSelection.area != nullptr && cellSelection.area->page == page)
        PaintCellSelection(painter);
}

void CAreaEditor::PrepareContextMenu(QMenu& menu, bool documentShown, bool autoDetect) const
{
    const auto act = [&menu](int id) { return FindAction(menu, id); };
    if (QAction* a = act(ID_SPLIT_CELL))
        a->setEnabled(SelectionHasMergedCell());
    if (QAction* a = act(ID_MERGE_CELLS))
        a->setEnabled(cellSelection.area != nullptr && cellSelection.cells.size() >= 2);
    // Check marks are taken away here and never set, so the menu must arrive with both items of
    // this pair and the five modes checked.
    if (QAction* a = act(!documentShown || autoDetect ? ID_AUTO_OFF : ID_AUTO_ON))
        a->setChecked(false);
    // These are disabled but never enabled again here, so a reused menu has to be reset first.
    if (selectedArea == nullptr) {
        for (int id : {ID_REMOVE_SELECTED, ID_ANALYSE_BORDER, ID_ANALYSE_STRUCTURE, ID_ANALYSE_DATA})
            if (QAction* a = act(id))
                a->setEnabled(false);
    }
    const int modeIds[] = {ID_MODE_1, ID_MODE_2, ID_MODE_3, ID_MODE_4, ID_MODE_5};
    for (int m = 1; m <= 5; ++m) {
        if (m != mode)
            if (QAction* a = act(modeIds[m - 1]))
                a->setChecked(false);
    }
}

bool CAreaEditor::SelectionHasMergedCell() const
{
    if (cellSelection.area == nullptr)
        return false;
    for (const LogicTableCell* cell : cellSelection.cells) {
        if (cell->firstRow != cell->lastRow || cell->firstColumn != cell->lastColumn)
            return true;
    }
    return false;
}

bool CAreaEditor::MergeSelectedCells()
{
    PageArea* area = cellSelection.area;
    // At least two rows or two columns are needed: row 2 to 2 with columns 1 to 3 passes, a single
    // cell does not.
    if (area == nullptr || (cellSelection.firstRow >= cellSelection.lastRow &&
                            cellSelection.firstColumn >= cellSelection.lastColumn))
        return false;
    host.MergeCells(*area, cellSelection);
    host.RebuildTableGrid(*area);
    // Selecting again after the rebuild renews the list of cells, on which the test for a merged
    // cell below depends.
    host.SelectCells(*area, cellSelection);
    if (SelectionHasMergedCell())
        Enable(AreaToolId::SplitCells, true);
    Enable(AreaToolId::MergeCells, false);
    ShowEditNotice();
    return true;
}

bool CAreaEditor::SplitSelectedCells()
{
    PageArea* area = cellSelection.area;
    if (area == nullptr)
        return false;
    // Read before the host touches the table, since the new corners below are worked out from the
    // cells as they were selected.
    const int firstRow = cellSelection.firstRow;
    const int firstColumn = cellSelection.firstColumn;
    const int lastRow = cellSelection.lastRow;
    const int lastColumn = cellSelection.lastColumn;
    host.SplitCells(*area, cellSelection);
    host.RebuildTableGrid(*area);
    if (area->table != nullptr && firstRow >= 1 && firstColumn >= 1) {
        const auto& rows = area->table->rowLines;
        const auto& columns = area->table->columnLines;
        if (static_cast<std::size_t>(lastRow) < rows.size() && static_cast<std::size_t>(lastColumn) < columns.size()) {
            cellSelection.x0 = columns[static_cast<std::size_t>(firstColumn - 1)] + 3.6f;
            cellSelection.y0 = rows[static_cast<std::size_t>(firstRow - 1)] + 3.6f;
            cellSelection.x1 = columns[static_cast<std::size_t>(lastColumn)] - 3.6f;
            cellSelection.y1 = rows[static_cast<std::size_t>(lastRow)] - 3.6f;
        }
    }
    host.SelectCells(*area, cellSelection);
    if (cellSelection.cells.size() >= 2)
        Enable(AreaToolId::MergeCells, true);
    Enable(AreaToolId::SplitCells, false);
    ShowEditNotice();
    return true;
}

void CAreaEditor::SetLocked(bool locked)
{
    if (locked) {
        for (const AreaToolLook& look : AreaToolRow())
            Enable(look.tool, false);
        // With the cell selection gone, MergeSelectedCells and SplitSelectedCells return false
        // while the editor is locked.
        selectedArea = nullptr;
        zone = 0;
        cellSelection.area = nullptr;
        cellSelection.cells.clear();
        return;
    }
    for (const AreaToolId tool : {AreaToolId::RecognizeTable, AreaToolId::RotateLeft, AreaToolId::RotateRight,
                                  AreaToolId::DrawTable, AreaToolId::AddRowLine, AreaToolId::AddColumnLine,
                                  AreaToolId::DeleteLine, AreaToolId::DrawImage})
        Enable(tool, true);
    // These two wait for a cell selection. DeleteGrid is left as it was; UpdateEditButtons sets
    // it.
    Enable(AreaToolId::MergeCells, false);
    Enable(AreaToolId::SplitCells, false);
}

// Belongs after a change of selection: three buttons follow it, under the same conditions as the
// matching menu items in PrepareContextMenu. The rotate buttons are hidden on each call.
void CAreaEditor::UpdateEditButtons()
{
    if (buttons != nullptr) {
        buttons->ShowButton(AreaToolId::RotateLeft, false);
        buttons->ShowButton(AreaToolId::RotateRight, false);
    }
    Enable(AreaToolId::DeleteGrid, selectedArea != nullptr);
    Enable(AreaToolId::MergeCells, cellSelection.area != nullptr && cellSelection.cells.size() >= 2);
    Enable(AreaToolId::SplitCells, SelectionHasMergedCell());
}
