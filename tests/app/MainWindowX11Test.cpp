// What only a real X server shows: the main window on a screen, grabbed from
// the screen itself. Runs under xvfb-run with a 1280 × 1024 screen.
#include "app/DocwrightApp.h"
#include "app/DocwrightDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

const QColor kBackground(0xF4, 0xF4, 0xF4);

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

// The bounding box of the screen's pixels in the window colour.
QRect BackgroundBox(const QImage& screen)
{
    int left = screen.width(), top = screen.height(), right = -1, bottom = -1;
    const QRgb wanted = kBackground.rgb();
    for (int y = 0; y < screen.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if (row[x] == wanted) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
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
        return screen.pixelColor(frame.topLeft() + QPoint(100, 300)) == kBackground;
    }));
    EXPECT_EQ(BackgroundBox(screen), frame);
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
    ASSERT_TRUE(BackgroundBox(GrabScreen()).isNull()) << "a window of an earlier test is still there";
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");  // the program chooses xcb itself
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PW_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());

    QImage screen;
    const bool shown = WaitFor([&] {
        screen = GrabScreen();
        return BackgroundBox(screen).size() == QSize(1026, 613);
    });
    const QRect window = BackgroundBox(screen);
    program.terminate();
    program.waitForFinished(5000);
    ASSERT_TRUE(shown) << "found " << window.width() << " x " << window.height();
    EXPECT_EQ(screen.pixelColor(window.topLeft() + QPoint(100, 300)), kBackground);
}

}  // namespace
