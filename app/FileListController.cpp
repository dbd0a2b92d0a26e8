#include "app/FileListController.h"

#include "app/ConversionController.h"
#include "app/PreviewHosting.h"
#include "app/SettingsController.h"

#include "batch/ConversionJob.h"
#include "batch/DocumentList.h"
#include "engine/ConversionEngine.h"
#include "model/Encoding.h"
#include "platform/TextMeasure.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/SkinScrollWnd.h"
#include "ui/dialogs/DlgShowFAQ.h"
#include "ui/dialogs/EncryptTipDlg.h"
#include "ui/dialogs/InputPasswordDlg.h"
#include "ui/dialogs/MessageBox.h"
#include "ui/preview/DocumentAreaServices.h"
#include "ui/preview/PreviewLayout.h"
#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinColors.h"
#include "ui/skin/SkinMetrics.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTimer>

#include <cwchar>
#include <new>

namespace {

// The list's images: a document, a document opened by its password, a lock.
constexpr int kDocumentImage = 0;
constexpr int kUnlockedImage = 1;
constexpr int kLockedImage = 2;

// Column widths as shares of the list's width.
constexpr double kColumnShares[] = {0.118, 0.33, 0.135, 0.105756, 0.28};

QString ToQString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

void SetCell(CListCtrlEx& list, int row, int column, const QString& text)
{
    QTableWidgetItem* item = list.item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        list.setItem(row, column, item);
    }
    item->setText(text);
}

}  // namespace

CFileListController::CFileListController(CDocumentList& documents_, CListCtrlEx& list_, CSettingsController& settings_,
                                         CConversionController& conversion_, CDocumentAreaServices& services_,
                                         CPreviewHosting& hosting_, QWidget& window_, FileListWindow hooks_)
    : documents(documents_), list(list_), settings(settings_), conversion(conversion_), services(services_),
      hosting(hosting_), window(window_), hooks(std::move(hooks_))
{
}

void CFileListController::InitFileList()
{
    showFaqOnce = settings.FaqStillToShow();
    connect(&list, &CListCtrlEx::FileRowSelected, this, [this](int row, int reason) { OnFileRowSelected(row, reason); });
    connect(&list, &CListCtrlEx::FilesDropped, this, [this](const QStringList& paths) { OnDropFiles(paths); });
    connect(&list, &CListCtrlEx::MenuCommand, this, [this](int id) { OnFileListMenuCommand(id); });
        const QFont listFont = MakeFont(QStringLiteral("Arial"), 15);
    list.setFont(listFont);
    QPalette palette = list.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, ColorFromColorRef(0x414141));
    list.setPalette(palette);
    list.setColumnCount(5);
    list.setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("Input File"), QStringLiteral("File Size"),
                                    QStringLiteral("Pages"), QStringLiteral("Output File")});
    // Each column its share of the list's width, cut to whole pixels; the
    // last one is not stretched.
    list.horizontalHeader()->setStretchLastSection(false);
    for (int column = 0; column < 5; ++column) {
        list.horizontalHeaderItem(column)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        list.setColumnWidth(column, static_cast<int>(list.width() * kColumnShares[column]));
    }
    list.SetImageList({SkinIcon(142), SkinIcon(142), SkinIcon(147)});
    list.SetOutputNameSource([this](int row) {
        const CDocumentItem* item = documents.FindByIndex(row + 1);
        return item ? ToQString(item->outputFileName) : QString();
    });
    CSkinScrollWnd::AttachTo(&list, SkinBitmap(131));
    list.setAcceptDrops(true);
    list.viewport()->setAcceptDrops(true);
}

