// What only a real X server shows: the main window on a screen, grabbed from
// the screen itself. Runs under xvfb-run with a 1280 × 1024 screen.
#include "app/DocwrightApp.h"
#include "app/DocwrightDlg.h"
#include "ui/skin/SkinArt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Processes events until the condition holds or the time is up.
template <typename Condition>
bool WaitFor(Condition condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

QImage GrabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Where the window's title bar starts on the screen (its left piece, found by
// a patch away from the cut corner), or a null rectangle; the window is then
// taken at the start-up size.
QRect FindMainWindow(const QImage& screen)
{
    const QImage piece = SkinBitmap(211).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect patch(8, 8, 16, 12);
    for (int y = 0; y + patch.bottom() < screen.height(); ++y) {
        for (int x = 0; x + patch.right() < screen.width(); ++x) {
            bool same = true;
            for (int py = patch.top(); same && py <= patch.bottom(); ++py)
                for (int px = patch.left(); same && px <= patch.right(); ++px)
                    same = screen.pixel(x + px, y + py) == piece.pixel(px, py);
            if (same)
                return QRect(QPoint(x, y), CDocwrightDlg::StartupSize());
        }
    }
    return QRect();
}

TEST(MainWindowOnX11, TheScreenShowsTheWindowAtItsSize)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1280, 1024));

    CDocwrightDlg dialog;
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }));
    const QRect frame = dialog.frameGeometry();
    EXPECT_EQ(frame.size(), QSize(1026, 613)) << "no frame of the system's around the window";

    QImage screen;
    ASSERT_TRUE(WaitFor([&] {
        screen = GrabScreen();
        return !FindMainWindow(screen).isNull();
    }));
    EXPECT_EQ(FindMainWindow(screen), frame);
}

TEST(MainWindowOnX11, ClosingTheWindowEndsTheLoopWithStatusZero)
{
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<CDocwrightDlg*>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            WaitFor([&] { return dialog->windowHandle()->isExposed(); });
            dialog->close();
        }
    });
    EXPECT_EQ(CDocwrightApp::RunMainDialog(), 0);
}

TEST(MainWindowOnX11, TheProgramOpensItsWindowOnTheDisplay)
{
    ASSERT_TRUE(FindMainWindow(GrabScreen()).isNull()) << "a window of an earlier test is still there";
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");  // the program chooses xcb itself
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PW_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());

    QImage screen;
    const bool shown = WaitFor([&] {
        screen = GrabScreen();
        return !FindMainWindow(screen).isNull();
    });
    program.terminate();
    program.waitForFinished(5000);
    EXPECT_TRUE(shown);
}

}  // namespace
