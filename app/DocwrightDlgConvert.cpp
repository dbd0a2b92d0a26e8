// The window's conversion commands, what it shows of a conversion, and the
// controls' states.
#include "app/DocwrightDlg.h"

#include "app/SettingsController.h"

#include "batch/ConversionJob.h"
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
    // The format's traits alone decide both buttons, returned in the order OCR, then "Option"; a
    // format whose options are FormatOptions::None gets no "Option" button, whatever its OCR flag
    // says.
    const OutputFormatTraits& traits = FormatTraitsOf(format);
    return {traits.ocr, traits.options != FormatOptions::None};
}

}  // namespace

// Refuses silently while a batch runs, without a worker or with an empty list; only a bad folder
// is reported to the user. Nothing is changed until both checks have passed.
void CDocwrightDlg::OnConvert()
{
    if (IsConverting() || !Worker() || m_listEmpty)
        return;
    // A folder given with a trailing separator is the same folder.
    const QString text = m_folderEdit->text();
    // isDir() is false for a plain file as well as for a missing path, so both bring the message;
    // the folder is not made here.
    if (text.isEmpty() || !QFileInfo(text).isDir()) {
        ShowMessageBox(this, QStringLiteral("Output folder does not exist, please select a valid output folder."),
                       QStringLiteral("ERROR"), MB_OK);
        return;
    }
    // The area selection ends before the batch starts, so the editor holds none when the worker
    // begins.
    m_preview->ResetAreaSelection();
    // cleanPath turns "D:/out/" into "D:/out" and "D:/a/../b" into "D:/b"; the edit keeps the text
    // as it was typed.
    m_conversion->Start(QDir::cleanPath(text).toStdWString(), m_settings->PageThreads());
}

// No control is changed here: "Convert" comes back when UpdateControls next finds no batch
// running.
void CDocwrightDlg::OnCancelConversion()
{
    m_conversion->Cancel();
}

// Serves both the start and the end of a batch, because UpdateControls asks IsConverting() itself;
// the flag must hold its new value before this is called.
void CDocwrightDlg::OnConvertingChanged()
{
    UpdateControls();
}

void CDocwrightDlg::ShowProgress(int position)
{
    m_progress->SetPos(position);
    // update() only schedules the painting, so positions that arrive close together may be painted
    // as one.
    m_progress->update();
}

// The index is 1-based and must be at least 1: index 3 selects and scrolls to row 2. With three
// rows, index 4 is ignored.
void CDocwrightDlg::ShowConvertingFile(int index)
{
    if (m_closing || index > m_fileList->rowCount())
        return;
    SelectFileRow(index - 1);
    m_fileList->scrollToItem(m_fileList->item(index - 1, 0));
}

void CDocwrightDlg::ShowScannedNotice(const std::vector<std::wstring>& files)
{
    if (m_closing)
        return;
    CConvertFinishedDlg notice(this);
    notice.SetFileList(files);
    // exec() runs its own event loop, so this returns only once the notice is closed, and the
    // window goes on handling events meanwhile.
    notice.exec();
}

// Compares each selected document's format with the last one seen, so formats 2, 2, 5 give false
// at the third row. Rows without a document are skipped, and a selection with no document at all
// gives true, so a caller that needs a document must check for one itself.
bool CDocwrightDlg::AllSelectedHaveSameFormat() const
{
    const QModelIndexList rows = m_fileList->selectionModel()->selectedRows();
    // -1 means that no format has been seen yet; the test for format >= 0 below keeps the first
    // document from being compared with it.
    int format = -1;
    for (const QModelIndex& row : rows) {
        // Rows count from 0 and documents from 1, so the list's rows and the documents must stay
        // in the same order.
        const CDocumentItem* item = m_documents->FindByIndex(row.row() + 1);
        if (!item)
            continue;
        if (format >= 0 && item->format != format)
            return false;
        format = item->format;
    }
    return true;
}

// The controls that follow the list, the selection and the conversion, and
// the states UpdateControls puts them in.
class CDocwrightDlg::ControlStates {
public:
    explicit ControlStates(CDocwrightDlg& window_) : w(window_) {}

