// The Help button's menu, the update check and the start screen's picture.
#include "app/DocwrightDlg.h"

#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/DlgShowFAQ.h"
#include "ui/dialogs/MakerLinks.h"
#include "ui/help/HelpMenu.h"
#include "update/DownloadDlg.h"

#include <QMenu>
#include <QTimer>
#include <QUrl>

bool CDocwrightDlg::s_updateCheckAtStartUp = true;

void CDocwrightDlg::SetUpdateCheckAtStartUp(bool on)
{
    s_updateCheckAtStartUp = on;
}

void CDocwrightDlg::OnHelpMenuButton()
{
    HelpMenuCommands commands;
    commands.onTechnicalSupport = [this] { OnTechnicalSupport(); };
    commands.onVisitProductPage = [this] { OnVisitProductPage(); };
    commands.onCheckForUpdate = [this] { OnCheckForUpdate(); };
    commands.onShowFaq = [this] { OnShowFaq(); };
    commands.onAbout = [this] { OnAbout(); };
    const std::unique_ptr<QMenu> menu = BuildHelpMenu(this, commands);
    if (QWidget* button = Control(IDC_HELP))
        TrackHelpMenu(*menu, *button);
}

void CDocwrightDlg::OnTechnicalSupport()
{
    OpenHelpPage(TechnicalSupportPage(MakerWebHost()));
}

void CDocwrightDlg::OnVisitProductPage()
{
    OpenHelpPage(ProductPage(MakerWebHost()));
}

void CDocwrightDlg::OpenHelpPage(const QUrl& page)
{
    // A desktop without a browser answers with a line on the terminal only.
    if (!OpenMakerPage(page))
        ReportCannotOpen(QStringLiteral("this page"), page.toString());
}

void CDocwrightDlg::OnCheckForUpdate()
{
    // Centred over this window and shown; a silent check still running is
    // restarted in the now visible dialog.
    if (m_downloadDlg)
        m_downloadDlg->StartMenuCheck();
}

void CDocwrightDlg::OnShowFaq()
{
    CDlgShowFAQ faq(this);
    // From the menu: the line saying it shows only once is hidden.
    faq.m_shownFromMenu = 1;
    faq.exec();
}

void CDocwrightDlg::OnAbout()
{
    if (m_aboutDlg)
        ShowAboutOver(*m_aboutDlg, *this);
}

void CDocwrightDlg::OnSystemMenuAbout()
{
    // A new box of its own, modal, unlike the Help menu's; run once the
    // system menu has closed and its command has returned.
    QTimer::singleShot(0, this, [this] {
        CAboutDlg about(this);
        about.exec();
    });
}

void CDocwrightDlg::ShowAdvertPicture(const QString& path, const QString& link)
{
    const QImage picture = LoadAdvertPicture(path);
    // A picture that does not load leaves the start screen as it is.
    if (picture.isNull())
        return;
    m_preview->SetAdvertPicture(picture, link);
    m_preview->repaint();
}

void CDocwrightDlg::StartSilentUpdateCheck()
{
    if (!m_downloadDlg || !s_updateCheckAtStartUp)
        return;
    m_downloadDlg->SetAdvertHandler([this](const std::wstring& path, const std::wstring& link) {
        ShowAdvertPicture(QString::fromStdWString(path), QString::fromStdWString(link));
    });
    // Hidden: the dialog shows itself only when a newer version is offered.
    m_downloadDlg->StartSilentCheck();
}
