// Conversion driving from the window and the controls' states.
#include "app/DocwrightDlg.h"

#include "batch/ConversionBatch.h"
#include "batch/ConversionJob.h"
#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "ui/controls/BmpProgCtrl.h"
#include "ui/controls/ComboBoxEx.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/dialogs/ConvertFinishedDlg.h"
#include "ui/dialogs/MessageBox.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace {

// Which of "OCR Option" and "Option" a format offers.
std::pair<bool, bool> OptionButtonsOf(int format)
{
    const OutputFormatTraits& traits = FormatTraitsOf(format);
    return {traits.ocr, traits.options != FormatOptions::None};
}

}  // namespace

void CDocwrightDlg::OnConvert()
{
    if (m_converting || !m_worker || m_listEmpty)
        return;
    // A folder given with a trailing separator is the same folder.
    const QString text = m_folderEdit->text();
    if (text.isEmpty() || !QFileInfo(text).isDir()) {
        ShowMessageBox(this, QStringLiteral("Output folder does not exist, please select a valid output folder."),
                       QStringLiteral("ERROR"), MB_OK);
        return;
    }
    m_converting = true;
    m_batchCancelled = false;
    m_failureReasons.clear();
    m_preview->ResetAreaSelection();
    m_batch = std::make_unique<CConversionBatch>(*m_documents, *m_worker, QDir::cleanPath(text).toStdWString(), this,
                                                 [this] { OnBatchFinished(); });
    m_batch->SetFileStartedHandler([this](int index) { OnFileStarted(index); });
    m_batch->SetPageThreads(ReadPageThreads());
    UpdateControls();
    m_batch->Start();
    RefreshStatusColumn();
}

void CDocwrightDlg::OnCancelConversion()
{
    if (m_converting && m_worker)
        m_worker->Cancel();
}

void CDocwrightDlg::OnWorkerStatus(const ConversionStatus& status)
{
    if (m_batch && !m_closing)
        m_batch->OnConversionStatus(status);
}

void CDocwrightDlg::OnFileStarted(int index)
{
    m_currentFileIndex = index;
    m_progress->SetPos(0);
    // Rows skipped on the way show "Skipped".
    RefreshStatusColumn();
    // Showing the document renders a page: after the worker has its job.
    QTimer::singleShot(0, this, [this, index] {
        if (m_closing || !m_converting || index > m_fileList->rowCount())
            return;
        SelectFileRow(index - 1);
        m_fileList->scrollToItem(m_fileList->item(index - 1, 0));
    });
}

void CDocwrightDlg::OnConversionStatus(const ConversionStatus& status)
{
    switch (status.kind) {
    case CONVERT_PROGRESS:
        if (status.fileIndex == m_currentFileIndex) {
            const int position = static_cast<int>(status.fraction * 100.0f);
            if (position >= 0 && position <= 100)
                m_progress->SetPos(position);
        }
        break;
    case CONVERT_DONE:
    case CONVERT_FAILED:
        m_progress->SetPos(100);
        if (status.kind == CONVERT_FAILED)
            m_failureReasons[status.fileIndex] = QString::fromStdWString(status.message);
        RefreshRow(status.fileIndex - 1);
        break;
    case CONVERT_CANCELLED:
        m_batchCancelled = true;
        break;
    default:
        break;
    }
    m_progress->update();
}

void CDocwrightDlg::OnBatchFinished()
{
    m_converting = false;
    RefreshStatusColumn();
    std::vector<std::wstring> scanned;
    if (!m_batchCancelled && m_worker)
        scanned = m_worker->SuspectedScanned();
    UpdateControls();
    if (scanned.empty())
        return;
    // Shown after the status handler has returned: the worker is not held by
    // the notice, and a close meanwhile does not wait for it.
    QTimer::singleShot(0, this, [this, scanned] {
        if (m_closing)
            return;
        CConvertFinishedDlg notice(this);
        notice.SetFileList(scanned);
        notice.exec();
    });
}

bool CDocwrightDlg::AllSelectedHaveSameFormat() const
{
    const QModelIndexList rows = m_fileList->selectionModel()->selectedRows();
    int format = -1;
    for (const QModelIndex& row : rows) {
        const CDocumentItem* item = m_documents->FindByIndex(row.row() + 1);
        if (!item)
            continue;
        if (format >= 0 && item->format != format)
            return false;
        format = item->format;
    }
    return true;
}

