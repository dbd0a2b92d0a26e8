/*
 * Shows one state of the update check at a time and passes the user's choices to the check and to
 * the installer panel. All controls are made once in the constructor, and ShowOnly switches
 * between states by setting the visibility of each control in its list. CUpdateCheck drives the
 * states through the view methods, while the buttons call OnUpdate, OnSkipVersion and OnCancel.
 * Update hands over to the panel, which runs the installer's own download; the ways of closing the
 * dialog only hide it, so it can be used again.
 */
#include "update/DownloadDlg.h"

#include "ui/controls/HoverButtonEx.h"
#include "ui/help/HelpMenu.h"
#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinMetrics.h"
#include "update/UpdateDownloadDlg.h"
#include "update/UpdateLook.h"
#include "update/UpdateRules.h"
#include "update/UpdateSources.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStandardPaths>

CDownloadDlg::Places CDownloadDlg::DefaultPlaces()
{
    return {std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString()),
            CUpdateDownloadDlg::DefaultDownloadsFolder()};
}

CDownloadDlg::CDownloadDlg(QWidget* mainWindow, std::wstring programVersion, Places places)
    : QDialog(mainWindow)
{
    setObjectName(QStringLiteral("189"));
    setWindowTitle(QStringLiteral("Online Update"));
    setModal(false);
    setFixedSize(DluToPx(QSize(316, 173)));

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("1086"));
    m_picture->setPixmap(SkinBitmapForRatio(203, devicePixelRatioF()));
    // The label takes the size of the one-to-one bitmap. The pixmap set above may hold more pixels
    // for a dense screen but covers the same area.
    m_picture->setGeometry(QRect(QPoint(0, 0), SkinBitmap(203).size()));

    m_update = AddButton(1084, {106, 154, 50, 14}, QStringLiteral("Update"), 196);
    m_skip = AddButton(1170, {170, 154, 50, 14}, QString(), 278);
    m_cancel = AddButton(1004, {252, 154, 44, 14}, QStringLiteral("Cancel"), 277);
    m_newRelease = AddUpdateText(this, 1077, {106, 7, 64, 9}, QStringLiteral("New release found!"));
    // Its box was measured with another system's font and cuts the text here;
    // nothing lies to its right.
    m_newRelease->resize(std::max(m_newRelease->width(), m_newRelease->sizeHint().width()), m_newRelease->height());
    // Empty until ShowNewReleaseState fills it in.
    m_title = AddUpdateText(this, 1078, {115, 17, 189, 9}, QString());
    m_whatsNew = AddUpdateText(this, 1079, {106, 38, 140, 8}, QStringLiteral("What's new:"));
    m_failed1 = AddUpdateText(this, 1080, {121, 70, 189, 9}, QStringLiteral("Failed, online upgrade requires Internet access,"));
    m_failed2 = AddUpdateText(this, 1081, {121, 80, 189, 9}, QStringLiteral("please check your Internet setting and try again."));
    // The texts for the latest, checking and failed states share the area that the notes cover, so
    // only one of these states may be visible at a time.
    m_latest = AddUpdateText(this, 1082, {163, 75, 135, 9}, QStringLiteral("This is the latest version."));
    m_checking = AddUpdateText(this, 1083, {152, 75, 139, 9}, QStringLiteral("Checking for the latest version."));
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("1085"));
    m_notes->setReadOnly(true);
    m_notes->setGeometry(DluToPx(QRect(106, 48, 203, 100)));
    m_notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    connect(m_update, &QAbstractButton::clicked, this, [this] { OnUpdate(); });
    connect(m_skip, &QAbstractButton::clicked, this, [this] { OnSkipVersion(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });

    // Made after the labels and buttons because the check receives this dialog as its view.
    m_check = std::make_unique<CUpdateCheck>(*this, this, programVersion, places.cacheFolder);
    m_panel = new CUpdateDownloadDlg(this, programVersion, places.downloadsFolder, [this] {
        // Closing, not cancelling: the version to skip stays as it was.
        m_check->DeleteAll();
        hide();
    });
    // In pixels, not dialog units. The dialog is 474 × 281 pixels (316 × 6 / 4 and 173 × 13 / 8,
    // rounded), so the panel is 324 wide and reaches the right edge.
    m_panel->setGeometry(150, 0, width() - 150, 280);
    m_panel->hide();
    ShowCheckingState();
}

CDownloadDlg::~CDownloadDlg()
{
    // The panel's downloads and the check's go before the widgets they report to.
    m_panel->DeleteAll();
    m_check.reset();
}

CHoverButtonEx* CDownloadDlg::AddButton(int id, QRect dialogUnits, const QString& text, int strip)
{
    auto* button = new CHoverButtonEx(this);
    button->setObjectName(QString::number(id));
    button->setText(text);
    // The Update button's {106, 154, 50, 14} becomes x 159, y 250, width 75, height 23.
    button->setGeometry(DluToPx(dialogUnits));
    button->SetHorizontalStrip(true);
    button->LoadStripBitmap(strip);
    return button;
}

void CDownloadDlg::SetAdvertHandler(std::function<void(const std::wstring&, const std::wstring&)> handler)
{
    m_advertHandler = std::move(handler);
}

void CDownloadDlg::paintEvent(QPaintEvent*)
{
    PaintDialogBackground(*this);
}

