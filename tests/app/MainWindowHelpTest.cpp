// The main window's Help button and its commands, the start screen's
// picture, and the update check at start-up against a loopback server.
#include "app/DocwrightDlg.h"

#include "tests/app/HelpTestSupport.h"
#include "ui/controls/RegistrySettings.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/DlgShowFAQ.h"
#include "ui/dialogs/MakerLinks.h"
#include "update/DownloadDlg.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Catches the pages the window opens instead of a browser.
class HelpPageCatcher : public QObject {
    Q_OBJECT
public:
    // The addresses in the order they were opened, so a test can check the order and that nothing
    // else was opened.
    std::vector<QString> opened;
public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, at run time. It must remain
    // a slot called Open that takes a QUrl; a rename would still compile, but no page would be
    // caught.
    void Open(const QUrl& url) { opened.push_back(url.toString()); }
};

namespace {

using namespace std::chrono_literals;

// Gives each test a catcher for web pages and cleared update settings, and the helpers that go
// through the Help menu by mouse. WithHelpMenu opens the menu and passes it to a callback, in
// which Choose clicks an item by its command id.
class HelpCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both schemes are caught, so a page opened over plain http would show up in the catcher
        // as a wrong address and not start a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
        ClearUpdateSettings();
    }
    void TearDown() override
    {
        // The handlers are registered for the whole process, while the catcher lives only as long
        // as this test's fixture.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        ClearUpdateSettings();
        PointUpdateCheckAtNothing();
    }

    // Clicks "Help" and, once its menu is up, hands it to `act`.
    static void WithHelpMenu(CDocwrightDlg& window, const std::function<void(QMenu&)>& act)
    {
        EXPECT_TRUE(WithPopupMenu([&] { QTest::mouseClick(window.Control(CDocwrightDlg::IDC_HELP), Qt::LeftButton); }, act))
            << "the Help button shows its menu";
    }

    // Clicks the menu's item with this command id, as the user does.
    static void Choose(QMenu& menu, int id)
    {
        // The command id is kept in the action's data. Separators are passed over, as they stand
        // for no command.
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator() && action->data().toInt() == id) {
                // The click goes to the middle of the item's rectangle in the menu, so the menu's
                // own mouse handling triggers the command, not a direct call of the action.
                QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
                return;
            }
        }
        ADD_FAILURE() << "no item " << id;
    }

    // Horizontal plus vertical distance between the centres of the two frames. Centres are whole
    // pixels, so odd and even sizes can differ by one in each direction; the tests therefore allow
    // 2, as between (300, 200) and (301, 201).
    static int CentreDistance(const QWidget& window, const QWidget& main)
    {
        return (window.frameGeometry().center() - main.frameGeometry().center()).manhattanLength();
    }

    HelpPageCatcher catcher;
};

TEST_F(HelpCommands, TheMenuHasItsItemsAndOpensTheTwoPagesOverHttps)
{
    CDocwrightDlg window;
    window.show();
    std::vector<std::string> items;
    WithHelpMenu(window, [&](QMenu& menu) {
        EXPECT_EQ(menu.objectName(), QStringLiteral("186"));
        for (QAction* action : menu.actions())
            items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        Choose(menu, 32777);
    });
    EXPECT_EQ(items, (std::vector<std::string>{"Technical Support", "Visit Product Page", "-", "Check for Update...",
                                               "-", "Show FAQ", "About"}));
    // The first choice has closed the menu, so the second page needs the menu opened anew.
    WithHelpMenu(window, [&](QMenu& menu) { Choose(menu, 32778); });
    // The whole list is compared: 32777 must open the tutorial page and 32778 the product page, in
    // this order, once each and with https in front.
    EXPECT_EQ(catcher.opened,
              (std::vector<QString>{QStringLiteral("https://") + MakerWebHost() +
                                        QStringLiteral("/product-tutorials/how-to-convert-pdf-to-office.html"),
                                    QStringLiteral("https://") + MakerWebHost() + QStringLiteral("/pagewright.html")}));
}

TEST_F(HelpCommands, AboutTwiceIsTheSameWindowCentredWhereverTheMainWindowWas)
{
    CDocwrightDlg window;
    window.move(0, 0);
    window.show();
    WithHelpMenu(window, [&](QMenu& menu) { Choose(menu, 32781); });
    // findChildren also returns hidden children, so a second About window would be counted even if
    // it were not on the screen.
    const QList<CAboutDlg*> abouts = window.findChildren<CAboutDlg*>();
    ASSERT_EQ(abouts.size(), 1);
    CAboutDlg* about = abouts.front();
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_LE(CentreDistance(*about, window), 2);

    // Moving the main window while About is still open shows that the command centres it again and
    // does not merely leave it where it was.
    window.move(120, 90);
    WithHelpMenu(window, [&](QMenu& menu) { Choose(menu, 32781); });
    EXPECT_EQ(window.findChildren<CAboutDlg*>(), abouts) << "the window made at start-up, not another";
    EXPECT_TRUE(about->isVisible());
    EXPECT_LE(CentreDistance(*about, window), 2);
}

