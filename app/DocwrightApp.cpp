#include "app/DocwrightApp.h"

#include "app/DisplayCheck.h"
#include "app/DocwrightDlg.h"
#include "app/StopSignals.h"
#include "platform/TempFolder.h"
#include "ui/skin/SkinColors.h"

#include <QApplication>
#include <QSettings>

CDocwrightApp::CDocwrightApp(int& argc, char** argv)
{
    SetProgramIdentity();
    const bool chooseXcb = ShouldChooseXcb(CurrentDisplayEnvironment());
    if (chooseXcb)
        qputenv("QT_QPA_PLATFORM", "xcb");
    BeginApplicationStartup();
    m_application = std::make_unique<QApplication>(argc, argv);
    EndApplicationStartup();
    // Programs started from the window (a browser, a file manager) choose
    // their own platform.
    if (chooseXcb)
        qunsetenv("QT_QPA_PLATFORM");
    ApplyProgramLook(*m_application);
}

CDocwrightApp::~CDocwrightApp() = default;

void CDocwrightApp::SetProgramIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Pagewright"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

int CDocwrightApp::InitInstance()
{
    // What runs of the program that were killed left behind (a conversion's
    // packages, a partial download) goes beside the window, which neither
    // waits for it to open nor to end: the sweep stops with the window.
    const std::jthread sweep = StartSweepOfEndedPrivateTempFolders();
    return RunMainDialog();
}

int CDocwrightApp::RunMainDialog()
{
    // A logout or Ctrl+C closes the window as its close button does; a
    // message box or other window still open does not hold the end up. The
    // handlers are in place before the window makes its temporary folder; a
    // signal that comes before the loop runs is read once it does.
    CDocwrightDlg* window = nullptr;
    CStopSignals stopSignals([&window] {
        if (window && window->close())
            QApplication::quit();
    });
    CDocwrightDlg dialog;
    window = &dialog;
    dialog.show();
    return QApplication::exec();
}
