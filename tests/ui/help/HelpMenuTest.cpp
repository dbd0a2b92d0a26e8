#include "ui/help/HelpMenu.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QObject>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Catches the pages the program opens instead of a browser.
class PageCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

namespace {

TEST(HelpMenu, FiveItemsAndTwoSeparatorsInOrder)
{
    std::vector<int> ran;
    HelpMenuCommands commands;
    commands.onTechnicalSupport = [&] { ran.push_back(32777); };
    commands.onVisitProductPage = [&] { ran.push_back(32778); };
    commands.onCheckForUpdate = [&] { ran.push_back(32780); };
    commands.onShowFaq = [&] { ran.push_back(32870); };
    commands.onAbout = [&] { ran.push_back(32781); };
    const auto menu = BuildHelpMenu(nullptr, commands);
    std::vector<std::string> items;
    std::vector<int> ids;
    for (QAction* action : menu->actions()) {
        items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        if (!action->isSeparator()) {
            ids.push_back(action->data().toInt());
            action->trigger();
        }
    }
    EXPECT_EQ(items, (std::vector<std::string>{"Technical Support", "Visit Product Page", "-", "Check for Update...",
                                               "-", "Show FAQ", "About"}));
    EXPECT_EQ(ids, (std::vector<int>{32777, 32778, 32780, 32870, 32781}));
    EXPECT_EQ(ran, ids);
}

TEST(HelpMenu, MakerPagesOpenOverHttpsOnTheWebHost)
{
    PageCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
    OpenMakerPage(TechnicalSupportPage(QStringLiteral("www.pagewright.example")));
    OpenMakerPage(ProductPage(QStringLiteral("www.pagewright.example")));
    OpenMakerPage(QUrl(QStringLiteral("http://www.pagewright.example/pagewright.html")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(catcher.opened.size(), 2u);
    EXPECT_EQ(catcher.opened[0].toString(),
              QStringLiteral("https://www.pagewright.example/product-tutorials/how-to-convert-pdf-to-office.html"));
    EXPECT_EQ(catcher.opened[1].toString(), QStringLiteral("https://www.pagewright.example/pagewright.html"));
}

TEST(HelpMenu, AboutTwiceIsOneWindowCentredWhereverTheMainWindowIs)
{
    QWidget main;
    main.setGeometry(100, 80, 600, 400);
    main.show();
    QWidget about;
    about.resize(200, 100);
    ShowAboutOver(about, main);
    const QPoint first = about.frameGeometry().center();
    EXPECT_LE((first - main.frameGeometry().center()).manhattanLength(), 2);
    main.move(300, 200);
    ShowAboutOver(about, main);
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.size(), QSize(200, 100));
    EXPECT_LE((about.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
}

}  // namespace

#include "HelpMenuTest.moc"
