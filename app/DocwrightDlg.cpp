#include "app/DocwrightDlg.h"

#include "app/FileListController.h"
#include "app/SettingsController.h"
#include "app/WindowControls.h"

#include "batch/DocumentList.h"
#include "platform/ProgramFolder.h"
#include "platform/TextMeasure.h"
#include "ui/controls/BmpProgCtrl.h"
#include "ui/controls/ButtonST.h"
#include "ui/controls/ComboBoxEx.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/ScrollBarEx.h"
#include "ui/controls/SystemMenu.h"
#include "ui/controls/XGroupBox.h"
#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinColors.h"
#include "ui/skin/SkinMetrics.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kNavigationSpan = CSkinFrameWindow::kNavigationSpan;
// The file list's place; the controls below it start at its bottom.
constexpr QRect kFileListRect(7, 95, 456, 194);
// Room for the list's frame, its header and three rows of 30 pixels, when a
// low screen takes the rest.
constexpr int kFileListLeastHeight = 120;
// What the left pane gives up first in a low window, before the list: the
// empty space between the progress row and the window's bottom frame, the
// empty foot of the format group below "Apply to all imported files", and
// the gap between the folder's edit and "Process:".
constexpr int kProgressRowFoot = 9;
constexpr int kFormatGroupFoot = 24;
constexpr int kFolderGroupFoot = 10;
// The area tools: of this size, this far apart, from this point on,
// with the help button this far in from the window's right edge.
constexpr QPoint kAreaToolOrigin(476, 95);
constexpr QSize kAreaToolSize(28, CSkinFrameWindow::kAreaToolRowHeight);
constexpr int kAreaToolStep = 40;
constexpr int kAreaHelpInset = 40;

int AreaToolCount()
{
    return static_cast<int>(AreaToolRow().size());
}

constexpr int kAreaToolLeastStep = kAreaToolSize.width() + 3;

// The slots up to the last one the window shows; the hidden ones after it
// follow in the flow without a row of their own.
int ShownAreaTools()
{
    const std::span<const AreaToolLook> tools = AreaToolRow();
    int shown = 1;
    for (int slot = 0; slot < static_cast<int>(tools.size()); ++slot)
        if (!tools[slot].keptHidden)
            shown = slot + 1;
    return shown;
}

struct AreaToolFlow {
    int step = kAreaToolStep;
    int perRow = 1;
};

// The tools the window shows keep one row, closer together where the width
// is short, before they wrap onto more rows at their usual distance.
AreaToolFlow FlowAreaTools(int width)
{
    // The gap between two tools stays between the last tool and the help.
    const int room = width - kAreaHelpInset - kAreaToolOrigin.x();
    const int shown = ShownAreaTools();
    AreaToolFlow flow;
    flow.perRow = std::clamp((room + kAreaToolStep - kAreaToolSize.width()) / kAreaToolStep, 1, AreaToolCount());
    if (flow.perRow < shown && room / shown >= kAreaToolLeastStep) {
        flow.step = room / shown;
        flow.perRow = shown;
    }
    return flow;
}

// The other buttons, made in this order: their art, their place (the
// navigation's is set by the layout) and size (none: the art's).
struct ButtonSpec {
    int id;
    int strip;
    QPoint position;
    QSize size = QSize();
    bool hidden = false;
};
constexpr ButtonSpec kButtonSpecs[] = {
    {CDocwrightDlg::IDC_ADD, 165, {7, 32}},
    {CDocwrightDlg::IDC_CONVERT, 167, {121, 32}},
    {CDocwrightDlg::IDC_CANCEL, 202, {121, 32}, QSize(), true},
    {CDocwrightDlg::IDC_CLEAR, 166, {235, 32}},
    {CDocwrightDlg::IDC_REMOVE, 168, {349, 32}},
    {CDocwrightDlg::IDC_PREV, 170, {0, 48}},
    {CDocwrightDlg::IDC_NEXT, 169, {0, 48}},
    {CDocwrightDlg::IDC_ZOOM_OUT, 172, {0, 48}},
    {CDocwrightDlg::IDC_ZOOM_IN, 171, {0, 48}},
    {CDocwrightDlg::IDC_HELP, 174, {941, 6}},
    {CDocwrightDlg::IDC_MIN, 153, {961, 6}},
    {CDocwrightDlg::IDC_MAX, 176, {981, 6}},
    {CDocwrightDlg::IDC_RESTORE, 175, {981, 6}, QSize(), true},
    {CDocwrightDlg::IDC_CLOSE, 173, {1001, 6}},
    {CDocwrightDlg::IDC_OPTION, 180, {216, 317}, QSize(90, 24)},
    {CDocwrightDlg::IDC_OCR_OPTION, 238, {314, 317}, QSize(90, 24)},
    {CDocwrightDlg::IDC_OPEN_FOLDER, 179, {296, 523}, QSize(70, 24)},
    {CDocwrightDlg::IDC_BROWSE, 178, {374, 523}, QSize(70, 24)},
};

