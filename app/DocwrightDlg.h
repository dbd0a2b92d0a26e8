// The main window: a frameless top-level window with its own skinned frame
// (SkinFrameWindow.h) that holds the whole user interface: the file list with
// its buttons, the settings panel (format, options, page range, output
// folder), the progress bar, and the preview with its navigation and area
// tools. The window makes the controls, owns them and the document list, and
// wires them to their owners:
//   FileListController.h   import, the list's rows, passwords, removing
//   SettingsController.h   the stored choices, the settings panel, the option dialogs
//   ConversionController.h the worker and its batches, stopped cooperatively when the window closes
//   WindowControls.h       the controls' states, progress, Convert and Cancel
//   PreviewHosting.h       what the preview shows, its bars, the view mapping
//   AreaTools.h            the commands of the area editor's buttons
//   HelpCommands.h         the Help menu, the update check, the About box
// The window itself lays the controls out and keeps the keys and clicks it
// takes before its controls.
// UI thread only, except the worker's status calls, which arrive through a
// blocking queued call and so run on the UI thread as well.
#pragma once

#include "app/AreaTools.h"
#include "app/ConversionController.h"
#include "app/HelpCommands.h"
#include "app/PreviewHosting.h"
#include "ui/controls/SkinFrameWindow.h"
#include "ui/preview/DocumentAreaServices.h"
#include "ui/preview/PDFPreview.h"

#include <QFont>
#include <QStringList>

#include <map>
#include <memory>

class BtnEx;
class CBmpProgCtrl;
class CButtonST;
class CConversionWorker;
class CDocumentList;
class CFileListController;
class CHoverButtonEx;
class CListCtrlEx;
class CSettingsController;
class CWindowControls;
class CXGroupBox;
class ComboBoxEx;
class QLabel;
class QLineEdit;
class ScrollBarEx;

class CDocwrightDlg : public CSkinFrameWindow {
    Q_OBJECT

public:
    // Control ids; each control's objectName is its id in decimal.
    enum ControlId : int {
        IDC_FILE_LIST = 999,
        IDC_ADD = 1000,
        IDC_REMOVE = 1001,
        IDC_CLEAR = 1002,
        IDC_CONVERT = 1003,
        IDC_CANCEL = 1004,
        IDC_PROGRESS = 1005,
        IDC_PROCESS_LABEL = 1006,
        IDC_HELP = 1007,
        IDC_MIN = 1008,
        IDC_MAX = 1009,
        IDC_CLOSE = 1010,
        IDC_FORMAT = 1011,
        IDC_GROUP_FORMAT = 1012,
        IDC_GROUP_SETTING = 1013,
        IDC_GROUP_FOLDER = 1014,
        IDC_APPLY_ALL = 1015,
        IDC_OPTION = 1016,
        IDC_ALL_PAGES = 1017,
        IDC_PAGE_RANGE = 1018,
        IDC_RANGE_EDIT = 1019,
        IDC_FOLDER_EDIT = 1020,
        IDC_OPEN_FOLDER = 1021,
        IDC_BROWSE = 1022,
        IDC_RANGE_HINT = 1023,
        IDC_RESTORE = 1024,
        IDC_PREV = 1025,
        IDC_NEXT = 1026,
        IDC_PAGE_EDIT = 1027,
        IDC_ZOOM_IN = 1028,
        IDC_ZOOM_OUT = 1029,
        IDC_INVALID = 1032,
        IDC_VSCROLL = 1037,
        IDC_PAGE_COUNT = 1038,
        IDC_PREVIEW = 1039,
        IDC_HSCROLL = 1040,
        IDC_DRAW_TABLE = 1043,
        IDC_STATIC_1061 = 1061,
        IDC_OCR_OPTION = 1063,
        IDC_ROTATE_LEFT = 1113,
        IDC_ROTATE_RIGHT = 1114,
        IDC_RECOGNIZE_TABLE = 1128,
        IDC_DELETE_GRID = 1132,
        IDC_DRAW_IMAGE = 1133,
        IDC_CLEAR_GRID = 1136,
        IDC_AREA_HELP = 1137,
        IDC_ADD_ROW_LINE = 1144,
        IDC_ADD_COLUMN_LINE = 1145,
        IDC_DELETE_LINE = 1146,
        IDC_MERGE_CELLS = 1147,
        IDC_SPLIT_CELLS = 1148,
    };

    explicit CDocwrightDlg(QWidget* parent = nullptr);
    ~CDocwrightDlg() override;

    // The dialog template's size, which is the client size.
    static QSize StartupSize();

