// The main window's help: the Help button's menu and its commands (the maker's
// pages, the update check, the FAQ, the About box), the system menu's About,
// the silent update check at start-up and the picture it may bring for the
// start screen. The window owns the commands; they own the About box and the
// update dialog, made over the window. UI thread only; a page that nothing on
// the desktop opens is reported in a message box.
#pragma once

#include <QPointer>
#include <QString>

#include <memory>

class CAboutDlg;
class CDownloadDlg;
class CPDFPreview;
class QUrl;
class QWidget;

class CHelpCommands {
public:
    // `window` is the dialogs' parent and the About box's centre; `preview`
    // shows the start screen's picture. Both outlive the commands.
    CHelpCommands(QWidget& window, CPDFPreview& preview);
    ~CHelpCommands();

    CHelpCommands(const CHelpCommands&) = delete;
    CHelpCommands& operator=(const CHelpCommands&) = delete;

    // The Help menu under this button.
    void OnHelpMenuButton(QWidget& button);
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
    // The window goes: the About box and the update dialog go out of sight.
    void HideDialogs();

    // Test programs that make windows with no update server to ask switch
    // the check at start-up off; the program never does.
    static void SetUpdateCheckAtStartUp(bool on);

private:
    // Opens one of the maker's pages, saying so when nothing can.
    void OpenHelpPage(const QUrl& page);

    QWidget& window;
    CPDFPreview& preview;
    QPointer<CAboutDlg> aboutDlg;
    std::unique_ptr<CDownloadDlg> downloadDlg;

    static bool s_updateCheckAtStartUp;
};