CXGroupBox* MakeGroup(QWidget* parent, int id, const QString& text, QRect geometry)
{
    auto* group = new CXGroupBox(parent);
    group->setObjectName(QString::number(id));
    group->SetText(text);
    group->setGeometry(geometry);
    group->SetCaptionColor(ColorFromColorRef(0x808080));
    group->SetFrameStyle(CXGroupBox::FrameStyle::None);
    group->lower();
    return group;
}

void SetTextColour(QWidget* widget, std::uint32_t colorRef)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ColorFromColorRef(colorRef));
    palette.setColor(QPalette::Text, ColorFromColorRef(colorRef));
    widget->setPalette(palette);
}

// How the left pane fits a window this tall: what it lacks of the start-up
// height comes from the empty space below the progress row and the empty feet
// of the format and folder groups first, then from the file list, which keeps
// its header and three rows at least and scrolls the rest.
struct LeftPaneFit {
    int list = 0;        // the list is shorter by this; all below it moves up
    int formatFoot = 0;  // what follows the format group moves up this much more
    int folderFoot = 0;  // the progress row moves up this much more again
    int Total() const { return list + formatFoot + folderFoot; }
    bool operator==(const LeftPaneFit&) const = default;
};

LeftPaneFit FitLeftPane(int height)
{
    // The feet of the groups go first, so that the list keeps its rows.
    int shortfall = std::max(CDocwrightDlg::StartupSize().height() - height - kProgressRowFoot, 0);
    LeftPaneFit fit;
    fit.formatFoot = std::min(shortfall, kFormatGroupFoot);
    shortfall -= fit.formatFoot;
    fit.folderFoot = std::min(shortfall, kFolderGroupFoot);
    shortfall -= fit.folderFoot;
    fit.list = std::min(shortfall, kFileListRect.height() - kFileListLeastHeight);
    return fit;
}

// The start-up size and the least size on a screen with this much room:
// never larger than the room, so the whole window fits.
QSize FittedStartupSize(QSize available)
{
    return available.isEmpty() ? CDocwrightDlg::StartupSize() : CDocwrightDlg::StartupSize().boundedTo(available);
}

// Where the area tool in this slot (0 for the first, left to right) sits in a
// window this wide: one row when they fit beside the help button, else
// further rows below, so that none overlaps another or the help.
QPoint AreaToolPosition(int slot, int width)
{
    const AreaToolFlow flow = FlowAreaTools(width);
    return kAreaToolOrigin + QPoint(flow.step * (slot % flow.perRow), kAreaToolSize.height() * (slot / flow.perRow));
}

// The rows the area tools take in a window this wide.
int AreaToolRows(int width)
{
    return (ShownAreaTools() - 1) / FlowAreaTools(width).perRow + 1;
}

// Loads fontconfig's configuration and the faces now rather than during the
// first conversion.
void WarmUpTextMeasure()
{
    float width = 0;
    float height = 0;
    MeasureTextExtent(L"What", L"Arial", 16, false, false, width, height);
    MeasureTextExtent(L"What", L"Microsoft Sans Serif", 12, false, false, width, height);
}

CHoverButtonEx* MakeButton(QWidget* parent, std::map<int, CHoverButtonEx*>& buttons, int id, int strip,
                           QPoint position, const QString& toolTip = QString(), QSize size = QSize())
{
    auto* button = new CHoverButtonEx(parent);
    button->setObjectName(QString::number(id));
    if (strip != 0)
        button->LoadStripBitmap(strip);
    button->move(position);
    if (size.isValid())
        button->resize(size);
    if (!toolTip.isEmpty())
        button->SetToolTipText(toolTip);
    button->setFocusPolicy(Qt::TabFocus);
    buttons[id] = button;
    return button;
}

