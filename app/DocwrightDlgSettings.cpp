// Format, options, page range and output folder.
#include "app/DocwrightDlg.h"

#include "batch/ConversionJob.h"
#include "batch/DocumentList.h"
#include "batch/PageRanges.h"
#include "ui/controls/ButtonST.h"
#include "ui/controls/ComboBoxEx.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/RegistrySettings.h"
#include "ui/dialogs/EPUBOptionDlg.h"
#include "ui/dialogs/ExcelOptionDlg.h"
#include "ui/dialogs/ImageOptionDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/dialogs/OCROptionDlg.h"
#include "ui/dialogs/TextOptionDlg.h"
#include "ui/skin/SkinColors.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include <cwctype>

namespace {

struct FormatEntry {
    const char* text;
    int format;
};

constexpr FormatEntry kFormatEntries[] = {
    {"Word Document (.docx)", FORMAT_DOCX},
    {"Word 97-2003 Document (.doc)", FORMAT_DOC},
    {"Rich Text Format (.rtf)", FORMAT_RTF},
    {"PowerPoint Presentation (.pptx)", FORMAT_PPTX},
    {"Excel Workbook (.xlsx)", FORMAT_XLSX},
    {"Comma Separated Values (.csv)", FORMAT_CSV},
    {"EPUB (.epub)", FORMAT_EPUB},
    {"Plain Text (.txt)", FORMAT_TXT},
    {"Image (.jpeg)", FORMAT_IMAGE},
};

int FormatOfEntry(int entry)
{
    if (entry < 0 || entry >= static_cast<int>(std::size(kFormatEntries)))
        return FORMAT_DOCX;
    return kFormatEntries[entry].format;
}

int EntryOfFormat(int format)
{
    for (int entry = 0; entry < static_cast<int>(std::size(kFormatEntries)); ++entry) {
        if (kFormatEntries[entry].format == format)
            return entry;
    }
    return 0;
}

void WriteSetting(bool wow64, const wchar_t* name, const std::wstring& value)
{
    WriteRegistrySetting(wow64, name, value.c_str(), static_cast<int>(value.size()));
}

// The leading decimal digits of a text; 0 without any.
int LeadingNumber(const std::wstring& text)
{
    int value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9' || value > 100000000)
            break;
        value = value * 10 + (c - L'0');
    }
    return value;
}

const QString kInvalidRangeText = QStringLiteral(
    "Page range is invalid, please try again (e.g. 1,3-5,\r\n19 comma between numbers, no space),\r\nor click "
    "cancel to set for all pages");

}  // namespace

void CDocwrightDlg::InitFormatCombo()
{
    m_formatCombo->SetFaceBitmaps(219, 217);
    m_formatCombo->CreateTextFont(QStringLiteral("Arial"), false, 11);
    m_formatCombo->SetTextColors(Qt::black, ColorFromColorRef(0xB7B7B7));
    for (const FormatEntry& entry : kFormatEntries)
        m_formatCombo->addItem(QString::fromLatin1(entry.text));
    m_formatCombo->setCurrentIndex(0);
}

