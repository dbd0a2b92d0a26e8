// Format, options, page range and output folder.
#include "app/DocwrightDlg.h"

void CDocwrightDlg::InitFormatCombo() {}
void CDocwrightDlg::OnFormatChanged(int /*entry*/) {}
void CDocwrightDlg::OnFormatOptions() {}
void CDocwrightDlg::OnOcrOptions() {}
void CDocwrightDlg::OnBrowseOutputFolder() {}
void CDocwrightDlg::OnOpenOutputFolder() {}
void CDocwrightDlg::OnPageRangeRadio(int /*id*/) {}
void CDocwrightDlg::OnPageRangeChanged() {}
void CDocwrightDlg::OnPageRangeKillFocus() {}
void CDocwrightDlg::ResetPageRangeOfSelected() {}
bool CDocwrightDlg::ShouldShowModifyTips()
{
    return true;
}
void CDocwrightDlg::ShowFormatOf(const CDocumentItem& /*item*/) {}
void CDocwrightDlg::ShowPageRangeOf(const CDocumentItem& /*item*/) {}
