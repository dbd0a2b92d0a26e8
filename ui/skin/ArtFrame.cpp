#include "ui/skin/ArtKit.h"
#include "ui/skin/ArtPainters.h"
#include "ui/skin/SkinColors.h"

namespace art {

namespace {

const QColor kNavTop(0xFF, 0xFF, 0xFF);
const QColor kNavBottom(0xEC, 0xEF, 0xF4);

// Title bar pieces share one band, so they join without a seam.
QImage TitlePiece(int width)
{
    QImage image = NewImage(width, 32);
    QPainter painter(&image);
    PaintTitleBand(painter, 0, width);
    return image;
}

// A left or right window edge: the dark outline outside, the light band in.
void PaintEdgeRow(QPainter& painter, int y, bool left)
{
    painter.fillRect(QRect(0, y, 6, 1), kEdgeBand);
    painter.fillRect(QRect(left ? 0 : 5, y, 1, 1), kFrameLine);
}

void PaintPreviewStripColumn(QPainter& painter, int x, int width)
{
    painter.fillRect(QRect(x, 0, width, 1), kPanelLine);
    FillVertical(painter, QRectF(x, 1, width, 20), QColor(0xEE, 0xF1, 0xF5), QColor(0xE1, 0xE6, 0xED));
    painter.fillRect(QRect(x, 21, width, 1), kFrameLine);
}

void PaintNavigationBackground(QPainter& painter, int width)
{
    FillVertical(painter, QRectF(0, 0, width, 61), kNavTop, kNavBottom);
    painter.fillRect(QRect(0, 61, width, 1), kPanelLine);
}

}  // namespace

QImage FrameCorner()
{
    // The rounded top-left corner: pixels outside a quarter circle of radius 5
    // carry the window-shape key and are cut away; the rim is the title's
    // colour so that the cut edge looks smooth enough without transparency.
    QImage image = NewImage(5, 5);
    const QColor key = ColorFromRawPixel(kWindowShapeKey);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const double dx = 5 - (x + 0.5);
            const double dy = 5 - (y + 0.5);
            const bool outside = dx * dx + dy * dy > 5.0 * 5.0;
            image.setPixelColor(x, y, outside ? key : (dx * dx + dy * dy > 16.0 ? kFrameLine : TitleColorAt(y)));
        }
    }
    return image;
}

QImage TitleLeft()
{
    QImage image = TitlePiece(300);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    DrawProgramMark(painter, QRectF(9, 6, 20, 20));
    DrawText(painter, QRectF(36, 0, 250, 31), QStringLiteral("Pagewright"), ArtFont(16, true), Qt::white,
             Qt::AlignLeft | Qt::AlignVCenter);
    return image;
}

QImage TitleMiddle()
{
    return TitlePiece(1);
}

QImage TitleRight()
{
    return TitlePiece(100);
}

QImage EdgeLeft()
{
    QImage image = NewImage(6, 1);
    QPainter painter(&image);
    PaintEdgeRow(painter, 0, true);
    return image;
}

QImage EdgeRight()
{
    QImage image = NewImage(6, 1);
    QPainter painter(&image);
    PaintEdgeRow(painter, 0, false);
    return image;
}

QImage BottomLeftCorner()
{
    QImage image = NewImage(6, 27);
    QPainter painter(&image);
    for (int y = 0; y < 26; ++y)
        PaintEdgeRow(painter, y, true);
    painter.fillRect(QRect(0, 26, 6, 1), kFrameLine);
    return image;
}

QImage LineColour()
{
    return NewImage(1, 1, kPanelLine);
}

QImage PreviewStrip()
{
    QImage image = NewImage(1, 22);
    QPainter painter(&image);
    PaintPreviewStripColumn(painter, 0, 1);
    return image;
}

QImage GripCorner()
{
    QImage image = NewImage(20, 22);
    QPainter painter(&image);
    PaintPreviewStripColumn(painter, 0, 20);
    painter.fillRect(QRect(19, 0, 1, 22), kFrameLine);
    // Six dots in a staircase towards the corner, each with a light shadow.
    for (int row = 0; row < 3; ++row) {
        for (int column = 2 - row; column < 3; ++column) {
            const int x = 7 + column * 4;
            const int y = 8 + row * 4;
            painter.fillRect(QRect(x + 1, y + 1, 2, 2), Qt::white);
            painter.fillRect(QRect(x, y, 2, 2), QColor(0x8E, 0x9A, 0xAD));
        }
    }
    return image;
}

QImage AreaToolBar()
{
    QImage image = NewImage(1, 32);
    QPainter painter(&image);
    FillVertical(painter, QRectF(0, 0, 1, 31), QColor(0xFB, 0xFC, 0xFD), QColor(0xE6, 0xEA, 0xF0));
    painter.fillRect(QRect(0, 31, 1, 1), kPanelLine);
    return image;
}

QImage NavigationPanel()
{
    QImage image = NewImage(278, 62);
    QPainter painter(&image);
    PaintNavigationBackground(painter, 278);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The well of the page field (the edit sits at x 114, 50 wide), then "/"
    // before the page count at x 180, which has room for four digits before
    // the zoom buttons at x 220.
    painter.setPen(QPen(kFaceBorder, 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(111.5, 16.5, 56, 27), 3, 3);
    DrawText(painter, QRectF(168, 14, 12, 32), QStringLiteral("/"), ArtFont(16, true), QColor(0x80, 0x80, 0x80));
    return image;
}

QImage NavigationFill()
{
    QImage image = NewImage(1, 62);
    QPainter painter(&image);
    PaintNavigationBackground(painter, 1);
    return image;
}

QImage SettingsPanel()
{
    QImage image = NewImage(458, 283, kBackground);
    QPainter painter(&image);
    // A soft shade under the file list's frame fading into the window colour.
    FillVertical(painter, QRectF(0, 0, 458, 8), QColor(0xE4, 0xE8, 0xEE), kBackground);
    return image;
}

QImage LeftPanelFill()
{
    return NewImage(1, 1, kBackground);
}

}  // namespace art
