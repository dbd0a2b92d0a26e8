// Import of files into the list, the rows and their passwords.
#include "app/DocwrightDlg.h"

#include "app/SettingsController.h"

#include "batch/ConversionJob.h"
#include "batch/DocumentList.h"
#include "engine/ConversionEngine.h"
#include "model/Encoding.h"
#include "platform/TextMeasure.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/SkinScrollWnd.h"
#include "ui/dialogs/DlgShowFAQ.h"
#include "ui/dialogs/EncryptTipDlg.h"
#include "ui/dialogs/InputPasswordDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/preview/PreviewLayout.h"
#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinColors.h"
#include "ui/skin/SkinMetrics.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cwchar>

namespace {

// The list's images: a document, a document opened by its password, a lock.
constexpr int kDocumentImage = 0;
constexpr int kUnlockedImage = 1;
// OnFileRowSelected compares a row's image with this one to decide whether to ask for a password,
// so the image is state as well as decoration and must change once the document is opened.
constexpr int kLockedImage = 2;

// Column widths as shares of the list's width.
constexpr double kColumnShares[] = {0.118, 0.33, 0.135, 0.105756, 0.28};

QString ToQString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

// Reuses the cell's item if there is one. QTableWidget::item returns null for a cell that was
// never filled, as in a row just inserted, so the item is created then and the table takes
// ownership of it.
void SetCell(CListCtrlEx& list, int row, int column, const QString& text)
{
    QTableWidgetItem* item = list.item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        list.setItem(row, column, item);
    }
    item->setText(text);
}

// The same password goes in for both password arguments, as PromptPassword does when it counts the
// pages. The layout is handed the item's address; the item lives on the heap, so moving its
// unique_ptr into the list later does not change that address.
std::unique_ptr<CPreviewLayout> MakePreviewLayout(CDocumentItem& item, const std::string& password)
{
    return std::make_unique<CPreviewLayout>(item.inputPath, password, password, &item, MeasureTextExtentOcr);
}

}  // namespace

void CDocwrightDlg::InitFileList()
{
    CListCtrlEx& list = *m_fileList;
    m_listFont = MakeFont(QStringLiteral("Arial"), 15);
    list.setFont(m_listFont);
    QPalette palette = list.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, ColorFromColorRef(0x414141));
    list.setPalette(palette);
    list.setColumnCount(5);
    // The labels create the header items. Without them horizontalHeaderItem in the loop below
    // would return null.
    list.setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("Input File"), QStringLiteral("File Size"),
                                    QStringLiteral("Pages"), QStringLiteral("Output File")});
    for (int column = 0; column < 5; ++column) {
        list.horizontalHeaderItem(column)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The product is cut to whole pixels: in a list 700 wide the first column gets 0.118 * 700
        // = 82.6, so 82. The shares add up to about 0.97, and FitLastColumnToRows deals with the
        // remainder.
        list.setColumnWidth(column, static_cast<int>(list.width() * kColumnShares[column]));
    }
    // "Pages" holds "Unknown" whole at the list's font, with the cell's
    // margins; the last column fills the rows' area to its right edge.
    const QFontMetrics metrics(m_listFont);
    // With a style whose frame margin is 2 this gives 2 * (2 + 1) + 4 = 10 pixels, added to the
    // wider of the two words.
    const int cellMargins = 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1) + 4;
    const int pagesWidth = std::max(metrics.horizontalAdvance(QStringLiteral("Unknown")),
                                    metrics.horizontalAdvance(QStringLiteral("Pages"))) + cellMargins;
    list.setColumnWidth(3, std::max(list.columnWidth(3), pagesWidth));
    list.FitLastColumnToRows();
    // The order must match the image constants above. Plain and unlocked documents share one
    // picture but keep different indices.
    list.SetImageList({SkinIcon(142), SkinIcon(142), SkinIcon(147)});
    // The lookup is made when the list asks, not now, so it follows removals and renumbering. Rows
    // count from 0 and documents from 1, hence row + 1 here and throughout.
    list.SetOutputNameSource([this](int row) {
        const CDocumentItem* item = m_documents->FindByIndex(row + 1);
        return item ? ToQString(item->outputPath) : QString();
    });
    // Reasons are looked up by document index, which is why OnRemove and OnClear forget them when
    // the indices change meaning.
    list.SetFailureReasonSource([this](int row) {
        const CDocumentItem* item = m_documents->FindByIndex(row + 1);
        return item && item->status == DOC_STATUS_FAILED ? m_conversion->FailureReason(row + 1) : QString();
    });
    CSkinScrollWnd::AttachTo(&list, SkinBitmap(131));
    list.setAcceptDrops(true);
    // Qt delivers a scroll area's drag events to its viewport, so accepting drops on the list
    // alone is not enough.
    list.viewport()->setAcceptDrops(true);
}

