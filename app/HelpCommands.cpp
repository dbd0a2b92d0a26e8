#include "app/HelpCommands.h"

#include "app/SettingsController.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/DlgShowFAQ.h"
#include "ui/dialogs/MakerLinks.h"
#include "ui/help/HelpMenu.h"
#include "ui/preview/PDFPreview.h"
#include "update/DownloadDlg.h"
#include "update/UpdateSources.h"

#include <QMenu>
#include <QTimer>
#include <QUrl>

bool CHelpCommands::s_updateCheckAtStartUp = true;

CHelpCommands::CHelpCommands(QWidget& window_, CPDFPreview& preview_)
    : window(window_),
      preview(preview_),
      aboutDlg(new CAboutDlg(&window_)),
      downloadDlg(std::make_unique<CDownloadDlg>(&window_, ProgramVersionText(), CDownloadDlg::DefaultPlaces()))
{
    aboutDlg->hide();
}

CHelpCommands::~CHelpCommands() = default;

void CHelpCommands::SetUpdateCheckAtStartUp(bool on)
{
    s_updateCheckAtStartUp = on;
}

void CHelpCommands::OnHelpMenuButton(QWidget& button)
{
    HelpMenuCommands commands;
    commands.onTechnicalSupport = [this] { OnTechnicalSupport(); };
    commands.onVisitProductPage = [this] { OnVisitProductPage(); };
    commands.onCheckForUpdate = [this] { OnCheckForUpdate(); };
    commands.onShowFaq = [this] { OnShowFaq(); };
    commands.onAbout = [this] { OnAbout(); };
    const std::unique_ptr<QMenu> menu = BuildHelpMenu(&window, commands);
    TrackHelpMenu(*menu, button);
}

void CHelpCommands::OnTechnicalSupport()
{
    OpenHelpPage(TechnicalSupportPage(MakerWebHost()));
}

void CHelpCommands::OnVisitProductPage()
{
    OpenHelpPage(ProductPage(MakerWebHost()));
}

void CHelpCommands::OpenHelpPage(const QUrl& page)
{
    // Failures are not reported: the page opens in the browser or not at all.
    OpenMakerPage(page);
}

void CHelpCommands::OnCheckForUpdate()
{
    // Centred over this window and shown; a silent check still running is
    // restarted in the now visible dialog.
    if (downloadDlg)
        downloadDlg->StartMenuCheck();
}

void CHelpCommands::OnShowFaq()
{
    CDlgShowFAQ faq(&window);
    // From the menu: the line saying it shows only once is hidden.
    faq.m_shownFromMenu = 1;
    faq.exec();
}

void CHelpCommands::OnAbout()
{
    if (aboutDlg)
        ShowAboutOver(*aboutDlg, window);
}

void CHelpCommands::OnSystemMenuAbout()
{
    // A new box of its own, modal, unlike the Help menu's; run once the
    // system menu has closed and its command has returned.
    QTimer::singleShot(0, &window, [this] {
        CAboutDlg about(&window);
        about.exec();
    });
}

void CHelpCommands::ShowAdvertPicture(const QString& path, const QString& link)
{
    const QImage picture = LoadAdvertPicture(path);
    // A picture that does not load leaves the start screen as it is.
    if (picture.isNull())
        return;
    preview.SetAdvertPicture(picture, link);
    preview.repaint();
}

void CHelpCommands::StartSilentUpdateCheck()
{
    if (!downloadDlg || !s_updateCheckAtStartUp)
        return;
    downloadDlg->SetAdvertHandler([this](const std::wstring& path, const std::wstring& link) {
        ShowAdvertPicture(QString::fromStdWString(path), QString::fromStdWString(link));
    });
    // Hidden: the dialog shows itself only when a newer version is offered.
    downloadDlg->StartSilentCheck();
}

void CHelpCommands::HideDialogs()
{
    if (aboutDlg)
        aboutDlg->hide();
    if (downloadDlg)
        downloadDlg->hide();
}
