#include "app/DocwrightApp.h"

#include "app/DisplayCheck.h"
#include "app/DocwrightDlg.h"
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
    return RunMainDialog();
}

int CDocwrightApp::RunMainDialog()
{
    CDocwrightDlg dialog;
    dialog.show();
    return QApplication::exec();
}
