// What only a real X server shows: the main window on a screen, grabbed from
// the screen itself. Runs under xvfb-run with a 1280 × 1024 screen.
#include "app/DocwrightApp.h"
#include "app/DocwrightDlg.h"
#include "tests/app/WindowTestWait.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "ui/controls/BmpProgCtrl.h"
#include "ui/skin/SkinArt.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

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

// Run by CTest on its own with QT_SCALE_FACTOR=2 on a 1600 x 1000 screen
// (800 x 500 in the window's pixels), and with the others at scale 1.
TEST(MainWindowScaled, TheWholeWindowIsOnTheScreenAndThePreviewIsSharp)
{
    pwtest::TempDir dir;
    const std::filesystem::path file = dir / "two.pdf";
    {
        pwtest::PdfBuilder pdf;
        for (int page = 1; page <= 2; ++page)
            pdf.AddPage().Text(72, 100, "Words on page " + std::to_string(page));
        pdf.Save(file);
    }
    CDocwrightDlg dialog;
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }));
    const QRect available = dialog.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(dialog.frameGeometry()))
        << dialog.frameGeometry().width() << " x " << dialog.frameGeometry().height() << " on "
        << available.width() << " x " << available.height();
    for (int id : {CDocwrightDlg::IDC_HELP, CDocwrightDlg::IDC_MIN, CDocwrightDlg::IDC_MAX, CDocwrightDlg::IDC_CLOSE}) {
        const QWidget* button = dialog.Control(id);
        EXPECT_TRUE(available.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))) << id;
    }
    // Every control is on the screen, hidden ones too (the progress shows
    // while converting, the area tools with a document), the left pane's
    // bottom ones included, and no area tool covers another or the help.
    auto onScreen = [](const QWidget* control) { return QRect(control->mapToGlobal(QPoint(0, 0)), control->size()); };
    for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        bool isId = false;
        const int id = child->objectName().toInt(&isId);
        if (isId) {
            EXPECT_TRUE(available.contains(onScreen(child))) << id;
        }
    }
    for (int id : {CDocwrightDlg::IDC_FOLDER_EDIT, CDocwrightDlg::IDC_OPEN_FOLDER, CDocwrightDlg::IDC_BROWSE})
        EXPECT_TRUE(dialog.Control(id)->isVisible()) << id;
    const int tools[] = {CDocwrightDlg::IDC_RECOGNIZE_TABLE, CDocwrightDlg::IDC_DRAW_TABLE,
                         CDocwrightDlg::IDC_DRAW_IMAGE,      CDocwrightDlg::IDC_DELETE_GRID,
                         CDocwrightDlg::IDC_ADD_ROW_LINE,    CDocwrightDlg::IDC_ADD_COLUMN_LINE,
                         CDocwrightDlg::IDC_DELETE_LINE,     CDocwrightDlg::IDC_MERGE_CELLS,
                         CDocwrightDlg::IDC_SPLIT_CELLS,     CDocwrightDlg::IDC_ROTATE_LEFT,
                         CDocwrightDlg::IDC_ROTATE_RIGHT,    CDocwrightDlg::IDC_AREA_HELP};
    for (int a : tools)
        for (int b : tools)
            EXPECT_TRUE(a == b || !onScreen(dialog.Control(a)).intersects(onScreen(dialog.Control(b))))
                << a << " and " << b;
    dialog.ImportFiles({QString::fromStdString(file.string())});
    auto* count = dialog.findChild<QLabel*>(QString::number(CDocwrightDlg::IDC_PAGE_COUNT));
    ASSERT_TRUE(WaitFor([&] { return count->text() == QStringLiteral("2"); }));
    // The shown tools keep one row, as the width has room for them side by
    // side, and the preview starts right below it: no empty band of the bar.
    const QRect first = dialog.Control(tools[0])->geometry();
    for (int id : tools) {
        if (dialog.Control(id)->isVisible()) {
            EXPECT_EQ(dialog.Control(id)->geometry().top(), first.top()) << id;
        }
    }
    EXPECT_EQ(dialog.Preview().geometry().top(), first.bottom() + 1);
    const int ratio = qRound(dialog.devicePixelRatioF());
    // Rendered at the ratio, the page's letters and the artwork have detail
    // inside each block of ratio x ratio device pixels; a picture drawn
    // enlarged has none.
    auto detailed = [ratio](const QImage& image) {
        int blocks = 0;
        for (int y = 0; y + ratio <= image.height(); y += ratio)
            for (int x = 0; x + ratio <= image.width(); x += ratio)
                for (int dy = 0; dy < ratio; ++dy)
                    for (int dx = 0; dx < ratio; ++dx)
                        if (image.pixel(x + dx, y + dy) != image.pixel(x, y)) {
                            ++blocks;
                            dx = dy = ratio;
                        }
        return blocks;
    };
    if (ratio > 1) {
        EXPECT_GT(detailed(dialog.Preview().grab().toImage()), 20);
        for (int id : {CDocwrightDlg::IDC_ADD, CDocwrightDlg::IDC_CLOSE, CDocwrightDlg::IDC_DRAW_TABLE})
            EXPECT_GT(detailed(dialog.Control(id)->grab().toImage()), 10) << id;
        // The caption's left piece, drawn by the window itself.
        EXPECT_GT(detailed(dialog.grab(QRect(0, 0, 300, 29)).toImage()), 10);
    }
    GrabScreen().save(QStringLiteral(PW_BINARY_DIR "/window-at-scale-") + QString::number(ratio) +
                      QStringLiteral(".png"));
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

