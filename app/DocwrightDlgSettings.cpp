// The window's commands over the format, the options, the page range and the
// output folder; what is stored and what the option dialogs give lives in
// SettingsController.
#include "app/DocwrightDlg.h"

#include "app/SettingsController.h"
#include "batch/ConversionJob.h"
#include "batch/DocumentList.h"
#include "batch/PageRanges.h"
#include "ui/controls/ButtonST.h"
#include "ui/controls/ComboBoxEx.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/skin/SkinColors.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

namespace {

// OnPageRangeKillFocus shows this with OK and Cancel: OK goes back to the edit and Cancel sets all
// pages, so the wording has to match those two answers.
const QString kInvalidRangeText = QStringLiteral(
    "Page range is invalid, please try again (e.g. 1,3-5,\r\n19 comma between numbers, no space),\r\nor click "
    "cancel to set for all pages");

}  // namespace

void CDocwrightDlg::InitFormatCombo()
{
    m_formatCombo->SetFaceBitmaps(219, 217);
    m_formatCombo->CreateTextFont(QStringLiteral("Arial"), false, 11);
    m_formatCombo->SetTextColors(Qt::black, ColorFromColorRef(0xB7B7B7));
    // Items are added in entry order, so a combo index is the entry number that FormatOfEntry and
    // EntryOfFormat translate.
    for (int entry = 0; entry < FormatEntryCount(); ++entry)
        m_formatCombo->addItem(FormatEntryText(entry));
    m_formatCombo->setCurrentIndex(0);
}

// Writes the chosen format into the records of the selected rows, or of every row when the
// apply-to-all box is checked. The records stay as they are during a conversion.
void CDocwrightDlg::OnFormatChanged(int entry)
{
    if (IsConverting())
        return;
    const int format = FormatOfEntry(entry);
    const bool all = m_applyAll->isChecked();
    for (int row = 0; row < m_fileList->rowCount(); ++row) {
        if (!all && !m_fileList->selectionModel()->isRowSelected(row, QModelIndex()))
            continue;
        // Rows count from 0 and records from 1, so row 0 is record 1.
        CDocumentItem* item = m_documents->FindByIndex(row + 1);
        if (!item)
            continue;
        item->format = format;
        // Only the text is replaced by the format's name; item->status keeps its value.
        item->statusText = OutputFormatName(format);
        RefreshRow(row);
    }
    UpdateControls();
    m_preview->update();
    m_formatCombo->update();
}

void CDocwrightDlg::ShowFormatOf(const CDocumentItem& item)
{
    m_formatCombo->setCurrentIndex(EntryOfFormat(item.format));
}

void CDocwrightDlg::ShowPageRangeOf(const CDocumentItem& item)
{
    // The exact text "All Pages" is the marker for no range; anything else is shown in the edit as
    // typed.
    if (item.pageRangeText == L"All Pages") {
        m_rangeRadios->SelectById(IDC_ALL_PAGES);
        ResetPageRangeOfSelected();
    } else {
        m_rangeRadios->SelectById(IDC_PAGE_RANGE);
        m_rangeEdit->setText(QString::fromStdWString(item.pageRangeText));
    }
    m_invalidMark->hide();
}

void CDocwrightDlg::OnOcrOptions()
{
    // With several rows selected, only the first one's record goes to the dialog.
    CDocumentItem* item = m_documents->FindByIndex(m_fileList->FirstSelectedRow() + 1);
    if (!item || IsConverting())
        return;
    if (!m_settings->RunOcrOptions(*item))
        return;
    UpdateControls();
    m_preview->update();
}

void CDocwrightDlg::OnFormatOptions()
{
    CDocumentItem* item = m_documents->FindByIndex(m_fileList->FirstSelectedRow() + 1);
    if (!item || IsConverting())
        return;
    // The condition tests whether a value came back, not the value itself: a returned false is
    // still stored, while an empty optional leaves the editor as it was.
    if (const std::optional<bool> borders = m_settings->RunFormatOptions(*item))
        m_preview->Editor().bordersMethod = *borders;
}

void CDocwrightDlg::OnOpenOutputFolder()
{
    const QString text = m_folderEdit->text();
    if (text.isEmpty() || !QFileInfo(text).isDir()) {
        ShowMessageBox(this, QStringLiteral("Output folder does not exist, please select a valid output folder."),
                       QStringLiteral("Error"), MB_OK);
        return;
    }
    OpenWithDesktop(text);
}

