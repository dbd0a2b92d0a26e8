// The installer panel of the "Online Update" dialog: downloads the new
// version with speed, remaining time and a progress bar, and saves it into
// the downloads folder under a safe name. Nothing downloaded is ever run;
// the program keeps running and the update dialog closes once the saved
// version is reported. A child of the update dialog, which owns it.
// UI thread only.
#pragma once

#include "update/HttpDownload.h"

#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

class CBmpProgCtrl;
class CHoverButtonEx;
class QLabel;

class CUpdateDownloadDlg : public QWidget, public FCHttpDownloadManager {
    Q_OBJECT
public:
    // `closeDialog` drops the update dialog's own downloads and closes it:
    // on Cancel, and once the new version is saved.
    CUpdateDownloadDlg(QWidget* parent, std::wstring programVersion, std::filesystem::path downloadsFolder,
                       std::function<void()> closeDialog);
    ~CUpdateDownloadDlg() override;

    bool StartDownload(const std::wstring& address);
    void OnDownloadProgress(int taskId);
    void OnConnected(FCHttpDownload& download) override;
    void OnFinished(FCHttpDownload& download) override;
    void OnCancel();

    // Every box of the panel ("Error", "Download Status") goes through this;
    // tests answer it. The default is a modal information box.
    using MessageBoxFunction = std::function<void(QWidget* parent, const QString& text, const QString& caption)>;
    static void SetMessageBoxFunction(MessageBoxFunction function);

    // The downloads folder of this user (made when missing).
    static std::filesystem::path DefaultDownloadsFolder();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ProcessDownloadResult(FCHttpDownload& download);
    void AppendReceivedData(FCHttpDownload& download);
    void ClosePanel();
    static void ShowBox(QWidget* parent, const QString& text, const QString& caption);

    const std::wstring m_programVersion;
    const std::filesystem::path m_downloadsFolder;
    std::function<void()> m_closeDialog;
    std::unique_ptr<CDownloadMonitor> m_monitor;
    std::wstring m_dataFile;
    std::wstring m_address;
    CBmpProgCtrl* m_progress = nullptr;
    CHoverButtonEx* m_cancel = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_speed = nullptr;
    QLabel* m_remaining = nullptr;
};