QLabel* MakeLabel(QWidget* parent, int id, const QString& text, QRect geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(id));
    label->setGeometry(geometry);
    return label;
}

// Moves each control up by dy.
void MoveUp(std::initializer_list<QWidget*> controls, int dy)
{
    for (QWidget* control : controls)
        control->move(control->x(), control->y() - dy);
}

}  // namespace

// ---- Construction ----

CDocwrightDlg::CDocwrightDlg(QWidget* parent)
    : CSkinFrameWindow(parent),
      m_documents(std::make_unique<CDocumentList>()),
      m_controls(std::make_unique<CWindowControls>(
          *m_documents, *this, [this] { return m_closing; }, [this] { OnWorkerStopped(); })),
      m_conversion(std::make_unique<CConversionController>(*m_documents, *m_controls)),
      m_settings(std::make_unique<CSettingsController>(*m_documents, *this))
{
    resize(StartupSize());
    setMinimumSize(StartupSize());
    OnInitDialog();
    // At a large scale the template's size can exceed the screen, which
    // would put the caption's buttons out of reach.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize fitted = FittedStartupSize(screen->availableGeometry().size());
        setMinimumSize(fitted);
        resize(fitted);
    }
}

CDocwrightDlg::~CDocwrightDlg()
{
    m_closeWhenStopped = false;
    StopWorker();
    qApp->removeEventFilter(this);
    // The editor holds pointers into the records, and the preview a reference
    // to the area services: both go before the records and the services.
    if (m_areaServices) {
        m_areaServices->SetResetHook({});
        m_areaServices->SetDocument(nullptr);
    }
    delete m_preview;
    m_preview = nullptr;
    m_conversion.reset();
    m_previewHosting->ForgetAllLayouts();
    m_documents->RemoveAll();
}

QSize CDocwrightDlg::StartupSize()
{
    return DluToPx(QSize(684, 377));
}

QWidget* CDocwrightDlg::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

void CDocwrightDlg::OnInitDialog()
{
    setWindowIcon(SkinIcon(128));
    ApplyWindowShape();
    m_captionFont = MakeFont(QStringLiteral("Arial"), 16, true);
    m_smallCaptionFont = MakeFont(QStringLiteral("Arial"), 14, true);
    CreateControls();
    CreateToolButtons();
    m_help = std::make_unique<CHelpCommands>(*this, *m_preview);
    m_files = std::make_unique<CFileListController>(
        *m_documents, *m_fileList, *m_settings, *m_conversion, *m_areaServices, *m_previewHosting, *this,
        FileListWindow{[this] { return IsConverting(); }, [this] { m_controls->UpdateControls(); },
                       [this](int index) { ShowDocument(index); },
                       [this] {
                           m_settings->ClearPageRange();
                           m_previewHosting->HidePreviewScrollBars();
                       },
                       [this] { return m_closing; }});
    InitFileList();
    m_settings->Attach({m_formatCombo, m_applyAll, m_fileList, m_rangeRadios, m_rangeEdit, m_invalidMark, m_folderEdit,
                        m_preview},
                       {[this] { return IsConverting(); }, [this] { return m_closing; },
                        [this] { m_controls->UpdateControls(); }, [this](int row) { m_files->RefreshRow(row); }});
    m_controls->Attach({&m_buttons, m_fileList, m_formatCombo, m_rangeRadios, m_rangeEdit, m_folderEdit, m_pageEdit,
                        m_invalidMark, m_processLabel, m_progress, m_preview},
                       {m_conversion.get(), m_files.get(), m_settings.get()});
    InitFormatCombo();
    ConnectCommands();
    m_progress->SetBitmaps(SkinBitmap(145), SkinBitmap(146));
    m_progress->SetRange(0, 100);
    InitRuntime();
    m_controls->UpdateControls();
    m_buttons[IDC_DRAW_TABLE]->SetChecked(true);
    LayoutPreviewArea();
    m_applyAll->setChecked(true);
    SetTabOrder();
    m_buttons[IDC_ADD]->setFocus();
    m_help->StartSilentUpdateCheck();
    setWindowTitle(QStringLiteral("Pagewright"));
    WarmUpTextMeasure();
    qApp->installEventFilter(this);
}