    // operator[] adds a null entry for an id it does not know, and the call goes through that
    // pointer, so every id passed here must already have its button in the map.
    void Enable(int id, bool on) { w.m_buttons[id]->EnableButton(on); }
    void Enable(std::initializer_list<int> ids, bool on)
    {
        for (int id : ids)
            Enable(id, on);
    }
    void Show(int id, bool on) { w.m_buttons[id]->setVisible(on); }
    void EnableCombo(bool on)
    {
        // The box's enabled state and its disabled look are set separately, so they are changed
        // together here to stay in step.
        w.m_formatCombo->setEnabled(on);
        w.m_formatCombo->SetDisabledLook(!on);
    }
    void EnableRange(bool on)
    {
        w.m_rangeRadios->EnableButtons(on);
        w.m_rangeEdit->setEnabled(on);
    }

    // No rows: adding and the output folder only.
    void EmptyList();
    // A batch runs: cancelling only.
    void Converting();
    // Rows, no batch.
    void Idle(int selected);
    // Rows, some selected: the option buttons, the range and the navigation
    // for the first selected document.
    void Selection(int selected);
    // Rows, none selected.
    void NoSelection();

private:
    CDocwrightDlg& w;
};

void CDocwrightDlg::ControlStates::EmptyList()
{
    Enable(IDC_ADD, true);
    Enable({IDC_REMOVE, IDC_CLEAR, IDC_CONVERT, IDC_CANCEL}, false);
    // "Convert" and "Cancel" trade places: EmptyList, Converting and Idle each show exactly one of
    // them. Here "Convert" stays visible but disabled.
    Show(IDC_CONVERT, true);
    Show(IDC_CANCEL, false);
    EnableCombo(false);
    Enable({IDC_OCR_OPTION, IDC_OPTION, IDC_PREV, IDC_NEXT, IDC_ZOOM_IN, IDC_ZOOM_OUT}, false);
    EnableRange(false);
    w.m_pageEdit->setEnabled(false);
    w.m_invalidMark->hide();
    w.m_progress->hide();
    w.m_processLabel->hide();
    Show(IDC_ROTATE_LEFT, false);
    Show(IDC_ROTATE_RIGHT, false);
    // The browse button and folder edit belong to no document.
    Enable(IDC_BROWSE, true);
    w.m_folderEdit->setEnabled(true);
}

// Leaves the page and zoom controls alone: Selection or NoSelection runs next and sets them, so a
// usable document can still be paged through during a batch.
void CDocwrightDlg::ControlStates::Converting()
{
    Enable(IDC_CONVERT, false);
    Show(IDC_CONVERT, false);
    Enable(IDC_CANCEL, true);
    Show(IDC_CANCEL, true);
    Enable({IDC_ADD, IDC_REMOVE, IDC_CLEAR, IDC_BROWSE, IDC_OCR_OPTION, IDC_OPTION}, false);
    w.m_folderEdit->setEnabled(false);
    EnableCombo(false);
    EnableRange(false);
    w.m_progress->show();
    w.m_processLabel->show();
}

// "Convert" does not depend on the selection: with five rows and none selected it stays enabled
// unless m_nothingConvertible is set. Removing and the format box need at least one selected row.
void CDocwrightDlg::ControlStates::Idle(int selected)
{
    Enable({IDC_ADD, IDC_CLEAR, IDC_BROWSE}, true);
    Show(IDC_CONVERT, true);
    Enable(IDC_CONVERT, !w.m_nothingConvertible);
    Enable(IDC_CANCEL, false);
    Show(IDC_CANCEL, false);
    w.m_folderEdit->setEnabled(true);
    Enable(IDC_REMOVE, selected > 0);
    EnableCombo(selected > 0);
    w.m_progress->hide();
    w.m_processLabel->hide();
}

