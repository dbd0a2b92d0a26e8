/*
 * Carries the user's choices between dialogs, the settings panel, the registry and the document
 * records. Program-wide values pass through the registry helpers, while per-document ones are
 * written to records found by index, where list row n is record n + 1. The dialog runners fill a
 * dialog from a record and write back only when it is accepted. The panel handlers use the widgets
 * and window callbacks without null checks, so Attach must come first. A typed page range is
 * checked as it changes but stored only when the typing ends; an invalid one opens its box from a
 * queued call.
 */
#include "app/SettingsController.h"

#include "app/DocwrightDlg.h"
#include "batch/ConversionJob.h"
#include "batch/DocumentList.h"
#include "batch/PageRanges.h"
#include "ui/controls/ButtonST.h"
#include "ui/controls/ComboBoxEx.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/RegistrySettings.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/skin/SkinColors.h"
#include "ui/dialogs/EPUBOptionDlg.h"
#include "ui/dialogs/ExcelOptionDlg.h"
#include "ui/dialogs/ImageOptionDlg.h"
#include "ui/dialogs/OCROptionDlg.h"
#include "ui/dialogs/TextOptionDlg.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <iterator>
#include <string>

namespace {

struct FormatEntry {
    const char* text;
    int format;
};

// The position in this table is the entry number in the format box, so the order here is the order
// shown. The first row also serves as the fallback of EntryOfFormat and matches the FORMAT_DOCX
// fallback of FormatOfEntry.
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
    // The length counts wide characters, without the terminating null.
    WriteRegistrySetting(wow64, name, value.c_str(), static_cast<int>(value.size()));
}