void CFileListController::OnAdd()
{
    if (hooks.isConverting())
        return;
    QFileDialog dialog(&window);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("PDF Files (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // The name field starts with the pattern, as a reminder of what is taken.
    dialog.selectFile(QStringLiteral("*.pdf"));
    const QStringList paths = dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    if (!paths.isEmpty())
        ImportFiles(paths);
    list.setFocus();
}

// A drop during a conversion adds its rows too: the records are appended
// under the list's lock and never move, and the batch takes them in their
// turn after the rows it had.
void CFileListController::OnDropFiles(const QStringList& paths)
{
    // Any letter case: "scan.PDF" is as much a PDF as "scan.pdf".
    QStringList taken;
    for (const QString& path : paths) {
        if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            taken << path;
    }
    if (!taken.isEmpty())
        ImportFiles(taken, ImportSource::Drop);
    list.setFocus();
}

void CFileListController::ImportFiles(const QStringList& paths, ImportSource source)
{
    QString refused;
    QStringList unpreviewed;
    bool lockedAdded = false;
    int firstRow = -1;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        QFile file(path);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly))
            continue;
        const qint64 length = file.size();
        file.close();

        auto item = std::make_unique<CDocumentItem>(settings.ReadTableDetectMethod());
        item->inputPath = path.toStdWString();
        item->fileName = info.fileName().toStdWString();
        item->SetFileSizeText(length);
        item->pageRangeText = L"All Pages";
        int sound = -1;
        const int count = GetPdfPageCount(item->inputPath, std::string(), std::string(), &sound);
        if (count >= 1) {
            item->SetPageCount(count, sound);
            if (!MakePreview(*item, std::string()))
                unpreviewed << path;
        } else if (count == -4) {
            item->locked = 1;
            lockedAdded = true;
        } else {
            if (refused.isEmpty())
                refused = QStringLiteral("Cannot import following files because they are not normal PDF files:");
            refused += QStringLiteral("\r\n    \"") + path + QLatin1Char('"');
            continue;
        }
        item->index = documents.Count() + 1;
        item->format = FORMAT_DOCX;
        item->status = DOC_STATUS_READY;
        item->SetStatusText(DOC_STATUS_READY);
        CDocumentItem* added = documents.Append(std::move(item));
        const int row = AddFileRow(*added);
        if (firstRow < 0)
            firstRow = row;
    }
    // The refused files come first. From the dialog, the notice about
    // locked files follows and the first new row is selected last; from a
    // drop, the row is selected before the notice.
    if (!refused.isEmpty())
        ShowMessageBox(&window, refused, QStringLiteral("Error"), MB_OK);
    TellUnpreviewed(unpreviewed);
    const auto selectFirstNewRow = [&] {
        if (list.rowCount() > 0 && firstRow >= 0)
            SelectFileRow(firstRow);
    };
    if (source == ImportSource::Drop)
        selectFirstNewRow();
    if (lockedAdded && settings.ShowEncryptedTip()) {
        CEncryptTipDlg notice(&window);
        if (notice.exec() == QDialog::Accepted && notice.m_showAgain == 0)
            settings.NeverShowEncryptedTip();
    }
    if (source == ImportSource::Dialog)
        selectFirstNewRow();
    list.setFocus();
}

int CFileListController::AddFileRow(CDocumentItem& item)
{
        const int row = list.rowCount();
    list.insertRow(row);
    SetCell(list, row, 0, QString::number(row + 1));
    SetCell(list, row, 1, ToQString(item.fileName));
    SetCell(list, row, 2, ToQString(item.sizeText));
    SetCell(list, row, 3, item.locked ? QStringLiteral("Unknown") : QString::number(item.pageCount));
    SetCell(list, row, 4, ToQString(item.statusText));
    list.SetItemImage(row, item.locked ? kLockedImage : kDocumentImage);
    listEmpty = false;
    if (!item.locked)
        nothingConvertible = false;
    hooks.updateControls();
    return row;
}

void CFileListController::RefreshRow(int row)
{
    const CDocumentItem* item = documents.FindByIndex(row + 1);
    if (!item || row >= list.rowCount())
        return;
    SetCell(list, row, 0, QString::number(row + 1));
    if (item->locked && !item->IsUsable())
        SetCell(list, row, 3, QStringLiteral("Unknown"));
    else if (item->pageRangeText == L"All Pages")
        SetCell(list, row, 3, QString::number(item->pageCount));
    else
        SetCell(list, row, 3, QStringLiteral("Part"));
    SetCell(list, row, 4, ToQString(item->statusText));
}

void CFileListController::RefreshStatusColumn()
{
    for (int row = 0; row < list.rowCount(); ++row) {
        if (const CDocumentItem* item = documents.FindByIndex(row + 1))
            SetCell(list, row, 4, ToQString(item->statusText));
    }
}

void CFileListController::OnRemove()
{
    if (hooks.isConverting())
        return;
    services.SetDocument(nullptr);
    selectedDocument = nullptr;
    for (int row = list.FirstSelectedRow(); row >= 0; row = list.FirstSelectedRow()) {
        list.removeRow(row);
        if (CDocumentItem* item = documents.FindByIndex(row + 1))
            hosting.ForgetLayout(*item);
        documents.RemoveAt(row + 1);
        // The next selected row is found by the records' numbers, which must
        // follow the rows at once: a record removed unfound would leave the
        // preview hosting a layout lent to it.
        documents.Renumber();
    }
    conversion.ForgetFailureReasons();
    for (int row = 0; row < list.rowCount(); ++row)
        SetCell(list, row, 0, QString::number(row + 1));
    listEmpty = list.rowCount() == 0;
    bool convertible = false;
    for (int index = 1; index <= documents.Count(); ++index) {
        if (const CDocumentItem* item = documents.FindByIndex(index); item && item->IsUsable())
            convertible = true;
    }
    nothingConvertible = !convertible;
    if (listEmpty)
        OnListEmptied();
    else
        SelectFileRow(0);
}

void CFileListController::OnClear()
{
    if (hooks.isConverting())
        return;
    services.SetDocument(nullptr);
    selectedDocument = nullptr;
    list.setRowCount(0);
    hosting.ForgetAllLayouts();
    documents.RemoveAll();
    conversion.ForgetFailureReasons();
    OnListEmptied();
}