    // The control with this id, or null.
    QWidget* Control(int id) const;
    CDocumentList& Documents() { return *m_documents; }
    CConversionWorker* Worker() { return m_conversion->Worker(); }
    CPDFPreview& Preview() { return *m_preview; }
    CWindowAreaServices& AreaServices() { return *m_areaServices; }
    CPreviewHosting& PreviewHosting() { return *m_previewHosting; }
    CAreaTools& AreaTools() { return *m_areaTools; }
    CHelpCommands& Help() { return *m_help; }
    CListCtrlEx& FileList() { return *m_fileList; }
    bool IsConverting() const { return m_conversion->IsConverting(); }
    // A worker's status call is on its way to the window or being handled.
    bool IsWorkerReporting() const { return m_conversion->IsReporting(); }

    // Imports files as "Add" and a drop do.
    void ImportFiles(const QStringList& paths);

    // Shows the document with this 1-based index, fitted to the width, and
    // its settings.
    void ShowDocument(int index);

    // The stored table detection new documents start with ("Table Detect
    // Method"); 2, then stored, when none is.
    int ReadTableDetectMethod();
    void WriteTableDetectMethod(int method);
    // "Show Modify Tips" absent, empty or not zero.
    bool ShouldShowModifyTips();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Esc and Enter take the focus to the file list and go no further; a
    // press outside the page-range edit while its range is marked invalid
    // only ends the editing. True when the event was taken.
    bool PreTranslateMessage(QObject* watched, QEvent* event);
    // The controls follow a new size (an empty one is ignored).
    void OnSize(QSize newSize, QSize oldSize);
    // The window's background and its skinned frame.
    void OnPaint();

private:
    void OnInitDialog();
    // The runtime part of the start: the worker on its thread (when the
    // program's folder is known) and the output folder, stored or made.
    void InitRuntime();
    // The file list's look, columns and images.
    void InitFileList();
    // The nine formats of the format box.
    void InitFormatCombo();
    // Stops the worker and waits, keeping this thread's queue turning.
    void StopWorker();
    // The worker stopped after a close during a conversion: the window goes.
    void OnWorkerStopped();
    void CreateControls();
    void CreatePreviewControls();
    void CreateToolButtons();
    void ConnectCommands();
    // Ends the typing in the edit that has the focus as leaving it does: a
    // page number typed is gone to, a range taken, or an invalid one's box
    // brought. The output folder's edit takes nothing on leaving: what reads
    // it reads it as it stands.
    void EndEditing();
    // Tab goes through the left pane top to bottom, then the preview's
    // controls, then the caption's buttons.
    void SetTabOrder();
    void LayoutPreviewArea();
    // Places the left pane's lower controls and the area tools for this size.
    void FitLayoutToSize(QSize size);

    // ---- Members ----
    std::unique_ptr<CDocumentList> m_documents;
    std::unique_ptr<CWindowControls> m_controls;
    std::unique_ptr<CConversionController> m_conversion;
    std::unique_ptr<CSettingsController> m_settings;
    std::unique_ptr<CWindowAreaServices> m_areaServices;
    std::unique_ptr<CPreviewHosting> m_previewHosting;
    std::unique_ptr<CAreaTools> m_areaTools;
    std::unique_ptr<CFileListController> m_files;
    std::unique_ptr<CHelpCommands> m_help;
    bool m_closing = false;
    // Closing during a conversion hides the window and closes it again once
    // the worker has stopped.
    bool m_closeWhenStopped = false;
    QRect m_windowRect;
    // The rows the area tools are laid out in now, and how the left pane
    // fits the window now.
    int m_areaToolRows = 1;
    int m_leftPaneList = 0;
    int m_leftPaneFormatFoot = 0;
    int m_leftPaneFolderFoot = 0;
    QFont m_captionFont;
    QFont m_smallCaptionFont;
    std::map<int, CHoverButtonEx*> m_buttons;  // by control id
    CButtonST* m_applyAll = nullptr;
    CListCtrlEx* m_fileList = nullptr;
    CBmpProgCtrl* m_progress = nullptr;
    ComboBoxEx* m_formatCombo = nullptr;
    ScrollBarEx* m_vScroll = nullptr;
    ScrollBarEx* m_hScroll = nullptr;
    CPDFPreview* m_preview = nullptr;
    CXGroupBox* m_groupFormat = nullptr;
    CXGroupBox* m_groupSetting = nullptr;
    CXGroupBox* m_groupFolder = nullptr;
    BtnEx* m_rangeRadios = nullptr;
    QLineEdit* m_rangeEdit = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    QLineEdit* m_pageEdit = nullptr;
    QLabel* m_pageCount = nullptr;
    QLabel* m_invalidMark = nullptr;
    QLabel* m_rangeHint = nullptr;
    QLabel* m_processLabel = nullptr;
    QLabel* m_static1061 = nullptr;
};
