// The commands over all pages and all areas of the shown document.
#include "app/DocwrightDlg.h"

void CDocwrightDlg::DetectTablesOnAllPages() {}
void CDocwrightDlg::AnalyseAllAreas(int /*method*/) {}
void CDocwrightDlg::ApplyLayoutToAllPages() {}
void CDocwrightDlg::AnalyseAllByBorder() {}
void CDocwrightDlg::AnalyseAllByStructure() {}
void CDocwrightDlg::AnalyseAllByData() {}