// The leading decimal digits of a text; 0 without any.
int LeadingNumber(const std::wstring& text)
{
    int value = 0;
    for (wchar_t c : text) {
        // The bound is tested before multiplying, which keeps the sum inside an int: at most
        // 100000000 goes on, giving 1000000009 at the largest. "12ab" gives 12, and "-1" gives 0
        // because the sign is no digit.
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

int FormatEntryCount()
{
    // Taken from the table itself, so a new row needs no count changed elsewhere.
    return static_cast<int>(std::size(kFormatEntries));
}

QString FormatEntryText(int entry)
{
    return entry >= 0 && entry < FormatEntryCount() ? QString::fromLatin1(kFormatEntries[entry].text) : QString();
}

int FormatOfEntry(int entry)
{
    // A combo box with no current entry reports -1, which ends here too.
    if (entry < 0 || entry >= FormatEntryCount())
        return FORMAT_DOCX;
    return kFormatEntries[entry].format;
}

int EntryOfFormat(int format)
{
    // The reverse of FormatOfEntry by linear search: FORMAT_XLSX sits in the fifth row and gives
    // 4.
    for (int entry = 0; entry < FormatEntryCount(); ++entry) {
        if (kFormatEntries[entry].format == format)
            return entry;
    }
    return 0;
}

// The WOW64 answer is taken once and passed to each registry call below, so reads and writes agree
// on where a value lives.
CSettingsController::CSettingsController(CDocumentList& documents, QWidget& dialogParent)
    : documents_(documents), dialogParent_(dialogParent), wow64_(IsRunningUnderWow64())
{
}

QString CSettingsController::OutputFolder()
{
    const std::wstring stored = ReadRegistrySetting(L"OutputDir", wow64_);
    // A stored folder is returned without checking the disk; OnOpenOutputFolder does that check
    // when the folder is needed.
    if (!stored.empty())
        return QString::fromStdWString(stored);
    const QString folder = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                                           QStringLiteral("/Orvane Pagewright"));
    QDir().mkpath(folder);
    // Once this is stored, later calls take the early return above and the default is not worked
    // out again.
    SetOutputFolder(folder);
    return folder;
}

void CSettingsController::SetOutputFolder(const QString& folder)
{
    WriteSetting(wow64_, L"OutputDir", folder.toStdWString());
}

int CSettingsController::ReadTableDetectMethod()
{
    const std::wstring stored = ReadRegistrySetting(L"Table Detect Method", wow64_);
    // Only an empty value brings the default. Stored text without leading digits reads as 0, not
    // 2.
    if (stored.empty()) {
        WriteSetting(wow64_, L"Table Detect Method", L"2");
        return 2;
    }
    return LeadingNumber(stored);
}

void CSettingsController::WriteTableDetectMethod(int method)
{
    WriteSetting(wow64_, L"Table Detect Method", std::to_wstring(method));
}

// Text without leading digits gives 0, the same as an absent value; "4" gives 4.
int CSettingsController::PageThreads()
{
    // Absent: every core within the memory bound; "1" converts each file's
    // pages one after another.
    return LeadingNumber(ReadRegistrySetting(L"Page Threads", wow64_));
}

bool CSettingsController::ShouldShowModifyTips()
{
    const std::wstring stored = ReadRegistrySetting(L"Show Modify Tips", wow64_);
    // Absent means shown. A stored "1" shows the tips; "0", or text that does not start with a
    // digit, hides them.
    return stored.empty() || LeadingNumber(stored) != 0;
}

bool CSettingsController::ShowEncryptedTip()
{
    const std::wstring tip = ReadRegistrySetting(L"ShowEncryptedTip", wow64_);
    // The comparison is exact and case-sensitive: anything stored other than "YES" turns the
    // notice off.
    return tip.empty() || tip == L"YES";
}

void CSettingsController::NeverShowEncryptedTip()
{
    WriteSetting(wow64_, L"ShowEncryptedTip", L"NO");
}

bool CSettingsController::FaqStillToShow()
{
    // The presence of a value is what counts, not its text.
    return ReadRegistrySetting(L"Show FAQ", wow64_).empty();
}

void CSettingsController::MarkFaqShown()
{
    WriteSetting(wow64_, L"Show FAQ", L"NO");
}

bool CSettingsController::RunOcrOptions(CDocumentItem& item)
{
    // The result tells whether a dialog ran, not whether it was accepted: cancelling also returns
    // true.
    if (!FormatTraitsOf(item.format).ocrDialog)
        return false;
    OCROptionDlg dialog(&dialogParent_);
    dialog.m_ocrOn = item.ocr;
    dialog.m_languageIndex = item.ocrLanguageIndex;
    dialog.m_applyToAll = ocrApplyToAll_ ? 1 : 0;
    if (dialog.exec() == QDialog::Accepted) {
        // The tick is remembered only on acceptance and lives in this object, not in the registry,
        // so it starts ticked again with each new controller.
        ocrApplyToAll_ = dialog.m_applyToAll != 0;
        if (ocrApplyToAll_) {
            // The item is not written separately here; it takes the new settings as one of the
            // list's documents.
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
    // The csv flag picks the dialog's mode, the record's options and the apply-to-all call; the
    // three must stay in step, or one format's options would land in the other's.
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
    // Method 1 gives true and any other accepted method false. False is still a value, distinct
    // from the empty result of a cancelled dialog.
    return dialog.m_options.tableDetectMethod == 1;
}

std::optional<bool> CSettingsController::RunFormatOptions(CDocumentItem& item)
{
    // Cases that leave the switch by break, whether accepted or cancelled, end in the empty
    // result, which tells the caller to leave the preview's border method alone.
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
        // The value goes to documents of other formats as well, so it is already in place if one
        // is switched to text later.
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
        // The values are given by position, so their order must match that of EpubOptions.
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
    // Record numbers start at 1, hence the inclusive bound.
    for (int index = 1; index <= documents_.Count(); ++index) {
        if (CDocumentItem* item = documents_.FindByIndex(index))
            change(*item);
    }
}

// ---- The settings panel ----

void CSettingsController::Attach(SettingsWidgets panel, SettingsWindow window)
{
    widgets = panel;
    window_ = std::move(window);
    ComboBoxEx& combo = *widgets.formatCombo;
    for (int which = 0; which < 2; ++which) {
        const int id = which == 0 ? CDocwrightDlg::IDC_ALL_PAGES : CDocwrightDlg::IDC_PAGE_RANGE;
        // The window is the context object, so these connections end with it. The lambdas hold
        // this controller's address, so it must stay alive while the controls can still send
        // signals.
        QObject::connect(widgets.rangeRadios->Button(which), &QAbstractButton::clicked, &dialogParent_,
                         [this, id] { OnPageRangeRadio(id); });
    }
    // textEdited comes from the user's typing only. The setText and clear calls in this class
    // therefore never run the range check.
    QObject::connect(widgets.rangeEdit, &QLineEdit::textEdited, &dialogParent_, [this] { OnPageRangeChanged(); });
    // activated also comes from the user only, even when the same entry is picked again, so
    // setCurrentIndex can show a document's format without writing it to records.
    QObject::connect(&combo, &QComboBox::activated, &dialogParent_, [this](int entry) { OnFormatChanged(entry); });
}

void CSettingsController::InitFormatCombo()
{
    ComboBoxEx& combo = *widgets.formatCombo;
    combo.SetFaceBitmaps(219, 217);
    combo.CreateTextFont(QStringLiteral("Arial"), false, 11);
    combo.SetTextColors(Qt::black, ColorFromColorRef(0xB7B7B7));
    // Emptied first, so a second call does not double the entries.
    combo.clear();
    for (int entry = 0; entry < FormatEntryCount(); ++entry)
        combo.addItem(FormatEntryText(entry));
    combo.setCurrentIndex(0);
}

void CSettingsController::OnFormatChanged(int entry)
{
    if (window_.isConverting())
        return;
    const int format = FormatOfEntry(entry);
    const bool all = widgets.applyAll->isChecked();
    for (int row = 0; row < widgets.fileList->rowCount(); ++row) {
        // Without the apply-to-all tick, only selected rows change.
        if (!all && !widgets.fileList->selectionModel()->isRowSelected(row, QModelIndex()))
            continue;
        CDocumentItem* item = documents_.FindByIndex(row + 1);
        if (!item)
            continue;
        item->format = format;
        // The row's earlier status text is replaced by the name of the new format.
        item->statusText = OutputFormatName(format);
        window_.refreshRow(row);
    }
    window_.updateControls();
    widgets.preview->update();
    widgets.formatCombo->update();
}

void CSettingsController::ShowSettingsOf(const CDocumentItem& item)
{
    widgets.formatCombo->setCurrentIndex(EntryOfFormat(item.format));
    // An exact comparison with the text this class stores for all pages; any other spelling is
    // shown as a custom range.
    if (item.pageRangeText == L"All Pages") {
        widgets.rangeRadios->SelectById(CDocwrightDlg::IDC_ALL_PAGES);
        ResetPageRangeOfSelected();
    } else {
        widgets.rangeRadios->SelectById(CDocwrightDlg::IDC_PAGE_RANGE);
        widgets.rangeEdit->setText(QString::fromStdWString(item.pageRangeText));
    }
    // A mark left over from earlier typing does not belong to the range now shown.
    widgets.invalidMark->hide();
}

void CSettingsController::OnOcrOptions()
{
    // With several rows selected, the dialog opens with the first one's settings.
    CDocumentItem* item = documents_.FindByIndex(widgets.fileList->FirstSelectedRow() + 1);
    if (!item || window_.isConverting())
        return;
    if (!RunOcrOptions(*item))
        return;
    window_.updateControls();
    widgets.preview->update();
}

void CSettingsController::OnFormatOptions()
{
    CDocumentItem* item = documents_.FindByIndex(widgets.fileList->FirstSelectedRow() + 1);
    if (!item || window_.isConverting())
        return;
    // The condition tests whether there is a result, not its value: an accepted false enters and
    // switches the border method off.
    if (const std::optional<bool> borders = RunFormatOptions(*item))
        widgets.preview->Editor().bordersMethod = *borders;
}

void CSettingsController::OnOpenOutputFolder()
{
    const QString text = widgets.folderEdit->text();
    if (text.isEmpty() || !QFileInfo(text).isDir()) {
        ShowMessageBox(&dialogParent_, QStringLiteral("Output folder does not exist, please select a valid output folder."),
                       QStringLiteral("Error"), MB_OK);
        return;
    }
    OpenWithDesktop(text);
}

bool OpenWithDesktop(const QString& path)
{
    // Building the URL from a local path keeps characters such as # or % in file names from being
    // read as URL syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void CSettingsController::OnBrowseOutputFolder()
{
    const QString folder =
        QFileDialog::getExistingDirectory(&dialogParent_, QStringLiteral("Select Output Directory"), widgets.folderEdit->text());
    // A cancelled dialog returns an empty string; the edit and the stored folder then stay as they
    // were.
    if (folder.isEmpty())
        return;
    widgets.folderEdit->setText(folder);
    SetOutputFolder(folder);
}

// Changes the controls only and writes no record, unlike ResetPageRangeOfSelected.
void CSettingsController::ClearPageRange()
{
    widgets.rangeEdit->clear();
    widgets.invalidMark->hide();
    widgets.rangeRadios->SelectById(CDocwrightDlg::IDC_ALL_PAGES);
}

void CSettingsController::OnPageRangeRadio(int id)
{
    widgets.rangeRadios->SelectById(id);
    // All pages takes effect at once on the selected rows. The other radio stores nothing yet and
    // just moves the keyboard to the edit.
    if (id == CDocwrightDlg::IDC_ALL_PAGES)
        ResetPageRangeOfSelected();
    else
        widgets.rangeEdit->setFocus();
}

void CSettingsController::ResetPageRangeOfSelected()
{
    widgets.rangeEdit->clear();
    widgets.invalidMark->hide();
    const QModelIndexList rows = widgets.fileList->selectionModel()->selectedRows();
    for (const QModelIndex& row : rows) {
        if (CDocumentItem* item = documents_.FindByIndex(row.row() + 1)) {
            item->pageRangeText = L"All Pages";
            window_.refreshRow(row.row());
        }
    }
}

void CSettingsController::OnPageRangeChanged()
{
    const QString text = widgets.rangeEdit->text();
    if (text.isEmpty())
        return;
    // Typing a range implies the range radio, so the user need not click it first.
    if (widgets.rangeRadios->GetCheckedId() == CDocwrightDlg::IDC_ALL_PAGES)
        widgets.rangeRadios->SelectById(CDocwrightDlg::IDC_PAGE_RANGE);
    const CDocumentItem* item = documents_.FindByIndex(widgets.fileList->FirstSelectedRow() + 1);
    // Without a selected document the text counts as invalid. Only the mark changes here; the
    // record waits for OnPageRangeKillFocus.
    const bool valid = item && IsPageRangeValid(text.toStdWString(), item->pageCount);
    widgets.invalidMark->setVisible(!valid);
}

bool CSettingsController::EndPageRangeEditing()
{
    if (rangeBoxOpen_)
        return false;
    // Without the focus there is no typing to end, and the short circuit skips the handler; with
    // it, the handler's verdict is the answer.
    return !widgets.rangeEdit->hasFocus() || OnPageRangeKillFocus();
}

bool CSettingsController::OnPageRangeKillFocus()
{
    // Records stay untouched during a batch, and the typed text is not judged.
    if (window_.isConverting())
        return true;
    // Opening the box can itself take the focus from the edit; this keeps that from queuing
    // another one.
    if (rangeBoxOpen_)
        return false;
    const int row = widgets.fileList->FirstSelectedRow();
    CDocumentItem* item = documents_.FindByIndex(row + 1);
    if (!item)
        return true;
    // Taken now, for the row still selected: a click on another row shows
    // that row's range right after the edit has lost the focus.
    const QString text = widgets.rangeEdit->text();
    // An empty edit means all pages, not an error.
    if (text.isEmpty()) {
        ResetRangeToAllPages(*item, row);
        return true;
    }
    if (IsPageRangeValid(text.toStdWString(), item->pageCount)) {
        item->pageRangeText = text.toStdWString();
        widgets.invalidMark->hide();
        window_.refreshRow(row);
        return true;
    }
    // The box waits until the focus has moved. While the range is invalid a
    // press elsewhere is swallowed, so the row is still the one selected.
    // A window being closed lost the edit's focus as it went: the program
    // ends as with a valid range, and a box now would stand alone.
    QTimer::singleShot(0, &dialogParent_, [this, row, item] {
        // Things may have changed since the call was queued. The captured item is first only
        // compared with the record at that row, so a removed document is not dereferenced; this
        // test must stay ahead of the uses below. The flag is tested too because ending the typing
        // and losing the focus can each queue a call, and the second may arrive while the first
        // one's box is open.
        if (window_.isConverting() || window_.isClosing() || rangeBoxOpen_ ||
            documents_.FindByIndex(row + 1) != item || widgets.fileList->FirstSelectedRow() != row)
            return;
        // The text may have been corrected before this call ran.
        if (IsPageRangeValid(widgets.rangeEdit->text().toStdWString(), item->pageCount))
            return;
        rangeBoxOpen_ = true;
        const int answer = ShowMessageBox(&dialogParent_, kInvalidRangeText, QStringLiteral("Error"), MB_OKCANCEL);
        rangeBoxOpen_ = false;
        // Without a window manager nothing gives the window the keyboard
        // back when the box goes, and an edit focused in an inactive window
        // never loses the focus: the next press elsewhere would be swallowed
        // without ending the typing.
        widgets.rangeEdit->activateWindow();
        // OK leaves the invalid text in the edit for correction, while the record keeps its former
        // range. Any other answer falls back to all pages.
        if (answer == IDOK)
            widgets.rangeEdit->setFocus();
        else
            ResetRangeToAllPages(*item, row);
    });
    // Returned before the box appears, so the caller can hold back at once.
    return false;
}

void CSettingsController::ResetRangeToAllPages(CDocumentItem& item, int row)
{
    // The given record is written directly, so it is reset even if its row is not selected;
    // ResetPageRangeOfSelected then covers the selection.
    item.pageRangeText = L"All Pages";
    widgets.rangeEdit->clear();
    widgets.rangeRadios->SelectById(CDocwrightDlg::IDC_ALL_PAGES);
    ResetPageRangeOfSelected();
    widgets.invalidMark->hide();
    window_.refreshRow(row);
}
