// The mouse-driven editor of table and image areas on the preview: drawing,
// selecting, resizing and moving areas, adding, moving and removing a table's
// lines, selecting, merging and splitting cells. It owns no page data: the
// areas belong to the shown document's record and every conversion between
// view pixels and page points and every change of an area list or a table
// goes through the host. Page points have y downward from the page's top.
//
// The editor keeps pointers into the record's area lists (selected area,
// active table, the cell selection's area). Whoever removes or replaces areas
// calls ResetAreaSelection first. Only the user-interface thread uses it.
#pragma once

#include "analysis/tables/TableEditing.h"
#include "model/PageRecords.h"
#include "ui/preview/AreaToolButtons.h"

#include <QImage>
#include <QPoint>
#include <QPointF>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AreaTool;
class QMenu;
class QWidget;

enum EditMode : int {
    EDITMODE_TABLE_AREA = 1,
    EDITMODE_IMAGE_AREA = 2,
    EDITMODE_ADD_ROW_LINE = 3,
    EDITMODE_ADD_COLUMN_LINE = 4,
    EDITMODE_REMOVE_LINE = 5,
};

// What the editor asks of the window that shows the document. Every service
// acts on the shown document and does nothing, or answers 0, -1 or null,
// when none is shown.
class AreaEditorHost {
public:
    virtual ~AreaEditorHost() = default;
    // The 1-based page under the view point, 0 for none.
    virtual int PageAtPoint(QPoint view) = 0;
    // The first and last 1-based page shown in the view's rows 0 to
    // `height`; first past last for none. Never more pages than show: a
    // document may hold billions. By default the pages at the view's left
    // edge, a row or ten rows in from its top and bottom; a host that lays
    // the pages out answers from its layout.
    virtual std::pair<int, int> PagesInView(int height);
    virtual QPointF ViewToPage(QPoint view, int page) = 0;
    virtual QPoint PageToView(QPointF point, int page) = 0;
    virtual int GetPageRotation(int page) = 0;
    // The page's areas; the list is the record's, read under its lock.
    virtual std::vector<PageArea*> GetPageAreas(int page) = 0;
    virtual std::unique_ptr<PageArea> NewPageArea() = 0;
    // Stores the area with its page; returns it, or null when it was not stored.
    virtual PageArea* AddPageArea(std::unique_ptr<PageArea> area) = 0;
    virtual void AddTableLine(PageArea& area, float x, float y, float width, float height) = 0;
    virtual int FindRowLine(PageArea& area, float x, float y) = 0;
    virtual int FindColumnLine(PageArea& area, float x, float y) = 0;
    virtual void RemoveRowLine(PageArea& area, int index) = 0;
    virtual void RemoveColumnLine(PageArea& area, int index) = 0;
    virtual void MoveRowLine(PageArea& area, int index, float y) = 0;
    virtual void MoveColumnLine(PageArea& area, int index, float x) = 0;
    virtual int SelectCells(PageArea& area, CellSelection& selection) = 0;
    virtual void MergeCells(PageArea& area, CellSelection& selection) = 0;
    virtual void SplitCells(PageArea& area, CellSelection& selection) = 0;
    virtual int AnalyseArea(PageArea& area, bool byStructure, bool byData) = 0;
    virtual void RebuildTableGrid(PageArea& area) = 0;
    // True when the user asked not to see the notice again.
    virtual bool ShowModifyTips() = 0;
    // True when the document switched to detection by table borders.
    virtual bool AskSwitchToBorderDetection() = 0;
};

// Greys every area tool.
void DisableAreaEditButtons(AreaToolButtons& buttons);

// The cursor the editor asks for: a Qt shape, or the remove-line cursor.
enum class EditorCursor { Arrow, SizeNWSE, SizeNESW, SizeWE, SizeNS, SizeAll, Cross, Hand, No, RemoveLine };

class CAreaEditor {
public:
    CAreaEditor(AreaEditorHost& host, AreaToolButtons* buttons = nullptr);
    CAreaEditor(const CAreaEditor&) = delete;
    CAreaEditor& operator=(const CAreaEditor&) = delete;
    ~CAreaEditor();

    // Each returns true when the preview must be repainted. What a mouse event
    // does in a mode is the mode's tool's business (AreaTool.h).
    bool OnLButtonDown(QPoint point);
    bool OnDrag(QPoint point);
    bool OnLButtonUp(QPoint point);
    bool OnMouseMove(QPoint point, QWidget* window = nullptr);
    bool OnRButtonDown(QPoint point);
    // The view scrolled under a held button; `point` is the cursor's position now.
    bool ContinueDragAfterScroll(QPoint point);

    // Draws the overlays of one page onto the view picture.
    void PaintPage(QImage& view, const std::vector<PageArea*>& areas, int page, int rotation);
    // Greys and unchecks the items of the preview's context menu (by their
    // ids in the actions' data). `autoDetectOff`: a document is shown and its
    // automatic detection is off.
    void PrepareContextMenu(QMenu& menu, bool documentShown, bool autoDetect) const;

    // Return true when the preview must be repainted at once.
    bool MergeSelectedCells();
    bool SplitSelectedCells();

    void SetLocked(bool locked);
    void UpdateEditButtons();
    bool SelectionHasMergedCell() const;
    PageArea* FindAreaAt(int page, QPoint point);
    int HitTestHandles(const PageArea& area, QPoint point);

    // Forgets every pointer into the area lists and every press in progress.
    void ResetAreaSelection();
    void SetMode(int value);

    int mode = EDITMODE_TABLE_AREA;
    PageArea newArea;
    PageArea* selectedArea = nullptr;
    QPointF pressPoint;
    QPoint dragPoint;
    bool resizing = false;
    bool buttonHeld = false;
    bool creating = false;
    bool grabbedRowLine = false;
    bool bordersMethod = true;
    int grabbedRow = 0;
    int grabbedColumn = 0;
    CellSelection cellSelection;
    int zone = 0;
    QPointF grabOffset;
    QPointF fixedCorner;
    QPoint hoverPoint;
    PageArea* activeTable = nullptr;
    bool lineGrabbed = false;
    bool showModifyTips = true;
    EditorCursor cursor = EditorCursor::Arrow;

private:
    // The tools change the editor's state and use its notices and cursor.
    friend class AreaTool;

    void ShowEditNotice();
    void ShowBordersNotice();
    void SetCursor(EditorCursor shape, QWidget* window);
    // The tool of the current mode; a value outside the modes draws tables.
    AreaTool& Tool();
    void PaintArea(class QPainter& painter, const PageArea& area, bool selected);
    // The current tool's line through the active table.
    void PaintLinePreview(QPainter& painter, int page, int rotation);
    void PaintCellSelection(QPainter& painter);
    void Enable(AreaToolId tool, bool enabled);

    AreaEditorHost& host;
    AreaToolButtons* buttons;
    // One tool per mode, by the mode's value less one.
    std::array<std::unique_ptr<AreaTool>, 5> tools;
};
