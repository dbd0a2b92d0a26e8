#include "app/SettingsController.h"

#include "batch/ConversionJob.h"
#include "batch/DocumentList.h"
#include "ui/controls/RegistrySettings.h"
#include "ui/dialogs/EPUBOptionDlg.h"
#include "ui/dialogs/ExcelOptionDlg.h"
#include "ui/dialogs/ImageOptionDlg.h"
#include "ui/dialogs/OCROptionDlg.h"
#include "ui/dialogs/TextOptionDlg.h"

#include <QDir>
#include <QStandardPaths>

#include <iterator>
#include <string>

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

}  // namespace

int FormatEntryCount()
{
    return static_cast<int>(std::size(kFormatEntries));
}

QString FormatEntryText(int entry)
{
    return entry >= 0 && entry < FormatEntryCount() ? QString::fromLatin1(kFormatEntries[entry].text) : QString();
}

int FormatOfEntry(int entry)
{
    if (entry < 0 || entry >= FormatEntryCount())
        return FORMAT_DOCX;
    return kFormatEntries[entry].format;
}

int EntryOfFormat(int format)
{
    for (int entry = 0; entry < FormatEntryCount(); ++entry) {
        if (kFormatEntries[entry].format == format)
            return entry;
    }
    return 0;
}

CSettingsController::CSettingsController(CDocumentList& documents, QWidget& dialogParent)
    : documents_(documents), dialogParent_(dialogParent), wow64_(IsRunningUnderWow64())
{
}

QString CSettingsController::OutputFolder()
{
    const std::wstring stored = ReadRegistrySetting(L"OutputDir", wow64_);
    if (!stored.empty())
        return QString::fromStdWString(stored);
    const QString folder = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                                           QStringLiteral("/Orvane Pagewright"));
    QDir().mkpath(folder);
    SetOutputFolder(folder);
    return folder;
}

void CSettingsController::SetOutputFolder(const QString& folder)
{
    WriteSetting(wow64_, L"OutputDir", folder.toStdWString());
}

int CSettingsController::TableDetectMethod()
{
    const std::wstring stored = ReadRegistrySetting(L"Table Detect Method", wow64_);
    if (stored.empty()) {
        WriteSetting(wow64_, L"Table Detect Method", L"2");
        return 2;
    }
    return LeadingNumber(stored);
}

int CSettingsController::PageThreads()
{
    // Absent: every core within the memory bound; "1" converts each file's
    // pages one after another.
    return LeadingNumber(ReadRegistrySetting(L"Page Threads", wow64_));
}

bool CSettingsController::ShowModifyTips()
{
    const std::wstring stored = ReadRegistrySetting(L"Show Modify Tips", wow64_);
    return stored.empty() || LeadingNumber(stored) != 0;
}

bool CSettingsController::ShowEncryptedTip()
{
    const std::wstring tip = ReadRegistrySetting(L"ShowEncryptedTip", wow64_);
    return tip.empty() || tip == L"YES";
}

void CSettingsController::NeverShowEncryptedTip()
{
    WriteSetting(wow64_, L"ShowEncryptedTip", L"NO");
}

bool CSettingsController::FaqStillToShow()
{
    return ReadRegistrySetting(L"Show FAQ", wow64_).empty();
}

void CSettingsController::MarkFaqShown()
{
    WriteSetting(wow64_, L"Show FAQ", L"NO");
}

bool CSettingsController::RunOcrOptions(CDocumentItem& item)
{
    if (!FormatTraitsOf(item.format).ocrDialog)
        return false;
    OCROptionDlg dialog(&dialogParent_);
    dialog.m_ocrOn = item.ocr;
    dialog.m_languageIndex = item.ocrLanguageIndex;
    dialog.m_applyToAll = ocrApplyToAll_ ? 1 : 0;
    if (dialog.exec() == QDialog::Accepted) {
        ocrApplyToAll_ = dialog.m_applyToAll != 0;
        if (ocrApplyToAll_) {
            documents_.ApplyOcrSettingsToAll(dialog.m_languageIndex, dialog.m_ocrOn);
        } else {
            item.ocr = dialog.m_ocrOn;
            item.ocrLanguageIndex = dialog.m_languageIndex;
        }
    }
    return true;
}

std::optional<bool> CSettingsController::RunSpreadsheetOptions(CDocumentItem& item, bool csv)
{
    CExcelOptionDlg dialog(&dialogParent_);
    dialog.m_csvMode = csv ? 1 : 0;
    dialog.m_options = csv ? item.csvOptions : item.xlsxOptions;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    (csv ? item.csvOptions : item.xlsxOptions) = dialog.m_options;
    if (dialog.m_applyToAll) {
        if (csv)
            documents_.ApplyCsvOptionsToAll(dialog.m_options);
        else
            documents_.ApplyExcelOptionsToAll(dialog.m_options);
    }
    return dialog.m_options.tableDetectMethod == 1;
}

std::optional<bool> CSettingsController::RunFormatOptions(CDocumentItem& item)
{
    switch (FormatTraitsOf(item.format).options) {
    case FormatOptions::Xlsx: return RunSpreadsheetOptions(item, false);
    case FormatOptions::Csv: return RunSpreadsheetOptions(item, true);
    case FormatOptions::Text: {
        CTextOptionDlg dialog(&dialogParent_);
        dialog.m_showPageNumber = item.txtPageNumbers;
        if (dialog.exec() != QDialog::Accepted)
            break;
        const int pageNumbers = dialog.m_showPageNumber;
        item.txtPageNumbers = pageNumbers;
        if (dialog.m_applyToAll)
            ForEachDocument([pageNumbers](CDocumentItem& each) { each.txtPageNumbers = pageNumbers; });
        break;
    }
    case FormatOptions::Epub: {
        EPUBOptionDlg dialog(&dialogParent_);
        dialog.m_blankLineBetweenParagraphs = item.epubOptions.blankLineBetweenParagraphs;
        dialog.m_keepImages = item.epubOptions.keepImages;
        dialog.m_tablesAsImages = item.epubOptions.tablesAsImages;
        if (dialog.exec() != QDialog::Accepted)
            break;
        const EpubOptions options{dialog.m_blankLineBetweenParagraphs, dialog.m_keepImages, dialog.m_tablesAsImages};
        item.epubOptions = options;
        if (dialog.m_applyToAll)
            documents_.ApplyEpubOptionsToAll(options);
        break;
    }
    case FormatOptions::Image: {
        CImageOptionDlg dialog(&dialogParent_);
        dialog.m_resolution = item.imageResolution;
        if (dialog.exec() != QDialog::Accepted)
            break;
        const int resolution = dialog.m_resolution;
        item.imageResolution = resolution;
        if (dialog.m_applyToAll)
            ForEachDocument([resolution](CDocumentItem& each) { each.imageResolution = resolution; });
        break;
    }
    case FormatOptions::None: break;
    }
    return std::nullopt;
}

void CSettingsController::ForEachDocument(const std::function<void(CDocumentItem&)>& change)
{
    for (int index = 1; index <= documents_.Count(); ++index) {
        if (CDocumentItem* item = documents_.FindByIndex(index))
            change(*item);
    }
}
