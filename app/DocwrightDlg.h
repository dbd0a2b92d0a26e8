// The main window: a frameless top-level window that paints its own frame and
// holds the whole user interface: the file list with its buttons, the
// settings panel (format, options, page range, output folder), the progress
// bar, and the preview with its navigation and area tools. It owns the
// document list and four controllers: the conversion (ConversionController.h),
// which drives batches and stops the worker cooperatively when the window
// closes; the settings (SettingsController.h), which keeps the user's choices
// and runs the option dialogs; the preview hosting (PreviewHosting.h), which
// answers the preview's calls; and the area tools (AreaTools.h), the commands
// of the area editor's buttons.
//
// The class is implemented in several files:
//   DocwrightDlg.cpp           construction, layout, start-up and shut-down
//   DocwrightDlgFrame.cpp      the frame: shape, caption, system menu, grip, keys
//   DocwrightDlgImport.cpp     import, rows, passwords
//   DocwrightDlgConvert.cpp    conversion commands and progress, controls' states
//   DocwrightDlgSettings.cpp   format, options, page range, output folder
//   DocwrightDlgHelp.cpp       the Help menu, the update check, the start screen
// UI thread only, except the worker's status calls, which arrive through a
// blocking queued call and so run on the UI thread as well.
#pragma once

#include "app/AreaTools.h"
#include "app/ConversionController.h"
#include "app/PreviewHosting.h"
#include "ui/preview/DocumentAreaServices.h"
#include "ui/preview/PDFPreview.h"

#include <QBrush>
#include <QFont>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class BtnEx;
class CAboutDlg;
class CBmpProgCtrl;
class CButtonST;
class CConversionWorker;
class CDocumentItem;
class CDocumentList;
class CDownloadDlg;
class CKeyboardFrameMode;
class CDocwrightDlg;
class CHoverButtonEx;
class CListCtrlEx;
class CSettingsController;
class CXGroupBox;
class ComboBoxEx;
class QLabel;
class QLineEdit;
class QMenu;
class QUrl;
class ScrollBarEx;

class CDocwrightDlg : public QWidget, public ConversionView {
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

    CDocwrightDlg(const CDocwrightDlg&) = delete;
    CDocwrightDlg& operator=(const CDocwrightDlg&) = delete;

    // The dialog template's size, which is the client size.
    static QSize StartupSize();
    // The start-up size and the least size on a screen with this much room:
    // never larger than the room, so the whole window fits.
    static QSize FittedStartupSize(QSize available);
    // How the left pane fits a window this tall: what it lacks of the
    // start-up height comes from the empty space below the progress row and
    // the empty feet of the format and folder groups first, then from the
    // file list, which keeps its header and three rows at least and scrolls
    // the rest.
    struct LeftPaneFit {
        int list = 0;        // the list is shorter by this; all below it moves up
        int formatFoot = 0;  // what follows the format group moves up this much more
        int folderFoot = 0;  // the progress row moves up this much more again
        int Total() const { return list + formatFoot + folderFoot; }
        bool operator==(const LeftPaneFit&) const = default;
    };
    static LeftPaneFit FitLeftPane(int height);
    // Where the area tool in this slot (0 for the first, left to right) sits
    // in a window this wide: one row when they fit beside the help button,
    // else further rows below, so that none overlaps another or the help.
    static QPoint AreaToolPosition(int slot, int width);
    // The rows the area tools take in a window this wide.
    static int AreaToolRows(int width);

    // The control with this id, or null.
    QWidget* Control(int id) const;
    CDocumentList& Documents() { return *m_documents; }
    CConversionWorker* Worker() { return m_conversion->Worker(); }
    CPDFPreview& Preview() { return *m_preview; }
    CWindowAreaServices& AreaServices() { return *m_areaServices; }
    CPreviewHosting& PreviewHosting() { return *m_previewHosting; }
    CAreaTools& AreaTools() { return *m_areaTools; }
    CListCtrlEx& FileList() { return *m_fileList; }
    bool IsConverting() const { return m_conversion->IsConverting(); }
    // A worker's status call is on its way to the window or being handled.
    bool IsWorkerReporting() const { return m_conversion->IsReporting(); }

    // Opens the window's own menu (Restore ... Close, About) at this
    // screen point, as a right click on the caption strip and Alt+Space do.
    void ShowSystemMenu(QPoint global);
    // The system menu while it is open, else null.
    QMenu* SystemMenu() const;
    // Move or Size of the system menu is following the keys.
    bool IsKeyboardFrameModeActive() const;

    // Imports files as "Add" and a drop do.
    void ImportFiles(const QStringList& paths);