void CDocwrightDlg::OnAdd()
{
    const QStringList paths = QFileDialog::getOpenFileNames(this, QString(), QString(),
                                                            QStringLiteral("PDF Files (*.pdf)"));
    // A cancelled dialog returns an empty list; the focus still goes back to the list below.
    if (!paths.isEmpty())
        ImportFiles(paths);
    m_fileList->setFocus();
}

void CDocwrightDlg::OnDropFiles(const QStringList& paths)
{
    if (IsConverting())
        return;
    // Any letter case: "scan.PDF" is as much a PDF as "scan.pdf".
    QStringList taken;
    for (const QString& path : paths) {
        if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            taken << path;
    }
    if (!taken.isEmpty())
        ImportFiles(taken);
    m_fileList->setFocus();
}

// Builds an item for each readable path, counts its pages and appends it with a row of its own.
// Messages wait until the loop is done, so many bad files give one box. A path is not compared
// with those already listed, so importing it twice gives two rows.
void CDocwrightDlg::ImportFiles(const QStringList& paths)
{
    // OnAdd does not check for a running conversion itself, so this test covers it.
    if (IsConverting())
        return;
    QString refused;
    bool lockedAdded = false;
    int firstRow = -1;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        QFile file(path);
        // Folders and files that cannot be opened are passed over without a message. A folder
        // named "x.pdf" gets through the drop handler's suffix test and ends here.
        if (!info.isFile() || !file.open(QIODevice::ReadOnly))
            continue;
        const qint64 length = file.size();
        file.close();

        auto item = std::make_unique<CDocumentItem>(m_settings->TableDetectMethod());
        item->inputPath = path.toStdWString();
        item->fileName = info.fileName().toStdWString();
        item->SetFileSizeText(length);
        item->pageRangeText = L"All Pages";
        int sound = -1;
        // The first attempt is made with empty passwords. A count of at least 1 means the file can
        // be used at once, -4 means it joins the list locked, and anything else, 0 included, puts
        // it among the refused.
        const int count = GetPdfPageCount(item->inputPath, std::string(), std::string(), &sound);
        if (count >= 1) {
            item->SetPageCount(count, sound);
            item->SetPreviewLayout(MakePreviewLayout(*item, std::string()));
        } else if (count == -4) {
            // A locked item gets neither page count nor preview layout here; PromptPassword
            // supplies both later.
            item->locked = 1;
            lockedAdded = true;
        } else {
            if (refused.isEmpty())
                refused = QStringLiteral("Cannot import following files because they are not normal PDF files:");
            refused += QStringLiteral("\r\n    \"") + path + QLatin1Char('"');
            continue;
        }
        // The index is given only to files that passed, so refused ones leave no gap: with 3
        // documents listed, a refused file followed by a good one makes the good one number 4.
        item->index = m_documents->Count() + 1;
        item->format = FORMAT_DOCX;
        item->status = DOC_STATUS_READY;
        item->SetStatusText(DOC_STATUS_READY);
        // The item is moved from here on, so the row is filled through the pointer that Append
        // returns.
        CDocumentItem* added = m_documents->Append(std::move(item));
        const int row = AddFileRow(*added);
        if (firstRow < 0)
            firstRow = row;
    }
    // The first new row is selected before any box is shown: without a
    // selection the format box stays blank behind the box.
    if (m_fileList->rowCount() > 0 && firstRow >= 0)
        SelectFileRow(firstRow);
    if (!refused.isEmpty())
        ShowMessageBox(this, refused, QStringLiteral("Error"), MB_OK);
    if (lockedAdded && m_settings->ShowEncryptedTip()) {
        CEncryptTipDlg notice(this);
        // The tip is switched off for good only when the box was accepted with its show-again
        // choice at 0. Closing it any other way leaves the setting alone.
        if (notice.exec() == QDialog::Accepted && notice.m_showAgain == 0)
            m_settings->NeverShowEncryptedTip();
    }
    m_fileList->setFocus();
}

// Appends the row and returns its number, counted from 0. The document must already be in the list
// under index row + 1, because the other row methods find it that way.
int CDocwrightDlg::AddFileRow(CDocumentItem& item)
{
    CListCtrlEx& list = *m_fileList;
    const int row = list.rowCount();
    list.insertRow(row);
    SetCell(list, row, 0, QString::number(row + 1));
    SetCell(list, row, 1, ToQString(item.fileName));
    SetCell(list, row, 2, ToQString(item.sizeText));
    SetCell(list, row, 3, item.locked ? QStringLiteral("Unknown") : QString::number(item.pageCount));
    SetCell(list, row, 4, ToQString(item.statusText));
    list.SetItemImage(row, item.locked ? kLockedImage : kDocumentImage);
    m_listEmpty = false;
    // One unlocked file is enough to clear the flag. A locked one leaves it as it was, since
    // PromptPassword has to succeed first.
    if (!item.locked)
        m_nothingConvertible = false;
    UpdateControls();
    return row;
}

