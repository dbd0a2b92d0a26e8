// The area tools of the main window and its commands over all pages and all
// areas of the shown document.
#include "app/AreaTools.h"

#include "app/DocwrightDlg.h"
#include "app/PreviewHosting.h"
#include "batch/DocumentItem.h"
#include "batch/DocumentList.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/detect/DlgDetectTable.h"
#include "ui/dialogs/GridTipsDlg.h"
#include "ui/preview/PreviewLayout.h"

#include <QAbstractButton>

#include <iterator>

namespace {

// Pairs a tool button with the editor mode it stands for. Tools that run once per click, such as
// merging or clearing, have no row here, because no mode stays switched on after them.
struct ModeButton {
    int id;
    int mode;
};
// SetEditMode compares the new mode with each row, so a mode that is not listed matches none and
// leaves all these buttons raised. A new drawing or line mode needs a row here to show as pressed.
constexpr ModeButton kModeButtons[] = {
    {CDocwrightDlg::IDC_DRAW_TABLE, EDITMODE_TABLE_AREA},
    {CDocwrightDlg::IDC_DRAW_IMAGE, EDITMODE_IMAGE_AREA},
    {CDocwrightDlg::IDC_ADD_ROW_LINE, EDITMODE_ADD_ROW_LINE},
    {CDocwrightDlg::IDC_ADD_COLUMN_LINE, EDITMODE_ADD_COLUMN_LINE},
    {CDocwrightDlg::IDC_DELETE_LINE, EDITMODE_REMOVE_LINE},
};

// By the tool's value.
constexpr int kAreaToolControlIds[] = {
    CDocwrightDlg::IDC_RECOGNIZE_TABLE, CDocwrightDlg::IDC_DRAW_TABLE,    CDocwrightDlg::IDC_DRAW_IMAGE,
    CDocwrightDlg::IDC_DELETE_GRID,     CDocwrightDlg::IDC_ADD_ROW_LINE,  CDocwrightDlg::IDC_ADD_COLUMN_LINE,
    CDocwrightDlg::IDC_DELETE_LINE,     CDocwrightDlg::IDC_MERGE_CELLS,   CDocwrightDlg::IDC_SPLIT_CELLS,
    CDocwrightDlg::IDC_ROTATE_LEFT,     CDocwrightDlg::IDC_ROTATE_RIGHT,  CDocwrightDlg::IDC_CLEAR_GRID,
};
// The array is indexed by the enum's value, so its order must follow the enum. With 12 entries
// this holds when ClearGrid has the value 11. It compares the size only: two swapped entries still
// compile and would lead a tool to the wrong button.
static_assert(std::size(kAreaToolControlIds) == static_cast<std::size_t>(AreaToolId::ClearGrid) + 1);

}  // namespace

// The tool's value is the index, with no range check: pass an enumerator no greater than
// ClearGrid.
int AreaToolControlId(AreaToolId tool)
{
    return kAreaToolControlIds[static_cast<std::size_t>(tool)];
}

// ---- Area services ----

CWindowAreaServices::CWindowAreaServices(CPreviewHosting& hosting_, const CDocumentList* list)
    : CDocumentAreaServices(list), hosting(hosting_)
{
}

int CWindowAreaServices::PageAtPoint(QPoint view)
{
    return hosting.PageAtPoint(view);
}

std::pair<int, int> CWindowAreaServices::PagesInView(int height)
{
    return hosting.PagesInView(height);
}

QPointF CWindowAreaServices::ViewToPage(QPoint view, int page)
{
    return hosting.ViewToPage(view, page);
}

QPoint CWindowAreaServices::PageToView(QPointF point, int page)
{
    return hosting.PageToView(point, page);
}

// ---- The tools ----

CAreaTools::CAreaTools(CDocumentList& documents_, CDocumentAreaServices& services_, CPreviewHosting& hosting_,
                       const std::map<int, CHoverButtonEx*>& buttons_, QWidget& window_,
                       std::function<bool()> isConverting_)
    : documents(documents_), services(services_), hosting(hosting_), buttons(buttons_), window(window_),
      isConverting(std::move(isConverting_))
{
}

