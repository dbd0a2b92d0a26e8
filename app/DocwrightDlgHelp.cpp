// The Help button's menu, the update check and the start screen's picture.
#include "app/DocwrightDlg.h"

void CDocwrightDlg::OnHelpMenuButton() {}
void CDocwrightDlg::OnTechnicalSupport() {}
void CDocwrightDlg::OnVisitProductPage() {}
void CDocwrightDlg::OnCheckForUpdate() {}
void CDocwrightDlg::OnShowFaq() {}
void CDocwrightDlg::OnAbout() {}
void CDocwrightDlg::ShowAdvertPicture(const QString& /*path*/, const QString& /*link*/) {}
void CDocwrightDlg::StartSilentUpdateCheck() {}
