// The area and table services of the shown document: what the area editor
// and the preview's commands change in a document record. Bound to one record
// or to none, when every service does nothing and the queries answer 0, -1 or
// null. Every change of a record's areas happens under the document list's
// lock; whatever removes or replaces areas first calls the reset hook, so
// that the editor drops its pointers into the lists before they change.
// The view mapping (PageAtPoint, ViewToPage, PageToView) is the window's.
#pragma once

#include "model/TextMeasureCallback.h"
#include "ui/preview/AreaEditor.h"

#include <functional>

// The measurer the document records give their own engines for the analysis
// of a table area: the display's text measurement.
extern TextMeasureCallback g_textMeasureCallback;

class CDocumentItem;
class CDocumentList;
class QWidget;

class CDocumentAreaServices : public AreaEditorHost {
public:
    explicit CDocumentAreaServices(const CDocumentList* list = nullptr);

    // Shows another document, or none; the editor's pointers are dropped first.
    void SetDocument(CDocumentItem* item);
    CDocumentItem* Document() const { return document; }
    // Open: a document is bound and it is not locked, or has a password.
    bool IsOpen() const;
    // Called before any area is removed or replaced.
    void SetResetHook(std::function<void()> hook) { resetSelection = std::move(hook); }
    void SetNoticeParent(QWidget* parent) { noticeParent = parent; }
    // Tests put their answers here in place of the modal notices.
    void SetNotices(std::function<bool()> tableEditNotice, std::function<bool()> switchQuestion);

    int GetPageRotation(int page) override;
    // True while the 1-based page's tables were neither detected nor edited;
    // false for a page out of range, no document or a locked one.
    bool IsPageUndetected(int page) const;
    std::vector<PageArea*> GetPageAreas(int page) override;
    std::unique_ptr<PageArea> NewPageArea() override;
    PageArea* AddPageArea(std::unique_ptr<PageArea> area) override;
    void DeletePageArea(PageArea* area);
    void DeleteAllAreas();
    void AddTableLine(PageArea& area, float x, float y, float width, float height) override;
    int FindRowLine(PageArea& area, float x, float y) override;
    int FindColumnLine(PageArea& area, float x, float y) override;
    void RemoveRowLine(PageArea& area, int index) override;
    void RemoveColumnLine(PageArea& area, int index) override;
    void MoveRowLine(PageArea& area, int index, float y) override;
    void MoveColumnLine(PageArea& area, int index, float x) override;
    int SelectCells(PageArea& area, CellSelection& selection) override;
    void MergeCells(PageArea& area, CellSelection& selection) override;
    void SplitCells(PageArea& area, CellSelection& selection) override;
    int AnalyseArea(PageArea& area, bool byStructure, bool byData) override;
    void RebuildTableGrid(PageArea& area) override;
    bool ShowModifyTips() override;
    bool AskSwitchToBorderDetection() override;

    // Commands that replace a page's or every page's table areas.
    bool DetectTablesOnPage(int page);
    // The table areas of the 1-based page go to every other page, each copy
    // cut to its page (CDocumentItem::ApplyTableAreasOfPage).
    void ApplyLayoutOfPageToAllPages(int page);
    // One page's work of a walk over every page of the bound document, for
    // the walk's own thread: detect the page's tables, or re-analyse each of
    // its table areas in list order (image areas stay). It keeps to the
    // record's lock rule and touches no widget. Empty when nothing is open.
    std::function<void(int page)> WalkPageWork(bool detectMode, bool byStructure, bool byData) const;
    bool IsSelectedOcrEnabled() const;

private:
    void ResetSelection();

    const CDocumentList* list;
    CDocumentItem* document = nullptr;
    std::function<void()> resetSelection;
    std::function<bool()> tableEditNotice;
    std::function<bool()> switchQuestion;
    QWidget* noticeParent = nullptr;
};