TEST_F(HelpCommands, ShowFaqRunsTheFaqWithoutItsShowOnceLine)
{
    CDocwrightDlg window;
    window.show();
    bool seen = false;
    QTimer poll;
    // The FAQ runs modally, so the click on the menu item does not return until the dialog is
    // closed. The timer has to be set going beforehand; it fires inside the dialog's own event
    // loop, checks the dialog there and closes it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* faq = qobject_cast<CDlgShowFAQ*>(QApplication::activeModalWidget());
        if (faq == nullptr)
            return;
        poll.stop();
        seen = true;
        EXPECT_EQ(faq->windowTitle(), QStringLiteral("Frequently asked questions (FAQ)"));
        QWidget* once = faq->findChild<QWidget*>(QStringLiteral("1176"));
        ASSERT_NE(once, nullptr);
        // The dialog itself is on the screen at this moment, so an invisible line means that it
        // was hidden on purpose.
        EXPECT_FALSE(once->isVisible());
        faq->reject();
    });
    poll.start(5);
    WithHelpMenu(window, [&](QMenu& menu) { Choose(menu, 32870); });
    // Needed for the case where no FAQ came up, in which the callback has not stopped the timer.
    poll.stop();
    EXPECT_TRUE(seen) << "the FAQ ran modally";
}

// The menu's check shows the dialog at once, centred over the window, and
// never fetches the picture; the release it finds is shown with its notes.
TEST_F(HelpCommands, CheckForUpdateShowsTheCentredDialogAndFetchesNoPicture)
{
    CDocwrightDlg window;
    window.move(40, 30);
    window.show();
    // The server has a picture to offer, so a fetch of it would appear as a second path in the
    // list checked below.
    OfferServer server(PngPicture(QColor(255, 0, 0)));
    WithHelpMenu(window, [&](QMenu& menu) { Choose(menu, 32780); });
    CDownloadDlg* update = window.findChild<CDownloadDlg*>();
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(update->isVisible());
    EXPECT_LE(CentreDistance(*update, window), 2);
    // The label becomes visible only once a release has been found, so waiting for it also waits
    // for the server's answer.
    ASSERT_TRUE(WaitUntil([&] { return update->findChild<QLabel*>(QStringLiteral("1078"))->isVisible(); }));
    EXPECT_EQ(update->findChild<QLabel*>(QStringLiteral("1078"))->text(), QStringLiteral("Pagewright V9.9.9.9"));
    EXPECT_EQ(server.Paths(), std::vector<std::string>{"/xml/Pagewright_Win.xml"});
    EXPECT_FALSE(window.Preview().HasAdvertPicture());
    // Enter closes it as Esc does.
    QTest::keyClick(update, Qt::Key_Return);
    EXPECT_FALSE(update->isVisible());
}

// With no browser on the desktop the two pages open nothing, and no box
// says so: their failures are not reported.
TEST_F(HelpCommands, APageNothingCanOpenBringsNoBox)
{
    for (const char* opener : {"xdg-open", "google-chrome", "firefox", "mozilla", "opera"}) {
        if (!QStandardPaths::findExecutable(QString::fromLatin1(opener)).isEmpty())
            GTEST_SKIP() << opener << " would open the page";
    }
    // Without the handler the address goes to the desktop instead of the catcher, which is the
    // case under test. The loop above has made sure that none of the listed programs would open
    // it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    CDocwrightDlg window;
    window.show();
    for (int id : {32777, 32778}) {
        // A box would be modal: it would run, and be seen, before the
        // command returns.
        QString caption;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                caption = box->windowTitle();
                // Closing the box lets the command return; a modal box left open would hold up the
                // test.
                box->accept();
            }
        });
        poll.start();
        WithHelpMenu(window, [&](QMenu& menu) { Choose(menu, id); });
        poll.stop();
        EXPECT_TRUE(caption.isEmpty()) << id << ": " << caption.toStdString();
    }
}

// The silent check waits for an answer that never comes; the menu's check
// drops it and asks again in the dialog the user sees.
TEST_F(HelpCommands, CheckForUpdateWhileTheSilentCheckWaitsRestartsItInTheVisibleDialog)
{
    // Set up ahead of the window, because the silent check belongs to the window's start.
    const UpdateCheckAtStartUp checking;
    std::atomic<int> asked{0};
    LoopbackServer server(
        [&](const std::string&) {
            // asked++ yields the count before this request: the first sees 0 and is left hanging,
            // the second sees 1 and gets the release.
            if (asked++ == 0) {
                ScriptedAnswer never;
                never.stall = true;
                return never;
            }
            return ScriptedAnswer::Ok("<Update><Version>9.9.9.9</Version><Product>Pagewright</Product></Update>");
        },
        3, std::chrono::minutes(2));
    const std::wstring address = server.WUrl("/xml/Pagewright_Win.xml");
    // The address has to be in the settings before the window is made, as the silent check reads
    // it at start-up.
    WriteRegistrySetting(false, L"Update URL", address.c_str(), static_cast<int>(address.size()));
    CDocwrightDlg window;
    window.show();
    // The menu is used only once the silent request has reached the server, so that there really
    // is a waiting check to drop.
    ASSERT_TRUE(WaitUntil([&] { return asked.load() == 1; })) << "the silent check asked";
    CDownloadDlg* update = window.findChild<CDownloadDlg*>();
    EXPECT_FALSE(update->isVisible());
    WithHelpMenu(window, [&](QMenu& menu) { Choose(menu, 32780); });
    EXPECT_TRUE(update->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return update->findChild<QLabel*>(QStringLiteral("1078"))->isVisible(); }));
    EXPECT_EQ(update->findChild<QLabel*>(QStringLiteral("1078"))->text(), QStringLiteral("Pagewright V9.9.9.9"));
    // One request from the silent check and one from the menu: the dropped check must not ask a
    // third time.
    EXPECT_EQ(server.Paths().size(), 2u);
    update->hide();
}

