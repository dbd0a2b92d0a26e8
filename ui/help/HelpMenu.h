// The "Help" button's menu (186) and the help commands that need no more of
// the main window than its geometry: the maker's two web pages, centring a
// window over the main window. The main window supplies what each command
// does. UI thread only.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QMenu;
class QWidget;

struct HelpMenuCommands {
    std::function<void()> onTechnicalSupport;  // 32777
    std::function<void()> onVisitProductPage;  // 32778
    std::function<void()> onCheckForUpdate;    // 32780
    std::function<void()> onShowFaq;           // 32870
    std::function<void()> onAbout;             // 32781
};

// The five items and two separators in order; each action is named by its
// command id.
std::unique_ptr<QMenu> BuildHelpMenu(QWidget* owner, const HelpMenuCommands& commands);

// Runs the menu at the bottom-left corner of the Help button.
void TrackHelpMenu(QMenu& menu, const QWidget& helpButton);

// "https://" + host + the page's path.
QUrl TechnicalSupportPage(const QString& webHost);
QUrl ProductPage(const QString& webHost);
// Opens a page in the user's browser; only https pages. False when the page
// is not https or nothing on the desktop opened it; the caller says so.
bool OpenMakerPage(const QUrl& page);

// Moves the window so that its frame is centred over the main window's
// frame, its size unchanged.
void CentreOver(QWidget& window, const QWidget& mainWindow);
// The About window made at start-up: centred over the main window and shown.
void ShowAboutOver(QWidget& about, const QWidget& mainWindow);