void CFileListController::OnListEmptied()
{
    listEmpty = true;
    nothingConvertible = false;
    hooks.listEmptied();
    hooks.updateControls();
}

void CFileListController::OnFileListMenuCommand(int id)
{
    // Removing rows renumbers the documents the worker is converting.
    if (hooks.isConverting())
        return;
    if (id == CListCtrlEx::kMenuRemoveItem)
        OnRemove();
    else if (id == CListCtrlEx::kMenuClearAll)
        OnClear();
}

void CFileListController::SelectFileRow(int row)
{
        if (row < 0 || row >= list.rowCount())
        return;
    list.clearSelection();
    list.selectRow(row);
    list.setCurrentCell(row, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    OnFileRowSelected(row, CListCtrlEx::kReasonKeyboard);
    list.setFocus();
}

void CFileListController::OnFileRowSelected(int row, int reason)
{
    if (row >= 0) {
        selectedDocument = documents.FindByIndex(row + 1);
        services.SetDocument(selectedDocument);
        hooks.showDocument(row + 1);
    }
    if (row >= 0 && reason == 4 && selectedDocument && selectedDocument->status == DOC_STATUS_DONE)
        OnOutputCellClicked(row);
    if (row >= 0 && reason == CListCtrlEx::kReasonPassword && list.GetItemImage(row) == kLockedImage) {
        // After the click has been handled: the prompt runs a loop of its own.
        QTimer::singleShot(0, &window, [this, row] {
            if (PromptPassword(row + 1))
                nothingConvertible = false;
            hooks.updateControls();
        });
    }
    hooks.updateControls();
}

void CFileListController::OnOutputCellClicked(int row)
{
    const CDocumentItem* item = documents.FindByIndex(row + 1);
    if (!item || item->outputPath.empty())
        return;
    // CSV and page images are folders of files: open the folder.
    QString target = ToQString(item->outputPath);
    if (FormatTraitsOf(item->format).folderOutput) {
        const QFileInfo info(target);
        if (!info.isDir())
            target = info.absolutePath();
    }
    // The FAQ follows the first output opened from the list, whether or not
    // the desktop could open it; an output that opened has half a second more.
    const bool opened = OpenWithDesktop(target);
    if (!showFaqOnce)
        return;
    showFaqOnce = false;
    ShowFaqLater(opened ? 2500 : 2000);
}

void CFileListController::ShowFaqLater(int delayMs)
{
    // The FAQ follows a little later, once the output has had time to open;
    // the window stays responsive meanwhile. A named timer, so that whether
    // the FAQ is still to come can be seen.
    auto* faqDelay = new QTimer(&window);
    faqDelay->setObjectName(QStringLiteral("faqDelay"));
    faqDelay->setSingleShot(true);
    faqDelay->start(delayMs);
    connect(faqDelay, &QTimer::timeout, this, [this, faqDelay] {
        faqDelay->deleteLater();
        if (hooks.isClosing())
            return;
        settings.MarkFaqShown();
        CDlgShowFAQ faq(&window);
        faq.m_shownFromMenu = 0;
        faq.exec();
    });
}

bool CFileListController::MakePreview(CDocumentItem& item, const std::string& password)
{
    // The preview lays out every page: a file that declares more pages than
    // memory holds converts without one, and only it goes without.
    try {
        hosting.SetLayout(item, item.CreatePreviewLayout(item.inputPath, password, password, MeasureTextExtentOcr));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void CFileListController::TellUnpreviewed(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QString text = QStringLiteral("The following files have no preview because there is not enough memory to lay out "
                                  "their pages; they can still be converted:");
    for (const QString& path : paths)
        text += QStringLiteral("\r\n    \"") + path + QLatin1Char('"');
    ShowMessageBox(&window, text, QStringLiteral("Error"), MB_OK);
}

bool CFileListController::PromptPassword(int index)
{
    CDocumentItem* item = documents.FindByIndex(index);
    if (!item)
        return false;
    CInputPasswordDlg prompt(&window);
    if (prompt.exec() != QDialog::Accepted)
        return false;
    const std::wstring password(prompt.m_password, wcsnlen(prompt.m_password, CInputPasswordDlg::kPasswordBufferChars));
    const std::string narrow = WStringToChsNarrow(password);
    int sound = -1;
    const int count = GetPdfPageCount(item->inputPath, narrow, narrow, &sound);
    if (count <= 0)
        return false;
    documents.SetPasswords(index, password, password, count, sound);
    if (!MakePreview(*item, narrow))
        TellUnpreviewed({ToQString(item->inputPath)});
    const int row = index - 1;
    list.SetItemImage(row, kUnlockedImage);
    SetCell(list, row, 0, QString::number(index));
    SetCell(list, row, 3, QString::number(count));
    if (selectedDocument == item)
        services.SetDocument(item);
    hooks.showDocument(index);
    list.setFocus();
    return true;
}
