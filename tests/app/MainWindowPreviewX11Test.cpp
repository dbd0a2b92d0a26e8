// The preview of the main window as the screen shows it: a detected table's
// outline on a real X server, grabbed from the screen.
#include "tests/app/MainWindowPreviewSupport.h"

#include "tests/support/TempDir.h"
#include "ui/controls/HoverButtonEx.h"

#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The screen's pixels under the widget.
QImage GrabUnder(const QWidget& widget)
{
    const QPoint at = widget.mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

int CountColour(const QImage& image, const QRect& where, QRgb colour)
{
    int count = 0;
    for (int y = where.top(); y <= where.bottom(); ++y)
        for (int x = where.left(); x <= where.right(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == colour;
    return count;
}

TEST(MainWindowPreviewOnX11, RecognizedTableShowsItsBlueOutline)
{
    pwtest::TempDir dir;
    previewtest::WriteRuledTable(dir / "table.pdf");
    CDocwrightDlg window;
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 120000));
    CDocumentItem& item = previewtest::AddAndShow(window, dir / "table.pdf", false);
    QWidget* preview = window.Control(CDocwrightDlg::IDC_PREVIEW);
    const float scale = previewtest::LayoutOf(item)->zoom / 72;
    // The table's left edge, from its top to its bottom line, with a margin.
    const QRect leftEdge(static_cast<int>(72 * scale) - 4, static_cast<int>(100 * scale),
                         8, static_cast<int>(90 * scale));
    QImage screen;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        screen = GrabUnder(*preview);
        return (screen.pixel(300, 300) & 0xFFFFFF) == 0xFFFFFF;  // the page is up
    }, 120000));
    EXPECT_EQ(CountColour(screen, leftEdge, 0x0000FF), 0);

    QTest::mouseClick(qobject_cast<CHoverButtonEx*>(window.Control(CDocwrightDlg::IDC_RECOGNIZE_TABLE)),
                      Qt::LeftButton);
    ASSERT_EQ(item.pageAreas[0].size(), 1u);
    // The whole left edge is drawn in the outline colour.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        screen = GrabUnder(*preview);
        return CountColour(screen, leftEdge, 0x0000FF) >= leftEdge.height() - 4;
    }, 120000)) << CountColour(screen, leftEdge, 0x0000FF) << " of " << leftEdge.height();
}

}  // namespace