TEST_F(HelpCommands, AnAdvertPictureReachesTheStartScreenOnlyWhenItLoads)
{
    CDocwrightDlg window;
    ASSERT_TRUE(QDir().mkpath(AdvertCacheFolder()));
    // The broken picture comes first, while the start screen has none; after a good one,
    // HasAdvertPicture could not tell a rejected file from the picture already there.
    const QString broken = AdvertCacheFolder() + QStringLiteral("/broken.png");
    {
        // The block ends the file's life, which closes it and writes its contents out before the
        // window tries to load it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    window.Help().ShowAdvertPicture(broken, QStringLiteral("https://www.pagewright.example/offer"));
    EXPECT_FALSE(window.Preview().HasAdvertPicture());
    QFile::remove(broken);

    const QString good = AdvertCacheFolder() + QStringLiteral("/spot.png");
    {
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string bytes = PngPicture(QColor(255, 0, 0));
        // The length is passed along because PNG data contains zero bytes, at which the overload
        // without a length would stop.
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    window.Help().ShowAdvertPicture(good, QStringLiteral("https://www.pagewright.example/offer"));
    EXPECT_TRUE(window.Preview().HasAdvertPicture());
}

// The silent check at start-up: hidden until the picture is stored and shown
// on the start screen, then the release; "Skip" keeps the next start quiet.
TEST_F(HelpCommands, TheSilentCheckAtStartUpShowsThePictureThenTheReleaseAndSkipKeepsItQuiet)
{
    const UpdateCheckAtStartUp checking;
    OfferServer server(PngPicture(QColor(255, 0, 0)));
    {
        CDocwrightDlg window;
        CDownloadDlg* update = window.findChild<CDownloadDlg*>();
        ASSERT_NE(update, nullptr);
        EXPECT_FALSE(update->isVisible()) << "silent until something is offered";
        ASSERT_TRUE(WaitUntil([&] { return update->isVisible(); }));
        EXPECT_TRUE(window.Preview().HasAdvertPicture()) << "the picture is on the start screen before the dialog";
        // The description is fetched first, then the picture; both requests are complete before
        // the dialog is seen.
        EXPECT_EQ(server.Paths(), (std::vector<std::string>{"/xml/Pagewright_Win.xml", "/ad/spot.png"}));
        EXPECT_EQ(update->findChild<QLabel*>(QStringLiteral("1078"))->text(), QStringLiteral("Pagewright V9.9.9.9"));
        EXPECT_EQ(update->findChild<QPlainTextEdit*>(QStringLiteral("1085"))->toPlainText(),
                  QStringLiteral("Faster tables\nBetter pictures\nFewer crashes"));
        EXPECT_EQ(ReadRegistrySetting(L"Advertise Image", false), L"spot.png");
        EXPECT_EQ(ReadRegistrySetting(L"Show Advertise", false), L"Show");
        QTest::mouseClick(update->findChild<QWidget*>(QStringLiteral("1170")), Qt::LeftButton);
        EXPECT_FALSE(update->isVisible());
        // The skipped version is stored in the settings, which is how the next window learns of
        // it.
        EXPECT_EQ(ReadRegistrySetting(L"Skip Version", false), L"9.9.9.9");
    }
    CDocwrightDlg next;
    // The first window made two requests, so the third is the next start asking for the
    // description again. Skipping a release does not turn the check off.
    ASSERT_TRUE(WaitUntil([&] { return server.Paths().size() >= 3; })) << "the next start checks again";
    EXPECT_TRUE(WaitUntil([&] { return next.Preview().HasAdvertPicture(); })) << "the stored picture";
    // With no download left and no picture to come, the check is over.
    const CUpdateCheck& check = next.findChild<CDownloadDlg*>()->Check();
    // That the dialog stays hidden proves something only after the check has ended; looked at
    // earlier, it would be hidden in any case.
    ASSERT_TRUE(WaitUntil([&] { return check.GetDownloadCount() == 0 && !check.InPicturePhase(); }));
    EXPECT_FALSE(next.findChild<CDownloadDlg*>()->isVisible()) << "the skipped version stays quiet";
    // Two requests from the first start and one from the second; a fourth would be the picture
    // fetched again.
    EXPECT_EQ(server.Paths().size(), 3u) << "the stored picture is not fetched again";
}

}  // namespace

#include "MainWindowHelpTest.moc"