    // Shows the document with this 1-based index, fitted to the width, and
    // its settings.
    void ShowDocument(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- Start-up and shut-down ----
    void OnInitDialog();
    void InitRuntime();
    void WarmUpTextMeasure();
    // Stops the worker and waits, keeping this thread's queue turning.
    void StopWorker();
    // Starts stopping the worker on a thread of its own and returns at once;
    // OnWorkerStopped runs on this thread when it has stopped.
    void BeginStopWorker();
    void OnWorkerStopped() override;

    // ---- Frame, layout and key/mouse filtering ----
    void CreateControls();
    void CreatePreviewControls();
    void CreateToolButtons();
    void ConnectCommands();
    // Tab goes through the left pane top to bottom, then the preview's
    // controls, then the caption's buttons.
    void SetTabOrder();
    CHoverButtonEx* MakeButton(int id, int strip, QPoint position, const QString& toolTip = QString(),
                               QSize size = QSize());
    QLabel* MakeLabel(int id, const QString& text, QRect geometry);
    void ApplyWindowShape();
    void PaintSkinFrame(QPainter& painter, bool full);
    void LayoutPreviewArea();
    // Places the left pane's lower controls and the area tools for this size.
    void FitLayoutToSize(QSize size);
    void OnSize(QSize oldSize, QSize newSize);
    void OnMinimize();
    void OnMaximize();
    void OnRestore();
    void OnCloseButton();
    bool PreTranslateMessage(QObject* watched, QEvent* event);

    // ---- Import, rows, passwords ----
    void InitFileList();
    void OnAdd();
    void OnRemove();
    void OnClear();
    void OnDropFiles(const QStringList& paths);
    void OnFileRowSelected(int row, int reason);
    void OnFileListMenuCommand(int id);
    void OnOutputCellClicked(int row);
    int AddFileRow(CDocumentItem& item);
    // Column 0, 3 and 4 of a row from its record.
    void RefreshRow(int row) override;
    void RefreshStatusColumn() override;
    void SelectFileRow(int row);
    bool PromptPassword(int index);
    void OnListEmptied();

    // ---- Conversion driving and the controls' states ----
    void OnConvert();
    void OnCancelConversion();
    // ConversionView
    void OnConvertingChanged() override;
    void ShowProgress(int position) override;
    void ShowConvertingFile(int index) override;
    void ShowScannedNotice(const std::vector<std::wstring>& files) override;
    void UpdateControls();
    // The controls' states in each state of the list and the conversion.
    class ControlStates;
    bool AllSelectedHaveSameFormat() const;
    // The list's context menu while converting, with the removals greyed.
    bool RunListMenuWhileConverting(QObject* watched, QEvent* event);

    // ---- Format, options, page range, output folder ----
    void InitFormatCombo();
    void OnFormatChanged(int entry);
    void OnFormatOptions();
    void OnOcrOptions();
    void OnBrowseOutputFolder();
    void OnOpenOutputFolder();
    // Hands a local file or folder to the desktop; when nothing there can
    // open it, says so with the path and returns false.
    bool OpenWithDesktop(const QString& path);
    // The box saying that nothing on the desktop opens `what` ("this file",
    // "this folder", "this page"), followed by the path or address.
    void ReportCannotOpen(const QString& what, const QString& target);
    void OnPageRangeRadio(int id);
    void OnPageRangeChanged();
    void OnPageRangeKillFocus();
    void ResetPageRangeOfSelected();
    // The format combo and the range controls showing a document's choice
    // (for ShowDocument).
    void ShowFormatOf(const CDocumentItem& item);
    void ShowPageRangeOf(const CDocumentItem& item);

    // ---- Members ----
    std::unique_ptr<CDocumentList> m_documents;
    std::unique_ptr<CConversionController> m_conversion;
    std::unique_ptr<CSettingsController> m_settings;
    std::unique_ptr<CWindowAreaServices> m_areaServices;
    std::unique_ptr<CPreviewHosting> m_previewHosting;
    std::unique_ptr<CAreaTools> m_areaTools;
    std::wstring m_programFolder;
    bool m_listEmpty = true;
    bool m_rowSelected = false;
    bool m_nothingConvertible = false;
    bool m_closing = false;
    // Closing during a conversion hides the window and closes it again once
    // the worker has stopped.
    bool m_closeWhenStopped = false;
    bool m_showFaqOnce = false;
    CDocumentItem* m_selectedDocument = nullptr;
    QFont m_listFont;
    QPixmap m_cornerBitmap;
    QRect m_windowRect;
    QRect m_initialWindowRect;
    // How the left pane fits the window now; the list is shorter by
    // m_leftPaneLift (its `list`).
    LeftPaneFit m_leftPaneFit;
    int m_leftPaneLift = 0;
    // The rows the area tools are laid out in now.
    int m_areaToolRows = 1;
    bool m_resizing = false;
    QPoint m_pressPoint;
    bool m_moving = false;
    QPoint m_movePoint;
    QFont m_captionFont;
    QFont m_smallCaptionFont;
    QBrush m_backgroundBrush;
    QPointer<CAboutDlg> m_aboutDlg;
    QPointer<QMenu> m_systemMenu;
    std::unique_ptr<CKeyboardFrameMode> m_frameMode;
    std::unique_ptr<CDownloadDlg> m_downloadDlg;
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
    bool m_rangeBoxOpen = false;

    // ==== Help and update ====
public:
    void OnHelpMenuButton();
    void OnTechnicalSupport();
    void OnVisitProductPage();
    void OnCheckForUpdate();
    void OnShowFaq();
    void OnAbout();
    // The system menu's About item: a new modal box.
    void OnSystemMenuAbout();
    void ShowAdvertPicture(const QString& path, const QString& link);
    // The silent update check at start-up.
    void StartSilentUpdateCheck();
    // Test programs that make windows with no update server to ask switch
    // the check at start-up off; the program never does.
    static void SetUpdateCheckAtStartUp(bool on);

private:
    // Opens one of the maker's pages, saying so when nothing can.
    void OpenHelpPage(const QUrl& page);

    static bool s_updateCheckAtStartUp;
};