void CDocwrightDlg::InitRuntime()
{
    if (const std::wstring programFolder = ProgramFolderW(); !programFolder.empty())
        m_conversion->StartWorker(programFolder);
    m_folderEdit->setText(m_settings->OutputFolder());
}

void CDocwrightDlg::InitFileList()
{
    m_files->InitFileList();
}

void CDocwrightDlg::InitFormatCombo()
{
    m_settings->InitFormatCombo();
}

int CDocwrightDlg::ReadTableDetectMethod()
{
    return m_settings->ReadTableDetectMethod();
}

void CDocwrightDlg::WriteTableDetectMethod(int method)
{
    m_settings->WriteTableDetectMethod(method);
}

bool CDocwrightDlg::ShouldShowModifyTips()
{
    return m_settings->ShouldShowModifyTips();
}

void CDocwrightDlg::CreateControls()
{
    m_fileList = new CListCtrlEx(this);
    m_fileList->setObjectName(QString::number(IDC_FILE_LIST));
    m_fileList->setGeometry(kFileListRect);

    m_groupFormat = MakeGroup(this, IDC_GROUP_FORMAT, QStringLiteral("Output Format"), QRect(14, 296, 442, 108));
    m_groupSetting = MakeGroup(this, IDC_GROUP_SETTING, QStringLiteral("Output Setting"), QRect(14, 410, 442, 88));
    m_groupFolder = MakeGroup(this, IDC_GROUP_FOLDER, QStringLiteral("Output Folder"), QRect(14, 502, 442, 58));

    m_formatCombo = new ComboBoxEx(this);
    m_formatCombo->setObjectName(QString::number(IDC_FORMAT));
    m_formatCombo->setGeometry(26, 318, 180, 23);

    m_applyAll = new CButtonST(this);
    m_applyAll->setObjectName(QString::number(IDC_APPLY_ALL));
    m_applyAll->setGeometry(26, 356, 200, 20);
    m_applyAll->setCheckable(true);
    m_applyAll->SetCaption(QStringLiteral("Apply to all imported files"));
    m_applyAll->LoadStateIcons();
    m_applyAll->CreateCaptionFont(QStringLiteral("Arial"), 11, false, false);
    m_applyAll->SetColor(CButtonST::ColorActiveText, ColorFromColorRef(0x5C5C67));
    // Only the active background is the window's colour; the inactive and
    // focus backgrounds keep the button face colour.
    m_applyAll->SetColor(CButtonST::ColorActiveBackground, ColorFromColorRef(0xF4F4F4));

    m_rangeEdit = new QLineEdit(this);
    m_rangeEdit->setObjectName(QString::number(IDC_RANGE_EDIT));
    m_rangeEdit->setGeometry(156, 454, 150, 22);

    m_invalidMark = MakeLabel(this, IDC_INVALID, QStringLiteral("Invalid"), QRect(314, 457, 60, 16));
    m_invalidMark->hide();
    m_rangeHint = MakeLabel(this, IDC_RANGE_HINT, QStringLiteral("e.g. 1,3-5,19"), QRect(156, 478, 290, 16));

    m_folderEdit = new QLineEdit(this);
    m_folderEdit->setObjectName(QString::number(IDC_FOLDER_EDIT));
    m_folderEdit->setGeometry(26, 524, 262, 22);

    m_processLabel = MakeLabel(this, IDC_PROCESS_LABEL, QStringLiteral("Process:"), QRect(14, 566, 60, 16));
    m_progress = new CBmpProgCtrl(this);
    m_progress->setObjectName(QString::number(IDC_PROGRESS));
    m_progress->setGeometry(80, 569, 292, 10);
    m_static1061 = MakeLabel(this, IDC_STATIC_1061, QString(), QRect(380, 566, 76, 16));

    m_pageEdit = new QLineEdit(this);
    m_pageEdit->setObjectName(QString::number(IDC_PAGE_EDIT));
    m_pageEdit->resize(50, 22);
    m_pageCount = MakeLabel(this, IDC_PAGE_COUNT, QString(), QRect(0, 0, 60, 20));

    // Static colours and fonts.
    SetTextColour(m_processLabel, 0x5C5C67);
    m_processLabel->setFont(m_smallCaptionFont);
    SetTextColour(m_rangeHint, 0x808080);
    SetTextColour(m_pageEdit, 0x646464);
    m_pageEdit->setFont(m_captionFont);
    SetTextColour(m_invalidMark, 0x0000FF);
    for (QLabel* label : {m_pageCount, m_static1061}) {
        SetTextColour(label, 0x808080);
        label->setFont(m_captionFont);
    }

    CreatePreviewControls();
}