bool CDocwrightDlg::OpenWithDesktop(const QString& path)
{
    // fromLocalFile keeps characters such as '#' in a path from being read as parts of a URL.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    ReportCannotOpen(QFileInfo(path).isDir() ? QStringLiteral("this folder") : QStringLiteral("this file"), path);
    return false;
}

void CDocwrightDlg::ReportCannotOpen(const QString& what, const QString& target)
{
    // Both texts go in by one arg call, so a "%1" or "%2" inside the path is not itself replaced.
    const QString text = QStringLiteral("No program on this desktop can open %1:\r\n%2").arg(what, target);
    ShowMessageBox(this, text, QStringLiteral("Error"), MB_OK);
}

void CDocwrightDlg::OnBrowseOutputFolder()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select Output Directory"), m_folderEdit->text());
    // A cancelled dialog returns an empty string; the edit and the stored folder then both keep
    // their value.
    if (folder.isEmpty())
        return;
    m_folderEdit->setText(folder);
    m_settings->SetOutputFolder(folder);
}

// Choosing all pages changes the records at once. Choosing a range only moves the focus; the range
// is stored when OnPageRangeKillFocus accepts it.
void CDocwrightDlg::OnPageRangeRadio(int id)
{
    m_rangeRadios->SelectById(id);
    if (id == IDC_ALL_PAGES)
        ResetPageRangeOfSelected();
    else
        m_rangeEdit->setFocus();
}

// Resets every selected row, whereas a typed range is stored only for the first selected one.
void CDocwrightDlg::ResetPageRangeOfSelected()
{
    m_rangeEdit->clear();
    m_invalidMark->hide();
    const QModelIndexList rows = m_fileList->selectionModel()->selectedRows();
    for (const QModelIndex& row : rows) {
        if (CDocumentItem* item = m_documents->FindByIndex(row.row() + 1)) {
            item->pageRangeText = L"All Pages";
            RefreshRow(row.row());
        }
    }
}

void CDocwrightDlg::OnPageRangeChanged()
{
    const QString text = m_rangeEdit->text();
    // An empty edit leaves the radio alone, so clearing the text for all pages does not switch it
    // back to the range.
    if (text.isEmpty())
        return;
    if (m_rangeRadios->GetCheckedId() == IDC_ALL_PAGES)
        m_rangeRadios->SelectById(IDC_PAGE_RANGE);
    const CDocumentItem* item = m_documents->FindByIndex(m_fileList->FirstSelectedRow() + 1);
    // This only sets the mark and stores nothing; with no record to check against, the text counts
    // as invalid.
    const bool valid = item && IsPageRangeValid(text.toStdWString(), item->pageCount);
    m_invalidMark->setVisible(!valid);
}

void CDocwrightDlg::OnPageRangeKillFocus()
{
    // The message box below takes the focus itself, and the flag keeps a focus loss during it from
    // opening a second box.
    if (IsConverting() || m_rangeBoxOpen)
        return;
    const int row = m_fileList->FirstSelectedRow();
    CDocumentItem* item = m_documents->FindByIndex(row + 1);
    if (!item)
        return;
    const QString text = m_rangeEdit->text();
    const auto resetToAll = [&] {
        item->pageRangeText = L"All Pages";
        m_rangeEdit->clear();
        m_rangeRadios->SelectById(IDC_ALL_PAGES);
        ResetPageRangeOfSelected();
        m_invalidMark->hide();
        RefreshRow(row);
    };
    if (text.isEmpty()) {
        resetToAll();
        return;
    }
    if (IsPageRangeValid(text.toStdWString(), item->pageCount)) {
        item->pageRangeText = text.toStdWString();
        m_invalidMark->hide();
        RefreshRow(row);
        return;
    }
    m_rangeBoxOpen = true;
    const int answer = ShowMessageBox(this, kInvalidRangeText, QStringLiteral("Error"), MB_OKCANCEL);
    m_rangeBoxOpen = false;
    // After OK the rejected text stays in the edit for correction, and the record keeps its
    // earlier range until a valid one is entered.
    if (answer == IDOK)
        m_rangeEdit->setFocus();
    else
        resetToAll();
}
