/*
 * Works out the state of the window's controls from the row count, the selected rows and whether a
 * batch runs. UpdateControls applies one base state (empty, converting or idle) and then, when
 * there are rows, a second pass for the selection that builds on the first. The conversion reports
 * back through the ConversionView methods, which pass rows on to the file list's controller or
 * redraw the progress bar. Document indices count from 1 and table rows from 0, so the two are
 * converted wherever they meet. Attach has to come first: the borrowed pointers are null until
 * then.
 */
#include "app/WindowControls.h"

#include "app/DocwrightDlg.h"
#include "app/FileListController.h"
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

using enum CDocwrightDlg::ControlId;

namespace {

// Which of "OCR Option" and "Option" a format offers.
std::pair<bool, bool> OptionButtonsOf(int format)
{
    const OutputFormatTraits& traits = FormatTraitsOf(format);
    // OCR comes first and the options second; Selection unpacks the pair by position.
    return {traits.ocr, traits.options != FormatOptions::None};
}

}  // namespace

CWindowControls::CWindowControls(CDocumentList& documents_, QWidget& window_, std::function<bool()> isClosing_,
                                 std::function<void()> workerStopped_)
    : documents(documents_), window(window_), isClosing(std::move(isClosing_)),
      workerStopped(std::move(workerStopped_))
{
}

void CWindowControls::Attach(WindowControlWidgets widgets, WindowControlOwners owners_)
{
    w = widgets;
    owners = owners_;
}

void CWindowControls::OnConvert()
{
    // Pressing Convert has ended the typing of a range, as every button's
    // press does; asked again, the range answers whether it was taken: one
    // that was not (its box follows) starts no batch.
    if (!owners.settings->EndPageRangeEditing())
        return;
    // No message is shown here: UpdateControls already greys Convert during a batch and for an
    // empty list, so this stops only calls that arrive anyway.
    if (owners.conversion->IsConverting() || !owners.conversion->Worker() || owners.files->IsListEmpty())
        return;
    // A folder given with a trailing separator is the same folder.
    const QString text = w.folderEdit->text();
    // A path that exists but names a file fails isDir too and gets the same message.
    if (text.isEmpty() || !QFileInfo(text).isDir()) {
        ShowMessageBox(&window, QStringLiteral("Output folder does not exist, please select a valid output folder."),
                       QStringLiteral("ERROR"), MB_OK);
        return;
    }
    w.preview->ResetAreaSelection();
    // cleanPath turns "/home/out/" into "/home/out" and folds "." and ".." parts, so the batch
    // gets one spelling of the folder.
    owners.conversion->Start(QDir::cleanPath(text).toStdWString(), owners.settings->PageThreads());
}

void CWindowControls::OnCancelConversion()
{
    owners.conversion->Cancel();
}

void CWindowControls::OnConvertingChanged()
{
    UpdateControls();
}

void CWindowControls::RefreshRow(int row)
{
    owners.files->RefreshRow(row);
}

void CWindowControls::RefreshStatusColumn()
{
    owners.files->RefreshStatusColumn();
}

void CWindowControls::OnWorkerStopped()
{
    workerStopped();
}

void CWindowControls::ShowProgress(int position)
{
    w.progress->SetPos(position);
    w.progress->update();
}

void CWindowControls::ShowConvertingFile(int index)
{
    // The index counts from 1: with three rows, index 3 selects row 2, and index 4 is ignored
    // because the list has no such row.
    if (isClosing() || index > w.fileList->rowCount())
        return;
    owners.files->SelectFileRow(index - 1);
    w.fileList->scrollToItem(w.fileList->item(index - 1, 0));
}

void CWindowControls::ShowScannedNotice(const std::vector<std::wstring>& files)
{
    // exec below runs an event loop of its own until the notice is dismissed, so it must not open
    // over a window that is closing.
    if (isClosing())
        return;
    CConvertFinishedDlg notice(&window);
    notice.SetFileList(files);
    notice.exec();
}

