/*
 * Runs the installer download as a panel. StartDownload drops earlier work, empties the data file,
 * checks the address and then creates the task and its monitor. The monitor's calls reach
 * OnDownloadProgress, which moves received bytes into the file and refreshes the texts and the
 * bar. OnFinished makes one last such pass before ProcessDownloadResult judges the file, saves it
 * and hides the panel. Only a successful save or Cancel also calls m_closeDialog, so after a
 * failure the surrounding dialog stays open.
 */
#include "update/UpdateDownloadDlg.h"

#include "model/Encoding.h"
#include "ui/controls/BmpProgCtrl.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinMetrics.h"
#include "update/DownloadAddress.h"
#include "update/UpdateLook.h"
#include "update/UpdateRules.h"

#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QStandardPaths>

#include <fstream>

namespace {

CUpdateDownloadDlg::MessageBoxFunction& BoxFunction()
{
    // A function-local static is constructed on first use, so a replacement can be set at any
    // point of start-up.
    static CUpdateDownloadDlg::MessageBoxFunction function;
    return function;
}

}  // namespace

void CUpdateDownloadDlg::SetMessageBoxFunction(MessageBoxFunction function)
{
    // Setting an empty function brings back the default QMessageBox.
    BoxFunction() = std::move(function);
}

void CUpdateDownloadDlg::ShowBox(QWidget* parent, const QString& text, const QString& caption)
{
    if (BoxFunction())
        BoxFunction()(parent, text, caption);
    else
        QMessageBox::information(parent, caption, text, QMessageBox::Ok);
}

std::filesystem::path CUpdateDownloadDlg::DefaultDownloadsFolder()
{
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString());
}