void CDocwrightDlg::UpdateControls()
{
    auto enable = [this](int id, bool on) { m_buttons[id]->EnableButton(on); };
    auto show = [this](int id, bool on) { m_buttons[id]->setVisible(on); };
    auto enableCombo = [this](bool on) {
        m_formatCombo->setEnabled(on);
        m_formatCombo->SetDisabledLook(!on);
    };
    auto enableRange = [this](bool on) {
        m_rangeRadios->EnableButtons(on);
        m_rangeEdit->setEnabled(on);
    };
    const bool rows = m_fileList->rowCount() > 0;
    for (int id : {IDC_RECOGNIZE_TABLE, IDC_DRAW_TABLE, IDC_DRAW_IMAGE, IDC_DELETE_GRID, IDC_ADD_ROW_LINE,
                   IDC_ADD_COLUMN_LINE, IDC_DELETE_LINE, IDC_MERGE_CELLS, IDC_SPLIT_CELLS})
        show(id, rows);
    const int selected = m_fileList->SelectedRowCount();
    if (!rows) {
        enable(IDC_ADD, true);
        for (int id : {IDC_REMOVE, IDC_CLEAR, IDC_CONVERT, IDC_CANCEL})
            enable(id, false);
        show(IDC_CONVERT, true);
        show(IDC_CANCEL, false);
        enableCombo(false);
        for (int id : {IDC_OCR_OPTION, IDC_OPTION, IDC_PREV, IDC_NEXT, IDC_ZOOM_IN, IDC_ZOOM_OUT})
            enable(id, false);
        enableRange(false);
        m_pageEdit->setEnabled(false);
        m_invalidMark->hide();
        m_progress->hide();
        m_processLabel->hide();
        show(IDC_ROTATE_LEFT, false);
        show(IDC_ROTATE_RIGHT, false);
        // The browse button and folder edit belong to no document.
        enable(IDC_BROWSE, true);
        m_folderEdit->setEnabled(true);
    } else if (m_converting) {
        enable(IDC_CONVERT, false);
        show(IDC_CONVERT, false);
        enable(IDC_CANCEL, true);
        show(IDC_CANCEL, true);
        for (int id : {IDC_ADD, IDC_REMOVE, IDC_CLEAR, IDC_BROWSE, IDC_OCR_OPTION, IDC_OPTION})
            enable(id, false);
        m_folderEdit->setEnabled(false);
        enableCombo(false);
        enableRange(false);
        m_progress->show();
        m_processLabel->show();
    } else {
        for (int id : {IDC_ADD, IDC_CLEAR, IDC_BROWSE})
            enable(id, true);
        show(IDC_CONVERT, true);
        enable(IDC_CONVERT, !m_nothingConvertible);
        enable(IDC_CANCEL, false);
        show(IDC_CANCEL, false);
        m_folderEdit->setEnabled(true);
        enable(IDC_REMOVE, selected > 0);
        enableCombo(selected > 0);
        m_progress->hide();
        m_processLabel->hide();
    }

    if (rows && selected > 0) {
        const int first = m_fileList->FirstSelectedRow();
        const CDocumentItem* item = m_documents->FindByIndex(first + 1);
        if (selected == 1) {
            const auto [ocr, option] = OptionButtonsOf(item ? item->format : FORMAT_DOCX);
            enable(IDC_OCR_OPTION, ocr && !m_converting);
            enable(IDC_OPTION, option && !m_converting);
            enableRange(!m_converting);
        } else {
            enableRange(false);
            if (AllSelectedHaveSameFormat() && item) {
                const auto [ocr, option] = OptionButtonsOf(item->format);
                enable(IDC_OCR_OPTION, ocr && !m_converting);
                enable(IDC_OPTION, option && !m_converting);
            } else {
                enable(IDC_OCR_OPTION, false);
                enable(IDC_OPTION, false);
            }
        }
        const bool showable = item && item->IsUsable();
        for (int id : {IDC_PREV, IDC_NEXT, IDC_ZOOM_IN, IDC_ZOOM_OUT})
            enable(id, showable);
        m_pageEdit->setEnabled(showable);
        if (!showable) {
            enable(IDC_OPTION, false);
            enableRange(false);
        }
        bool borders = true;
        const FormatOptions offered = item ? FormatTraitsOf(item->format).options : FormatOptions::None;
        if (offered == FormatOptions::Xlsx)
            borders = item->xlsxOptions.tableDetectMethod == 1;
        else if (offered == FormatOptions::Csv)
            borders = item->csvOptions.tableDetectMethod == 1;
        m_preview->Editor().bordersMethod = borders;
    } else if (rows) {
        enable(IDC_REMOVE, false);
        enableCombo(false);
        m_formatCombo->setCurrentIndex(-1);
        m_formatCombo->update();
        enableRange(false);
        for (int id : {IDC_PREV, IDC_NEXT, IDC_ZOOM_IN, IDC_ZOOM_OUT, IDC_OCR_OPTION, IDC_OPTION})
            enable(id, false);
        m_pageEdit->setEnabled(false);
    }

    m_preview->ResetAreaSelection();
    m_preview->update();
    m_preview->Editor().UpdateEditButtons();
    m_preview->Editor().SetLocked(m_converting || selected > 1);
}

bool CDocwrightDlg::RunListMenuWhileConverting(QObject* watched, QEvent* event)
{
    // While converting, the documents must stay as the worker reads them: the
    // list's menu offers no removal. (The preview locks its own menu.)
    if (!m_converting)
        return false;
    if (watched == m_fileList->viewport() && event->type() == QEvent::ContextMenu) {
        const std::unique_ptr<QMenu> menu = m_fileList->CreateContextMenu();
        for (QAction* action : menu->actions()) {
            const int id = action->data().toInt();
            if (id == CListCtrlEx::kMenuRemoveItem || id == CListCtrlEx::kMenuClearAll)
                action->setEnabled(false);
        }
        if (QAction* chosen = menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos()))
            m_fileList->OnMenuCommand(chosen->data().toInt());
        return true;
    }
    return false;
}