// Call this once, after the button map is filled. The connections go to lambdas, which Qt does not
// recognise as duplicates, so a second call would run each command twice per click.
void CAreaTools::ConnectButtons()
{
    const std::pair<int, void (CAreaTools::*)()> commands[] = {
        {CDocwrightDlg::IDC_RECOGNIZE_TABLE, &CAreaTools::OnRecognizeTable},
        {CDocwrightDlg::IDC_DRAW_TABLE, &CAreaTools::OnDrawTableTool},
        {CDocwrightDlg::IDC_DRAW_IMAGE, &CAreaTools::OnDrawImageTool},
        {CDocwrightDlg::IDC_DELETE_GRID, &CAreaTools::OnDeleteSelectedArea},
        {CDocwrightDlg::IDC_ADD_ROW_LINE, &CAreaTools::OnAddRowLineTool},
        {CDocwrightDlg::IDC_ADD_COLUMN_LINE, &CAreaTools::OnAddColumnLineTool},
        {CDocwrightDlg::IDC_DELETE_LINE, &CAreaTools::OnDeleteLineTool},
        {CDocwrightDlg::IDC_MERGE_CELLS, &CAreaTools::OnMergeCells},
        {CDocwrightDlg::IDC_SPLIT_CELLS, &CAreaTools::OnSplitCells},
        {CDocwrightDlg::IDC_AREA_HELP, &CAreaTools::OnAreaToolsHelp},
        {CDocwrightDlg::IDC_CLEAR_GRID, &CAreaTools::OnClearAreas},
    };
    // The window is the context object, so the connections end with it; until then a click uses
    // `this`, which must still exist. `command` is captured by copy because the table is local and
    // gone by the time of a click.
    for (const auto& [id, command] : commands)
        QObject::connect(Button(id), &QAbstractButton::clicked, &window, [this, command] { (this->*command)(); });
    // The rotate buttons stand outside the table because they call the hosting with a direction,
    // true for left and false for right, while the table holds member functions without arguments.
    QObject::connect(Button(CDocwrightDlg::IDC_ROTATE_LEFT), &QAbstractButton::clicked, &window,
                     [this] { hosting.RotateCurrentPage(true); });
    QObject::connect(Button(CDocwrightDlg::IDC_ROTATE_RIGHT), &QAbstractButton::clicked, &window,
                     [this] { hosting.RotateCurrentPage(false); });
}

// Looks up without inserting, as the borrowed map is const here. Callers that use the result
// directly must test it for null first.
CHoverButtonEx* CAreaTools::Button(int id) const
{
    const auto found = buttons.find(id);
    return found != buttons.end() ? found->second : nullptr;
}

// Asked anew by each command that changes areas, since both a conversion and the shown document
// can change between two clicks.
bool CAreaTools::CanEditAreas() const
{
    return !isConverting() && hosting.ShownDocument() != nullptr;
}

void CAreaTools::EnableButton(AreaToolId tool, bool enabled)
{
    if (CHoverButtonEx* button = Button(AreaToolControlId(tool)); button != nullptr)
        button->EnableButton(enabled);
}

void CAreaTools::ShowButton(AreaToolId tool, bool shown)
{
    if (CHoverButtonEx* button = Button(AreaToolControlId(tool)); button != nullptr)
        button->setVisible(shown);
}

// Changes the look of the buttons only; SelectAreaTool also switches the editor. A button already
// in the right state is left alone, so going from drawing tables to drawing images touches just
// two: one is raised, the other pressed.
void CAreaTools::SetEditMode(int mode)
{
    for (const ModeButton& button : kModeButtons) {
        CHoverButtonEx* tool = Button(button.id);
        const bool pressed = button.mode == mode;
        if (tool != nullptr && tool->IsChecked() != pressed)
            tool->SetChecked(pressed);
    }
}

void CAreaTools::SetAutoDetection(bool on)
{
    CDocumentItem* item = hosting.ShownDocument();
    if (item == nullptr || isConverting())
        return;
    // The item belongs to the shared document list, so its flag is written under the list's lock.
    // This stores the choice and starts no detection.
    const auto lock = documents.Lock();
    item->autoDetect = on ? 1 : 0;
}

void CAreaTools::AnalyseSelectedArea(bool byStructure, bool byData)
{
    if (!CanEditAreas())
        return;
    CPDFPreview& preview = hosting.Preview();
    CAreaEditor& editor = preview.Editor();
    // With no selection, or with an image area selected, nothing is analysed, but the cell
    // selection below is still cleared.
    if (PageArea* area = editor.selectedArea; area != nullptr && area->areaKind == AREA_TABLE)
        services.AnalyseArea(*area, byStructure, byData);
    // The rebuilt table has new cells: the selection of the old ones goes.
    editor.cellSelection.area = nullptr;
    editor.cellSelection.cells.clear();
    // Merge and split work on selected cells, and none are left now.
    EnableButton(AreaToolId::MergeCells, false);
    EnableButton(AreaToolId::SplitCells, false);
    preview.update();
}

// ---- Area tool buttons ----

void CAreaTools::SelectAreaTool(int mode)
{
    CPDFPreview& preview = hosting.Preview();
    SetEditMode(mode);
    preview.Editor().SetMode(mode);
    preview.setCursor(Qt::ArrowCursor);
    preview.update();
}

