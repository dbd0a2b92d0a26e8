// The "Online Update" dialog: the view of the update check. Made once by the
// main window, modeless and hidden; the silent check at start-up shows it
// only when a release is offered, the Help menu's check shows it at once.
// Its installer panel replaces the check's controls when Update is pressed.
// UI thread only.
#pragma once

#include "update/UpdateCheck.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class CHoverButtonEx;
class CUpdateDownloadDlg;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;

class CDownloadDlg : public QDialog, public IUpdateCheckView {
    Q_OBJECT
public:
    struct Places {
        std::filesystem::path cacheFolder;      // the advertisement picture
        std::filesystem::path downloadsFolder;  // where the installer is saved
    };
    // The program's cache and downloads folders of this user.
    static Places DefaultPlaces();

    CDownloadDlg(QWidget* mainWindow, std::wstring programVersion, Places places);
    ~CDownloadDlg() override;

    // The checking state, then the download of the description.
    bool StartCheck(const std::wstring& address);
    // The silent check at start-up: asks for the advertisement again and
    // checks the configured address with the dialog hidden.
    bool StartSilentCheck();
    // "Check for Update...": centred over the main window, shown, and the
    // check of the configured address started.
    bool StartMenuCheck();
    CUpdateCheck& Check() { return *m_check; }
    // Where the picture and its link go (the start screen).
    void SetAdvertHandler(std::function<void(const std::wstring& path, const std::wstring& link)> handler);

    void OnUpdate();
    void OnCancel();
    void OnSkipVersion();

    // The check's download steps, as the dialog's own: the check does the work.
    bool StartDownload(const std::wstring& address);
    void OnDownloadProgress(int taskId);
    void AppendReceivedData(FCHttpDownload& download);
    void OnConnected(FCHttpDownload& download);
    void OnFinished(FCHttpDownload& download);
    void ProcessDownloadResult(FCHttpDownload& download);

    // IUpdateCheckView
    void ShowCheckingState() override;
    void ShowFailedState() override;
    void ShowLatestState() override;
    void ShowNewReleaseState(const std::wstring& title, const std::wstring& notes) override;
    bool IsCheckVisible() const override;
    void CentreAndShow() override;
    void ShowAdvertPicture(const std::wstring& path, const std::wstring& link) override;

    CUpdateDownloadDlg* InstallerPanel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void reject() override;
    // Enter presses the focused button, else closes the dialog as Esc does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    CHoverButtonEx* AddButton(int id, QRect dialogUnits, const QString& text, int strip);
    void ShowOnly(std::initializer_list<QWidget*> shown);

    std::unique_ptr<CUpdateCheck> m_check;
    std::function<void(const std::wstring&, const std::wstring&)> m_advertHandler;
    QLabel* m_picture = nullptr;
    QLabel* m_newRelease = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_whatsNew = nullptr;
    QLabel* m_failed1 = nullptr;
    QLabel* m_failed2 = nullptr;
    QLabel* m_latest = nullptr;
    QLabel* m_checking = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    CHoverButtonEx* m_update = nullptr;
    CHoverButtonEx* m_skip = nullptr;
    CHoverButtonEx* m_cancel = nullptr;
    CUpdateDownloadDlg* m_panel = nullptr;
};