// The preview with its bars, and the controllers that drive them.
void CDocwrightDlg::CreatePreviewControls()
{
    PreviewWindowState state;
    state.isListEmpty = [this] { return m_files->IsListEmpty(); };
    state.isNothingConvertible = [this] { return m_files->IsNothingConvertible(); };
    state.isConverting = [this] { return IsConverting(); };
    state.focusFileList = [this] { m_fileList->setFocus(); };
    m_previewHosting = std::make_unique<CPreviewHosting>(*m_documents, std::move(state));
    m_areaServices = std::make_unique<CWindowAreaServices>(*m_previewHosting, m_documents.get());
    m_areaServices->SetNoticeParent(this);
    m_areaTools = std::make_unique<CAreaTools>(*m_documents, *m_areaServices, *m_previewHosting, m_buttons, *this,
                                               [this] { return IsConverting(); });
    m_preview = new CPDFPreview(*m_areaServices, m_previewHosting.get(), m_areaTools.get(), this);
    m_preview->setObjectName(QString::number(IDC_PREVIEW));
    m_areaServices->SetResetHook([this] { m_preview->ResetAreaSelection(); });

    m_vScroll = new ScrollBarEx(Qt::Vertical, this);
    m_vScroll->setObjectName(QString::number(IDC_VSCROLL));
    m_vScroll->LoadSkin();
    m_vScroll->resize(15, 100);
    m_vScroll->hide();
    m_hScroll = new ScrollBarEx(Qt::Horizontal, this);
    m_hScroll->setObjectName(QString::number(IDC_HSCROLL));
    m_hScroll->LoadSkin();
    m_hScroll->resize(100, 15);
    m_hScroll->hide();
    m_previewHosting->Attach({m_vScroll, m_hScroll, m_pageEdit, m_pageCount}, *m_preview,
                             *m_areaServices, *m_areaTools);
}

void CDocwrightDlg::CreateToolButtons()
{
    for (const ButtonSpec& spec : kButtonSpecs) {
        CHoverButtonEx* button = MakeButton(this, m_buttons, spec.id, spec.strip, spec.position, QString(), spec.size);
        if (spec.hidden)
            button->hide();
    }
    for (int slot = 0; slot < AreaToolCount(); ++slot) {
        const AreaToolLook& tool = AreaToolRow()[slot];
        MakeButton(this, m_buttons, AreaToolControlId(tool.tool), tool.strip, AreaToolPosition(slot, width()),
                   QString::fromLatin1(tool.toolTip), kAreaToolSize);
    }
    MakeButton(this, m_buttons, IDC_AREA_HELP, 256, {width() - kAreaHelpInset, kAreaToolOrigin.y()},
               QStringLiteral("Help"), kAreaToolSize);
    MakeButton(this, m_buttons, IDC_CLEAR_GRID, 0, {0, 0})->hide();

    m_rangeRadios = new BtnEx(this);
    m_rangeRadios->AddButton(IDC_ALL_PAGES, 230, 231, 233, 232, 0, 18, 431, 84, 447);
    m_rangeRadios->AddButton(IDC_PAGE_RANGE, 234, 235, 237, 236, 1, 18, 457, 150, 473);
    m_rangeRadios->CreateButtons(this);
    SetCaptionButtons(m_buttons[IDC_MAX], m_buttons[IDC_RESTORE]);
}