void CAreaTools::OnRecognizeTable()
{
    if (hosting.ShownLayout() == nullptr || isConverting())
        return;
    const int page = hosting.ShownPage();
    // The services drop the editor's pointers before the page's areas are replaced.
    services.DetectTablesOnPage(page);
    hosting.Preview().ResetAreaSelection();
    // Draws at once, where update() would wait for the event loop.
    hosting.Preview().repaint();
    EnableButton(AreaToolId::MergeCells, false);
    EnableButton(AreaToolId::SplitCells, false);
}

void CAreaTools::OnDrawTableTool()
{
    SelectAreaTool(EDITMODE_TABLE_AREA);
}

void CAreaTools::OnDrawImageTool()
{
    SelectAreaTool(EDITMODE_IMAGE_AREA);
}

void CAreaTools::OnAddRowLineTool()
{
    SelectAreaTool(EDITMODE_ADD_ROW_LINE);
}

void CAreaTools::OnAddColumnLineTool()
{
    SelectAreaTool(EDITMODE_ADD_COLUMN_LINE);
}

void CAreaTools::OnDeleteLineTool()
{
    SelectAreaTool(EDITMODE_REMOVE_LINE);
}

void CAreaTools::OnDeleteSelectedArea()
{
    if (CanEditAreas()) {
        if (PageArea* area = hosting.Preview().Editor().selectedArea; area != nullptr) {
            // `area` must not be used after this call. The reset that follows keeps the editor
            // from holding on to the deleted area as its selection.
            services.DeletePageArea(area);
            hosting.Preview().ResetAreaSelection();
            window.update();
        }
    }
    // Runs on every path, so the button also goes grey when nothing was selected or editing was
    // not possible.
    EnableButton(AreaToolId::DeleteGrid, false);
}

void CAreaTools::OnClearAreas()
{
    if (CanEditAreas()) {
        services.DeleteAllAreas();
        hosting.Preview().ResetAreaSelection();
        window.update();
    }
    // Greys the delete button, not the clear button that was clicked: the selection it acts on has
    // gone with the areas.
    EnableButton(AreaToolId::DeleteGrid, false);
}

void CAreaTools::OnMergeCells()
{
    // The editor is not asked at all while areas cannot be edited, and the page is redrawn only
    // when it reports a merge.
    if (CanEditAreas() && hosting.Preview().Editor().MergeSelectedCells())
        hosting.Preview().repaint();
}

void CAreaTools::OnSplitCells()
{
    if (CanEditAreas() && hosting.Preview().Editor().SplitSelectedCells())
        hosting.Preview().repaint();
}

void CAreaTools::OnAreaToolsHelp()
{
    CGridTipsDlg tips(&window);
    tips.exec();
}

// ---- Over all pages ----

void CAreaTools::RunWalkOverAllPages(bool detectMode, bool byStructure, bool byData)
{
    if (!services.IsOpen())
        return;
    CPDFPreview& preview = hosting.Preview();
    // The walk's thread replaces and changes areas the editor may point into.
    preview.ResetAreaSelection();
    preview.repaint();
    CDlgDetectTable::PageWork work = services.WalkPageWork(detectMode, byStructure, byData);
    if (walkPageHook) {
        // The old work is moved into the new lambda before `work` is assigned, so the wrapper
        // calls the original and not itself. The hook is copied, so replacing it later does not
        // affect a walk already prepared.
        work = [hook = walkPageHook, pageWork = std::move(work)](int page) {
            hook(page);
            pageWork(page);
        };
    }
    // The window is still painted while the dialog runs: without the
    // overlays, so that nothing reads an area list the walk changes.
    preview.SetAreaOverlaysPaused(true);
    // The pause has to span this whole call. `work` is moved from here and must not be used
    // afterwards.
    CDlgDetectTable::RunOverAllPages(&window, services.Document()->pageCount, std::move(work), detectMode);
    preview.SetAreaOverlaysPaused(false);
    preview.repaint();
    EnableButton(AreaToolId::MergeCells, false);
    EnableButton(AreaToolId::SplitCells, false);
}

void CAreaTools::DetectTablesOnAllPages()
{
    RunWalkOverAllPages(true, false, false);
}

void CAreaTools::AnalyseAllByBorder()
{
    // With neither flag set, the areas are analysed by their ruling lines.
    RunWalkOverAllPages(false, false, false);
}

void CAreaTools::AnalyseAllByStructure()
{
    RunWalkOverAllPages(false, true, false);
}

void CAreaTools::AnalyseAllByData()
{
    // Sets both flags. AnalyzeTableArea, for one, tests individual data before structure, so there
    // the second flag decides and the first makes no difference.
    RunWalkOverAllPages(false, true, true);
}

void CAreaTools::ApplyLayoutToAllPages()
{
    if (!services.IsOpen())
        return;
    // The page shown is the model; the services reset the editor first and
    // copy its table areas deeply under the list's lock.
    services.ApplyLayoutOfPageToAllPages(hosting.ShownPage());
    hosting.Preview().repaint();
}