// The screen's pixels at the window's corners: the top two are cut away by
// the shape (the screen behind shows), the bottom two are the window's.
TEST(MainWindowOnX11, TheTopCornersAreCutAndTheBottomOnesSquare)
{
    const QImage before = GrabScreen();
    CDocwrightDlg dialog;
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }));
    const QImage own = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = dialog.mapToGlobal(QPoint(0, 0));
    QImage screen;
    ASSERT_TRUE(WaitFor([&] {
        screen = GrabScreen();
        return screen.pixel(origin + QPoint(300, 300)) == own.pixel(300, 300);
    }));
    struct Corner {
        QPoint at;
        bool cut;
    };
    for (const Corner& corner : {Corner{{0, 0}, true}, Corner{{1025, 0}, true}, Corner{{0, 612}, false},
                                 Corner{{1025, 612}, false}}) {
        const QPoint onScreen = origin + corner.at;
        if (corner.cut) {
            ASSERT_NE(own.pixel(corner.at), before.pixel(onScreen)) << "the test cannot tell them apart";
            EXPECT_EQ(screen.pixel(onScreen), before.pixel(onScreen)) << corner.at.x() << ", " << corner.at.y();
        } else {
            EXPECT_EQ(screen.pixel(onScreen), own.pixel(corner.at)) << corner.at.x() << ", " << corner.at.y();
        }
    }
}

TEST(MainWindowOnX11, TheGripStopsAtTheStartupSizeAndKeysCloseNothing)
{
    CDocwrightDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Wider first, then dragged inwards far past the floor.
    const QPoint grip(dialog.width() - 5, dialog.height() - 5);
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(&dialog, grip + QPoint(60, 30));
    QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, grip + QPoint(60, 30));
    EXPECT_EQ(dialog.size(), QSize(1086, 643));
    const QPoint wider(dialog.width() - 5, dialog.height() - 5);
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, wider);
    QTest::mouseMove(&dialog, wider + QPoint(-200, -100));
    QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, wider + QPoint(-200, -100));
    EXPECT_EQ(dialog.size(), QSize(1026, 613));

    // The top strip drags the window (by hand: no window manager here).
    const QPoint before = dialog.pos();
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
    QTest::mouseMove(&dialog, QPoint(340, 30));
    QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(340, 30));
    EXPECT_EQ(dialog.pos(), before + QPoint(40, 20));

    QApplication::setActiveWindow(&dialog);
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(dialog.Control(CDocwrightDlg::IDC_FOLDER_EDIT), key);
        QApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible()) << key;
    }
}

TEST(MainWindowOnX11, MaxShowsRestoreInItsPlace)
{
    CDocwrightDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* max = dialog.Control(CDocwrightDlg::IDC_MAX);
    QWidget* restore = dialog.Control(CDocwrightDlg::IDC_RESTORE);
    QTest::mouseClick(max, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(max->isHidden());
    EXPECT_FALSE(restore->isHidden());
    EXPECT_EQ(restore->pos(), max->pos());
    QTest::mouseClick(restore, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(max->isHidden());
    EXPECT_TRUE(restore->isHidden());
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

TEST(MainWindowOnX11, ClosingDuringAConversionEndsTheLoopSoonWithStatusZero)
{
    pwtest::TempDir dir;
    {
        pwtest::PdfBuilder pdf;
        for (int page = 1; page <= 40; ++page)
            pdf.AddPage().Text(72, 100, "Long file, page " + std::to_string(page));
        pdf.Save(dir / "long.pdf");
    }
    std::filesystem::create_directory(dir / "out");
    bool started = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<CDocwrightDlg*>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            dialog->ImportFiles({QString::fromStdString((dir / "long.pdf").string())});
            qobject_cast<QLineEdit*>(dialog->Control(CDocwrightDlg::IDC_FOLDER_EDIT))
                ->setText(QString::fromStdString((dir / "out").string()));
            QTest::mouseClick(dialog->Control(CDocwrightDlg::IDC_CONVERT), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            auto* bar = qobject_cast<CBmpProgCtrl*>(dialog->Control(CDocwrightDlg::IDC_PROGRESS));
            started = WaitFor([&] { return bar->GetPos() > 0; });
            dialog->close();
        }
    });
    EXPECT_EQ(CDocwrightApp::RunMainDialog(), 0);
    EXPECT_TRUE(started);
    // A close that waited for the file would find its output claimed.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out")) << "nothing of the interrupted file is left";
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
