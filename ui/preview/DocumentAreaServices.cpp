/*
 * Carries out the area editor's requests on the shown document. A typical call checks that the
 * document is usable and the page in range, takes the document list's lock and passes the work to
 * the table editing functions or to the document. Calls that may drop or replace areas first have
 * the editor forget its pointers into the lists. Analysis and detection are handed the list
 * instead of running under a lock taken here. The user's answers to the two notices are also
 * written to the registry.
 */
#include "ui/preview/DocumentAreaServices.h"

#include "analysis/tables/TableEditing.h"
#include "batch/DocumentItem.h"
#include "batch/DocumentList.h"
#include "platform/TextMeasure.h"
#include "ui/controls/RegistrySettings.h"
#include "ui/preview/PreviewNotices.h"

#include <algorithm>
#include <mutex>

// Fixed before any thread starts, so every thread reads it without a lock.
TextMeasureCallback g_textMeasureCallback = MeasureTextExtent;

namespace {

// Without a list the returned lock owns no mutex and the caller simply runs unlocked. Callers must
// keep the result in a named variable, since a discarded temporary would unlock at once.
std::unique_lock<std::mutex> LockAreas(const CDocumentList* list)
{
    return list != nullptr ? list->Lock() : std::unique_lock<std::mutex>();
}

void WriteSetting(const wchar_t* name, const wchar_t* value)
{
    const std::wstring text(value);
    WriteRegistrySetting(IsRunningUnderWow64(), name, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

CDocumentAreaServices::CDocumentAreaServices(const CDocumentList* list) : list(list)
{
    // Both defaults read noticeParent when they are called, so it may be set after construction.
    // They hold this object's address, so they are good only while it lives at that place.
    tableEditNotice = [this] { return ShowTableEditNotice(noticeParent); };
    switchQuestion = [this] { return AskSwitchToBorderQuestion(noticeParent); };
}

void CDocumentAreaServices::SetNotices(std::function<bool()> tableEdit, std::function<bool()> question)
{
    tableEditNotice = std::move(tableEdit);
    switchQuestion = std::move(question);
}

// Does nothing until a callback is set. Callers run it before they take the list's lock: the mutex
// is not recursive, so a callback that came back to a locking service would hang.
void CDocumentAreaServices::ResetSelection()
{
    if (resetSelection)
        resetSelection();
}

void CDocumentAreaServices::SetDocument(CDocumentItem* item)
{
    // Must come before the switch, while the old document is still the current one, because the
    // editor's pointers lead into its lists.
    ResetSelection();
    document = item;
}

bool CDocumentAreaServices::IsOpen() const
{
    return document != nullptr && document->IsUsable();
}

int CDocumentAreaServices::GetPageRotation(int page)
{
    if (!IsOpen() || page < 1 || page > static_cast<int>(document->pageRotations.size()))
        return 0;
    const auto lock = LockAreas(list);
    // Pages count from 1 and the stored entries from 0, so page 1 reads entry 0. A page out of
    // range was answered above with 0, an upright page.
    return document->pageRotations.Get(static_cast<size_t>(page - 1));
}

bool CDocumentAreaServices::IsPageUndetected(int page) const
{
    if (!IsOpen() || page < 1 || page > static_cast<int>(document->undetectedPages.size()))
        return false;
    const auto lock = LockAreas(list);
    return document->undetectedPages.Get(static_cast<size_t>(page - 1));
}

std::vector<PageArea*> CDocumentAreaServices::GetPageAreas(int page)
{
    std::vector<PageArea*> areas;
    if (!IsOpen() || page < 1 || page > static_cast<int>(document->pageAreas.size()))
        return areas;
    const auto lock = LockAreas(list);
    // The editor selects and changes what it is handed: the page takes its
    // own list (copies of the shared table areas) when it has none, and
    // there are copies to take.
    const PageAreaLists::AreaList* own = document->pageAreas.ListWithAreas(static_cast<size_t>(page - 1));
    if (own == nullptr)
        return areas;
    // The pointers are copied out but the page's list keeps ownership. They outlast the lock and
    // stay good until an area is removed or replaced, which is why the selection is reset before
    // that.
    for (const auto& area : *own)
        areas.push_back(area.get());
    return areas;
}

std::unique_ptr<PageArea> CDocumentAreaServices::NewPageArea()
{
    if (!IsOpen())
        return nullptr;
    // A fresh record of its own: never a copy sharing another area's lines or table.
    auto area = std::make_unique<PageArea>();
    // Page -1 marks an area not yet placed. AddPageArea refuses it until the caller has set a real
    // page.
    area->page = -1;
    area->areaKind = AREA_TABLE;
    return area;
}

PageArea* CDocumentAreaServices::AddPageArea(std::unique_ptr<PageArea> area)
{
    if (!IsOpen() || !area || area->page < 1 || area->page > static_cast<int>(document->pageAreas.size()))
        return nullptr;
    // Taken before the move, which leaves `area` null. On a refusal above, the area is destroyed
    // with the parameter, so the caller must not go on using a pointer to it.
    PageArea* stored = area.get();
    const auto lock = LockAreas(list);
    document->AddArea(std::move(area));
    return stored;
}

// Searches the held list of each page by address and never reads through the pointer, so an area
// that is in none of them changes nothing. Erasing the entry destroys the area.
void CDocumentAreaServices::DeletePageArea(PageArea* area)
{
    if (!IsOpen() || area == nullptr)
        return;
    ResetSelection();
    const auto lock = LockAreas(list);
    // Only a page's own list holds areas the editor was handed.
    for (auto& [index, areas] : document->pageAreas.HeldLists())
        std::erase_if(areas, [area](const std::unique_ptr<PageArea>& owned) { return owned.get() == area; });
}

void CDocumentAreaServices::DeleteAllAreas()
{
    if (!IsOpen())
        return;
    ResetSelection();
    const auto lock = LockAreas(list);
    document->DeleteAllAreas();
}

void CDocumentAreaServices::AddTableLine(PageArea& area, float x, float y, float width, float height)
{
    if (!IsOpen())
        return;
    const auto lock = LockAreas(list);
    AddTableAreaRuling(area, x, y, width, height);
}

int CDocumentAreaServices::FindRowLine(PageArea& area, float x, float y)
{
    if (!IsOpen())
        return -1;
    const auto lock = LockAreas(list);
    return FindRowRulingAt(area, x, y);
}

int CDocumentAreaServices::FindColumnLine(PageArea& area, float x, float y)
{
    if (!IsOpen())
        return -1;
    const auto lock = LockAreas(list);
    return FindColumnRulingAt(area, x, y);
}

void CDocumentAreaServices::RemoveRowLine(PageArea& area, int index)
{
    if (!IsOpen())
        return;
    const auto lock = LockAreas(list);
    RemoveRowRuling(index, area);
}

void CDocumentAreaServices::RemoveColumnLine(PageArea& area, int index)
{
    if (!IsOpen())
        return;
    const auto lock = LockAreas(list);
    RemoveColumnRuling(index, area);
}

void CDocumentAreaServices::MoveRowLine(PageArea& area, int index, float y)
{
    if (!IsOpen())
        return;
    const auto lock = LockAreas(list);
    MoveRowRuling(index, area, y);
}

void CDocumentAreaServices::MoveColumnLine(PageArea& area, int index, float x)
{
    if (!IsOpen())
        return;
    const auto lock = LockAreas(list);
    MoveColumnRuling(index, area, x);
}

int CDocumentAreaServices::SelectCells(PageArea& area, CellSelection& selection)
{
    if (!IsOpen())
        return 0;
    const auto lock = LockAreas(list);
    SelectCellRange(selection, area);
    // The number of cells selected after the call, not the number added by it.
    return static_cast<int>(selection.cells.size());
}

void CDocumentAreaServices::MergeCells(PageArea& area, CellSelection& selection)
{
    if (!IsOpen())
        return;
    const auto lock = LockAreas(list);
    MergeSelectedCells(area, selection);
}

void CDocumentAreaServices::SplitCells(PageArea& area, CellSelection& selection)
{
    if (!IsOpen())
        return;
    const auto lock = LockAreas(list);
    SplitSelectedCells(area, selection);
}

// Takes no lock here: the document gets the list and locks it itself when it changes the area.
// Locking first would take the same mutex twice on one thread.
int CDocumentAreaServices::AnalyseArea(PageArea& area, bool byStructure, bool byData)
{
    if (!IsOpen())
        return 0;
    return document->AnalyseArea(area, byStructure, byData, list, g_textMeasureCallback) ? 1 : 0;
}

// A separate step from the line edit. FinishLineEdit asks for it after a line was added or
// removed, and each of the two calls takes and frees the lock on its own.
void CDocumentAreaServices::RebuildTableGrid(PageArea& area)
{
    if (!IsOpen())
        return;
    const auto lock = LockAreas(list);
    RebuildAreaTable(area);
}

bool CDocumentAreaServices::ShowModifyTips()
{
    // An unset notice counts as the answer no, and the setting then stays as it was.
    if (!tableEditNotice || !tableEditNotice())
        return false;
    WriteSetting(L"Show Modify Tips", L"0");
    return true;
}

bool CDocumentAreaServices::AskSwitchToBorderDetection()
{
    // The order matters: the document is tested only after the question has returned, so it is
    // judged as it stands once the user has answered.
    if (!switchQuestion || !switchQuestion() || !IsOpen())
        return false;
    // Only the options of the document's own format are changed. For a format other than Xlsx and
    // Csv neither the options nor the registry change, and the editor hears false.
    const FormatOptions offered = FormatTraitsOf(document->format).options;
    if (offered == FormatOptions::Xlsx)
        document->xlsxOptions.tableDetectMethod = TABLE_DETECT_BORDERS;
    else if (offered == FormatOptions::Csv)
        document->csvOptions.tableDetectMethod = TABLE_DETECT_BORDERS;
    else
        return false;
    WriteSetting(L"Table Detect Method", L"1");
    return true;
}

bool CDocumentAreaServices::DetectTablesOnPage(int page)
{
    if (!IsOpen())
        return false;
    ResetSelection();
    // Called without the lock, with the list passed along as for AnalyseArea.
    return document->DetectTablesOnPage(page, MeasureTextExtent, list);
}

void CDocumentAreaServices::ApplyLayoutOfPageToAllPages(int page)
{
    if (!IsOpen())
        return;
    ResetSelection();
    const auto lock = LockAreas(list);
    document->ApplyTableAreasOfPage(page);
}

// Returns the work to do for one page, to be called later page by page. With no open document the
// result is empty and must be tested before use, since calling an empty std::function throws. In
// detect mode byStructure and byData have no effect.
std::function<void(int)> CDocumentAreaServices::WalkPageWork(bool detectMode, bool byStructure, bool byData) const
{
    if (!IsOpen())
        return {};
    // The pointers are copied so that the work stays with this document even if another is shown
    // meanwhile. The document and the list must outlive the returned function.
    CDocumentItem* item = document;
    const CDocumentList* areas = list;
    if (detectMode)
        return [item, areas](int page) { item->DetectTablesOnPage(page, MeasureTextExtent, areas); };
    return [item, areas, byStructure, byData](int page) {
        // The tables are gathered first in a block of their own, so that the lock is free again
        // before AnalyseArea takes it. Image areas are left out.
        std::vector<PageArea*> tables;
        {
            const auto lock = LockAreas(areas);
            if (page < 1 || page > static_cast<int>(item->pageAreas.size()))
                return;
            const PageAreaLists::AreaList* own = item->pageAreas.ListWithAreas(static_cast<size_t>(page - 1));
            if (own == nullptr)
                return;
            for (const auto& area : *own)
                if (area->areaKind == AREA_TABLE)
                    tables.push_back(area.get());
        }
        // Each analysis builds the page outside the lock and changes the
        // area under it. Only this walk changes the lists while it runs.
        for (PageArea* area : tables)
            item->AnalyseArea(*area, byStructure, byData, areas, g_textMeasureCallback);
    };
}

bool CDocumentAreaServices::IsSelectedOcrEnabled() const
{
    // Any nonzero value counts as on. IsOpen stands first so that a null document is not read.
    return IsOpen() && document->ocr != 0;
}
