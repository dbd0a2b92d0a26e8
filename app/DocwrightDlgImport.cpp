// Import of files into the list, the rows and their passwords.
#include "app/DocwrightDlg.h"

void CDocwrightDlg::InitFileList() {}
void CDocwrightDlg::ImportFiles(const QStringList& /*paths*/) {}
void CDocwrightDlg::OnAdd() {}
void CDocwrightDlg::OnRemove() {}
void CDocwrightDlg::OnClear() {}
void CDocwrightDlg::OnDropFiles(const QStringList& paths)
{
    ImportFiles(paths);
}
void CDocwrightDlg::OnFileRowSelected(int /*row*/, int /*reason*/) {}
void CDocwrightDlg::OnFileListMenuCommand(int /*id*/) {}
void CDocwrightDlg::OnOutputCellClicked(int /*row*/) {}
void CDocwrightDlg::AddFileRow(CDocumentItem& /*item*/) {}
void CDocwrightDlg::SelectFileRow(int /*row*/) {}
void CDocwrightDlg::PromptPassword(int /*row*/) {}
void CDocwrightDlg::OnListEmptied() {}