void CDocwrightDlg::RefreshRow(int row)
{
    const CDocumentItem* item = m_documents->FindByIndex(row + 1);
    if (!item || row >= m_fileList->rowCount())
        return;
    SetCell(*m_fileList, row, 0, QString::number(row + 1));
    // The locked flag alone does not decide: once the document is usable its page count is shown
    // although it came in locked.
    if (item->locked && !item->IsUsable())
        SetCell(*m_fileList, row, 3, QStringLiteral("Unknown"));
    else if (item->pageRangeText == L"All Pages")
        SetCell(*m_fileList, row, 3, QString::number(item->pageCount));
    else
        SetCell(*m_fileList, row, 3, QStringLiteral("Part"));
    SetCell(*m_fileList, row, 4, ToQString(item->statusText));
}

void CDocwrightDlg::RefreshStatusColumn()
{
    for (int row = 0; row < m_fileList->rowCount(); ++row) {
        if (const CDocumentItem* item = m_documents->FindByIndex(row + 1))
            SetCell(*m_fileList, row, 4, ToQString(item->statusText));
    }
}

// Takes the selected rows and their documents out together, renumbers what is left, recomputes the
// flags and selects the first remaining row.
void CDocwrightDlg::OnRemove()
{
    if (IsConverting())
        return;
    // The area services and m_selectedDocument let go of the document before it is removed, so
    // neither is left pointing at a deleted item.
    if (m_areaServices)
        m_areaServices->SetDocument(nullptr);
    m_selectedDocument = nullptr;
    // Each removal shifts the rows below it, so the first selected row is asked for afresh every
    // time. Removing rows 1 and 3 takes out row 1, then finds the former row 3 at 2.
    for (int row = m_fileList->FirstSelectedRow(); row >= 0; row = m_fileList->FirstSelectedRow()) {
        m_fileList->removeRow(row);
        m_documents->RemoveAt(row + 1);
    }
    // Renumbering must come before the FindByIndex loop below, which expects indices from 1 to
    // Count() without gaps.
    m_documents->Renumber();
    m_conversion->ForgetFailureReasons();
    for (int row = 0; row < m_fileList->rowCount(); ++row)
        SetCell(*m_fileList, row, 0, QString::number(row + 1));
    m_rowSelected = false;
    m_listEmpty = m_fileList->rowCount() == 0;
    bool convertible = false;
    for (int index = 1; index <= m_documents->Count(); ++index) {
        if (const CDocumentItem* item = m_documents->FindByIndex(index); item && item->IsUsable())
            convertible = true;
    }
    m_nothingConvertible = !convertible;
    if (m_listEmpty)
        OnListEmptied();
    else
        SelectFileRow(0);
}

void CDocwrightDlg::OnClear()
{
    if (IsConverting())
        return;
    if (m_areaServices)
        m_areaServices->SetDocument(nullptr);
    // As in OnRemove, the pointers are dropped before the documents go.
    m_selectedDocument = nullptr;
    m_fileList->setRowCount(0);
    m_documents->RemoveAll();
    m_conversion->ForgetFailureReasons();
    OnListEmptied();
}

void CDocwrightDlg::OnListEmptied()
{
    m_listEmpty = true;
    m_rowSelected = false;
    // An empty list is told by m_listEmpty alone; this flag is for lists that have rows but
    // nothing usable among them.
    m_nothingConvertible = false;
    m_rangeEdit->clear();
    m_invalidMark->hide();
    m_rangeRadios->SelectById(IDC_ALL_PAGES);
    m_previewHosting->HidePreviewScrollBars();
    UpdateControls();
}

void CDocwrightDlg::OnFileListMenuCommand(int id)
{
    // Removing rows renumbers the documents the worker is converting.
    if (IsConverting())
        return;
    if (id == CListCtrlEx::kMenuRemoveItem)
        OnRemove();
    else if (id == CListCtrlEx::kMenuClearAll)
        OnClear();
}