void CDocwrightDlg::ConnectCommands()
{
    const std::pair<int, std::function<void()>> commands[] = {
        {IDC_ADD, [this] { m_files->OnAdd(); }},
        {IDC_REMOVE, [this] { m_files->OnRemove(); }},
        {IDC_CLEAR, [this] { m_files->OnClear(); }},
        {IDC_CONVERT, [this] { m_controls->OnConvert(); }},
        {IDC_CANCEL, [this] { m_controls->OnCancelConversion(); }},
        {IDC_HELP, [this] { m_help->OnHelpMenuButton(*m_buttons[IDC_HELP]); }},
        {IDC_MIN, [this] { OnMinimize(); }},
        {IDC_MAX, [this] { OnMaximize(); }},
        {IDC_RESTORE, [this] { OnRestore(); }},
        {IDC_CLOSE, [this] { OnCloseButton(); }},
        {IDC_OPTION, [this] { m_settings->OnFormatOptions(); }},
        {IDC_OCR_OPTION, [this] { m_settings->OnOcrOptions(); }},
        {IDC_OPEN_FOLDER, [this] { m_settings->OnOpenOutputFolder(); }},
        {IDC_BROWSE, [this] { m_settings->OnBrowseOutputFolder(); }},
        {IDC_PREV, [this] { m_previewHosting->GoToPage(-2); }},
        {IDC_NEXT, [this] { m_previewHosting->GoToPage(-1); }},
        {IDC_ZOOM_OUT, [this] { m_previewHosting->ZoomBy(-12); }},
        {IDC_ZOOM_IN, [this] { m_previewHosting->ZoomBy(12); }},
    };
    for (const auto& [id, command] : commands)
        connect(m_buttons[id], &QAbstractButton::clicked, this, command);
    m_areaTools->ConnectButtons();
    // The buttons take no focus, so nothing would end the typing in an edit
    // before a button acts: a page number typed would be lost to "Next"
    // moving on from the view. Each button of the window ends it as it is
    // pressed, by the pointer, the keyboard or an assistive tool, as a
    // button taking the focus would. While the range is marked invalid a
    // press by the pointer never gets here (see PreTranslateMessage).
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (button->window() == this)
            connect(button, &QAbstractButton::pressed, this, [this] { EndEditing(); });
    }

    CPreviewHosting* hosting = m_previewHosting.get();
    connect(m_fileList, &CListCtrlEx::PreviewLineScroll, this,
            [hosting](int down) { hosting->OnPreviewLineScroll(down); });
    connect(m_fileList, &CListCtrlEx::PreviewWheel, this, [hosting](int delta) { hosting->OnPreviewWheel(delta); });
    SetAboutItem(QStringLiteral("&About Orvane Pagewright..."), [this] { m_help->OnSystemMenuAbout(); });
    SetFocusHome(m_fileList);
}

void CDocwrightDlg::SetTabOrder()
{
    std::vector<QWidget*> order;
    for (int id : {IDC_ADD, IDC_CONVERT, IDC_CANCEL, IDC_CLEAR, IDC_REMOVE})
        order.push_back(m_buttons[id]);
    order.push_back(m_fileList);
    order.push_back(m_formatCombo);
    for (int id : {IDC_OPTION, IDC_OCR_OPTION})
        order.push_back(m_buttons[id]);
    order.push_back(m_applyAll);
    order.push_back(m_rangeRadios->Button(0));
    order.push_back(m_rangeRadios->Button(1));
    order.push_back(m_rangeEdit);
    order.push_back(m_folderEdit);
    for (int id : {IDC_OPEN_FOLDER, IDC_BROWSE, IDC_PREV, IDC_NEXT})
        order.push_back(m_buttons[id]);
    order.push_back(m_pageEdit);
    for (int id : {IDC_ZOOM_OUT, IDC_ZOOM_IN, IDC_RECOGNIZE_TABLE, IDC_DRAW_TABLE, IDC_DRAW_IMAGE, IDC_DELETE_GRID,
                   IDC_ADD_ROW_LINE, IDC_ADD_COLUMN_LINE, IDC_DELETE_LINE, IDC_MERGE_CELLS, IDC_SPLIT_CELLS,
                   IDC_ROTATE_LEFT, IDC_ROTATE_RIGHT, IDC_AREA_HELP, IDC_HELP, IDC_MIN, IDC_MAX, IDC_RESTORE,
                   IDC_CLOSE})
        order.push_back(m_buttons[id]);
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void CDocwrightDlg::EndEditing()
{
    m_previewHosting->EndPageNumberEditing();
    m_settings->EndPageRangeEditing();
}

// ---- Start-up and shut-down ----

void CDocwrightDlg::OnWorkerStopped()
{
    if (!m_closeWhenStopped)
        return;
    m_closeWhenStopped = false;
    close();
    // Qt ends the program when its last shown window closes; this one was
    // hidden when the close was asked for, so it ends the loop itself when
    // no other window is shown.
    if (!QGuiApplication::quitOnLastWindowClosed())
        return;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != this && other->isVisible() && other->parentWidget() == nullptr &&
            other->testAttribute(Qt::WA_QuitOnClose))
            return;
    }
    QCoreApplication::exit(0);
}