void CDownloadDlg::ShowOnly(std::initializer_list<QWidget*> shown)
{
    // A control shown by any state must be in this list, or it stays visible when the state
    // changes. The picture is left out on purpose of that rule: it belongs to every state. The
    // casts give the list a single element type.
    for (QWidget* widget : {static_cast<QWidget*>(m_newRelease), static_cast<QWidget*>(m_title),
                            static_cast<QWidget*>(m_whatsNew), static_cast<QWidget*>(m_failed1),
                            static_cast<QWidget*>(m_failed2), static_cast<QWidget*>(m_latest),
                            static_cast<QWidget*>(m_checking), static_cast<QWidget*>(m_notes),
                            static_cast<QWidget*>(m_update), static_cast<QWidget*>(m_skip),
                            static_cast<QWidget*>(m_cancel), static_cast<QWidget*>(m_panel)}) {
        if (widget)
            widget->setVisible(std::find(shown.begin(), shown.end(), widget) != shown.end());
    }
}

bool CDownloadDlg::StartCheck(const std::wstring& address)
{
    ShowCheckingState();
    return StartDownload(address);
}

void CDownloadDlg::ShowCheckingState()
{
    ShowOnly({m_checking});
}

void CDownloadDlg::ShowFailedState()
{
    ShowOnly({m_failed1, m_failed2});
}

void CDownloadDlg::ShowLatestState()
{
    ShowOnly({m_latest});
}

void CDownloadDlg::ShowNewReleaseState(const std::wstring& title, const std::wstring& notes)
{
    m_title->setText(QString::fromStdWString(title));
    m_notes->setPlainText(QString::fromStdWString(notes));
    // The texts are set before the controls appear, so the previous release's title and notes are
    // not shown again.
    ShowOnly({m_newRelease, m_title, m_whatsNew, m_notes, m_update, m_skip, m_cancel});
}

bool CDownloadDlg::IsCheckVisible() const
{
    return isVisible();
}

void CDownloadDlg::CentreAndShow()
{
    // Shown before it is centred, because the window frame's size counts in frameGeometry only
    // once the window exists on screen.
    show();
    if (const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
        CentreOver(*this, *main);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Without a parent window the dialog goes to the middle of the primary screen's usable
        // area, frame included.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    raise();
}

bool CDownloadDlg::StartSilentCheck()
{
    hide();
    // Set before the check starts, so that the wish is in place for the whole check.
    m_check->SetAdvertisementWanted(true);
    return StartCheck(ConfiguredUpdateAddress());
}

bool CDownloadDlg::StartMenuCheck()
{
    // The advertisement is not asked for again: only the silent check at
    // start-up fetches the picture.
    CentreAndShow();
    return StartCheck(ConfiguredUpdateAddress());
}

void CDownloadDlg::ShowAdvertPicture(const std::wstring& path, const std::wstring& link)
{
    // Calling an empty std::function would throw, so without a handler the picture is ignored.
    if (m_advertHandler)
        m_advertHandler(path, link);
}

void CDownloadDlg::OnUpdate()
{
    // Hides the check's own controls, Skip and Cancel included, so from here on the panel has to
    // offer the way out.
    ShowOnly({m_panel});
    m_panel->StartDownload(m_check->InstallerAddress());
    // The label is found by its object name inside the panel. It is written after StartDownload so
    // that the figure begins at 0 whatever that call left there.
    if (QLabel* percent = m_panel->findChild<QLabel*>(QStringLiteral("1093")))
        percent->setText(QStringLiteral("0"));
}

void CDownloadDlg::OnCancel()
{
    // Stops the installer's downloads as well, since the same dialog may be closed from either
    // stage.
    m_panel->DeleteAll();
    m_check->OnCancel();
    hide();
}

bool CDownloadDlg::StartDownload(const std::wstring& address)
{
    // This download goes through the check; the installer goes through the panel's own
    // StartDownload in OnUpdate.
    return m_check->StartDownload(address);
}

void CDownloadDlg::OnDownloadProgress(int taskId)
{
    m_check->OnDownloadProgress(taskId);
}

void CDownloadDlg::AppendReceivedData(FCHttpDownload& download)
{
    m_check->AppendReceivedData(download);
}

void CDownloadDlg::OnConnected(FCHttpDownload& download)
{
    m_check->OnConnected(download);
}

void CDownloadDlg::OnFinished(FCHttpDownload& download)
{
    m_check->OnFinished(download);
}

void CDownloadDlg::ProcessDownloadResult(FCHttpDownload& download)
{
    m_check->ProcessDownloadResult(download);
}

void CDownloadDlg::OnSkipVersion()
{
    // The panel needs no stopping here: the Skip button is hidden while the panel is shown.
    m_check->OnSkipVersion();
    hide();
}

// Esc and the frame's close box close the dialog as Cancel does, but only
// the Cancel button says that the next silent check may offer any version.
void CDownloadDlg::reject()
{
    m_panel->DeleteAll();
    m_check->DropCheck();
    hide();
}

void CDownloadDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter is kept from QDialog, which would click a default button. Other keys go on to it, and
    // its handling of Esc leads to reject.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    if (!PressFocusedPushButton(focusWidget()))
        reject();
}