// Runs after Converting or Idle and may overrule them, so whatever a batch must keep disabled is
// tested against converting again here.
void CDocwrightDlg::ControlStates::Selection(int selected)
{
    const bool converting = w.IsConverting();
    // The first selected row stands for the whole selection; the document may be null, which the
    // tests below allow for.
    const CDocumentItem* item = w.m_documents->FindByIndex(w.m_fileList->FirstSelectedRow() + 1);
    // The option buttons of one format: of the one row, or of several rows
    // that share it.
    if (selected == 1 || (w.AllSelectedHaveSameFormat() && item)) {
        // FORMAT_DOCX stands in only for a single row without a document; with several rows the
        // condition above already requires one.
        const auto [ocr, option] = OptionButtonsOf(item ? item->format : FORMAT_DOCX);
        Enable(IDC_OCR_OPTION, ocr && !converting);
        Enable(IDC_OPTION, option && !converting);
    } else {
        Enable({IDC_OCR_OPTION, IDC_OPTION}, false);
    }
    // A range belongs to one document.
    EnableRange(selected == 1 && !converting);
    const bool showable = item && item->IsUsable();
    Enable({IDC_PREV, IDC_NEXT, IDC_ZOOM_IN, IDC_ZOOM_OUT}, showable);
    w.m_pageEdit->setEnabled(showable);
    // Must come after the settings above, since it overrules them: a single selected row whose
    // document is not usable has just had its range enabled, and loses it again here.
    if (!showable) {
        Enable(IDC_OPTION, false);
        EnableRange(false);
    }
    // Stays true except for a document whose format offers Xlsx or Csv options and whose table
    // detection method is not 1. Without a document the options are None, so the null item is not
    // read.
    bool borders = true;
    const FormatOptions offered = item ? FormatTraitsOf(item->format).options : FormatOptions::None;
    if (offered == FormatOptions::Xlsx)
        borders = item->xlsxOptions.tableDetectMethod == 1;
    else if (offered == FormatOptions::Csv)
        borders = item->csvOptions.tableDetectMethod == 1;
    w.m_preview->Editor().bordersMethod = borders;
}

void CDocwrightDlg::ControlStates::NoSelection()
{
    Enable(IDC_REMOVE, false);
    EnableCombo(false);
    // Index -1 leaves the box without a current entry, as there is no selected document whose
    // format it could show.
    w.m_formatCombo->setCurrentIndex(-1);
    w.m_formatCombo->update();
    EnableRange(false);
    Enable({IDC_PREV, IDC_NEXT, IDC_ZOOM_IN, IDC_ZOOM_OUT, IDC_OCR_OPTION, IDC_OPTION}, false);
    w.m_pageEdit->setEnabled(false);
}

// Works everything out afresh from the rows, the batch and the selection. A base state comes
// first, then the selection refines it: three rows with two selected and no batch run Idle(2),
// then Selection(2), and leave the editor locked.
void CDocwrightDlg::UpdateControls()
{
    ControlStates states(*this);
    const bool rows = m_fileList->rowCount() > 0;
    for (int id : {IDC_RECOGNIZE_TABLE, IDC_DRAW_TABLE, IDC_DRAW_IMAGE, IDC_DELETE_GRID, IDC_ADD_ROW_LINE,
                   IDC_ADD_COLUMN_LINE, IDC_DELETE_LINE, IDC_MERGE_CELLS, IDC_SPLIT_CELLS})
        states.Show(id, rows);
    const int selected = m_fileList->SelectedRowCount();
    if (!rows)
        states.EmptyList();
    else if (IsConverting())
        states.Converting();
    else
        states.Idle(selected);
    if (rows && selected > 0)
        states.Selection(selected);
    else if (rows)
        states.NoSelection();

    // Every refresh drops the area selection, so a caller cannot count on one surviving this call.
    m_preview->ResetAreaSelection();
    m_preview->update();
    m_preview->Editor().UpdateEditButtons();
    // The areas can be edited only while no batch runs and at most one row is selected.
    m_preview->Editor().SetLocked(IsConverting() || selected > 1);
}

// Returns true when it has run the menu itself, so that the event filter stops the event and the
// list does not open its own menu as well.
bool CDocwrightDlg::RunListMenuWhileConverting(QObject* watched, QEvent* event)
{
    // While converting, the documents must stay as the worker reads them: the
    // list's menu offers no removal. (The preview locks its own menu.)
    if (!IsConverting())
        return false;
    if (watched == m_fileList->viewport() && event->type() == QEvent::ContextMenu) {
        const std::unique_ptr<QMenu> menu = m_fileList->CreateContextMenu();
        for (QAction* action : menu->actions()) {
            const int id = action->data().toInt();
            if (id == CListCtrlEx::kMenuRemoveItem || id == CListCtrlEx::kMenuClearAll)
                action->setEnabled(false);
        }
        // exec() returns null when the menu is dismissed: no command runs, yet the event still
        // counts as taken.
        if (QAction* chosen = menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos()))
            m_fileList->OnMenuCommand(chosen->data().toInt());
        return true;
    }
    return false;
}