void CDocwrightDlg::StopWorker()
{
    m_closing = true;
    m_conversion->Stop();
}

void CDocwrightDlg::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    if (IsConverting() && Worker()) {
        // The page in progress may take seconds to give up: the window goes
        // at once and the program ends when the worker has stopped, while
        // this thread keeps answering. Whatever was queued for later (a row
        // to show, a notice) and runs meanwhile finds the window closing and
        // does nothing.
        event->ignore();
        m_closeWhenStopped = true;
        m_help->HideDialogs();
        hide();
        m_conversion->BeginStop();
        return;
    }
    StopWorker();
    m_areaServices->SetDocument(nullptr);
    m_files->ForgetSelectedDocument();
    m_help->HideDialogs();
    event->accept();
}

// ---- Layout ----

void CDocwrightDlg::LayoutPreviewArea()
{
    m_windowRect = rect();
    FitLayoutToSize(size());
    m_previewHosting->SetViewArea(QRect(QPoint(468, kAreaToolOrigin.y() + kAreaToolSize.height() * m_areaToolRows),
                                        QPoint(width() - 6 - 1, height() - 22 - 1)));
    m_preview->setGeometry(m_previewHosting->ViewArea());
    const int a = (width() - kNavigationSpan) / 2 + 469;
    m_buttons[IDC_PREV]->move(a, 48);
    m_buttons[IDC_NEXT]->move(a + 36, 48);
    m_buttons[IDC_ZOOM_OUT]->move(a + 220, 48);
    m_buttons[IDC_ZOOM_IN]->move(a + 251, 48);
    m_pageEdit->move(a + 114, 52);
    m_pageCount->move(a + 190, 54);
    if (!ShouldShowModifyTips())
        m_preview->Editor().showModifyTips = false;
}

void CDocwrightDlg::FitLayoutToSize(QSize size)
{
    // A window lower than the start-up height (a scaled screen) keeps every
    // control below the file list in sight: the groups' feet and then the
    // list give the room.
    const LeftPaneFit fit = FitLeftPane(size.height());
    const LeftPaneFit was{m_leftPaneList, m_leftPaneFormatFoot, m_leftPaneFolderFoot};
    if (fit != was) {
        MoveUp({m_groupFormat, m_formatCombo, m_applyAll, m_buttons[IDC_OPTION], m_buttons[IDC_OCR_OPTION]},
               fit.list - was.list);
        MoveUp({m_groupSetting, m_groupFolder, m_rangeEdit, m_invalidMark, m_rangeHint, m_folderEdit,
                m_rangeRadios->Button(0), m_rangeRadios->Button(1), m_buttons[IDC_OPEN_FOLDER], m_buttons[IDC_BROWSE]},
               fit.list + fit.formatFoot - was.list - was.formatFoot);
        MoveUp({m_processLabel, m_progress, m_static1061}, fit.Total() - was.Total());
        m_groupFormat->resize(m_groupFormat->width(), m_groupFormat->height() - (fit.formatFoot - was.formatFoot));
        m_fileList->resize(kFileListRect.width(), kFileListRect.height() - fit.list);
        m_leftPaneList = fit.list;
        m_leftPaneFormatFoot = fit.formatFoot;
        m_leftPaneFolderFoot = fit.folderFoot;
    }
    for (int slot = 0; slot < AreaToolCount(); ++slot)
        m_buttons[AreaToolControlId(AreaToolRow()[slot].tool)]->move(AreaToolPosition(slot, size.width()));
    const int rows = AreaToolRows(size.width());
    QRect area = m_previewHosting->ViewArea();
    area.setTop(area.top() + kAreaToolSize.height() * (rows - m_areaToolRows));
    m_previewHosting->SetViewArea(area);
    m_areaToolRows = rows;
    SetFrameLayout({fit.list, fit.Total(), rows});
}