void CDocwrightDlg::OnFormatChanged(int entry)
{
    if (IsConverting())
        return;
    const int format = FormatOfEntry(entry);
    const bool all = m_applyAll->isChecked();
    for (int row = 0; row < m_fileList->rowCount(); ++row) {
        if (!all && !m_fileList->selectionModel()->isRowSelected(row, QModelIndex()))
            continue;
        CDocumentItem* item = m_documents->FindByIndex(row + 1);
        if (!item)
            continue;
        item->format = format;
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
    CDocumentItem* item = m_documents->FindByIndex(m_fileList->FirstSelectedRow() + 1);
    if (!item || IsConverting())
        return;
    if (!FormatTraitsOf(item->format).ocrDialog)
        return;
    OCROptionDlg dialog(this);
    dialog.m_ocrOn = item->ocr;
    dialog.m_languageIndex = item->ocrLanguageIndex;
    dialog.m_applyToAll = m_ocrApplyToAll ? 1 : 0;
    if (dialog.exec() == QDialog::Accepted) {
        m_ocrApplyToAll = dialog.m_applyToAll != 0;
        if (m_ocrApplyToAll) {
            m_documents->ApplyOcrSettingsToAll(dialog.m_languageIndex, dialog.m_ocrOn);
        } else {
            item->ocr = dialog.m_ocrOn;
            item->ocrLanguageIndex = dialog.m_languageIndex;
        }
    }
    UpdateControls();
    m_preview->update();
}

void CDocwrightDlg::OnFormatOptions()
{
    CDocumentItem* item = m_documents->FindByIndex(m_fileList->FirstSelectedRow() + 1);
    if (!item || IsConverting())
        return;
    const FormatOptions offered = FormatTraitsOf(item->format).options;
    switch (offered) {
    case FormatOptions::Xlsx:
    case FormatOptions::Csv: {
        const bool csv = offered == FormatOptions::Csv;
        CExcelOptionDlg dialog(this);
        dialog.m_csvMode = csv ? 1 : 0;
        dialog.m_options = csv ? item->csvOptions : item->xlsxOptions;
        if (dialog.exec() != QDialog::Accepted)
            return;
        (csv ? item->csvOptions : item->xlsxOptions) = dialog.m_options;
        if (dialog.m_applyToAll) {
            if (csv)
                m_documents->ApplyCsvOptionsToAll(dialog.m_options);
            else
                m_documents->ApplyExcelOptionsToAll(dialog.m_options);
        }
        m_preview->Editor().bordersMethod = dialog.m_options.tableDetectMethod == 1;
        break;
    }
    case FormatOptions::Text: {
        CTextOptionDlg dialog(this);
        dialog.m_showPageNumber = item->txtPageNumbers;
        if (dialog.exec() != QDialog::Accepted)
            return;
        const int pageNumbers = dialog.m_showPageNumber;
        item->txtPageNumbers = pageNumbers;
        if (dialog.m_applyToAll)
            ForEachDocument([pageNumbers](CDocumentItem& each) { each.txtPageNumbers = pageNumbers; });
        break;
    }
    case FormatOptions::Epub: {
        EPUBOptionDlg dialog(this);
        dialog.m_blankLineBetweenParagraphs = item->epubOptions.blankLineBetweenParagraphs;
        dialog.m_keepImages = item->epubOptions.keepImages;
        dialog.m_tablesAsImages = item->epubOptions.tablesAsImages;
        if (dialog.exec() != QDialog::Accepted)
            return;
        const EpubOptions options{dialog.m_blankLineBetweenParagraphs, dialog.m_keepImages, dialog.m_tablesAsImages};
        item->epubOptions = options;
        if (dialog.m_applyToAll)
            m_documents->ApplyEpubOptionsToAll(options);
        break;
    }
    case FormatOptions::Image: {
        CImageOptionDlg dialog(this);
        dialog.m_resolution = item->imageResolution;
        if (dialog.exec() != QDialog::Accepted)
            return;
        const int resolution = dialog.m_resolution;
        item->imageResolution = resolution;
        if (dialog.m_applyToAll)
            ForEachDocument([resolution](CDocumentItem& each) { each.imageResolution = resolution; });
        break;
    }
    case FormatOptions::None: break;
    }
}

void CDocwrightDlg::ForEachDocument(const std::function<void(CDocumentItem&)>& change)
{
    for (int index = 1; index <= m_documents->Count(); ++index) {
        if (CDocumentItem* item = m_documents->FindByIndex(index))
            change(*item);
    }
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
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    const QString what = QFileInfo(path).isDir() ? QStringLiteral("this folder") : QStringLiteral("this file");
    const QString text = QStringLiteral("No program on this desktop can open %1:\r\n%2").arg(what, path);
    ShowMessageBox(this, text, QStringLiteral("Error"), MB_OK);
    return false;
}

void CDocwrightDlg::OnBrowseOutputFolder()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select Output Directory"), m_folderEdit->text());
    if (folder.isEmpty())
        return;
    m_folderEdit->setText(folder);
    WriteSetting(m_wow64, L"OutputDir", folder.toStdWString());
}

void CDocwrightDlg::OnPageRangeRadio(int id)
{
    m_rangeRadios->SelectById(id);
    if (id == IDC_ALL_PAGES)
        ResetPageRangeOfSelected();
    else
        m_rangeEdit->setFocus();
}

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
    if (text.isEmpty())
        return;
    if (m_rangeRadios->GetCheckedId() == IDC_ALL_PAGES)
        m_rangeRadios->SelectById(IDC_PAGE_RANGE);
    const CDocumentItem* item = m_documents->FindByIndex(m_fileList->FirstSelectedRow() + 1);
    const bool valid = item && IsPageRangeValid(text.toStdWString(), item->pageCount);
    m_invalidMark->setVisible(!valid);
}

void CDocwrightDlg::OnPageRangeKillFocus()
{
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
    if (answer == IDOK)
        m_rangeEdit->setFocus();
    else
        resetToAll();
}

int CDocwrightDlg::ReadTableDetectMethod()
{
    const std::wstring stored = ReadRegistrySetting(L"Table Detect Method", m_wow64);
    if (stored.empty()) {
        WriteSetting(m_wow64, L"Table Detect Method", L"2");
        return 2;
    }
    return LeadingNumber(stored);
}

int CDocwrightDlg::ReadPageThreads()
{
    // Never written by the program: absent, every core within the memory
    // bound; "1" converts each file's pages one after another.
    return LeadingNumber(ReadRegistrySetting(L"Page Threads", m_wow64));
}

bool CDocwrightDlg::ShouldShowModifyTips()
{
    const std::wstring stored = ReadRegistrySetting(L"Show Modify Tips", m_wow64);
    return stored.empty() || LeadingNumber(stored) != 0;
}
