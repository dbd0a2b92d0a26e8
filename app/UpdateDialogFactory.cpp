/*
 * Builds the update dialog from ProgramVersionText and DefaultPlaces; the caller owns it.
 */
#include "app/UpdateDialogFactory.h"

#include "update/DownloadDlg.h"
#include "update/UpdateSources.h"

std::unique_ptr<CDownloadDlg> MakeUpdateDialog(QWidget* mainWindow)
{
    return std::make_unique<CDownloadDlg>(mainWindow, ProgramVersionText(), CDownloadDlg::DefaultPlaces());
}
