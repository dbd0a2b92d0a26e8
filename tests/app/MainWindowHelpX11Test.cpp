// The Help menu's place and the update check at start-up as a real X server
// shows them: the window made here and the program itself, each checking a
// loopback server. Runs under xvfb-run with a 1280 × 1024 screen; screenshots
// of the update dialog go to the build folder for a person to look at.
#include "app/DocwrightDlg.h"

#include "tests/app/HelpTestSupport.h"
#include "ui/controls/RegistrySettings.h"
#include "ui/preview/PDFPreview.h"
#include "ui/skin/SkinArt.h"
#include "update/DownloadDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

QImage GrabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Where the update dialog's picture (203, drawn at its top-left) starts on
// the screen, or a null point: a patch of it matches, then whole rows.
QPoint FindUpdateDialog(const QImage& screen)
{
    const QImage piece = SkinBitmap(203).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect patch(20, 20, 24, 16);
    if (piece.width() <= patch.right() || piece.height() <= patch.bottom())
        return {};
    const auto matches = [&](int x, int y, const QRect& area) {
        for (int py = area.top(); py <= area.bottom(); ++py)
            for (int px = area.left(); px <= area.right(); ++px)
                if (screen.pixel(x + px, y + py) != piece.pixel(px, py))
                    return false;
        return true;
    };
    for (int y = 0; y + piece.height() <= screen.height(); ++y) {
        for (int x = 0; x + piece.width() <= screen.width(); ++x) {
            if (!matches(x, y, patch))
                continue;
            bool rows = true;
            for (int row : {1, piece.height() / 3, piece.height() / 2, piece.height() - 2})
                rows = rows && matches(x, y, QRect(0, row, piece.width(), 1));
            if (rows)
                return QPoint(x, y);
        }
    }
    return {};
}

TEST(HelpOnX11, TheMenuOpensAtTheBottomLeftOfTheHelpButton)
{
    CDocwrightDlg window;
    window.move(0, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* help = window.Control(CDocwrightDlg::IDC_HELP);
    ASSERT_NE(help, nullptr);
    QPoint shownAt;
    const bool seen = WithPopupMenu([&] { QTest::mouseClick(help, Qt::LeftButton); },
                                    [&](QMenu& menu) { shownAt = menu.geometry().topLeft(); });
    ASSERT_TRUE(seen);
    EXPECT_EQ(shownAt, help->mapToGlobal(QPoint(0, help->height())));
}

// The window made here, so that the test can reach its dialogs: the dialog
// appears only after the picture has arrived, the start screen shows the
// picture, "Skip" keeps the next start quiet.
TEST(HelpOnX11, TheSilentCheckShowsThePictureAndTheReleaseAndSkipKeepsTheNextStartQuiet)
{
    ClearUpdateSettings();
    // Larger than the picture's close box, which would cover a 3 x 3 one.
    const UpdateCheckAtStartUp checking;
    OfferServer server(PngPicture(QColor(255, 0, 0), QSize(60, 40)));
    {
        CDocwrightDlg window;
        window.move(0, 0);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        CDownloadDlg* update = window.findChild<CDownloadDlg*>();
        ASSERT_NE(update, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return update->isVisible(); }));
        EXPECT_EQ(server.Paths(), (std::vector<std::string>{"/xml/Pagewright_Win.xml", "/ad/spot.png"}))
            << "the dialog waits for the picture";
        EXPECT_EQ(update->findChild<QLabel*>(QStringLiteral("1078"))->text(), QStringLiteral("Pagewright V9.9.9.9"));
        EXPECT_EQ(ReadRegistrySetting(L"Advertise Image", false), L"spot.png");
        EXPECT_EQ(ReadRegistrySetting(L"Show Advertise", false), L"Show");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(update));
        ASSERT_TRUE(WaitUntil([&] { return window.Preview().HasAdvertPicture(); }));

        // The picture sits at the bottom centre of the start screen, its
        // close box on its top-right corner.
        CPDFPreview& preview = window.Preview();
        const QImage start = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint bottomLeft((preview.width() - 60) / 2, preview.height() - 1);
        for (const QPoint offset : {QPoint(0, 0), QPoint(30, -10), QPoint(5, -35), QPoint(59, 0)})
            EXPECT_EQ(start.pixel(bottomLeft + offset) & 0xFFFFFF, 0xFF0000u) << offset.x() << ", " << offset.y();
        const QImage screen = GrabScreen();
        const QRect dialog = update->frameGeometry();
        EXPECT_TRUE(screen.copy(dialog).save(QStringLiteral(PW_BINARY_DIR "/update-dialog.png")));

        QTest::mouseClick(update->findChild<QWidget*>(QStringLiteral("1170")), Qt::LeftButton);
        EXPECT_EQ(ReadRegistrySetting(L"Skip Version", false), L"9.9.9.9");
    }
    CDocwrightDlg next;
    next.show();
    ASSERT_TRUE(WaitUntil([&] { return server.Paths().size() >= 3; }));
    // With no download left and no picture to come, the check is over.
    const CUpdateCheck& check = next.findChild<CDownloadDlg*>()->Check();
    ASSERT_TRUE(WaitUntil([&] { return check.GetDownloadCount() == 0 && !check.InPicturePhase(); }));
    EXPECT_FALSE(next.findChild<CDownloadDlg*>()->isVisible());
    ClearUpdateSettings();
}

// The program itself checks quietly at start-up: it fetches the description
// and the picture, records the picture and shows the update dialog.
TEST(HelpOnX11, TheProgramChecksAtStartUpAndShowsTheUpdateDialog)
{
    ClearUpdateSettings();
    ASSERT_TRUE(FindUpdateDialog(GrabScreen()).isNull()) << "an update dialog of an earlier test is still there";
    OfferServer server(PngPicture(QColor(0, 0, 255)));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PW_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());

    QPoint found;
    QImage screen;
    const bool shown = WaitUntil(
        [&] {
            screen = GrabScreen();
            found = FindUpdateDialog(screen);
            return !found.isNull();
        });
    EXPECT_TRUE(shown) << "the program showed its update dialog";
    EXPECT_EQ(server.Paths(), (std::vector<std::string>{"/xml/Pagewright_Win.xml", "/ad/spot.png"}));
    EXPECT_EQ(ReadRegistrySetting(L"Advertise Image", false), L"spot.png");
    EXPECT_EQ(ReadRegistrySetting(L"Show Advertise", false), L"Show");
    if (shown) {
        EXPECT_TRUE(screen.copy(QRect(found, QSize(474, 281)))
                        .save(QStringLiteral(PW_BINARY_DIR "/update-dialog-program.png")));
    }
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
    ClearUpdateSettings();
}

}  // namespace
