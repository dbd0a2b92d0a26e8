// Preview hosting and the area tools of the main window.
#include "app/DocwrightDlg.h"

// ---- PreviewHost ----

void CDocwrightDlg::SetAutoDetection(bool /*on*/) {}
void CDocwrightDlg::DetectTablesOnCurrentPage() {}
void CDocwrightDlg::AnalyseSelectedArea(int /*method*/) {}
void CDocwrightDlg::SetEditMode(int /*mode*/) {}
void CDocwrightDlg::RemoveSelectedArea() {}
void CDocwrightDlg::RemoveAllAreas() {}
void CDocwrightDlg::RotatePage(int /*degrees*/) {}
void CDocwrightDlg::ZoomBy(int /*dpi*/) {}
void CDocwrightDlg::OnPreviewWheel(int /*delta*/) {}

bool CDocwrightDlg::IsDocumentShown()
{
    return false;
}

int CDocwrightDlg::ShownPageCount()
{
    return 0;
}

bool CDocwrightDlg::IsShownOcrEnabled()
{
    return false;
}

bool CDocwrightDlg::IsShownAutoDetectOn()
{
    return false;
}

// ---- View mapping ----

int CDocwrightDlg::PageAtPoint(QPoint /*view*/)
{
    return 0;
}

int CDocwrightDlg::GetPageXOffset(int /*page*/)
{
    return 0;
}

QPointF CDocwrightDlg::ViewToPage(QPoint /*view*/, int /*page*/)
{
    return {};
}

QPoint CDocwrightDlg::PageToView(QPointF /*point*/, int /*page*/)
{
    return {};
}

// ---- Showing and scrolling ----

void CDocwrightDlg::ShowDocument(int /*index*/) {}
void CDocwrightDlg::RefreshPreview() {}
void CDocwrightDlg::UpdatePreviewScrollBars(int /*contentWidth*/, int /*contentHeight*/) {}
void CDocwrightDlg::SetPreviewScrollRange(int /*contentSize*/, ScrollBarEx* /*bar*/, int /*viewSize*/) {}

int CDocwrightDlg::ScaleScrollPos(int position)
{
    return position;
}

void CDocwrightDlg::HidePreviewScrollBars() {}
void CDocwrightDlg::GoToPage(int /*page*/) {}
void CDocwrightDlg::RotateCurrentPage(bool /*left*/) {}

int CDocwrightDlg::GetPageCount()
{
    return 0;
}

void CDocwrightDlg::OnVScroll(int /*code*/, int /*position*/) {}
void CDocwrightDlg::OnHScroll(int /*code*/, int /*position*/) {}
void CDocwrightDlg::OnPreviewLineScroll(int /*down*/) {}
void CDocwrightDlg::OnPreviewPage(int /*page*/) {}
void CDocwrightDlg::OnPageNumberKillFocus() {}
void CDocwrightDlg::FitPreviewAfterResize() {}

// ---- Area tool buttons ----

void CDocwrightDlg::OnRecognizeTable() {}
void CDocwrightDlg::OnDrawTableTool() {}
void CDocwrightDlg::OnDrawImageTool() {}
void CDocwrightDlg::OnDeleteSelectedArea() {}
void CDocwrightDlg::OnAddRowLineTool() {}
void CDocwrightDlg::OnAddColumnLineTool() {}
void CDocwrightDlg::OnDeleteLineTool() {}
void CDocwrightDlg::OnMergeCells() {}
void CDocwrightDlg::OnSplitCells() {}
void CDocwrightDlg::OnAreaToolsHelp() {}
void CDocwrightDlg::OnClearAreas() {}
void CDocwrightDlg::AnalyseSelectedByBorder() {}
void CDocwrightDlg::AnalyseSelectedByStructure() {}
void CDocwrightDlg::AnalyseSelectedByData() {}
