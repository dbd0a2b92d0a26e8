/*
 * Builds the Help menu from the caller's callbacks, pops it up under its button, and adds helpers
 * for such callbacks: page addresses, a browser launch limited to https and window centring.
 */
#include "ui/help/HelpMenu.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QWidget>

namespace {

void AddCommand(QMenu& menu, int id, const QString& text, const std::function<void()>& command)
{
    QAction* action = menu.addAction(text);
    action->setObjectName(QString::number(id));
    action->setData(id);
    // The lambda holds its own copy of the callback, so the HelpMenuCommands may go once the menu
    // is built; an empty callback leaves an item that does nothing.
    QObject::connect(action, &QAction::triggered, &menu, [command] {
        if (command)
            command();
    });
}

}  // namespace

std::unique_ptr<QMenu> BuildHelpMenu(QWidget* owner, const HelpMenuCommands& commands)
{
    // The owner is also the Qt parent and deletes its children, so the returned pointer must let
    // go of the menu before the owner is destroyed.
    auto menu = std::make_unique<QMenu>(owner);
    menu->setObjectName(QStringLiteral("186"));
    AddCommand(*menu, 32777, QStringLiteral("Technical Support"), commands.onTechnicalSupport);
    AddCommand(*menu, 32778, QStringLiteral("Visit Product Page"), commands.onVisitProductPage);
    menu->addSeparator();
    AddCommand(*menu, 32780, QStringLiteral("Check for Update..."), commands.onCheckForUpdate);
    menu->addSeparator();
    AddCommand(*menu, 32870, QStringLiteral("Show FAQ"), commands.onShowFaq);
    AddCommand(*menu, 32781, QStringLiteral("About"), commands.onAbout);
    return menu;
}

void TrackHelpMenu(QMenu& menu, const QWidget& helpButton)
{
    // exec returns after the menu has closed, so a chosen command runs inside this call.
    menu.exec(helpButton.mapToGlobal(QPoint(0, helpButton.height())));
}

QUrl TechnicalSupportPage(const QString& webHost)
{
    return QUrl(QStringLiteral("https://") + webHost +
                QStringLiteral("/product-tutorials/how-to-convert-pdf-to-office.html"));
}

QUrl ProductPage(const QString& webHost)
{
    return QUrl(QStringLiteral("https://") + webHost + QStringLiteral("/pagewright.html"));
}

bool OpenMakerPage(const QUrl& page)
{
    return page.isValid() && page.scheme() == QStringLiteral("https") && QDesktopServices::openUrl(page);
}

void CentreOver(QWidget& window, const QWidget& mainWindow)
{
    const QRect main = mainWindow.frameGeometry();
    const QRect frame = window.frameGeometry();
    // A main frame 1000 wide at left 100 puts a frame 400 wide at 100 + 300 = 400; a wider window
    // gets a negative offset and sticks out on both sides.
    window.move(main.left() + (main.width() - frame.width()) / 2, main.top() + (main.height() - frame.height()) / 2);
}

void ShowAboutOver(QWidget& about, const QWidget& mainWindow)
{
    // Shown first: a window's frame is known only once it is shown.
    about.show();
    CentreOver(about, mainWindow);
    about.raise();
}