void CDocwrightDlg::SelectFileRow(int row)
{
    CListCtrlEx& list = *m_fileList;
    if (row < 0 || row >= list.rowCount())
        return;
    list.clearSelection();
    list.selectRow(row);
    list.setCurrentCell(row, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Reported as a keyboard selection rather than with the password reason, so choosing a row
    // from code does not bring up the password prompt.
    OnFileRowSelected(row, CListCtrlEx::kReasonKeyboard);
    list.setFocus();
}

void CDocwrightDlg::OnFileRowSelected(int row, int reason)
{
    // Without a row only the flag is cleared; the selected document and the preview stay as they
    // were.
    if (row < 0) {
        m_rowSelected = false;
    } else {
        m_rowSelected = true;
        m_selectedDocument = m_documents->FindByIndex(row + 1);
        m_areaServices->SetDocument(m_selectedDocument);
        ShowDocument(row + 1);
    }
    // Opening the output needs both reason 4 and a finished document; with other reasons a click
    // merely selects.
    if (row >= 0 && reason == 4 && m_selectedDocument && m_selectedDocument->status == DOC_STATUS_DONE)
        OnOutputCellClicked(row);
    if (row >= 0 && reason == CListCtrlEx::kReasonPassword && m_fileList->GetItemImage(row) == kLockedImage) {
        // After the click has been handled: the prompt runs a loop of its own.
        QTimer::singleShot(0, this, [this, row] {
            if (PromptPassword(row + 1))
                m_nothingConvertible = false;
            UpdateControls();
        });
    }
    UpdateControls();
}

void CDocwrightDlg::OnOutputCellClicked(int row)
{
    const CDocumentItem* item = m_documents->FindByIndex(row + 1);
    if (!item || item->outputPath.empty())
        return;
    // CSV and page images are folders of files: open the folder.
    QString target = ToQString(item->outputPath);
    // When the stored path names a file and not a folder, its parent is opened: "/out/a.csv" opens
    // "/out".
    if (FormatTraitsOf(item->format).folderOutput) {
        const QFileInfo info(target);
        if (!info.isDir())
            target = info.absolutePath();
    }
    // The FAQ follows only an output that opened.
    if (!OpenWithDesktop(target) || !m_showFaqOnce)
        return;
    // Cleared before the timer starts, so a second click during the delay does not queue another
    // FAQ.
    m_showFaqOnce = false;
    // The FAQ follows a little later, once the output has had time to open;
    // the window stays responsive meanwhile. A named timer, so that whether
    // the FAQ is still to come can be seen.
    auto* faqDelay = new QTimer(this);
    faqDelay->setObjectName(QStringLiteral("faqDelay"));
    faqDelay->setSingleShot(true);
    faqDelay->start(2500);
    connect(faqDelay, &QTimer::timeout, this, [this, faqDelay] {
        // Released first, so that the early return below frees the timer too.
        faqDelay->deleteLater();
        if (m_closing)
            return;
        // Recorded only when the FAQ is about to appear; a window closed during the delay leaves
        // it unrecorded.
        m_settings->MarkFaqShown();
        CDlgShowFAQ faq(this);
        faq.m_shownFromMenu = 0;
        faq.exec();
    });
}

// Asks once for a password and tries it on the file. False means no such document, a cancelled box
// or a password that gave no pages; in these cases the row and the document stay as they were.
bool CDocwrightDlg::PromptPassword(int index)
{
    CDocumentItem* item = m_documents->FindByIndex(index);
    if (!item)
        return false;
    CInputPasswordDlg prompt(this);
    if (prompt.exec() != QDialog::Accepted)
        return false;
    // The length is bounded by the buffer size, so a password that fills the buffer without a
    // terminating null is still read within it.
    const std::wstring password(prompt.m_password, wcsnlen(prompt.m_password, CInputPasswordDlg::kPasswordBufferChars));
    const std::string narrow = WStringToChsNarrow(password);
    int sound = -1;
    const int count = GetPdfPageCount(item->inputPath, narrow, narrow, &sound);
    if (count <= 0)
        return false;
    // The passwords and page count are stored before the layout is built and the row is refreshed
    // from them.
    m_documents->SetPasswords(index, password, password, count, sound);
    item->SetPreviewLayout(MakePreviewLayout(*item, narrow));
    const int row = index - 1;
    m_fileList->SetItemImage(row, kUnlockedImage);
    SetCell(*m_fileList, row, 0, QString::number(index));
    SetCell(*m_fileList, row, 3, QString::number(count));
    // The services already hold this document from when it was locked; setting it again lets them
    // take up the opened state.
    if (m_areaServices && m_selectedDocument == item)
        m_areaServices->SetDocument(item);
    ShowDocument(index);
    m_fileList->setFocus();
    return true;
}

void CDocwrightDlg::ShowDocument(int index)
{
    CDocumentItem* item = m_documents->FindByIndex(index);
    if (item == nullptr)
        return;
    ShowFormatOf(*item);
    ShowPageRangeOf(*item);
    m_areaServices->SetDocument(item);
    m_preview->ResetAreaSelection();
    UpdateControls();
    m_previewHosting->ShowFittedToWidth();
}