// The numbers in the labels are placeholders until the first progress call replaces them. Pointers
// are kept only to the controls that change or are connected later; all controls are children of
// the panel, so Qt deletes them with it.
CUpdateDownloadDlg::CUpdateDownloadDlg(QWidget* parent, std::wstring programVersion,
                                       std::filesystem::path downloadsFolder, std::function<void()> closeDialog)
    : QWidget(parent), m_programVersion(std::move(programVersion)), m_downloadsFolder(std::move(downloadsFolder)),
      m_closeDialog(std::move(closeDialog)), m_dataFile(MakeTempFileName())
{
    setObjectName(QStringLiteral("198"));
    setAutoFillBackground(false);
    AddUpdateText(this, -1, {7, 7, 109, 9}, QStringLiteral("Downloading..."));
    AddUpdateText(this, -1, {7, 24, 62, 9}, QStringLiteral("Total Progress :"));
    m_percent = AddUpdateText(this, 1093, {69, 24, 13, 9}, QStringLiteral("100"));
    AddUpdateText(this, -1, {83, 24, 8, 9}, QStringLiteral("%"));
    AddUpdateText(this, -1, {7, 65, 93, 9}, QStringLiteral("Current Speed:"));
    m_speed = AddUpdateText(this, 1092, {14, 79, 116, 9}, QStringLiteral("15 KB / S"));
    AddUpdateText(this, -1, {7, 103, 131, 9}, QStringLiteral("Remain time:"));
    m_remaining = AddUpdateText(this, 1094, {14, 118, 186, 9}, QStringLiteral("16 minutes 15 seconds"));

    // The bar is as wide as its bitmaps.
    m_progress = new CBmpProgCtrl(this);
    m_progress->setObjectName(QStringLiteral("1091"));
    const QRect bar = DluToPx(QRect(7, 40, 192, 8));
    m_progress->setGeometry(bar.x(), bar.y(), 227, bar.height());
    m_progress->SetBitmaps(SkinBitmap(199), SkinBitmap(200));
    m_progress->SetRange(0, 100);

    m_cancel = new CHoverButtonEx(this);
    m_cancel->setObjectName(QStringLiteral("1095"));
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setGeometry(DluToPx(QRect(153, 149, 50, 14)));
    m_cancel->SetHorizontalStrip(true);
    m_cancel->LoadStripBitmap(195);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

CUpdateDownloadDlg::~CUpdateDownloadDlg()
{
    // Downloads and monitor go before the file they feed. After a successful save the file has
    // already been moved away; the error_code overload of remove makes that harmless.
    DeleteAll();
    m_monitor.reset();
    std::error_code ec;
    if (!m_dataFile.empty())
        std::filesystem::remove(WideToPathBytes(m_dataFile), ec);
}

void CUpdateDownloadDlg::paintEvent(QPaintEvent*)
{
    PaintDialogBackground(*this);
}

bool CUpdateDownloadDlg::StartDownload(const std::wstring& address)
{
    DeleteAll();
    if (m_dataFile.empty())
        m_dataFile = MakeTempFileName();
    // Creates or empties the file, because AppendReceivedData only adds at its end: bytes of an
    // earlier download would otherwise precede the new ones.
    std::ofstream truncate(WideToPathBytes(m_dataFile), std::ios::binary | std::ios::trunc);
    truncate.close();
    m_progress->SetPos(0);
    if (!IsAllowedDownloadAddress(address)) {
        ShowBox(this, QStringLiteral("URL error"), QStringLiteral("Error"));
        ClosePanel();
        return false;
    }
    m_address = address;
    const int taskId = AddDownload(DownloadTaskInfo::ForKind(DownloadKind::Installer, address, m_programVersion));
    // The old monitor is destroyed first; the assignment alone would construct the new one while
    // the old one still existed.
    m_monitor.reset();
    m_monitor = std::make_unique<CDownloadMonitor>(taskId, this, [this](int id) { OnDownloadProgress(id); });
    return true;
}

void CUpdateDownloadDlg::AppendReceivedData(FCHttpDownload& download)
{
    AppendReceivedDataToFile(download, WideToPathBytes(m_dataFile));
}

void CUpdateDownloadDlg::OnDownloadProgress(int taskId)
{
    if (!isVisible() || !m_monitor)
        return;
    FCHttpDownload* download = FindDownload(taskId);
    if (!download) {
        // A late call for a task that is gone must not stop the monitor of a newer task.
        if (m_monitor->TaskId() == taskId)
            m_monitor.reset();
        return;
    }
    AppendReceivedData(*download);
    const FCHttpDownload::SpeedReading reading = download->ReadSpeed();
    const DownloadProgressTexts texts =
        FormatDownloadProgress(reading.totalBytes, download->ContentLength(), reading.bytesPerSecond);
    m_speed->setText(QString::fromStdWString(texts.speed));
    m_remaining->setText(QString::fromStdWString(texts.remaining));
    // Without a known length there is no percentage, so label and bar keep their last values.
    if (texts.percent) {
        m_percent->setText(QString::number(*texts.percent));
        m_progress->SetPos(*texts.percent);
        m_progress->update();
    }
}

void CUpdateDownloadDlg::OnConnected(FCHttpDownload& download)
{
    if (download.HttpStatus() != 0)
        return;
    // The id is taken before the box, whose event loop may change the list of downloads; the
    // position is looked up only afterwards.
    const int taskId = download.TaskId();
    ShowBox(this, QStringLiteral("cannot connect to server"), QStringLiteral("Error"));
    RemoveAt(FindByTaskId(taskId));
}

void CUpdateDownloadDlg::OnFinished(FCHttpDownload& download)
{
    // While the panel is visible and monitored, this appends the bytes still waiting, so the file
    // is judged with its end in place.
    OnDownloadProgress(download.TaskId());
    ProcessDownloadResult(download);
}

void CUpdateDownloadDlg::ProcessDownloadResult(FCHttpDownload& download)
{
    // Everything needed is read before the box: its event loop may run the
    // downloads' timers.
    const std::wstring verdict = JudgeDownloadResult(download, m_dataFile);
    const QString caption = QStringLiteral("Download Status");
    // An empty verdict means success; any other is the text to show.
    if (!verdict.empty()) {
        ShowBox(this, QString::fromStdWString(verdict), caption);
        ClosePanel();
        return;
    }
    const SavedInstaller saved = SaveDownloadedInstaller(WideToPathBytes(m_dataFile), m_downloadsFolder, m_address);
    if (saved.saved) {
        ShowBox(this,
                QStringLiteral("The new version was saved as ") + QString::fromStdString(saved.path.native()) +
                    QStringLiteral("."),
                caption);
    } else {
        ShowBox(this, QString::fromStdWString(saved.error), caption);
    }
    ClosePanel();
    // Saved, the update is done: the update dialog has nothing left to show.
    if (saved.saved && m_closeDialog)
        m_closeDialog();
}

void CUpdateDownloadDlg::ClosePanel()
{
    // Only hides: the panel object remains and can start another download. Being hidden also makes
    // OnDownloadProgress return early.
    hide();
}

void CUpdateDownloadDlg::OnCancel()
{
    DeleteAll();
    m_monitor.reset();
    if (m_closeDialog)
        m_closeDialog();
}
