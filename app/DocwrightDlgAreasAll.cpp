// The commands over all pages and all areas of the shown document.
#include "app/DocwrightDlg.h"

#include "batch/DocumentItem.h"
#include "ui/detect/DlgDetectTable.h"

void CDocwrightDlg::RunWalkOverAllPages(bool detectMode, bool byStructure, bool byData)
{
    if (!m_areaServices->IsOpen())
        return;
    // The walk's thread replaces and changes areas the editor may point into.
    m_preview->ResetAreaSelection();
    m_preview->repaint();
    CDlgDetectTable::PageWork work = m_areaServices->WalkPageWork(detectMode, byStructure, byData);
    if (m_walkPageHook) {
        work = [hook = m_walkPageHook, pageWork = std::move(work)](int page) {
            hook(page);
            pageWork(page);
        };
    }
    // The window is still painted while the dialog runs: without the
    // overlays, so that nothing reads an area list the walk changes.
    m_preview->SetAreaOverlaysPaused(true);
    CDlgDetectTable::RunOverAllPages(this, m_areaServices->Document()->pageCount, std::move(work), detectMode);
    m_preview->SetAreaOverlaysPaused(false);
    m_preview->repaint();
    EnableButton(L"Merge Cells", false);
    EnableButton(L"Split Cells", false);
}

void CDocwrightDlg::DetectTablesOnAllPages()
{
    RunWalkOverAllPages(true, false, false);
}

void CDocwrightDlg::AnalyseAllByBorder()
{
    RunWalkOverAllPages(false, false, false);
}

void CDocwrightDlg::AnalyseAllByStructure()
{
    RunWalkOverAllPages(false, true, false);
}

void CDocwrightDlg::AnalyseAllByData()
{
    RunWalkOverAllPages(false, true, true);
}

void CDocwrightDlg::ApplyLayoutToAllPages()
{
    if (!m_areaServices->IsOpen())
        return;
    // The page at the view's centre is the model; the services reset the
    // editor first and copy its table areas deeply under the list's lock.
    m_areaServices->ApplyLayoutToAllPages(static_cast<float>(m_preview->height()));
    m_preview->repaint();
}