void CDocwrightDlg::paintEvent(QPaintEvent* /*event*/)
{
    OnPaint();
}

void CDocwrightDlg::OnPaint()
{
    QPainter painter(this);
    painter.fillRect(rect(), QBrush(WindowBackgroundColor()));
    PaintSkinFrame(painter, true);
}

void CDocwrightDlg::resizeEvent(QResizeEvent* event)
{
    OnSize(event->size(), event->oldSize());
}

void CDocwrightDlg::OnSize(QSize newSize, QSize oldSize)
{
    if (newSize.isEmpty() || !m_preview)
        return;
    ApplyWindowShape();
    if (!oldSize.isValid())
        oldSize = m_windowRect.size();
    const int dx = newSize.width() - oldSize.width();
    const int dy = newSize.height() - oldSize.height();
    m_previewHosting->SetViewArea(m_previewHosting->ViewArea().adjusted(0, 0, dx, dy));
    FitLayoutToSize(newSize);
    m_preview->setGeometry(m_previewHosting->ViewArea());
    for (int id : {IDC_HELP, IDC_MIN, IDC_MAX, IDC_RESTORE, IDC_CLOSE})
        m_buttons[id]->move(m_buttons[id]->x() + dx, m_buttons[id]->y());
    const int a = (newSize.width() - kNavigationSpan) / 2 + 469;
    m_buttons[IDC_PREV]->move(a, 48);
    m_buttons[IDC_NEXT]->move(a + 36, 48);
    m_buttons[IDC_ZOOM_OUT]->move(a + 220, 48);
    m_buttons[IDC_ZOOM_IN]->move(a + 251, 48);
    m_pageEdit->move(a + 114, 52);
    m_pageCount->move(a + 190, 54);
    m_buttons[IDC_AREA_HELP]->move(newSize.width() - kAreaHelpInset, kAreaToolOrigin.y());
    m_windowRect = QRect(QPoint(0, 0), newSize);
    m_previewHosting->FitPreviewAfterResize();
    m_previewHosting->RefreshPreview();
    update();
}

// ---- Keys and clicks before the controls ----

bool CDocwrightDlg::eventFilter(QObject* watched, QEvent* event)
{
    return PreTranslateMessage(watched, event) || QWidget::eventFilter(watched, event);
}

bool CDocwrightDlg::PreTranslateMessage(QObject* watched, QEvent* event)
{
    if (watched == m_rangeEdit && event->type() == QEvent::FocusOut && !m_settings->IsRangeBoxOpen())
        m_settings->OnPageRangeKillFocus();
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    if (m_controls->RunListMenuWhileConverting(watched, event))
        return true;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        if (key == Qt::Key_Space && keyEvent->modifiers() == Qt::AltModifier) {
            // Below the window's icon, where the desktop puts a window's menu.
            ShowSystemMenu(mapToGlobal(QPoint(0, kCaptionHeight)));
            return true;
        }
        // Neither ends the window nor presses a button: the focus goes to
        // the file list and the key goes no further.
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_fileList->setFocus();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        m_formatCombo->update();
        if (!m_invalidMark->isVisible() || widget == m_rangeEdit || m_rangeEdit->isAncestorOf(widget))
            break;
        m_fileList->setFocus();
        return true;
    }
    default:
        break;
    }
    return false;
}

// ---- The owners' commands the window wires together ----

void CDocwrightDlg::ImportFiles(const QStringList& paths)
{
    m_files->ImportFiles(paths);
}

void CDocwrightDlg::ShowDocument(int index)
{
    CDocumentItem* item = m_documents->FindByIndex(index);
    if (item == nullptr)
        return;
    m_settings->ShowSettingsOf(*item);
    m_areaServices->SetDocument(item);
    m_preview->ResetAreaSelection();
    m_controls->UpdateControls();
    m_previewHosting->ShowFittedToWidth();
}