// Compares each selected document with the one before it, -1 standing for none seen yet. Rows
// without a document are passed over, and a selection that yields no document gives true, which is
// why Selection also tests its item.
bool CWindowControls::AllSelectedHaveSameFormat() const
{
    const QModelIndexList rows = w.fileList->selectionModel()->selectedRows();
    int format = -1;
    for (const QModelIndex& row : rows) {
        const CDocumentItem* item = documents.FindByIndex(row.row() + 1);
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
class CWindowControls::ControlStates {
public:
    explicit ControlStates(CWindowControls& window_) : owner(window_), w(window_.w) {}

    // at throws for an id that is not in the map, so the window must have made every button named
    // in these states before UpdateControls runs.
    void Enable(int id, bool on) { w.buttons->at(id)->EnableButton(on); }
    void Enable(std::initializer_list<int> ids, bool on)
    {
        for (int id : ids)
            Enable(id, on);
    }
    void Show(int id, bool on) { w.buttons->at(id)->setVisible(on); }
    void EnableCombo(bool on)
    {
        // The combo's disabled look is separate from its enabled state; the two have to change
        // together.
        w.formatCombo->setEnabled(on);
        w.formatCombo->SetDisabledLook(!on);
    }
    void EnableRange(bool on)
    {
        w.rangeRadios->EnableButtons(on);
        w.rangeEdit->setEnabled(on);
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
    // Both are references into the window's controls, so a ControlStates is made for one
    // UpdateControls call and not kept.
    CWindowControls& owner;
    WindowControlWidgets& w;
};

void CWindowControls::ControlStates::EmptyList()
{
    Enable(IDC_ADD, true);
    Enable({IDC_REMOVE, IDC_CLEAR, IDC_CONVERT, IDC_CANCEL}, false);
    // Convert and Cancel take turns being visible. With no rows Convert stays in view, greyed.
    Show(IDC_CONVERT, true);
    Show(IDC_CANCEL, false);
    EnableCombo(false);
    Enable({IDC_OCR_OPTION, IDC_OPTION, IDC_PREV, IDC_NEXT, IDC_ZOOM_IN, IDC_ZOOM_OUT}, false);
    EnableRange(false);
    w.pageEdit->setEnabled(false);
    w.invalidMark->hide();
    w.progress->hide();
    w.processLabel->hide();
    Show(IDC_ROTATE_LEFT, false);
    Show(IDC_ROTATE_RIGHT, false);
    // The browse button and folder edit belong to no document.
    Enable(IDC_BROWSE, true);
    w.folderEdit->setEnabled(true);
}

// Page navigation and zoom are left alone here. Selection or NoSelection runs next and decides
// them, so a document can still be paged through during a batch.
void CWindowControls::ControlStates::Converting()
{
    Enable(IDC_CONVERT, false);
    Show(IDC_CONVERT, false);
    Enable(IDC_CANCEL, true);
    Show(IDC_CANCEL, true);
    Enable({IDC_ADD, IDC_REMOVE, IDC_CLEAR, IDC_BROWSE, IDC_OCR_OPTION, IDC_OPTION}, false);
    w.folderEdit->setEnabled(false);
    EnableCombo(false);
    EnableRange(false);
    w.progress->show();
    w.processLabel->show();
}

void CWindowControls::ControlStates::Idle(int selected)
{
    Enable({IDC_ADD, IDC_CLEAR, IDC_BROWSE}, true);
    Show(IDC_CONVERT, true);
    // Convert depends on the whole list and not on the selection, whereas Remove and the format
    // combo need a selected row.
    Enable(IDC_CONVERT, !owner.owners.files->IsNothingConvertible());
    Enable(IDC_CANCEL, false);
    Show(IDC_CANCEL, false);
    w.folderEdit->setEnabled(true);
    Enable(IDC_REMOVE, selected > 0);
    EnableCombo(selected > 0);
    w.progress->hide();
    w.processLabel->hide();
}

void CWindowControls::ControlStates::Selection(int selected)
{
    // Converting has just greyed the option buttons and the range; without this flag the lines
    // below would enable them again in the middle of a batch.
    const bool converting = owner.owners.conversion->IsConverting();
    const CDocumentItem* item = owner.documents.FindByIndex(w.fileList->FirstSelectedRow() + 1);
    // The option buttons of one format: of the one row, or of several rows
    // that share it.
    if (selected == 1 || (owner.AllSelectedHaveSameFormat() && item)) {
        // A single row without a document is treated as FORMAT_DOCX. Its null item also makes
        // `showable` false, which greys Option again below.
        const auto [ocr, option] = OptionButtonsOf(item ? item->format : FORMAT_DOCX);
        Enable(IDC_OCR_OPTION, ocr && !converting);
        Enable(IDC_OPTION, option && !converting);
    } else {
        Enable({IDC_OCR_OPTION, IDC_OPTION}, false);
    }
    // A range belongs to one document.
    EnableRange(selected == 1 && !converting);
    // Navigation follows the first selected document, also when several rows are selected or a
    // batch runs.
    const bool showable = item && item->IsUsable();
    Enable({IDC_PREV, IDC_NEXT, IDC_ZOOM_IN, IDC_ZOOM_OUT}, showable);
    w.pageEdit->setEnabled(showable);
    // This has to come after the enabling above, since it takes back what the format or the single
    // selection allowed.
    if (!showable) {
        Enable(IDC_OPTION, false);
        EnableRange(false);
    }
    // Xlsx and Csv each keep their own tableDetectMethod, so the one of the chosen format is read:
    // 1 sets the flag and any other value clears it. Other formats, and a missing document, leave
    // it true.
    bool borders = true;
    const FormatOptions offered = item ? FormatTraitsOf(item->format).options : FormatOptions::None;
    if (offered == FormatOptions::Xlsx)
        borders = item->xlsxOptions.tableDetectMethod == 1;
    else if (offered == FormatOptions::Csv)
        borders = item->csvOptions.tableDetectMethod == 1;
    w.preview->Editor().bordersMethod = borders;
}

void CWindowControls::ControlStates::NoSelection()
{
    Enable(IDC_REMOVE, false);
    EnableCombo(false);
    // Index -1 leaves the combo blank, so it names no format while no row is selected.
    w.formatCombo->setCurrentIndex(-1);
    w.formatCombo->update();
    EnableRange(false);
    Enable({IDC_PREV, IDC_NEXT, IDC_ZOOM_IN, IDC_ZOOM_OUT, IDC_OCR_OPTION, IDC_OPTION}, false);
    w.pageEdit->setEnabled(false);
}

void CWindowControls::UpdateControls()
{
    ControlStates states(*this);
    const bool rows = w.fileList->rowCount() > 0;
    for (int id : {IDC_RECOGNIZE_TABLE, IDC_DRAW_TABLE, IDC_DRAW_IMAGE, IDC_DELETE_GRID, IDC_ADD_ROW_LINE,
                   IDC_ADD_COLUMN_LINE, IDC_DELETE_LINE, IDC_MERGE_CELLS, IDC_SPLIT_CELLS})
        states.Show(id, rows);
    const int selected = w.fileList->SelectedRowCount();
    if (!rows)
        states.EmptyList();
    else if (owners.conversion->IsConverting())
        states.Converting();
    else
        states.Idle(selected);
    // The selection pass comes second because it refines the base state. With two of five rows
    // selected during a batch, Converting shows Cancel and greys the editing controls;
    // Selection(2) then keeps the options and the range off but allows navigation if the first
    // selected document is usable.
    if (rows && selected > 0)
        states.Selection(selected);
    else if (rows)
        states.NoSelection();

    // Every update drops the area selected in the preview, whatever the reason for the update.
    w.preview->ResetAreaSelection();
    w.preview->update();
    w.preview->Editor().UpdateEditButtons();
    // None or one selected row leaves the editor unlocked outside a batch; two rows or a running
    // batch lock it. OnConvertingChanged comes through here, so the lock is worked out again when
    // a batch starts or ends.
    w.preview->Editor().SetLocked(owners.conversion->IsConverting() || selected > 1);
}

bool CWindowControls::RunListMenuWhileConverting(QObject* watched, QEvent* event)
{
    // While converting, the documents must stay as the worker reads them: the
    // list's menu offers no removal. (The preview locks its own menu.)
    if (!owners.conversion->IsConverting())
        return false;
    // A Qt item view gets its context menu event on the viewport, so that is the object to compare
    // with.
    if (watched == w.fileList->viewport() && event->type() == QEvent::ContextMenu) {
        const std::unique_ptr<QMenu> menu = w.fileList->CreateContextMenu();
        for (QAction* action : menu->actions()) {
            const int id = action->data().toInt();
            if (id == CListCtrlEx::kMenuRemoveItem || id == CListCtrlEx::kMenuClearAll)
                action->setEnabled(false);
        }
        // exec returns null when the menu is dismissed. Its own event loop lets the batch go on
        // meanwhile, and the removals stay greyed in this menu even if the batch ends before a
        // choice is made.
        if (QAction* chosen = menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos()))
            w.fileList->OnMenuCommand(chosen->data().toInt());
        // Taken even when nothing was chosen; otherwise the event would go on to the list itself.
        return true;
    }
    return false;
}
