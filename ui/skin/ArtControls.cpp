/*
 * Draws the pictures for scroll bars, list headers, progress bars, combo boxes and check boxes,
 * each into a new image that it returns. The scroll bar sheet is put together from square cells:
 * Cell chooses a painter by column, passes it the row as the pointer state, and turns the result
 * for the horizontal bar. The three header pictures come from one shared column painter and differ
 * only in their vertical line. The remaining pictures are drawn directly and share just the colour
 * constants.
 */
#include "ui/skin/ArtKit.h"
#include "ui/skin/ArtPainters.h"

#include <QTransform>

namespace art {

namespace {

// Side of one square cell in pixels. The shapes below are laid out with literal coordinates for
// 15, such as the middle at 7.5, so they have to change along with it.
constexpr int kCell = 15;

// Row colours of the scroll bar's parts: normal, hot (pointer over), pressed.
const QColor kArrowFace[3] = {QColor(0xE9, 0xED, 0xF2), QColor(0xD9, 0xE2, 0xF0), QColor(0xBF, 0xCB, 0xDE)};
const QColor kThumbFace[3] = {QColor(0xB4, 0xBE, 0xCC), QColor(0x95, 0xA3, 0xB8), QColor(0x73, 0x83, 0x9C)};
const QColor kTrack(0xF1, 0xF3, 0xF6);
const QColor kArrowInk(0x5A, 0x6B, 0x85);

// One cell drawn for a vertical bar; the horizontal cells are these turned.
void PaintArrowCell(QPainter& p, int row, bool down)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kArrowFace[row]);
    p.drawRoundedRect(QRectF(1, 1, 13, 13), 2, 2);
    p.setBrush(row == 2 ? QColor(0x2E, 0x3A, 0x4C) : kArrowInk);
    // The two arrows mirror each other about the cell's middle at 7.5: a tip at 5 becomes 10, and
    // a base at 9.5 becomes 5.5.
    const double tipY = down ? 10 : 5;
    const double baseY = down ? 5.5 : 9.5;
    p.drawPolygon(QPolygonF({QPointF(7.5, tipY), QPointF(3.5, baseY), QPointF(11.5, baseY)}));
}

void PaintThumbCell(QPainter& p, int row)
{
    // The bar draws the first and last 3 rows as caps and tiles the middle,
    // so the middle rows are all alike.
    p.fillRect(QRect(0, 0, kCell, kCell), kTrack);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(kThumbFace[row]);
    // The thumb covers x 3 to 12, which leaves 3 pixels of track visible on either side.
    p.drawRoundedRect(QRectF(3, 0.5, 9, 14), 3, 3);
}

// Takes no row, so the track looks the same in all three states. The line on its left edge ends up
// at the bottom once the cell is turned for the horizontal bar.
void PaintTrackCell(QPainter& p)
{
    p.fillRect(QRect(0, 0, kCell, kCell), kTrack);
    p.fillRect(QRect(0, 0, 1, kCell), QColor(0xE2, 0xE6, 0xEC));
}

QImage Cell(int column, int row)
{
    QImage cell = NewImage(kCell, kCell, kTrack);
    QPainter p(&cell);
    // Columns 0 to 3 and 4 to 7 hold the same four parts. Column 6, for example, gives 2, the
    // thumb, which is then turned below.
    switch (column % 4) {
    case 0: PaintArrowCell(p, row, false); break;
    case 1: PaintArrowCell(p, row, true); break;
    case 2: PaintThumbCell(p, row); break;
    case 3: PaintTrackCell(p); break;
    }
    // Painting has to be finished before the image is turned or returned.
    p.end();
    if (column >= 4) {
        // Left and right arrows, horizontal thumb and track: the vertical
        // cells turned a quarter counter-clockwise (up becomes left).
        return cell.transformed(QTransform().rotate(-90));
    }
    return cell;
}

// Builds a header slice one pixel wide: the gradient fills rows 0 to 30 and the base line row 31.
// The vertical line covers lineFrom up to but not including lineTo, and equal values mean no line.
QImage HeaderColumn(const QColor& line, int lineFrom, int lineTo)
{
    QImage image = NewImage(1, 32);
    QPainter p(&image);
    FillVertical(p, QRectF(0, 0, 1, 31), Qt::white, QColor(0xE8, 0xEC, 0xF2));
    if (lineTo > lineFrom)
        p.fillRect(QRect(0, lineFrom, 1, lineTo - lineFrom), line);
    p.fillRect(QRect(0, 31, 1, 1), kPanelLine);
    return image;
}

}  // namespace

QImage ScrollBarSkin()
{
    QImage skin = NewImage(9 * kCell, 3 * kCell, kTrack);
    QPainter p(&skin);
    for (int row = 0; row < 3; ++row) {
        // Columns run up, down, thumb, track, then left, right, thumb, track for the horizontal
        // bar; column 8 is filled separately.
        for (int column = 0; column < 8; ++column)
            p.drawImage(column * kCell, row * kCell, Cell(column, row));
        // The corner square where two bars meet.
        p.fillRect(QRect(8 * kCell, row * kCell, kCell, kCell), QColor(0xE6, 0xEA, 0xF0));
    }
    return skin;
}

QImage HeaderMiddle()
{
    // The empty range skips the line, so the transparent colour is never painted.
    return HeaderColumn(Qt::transparent, 0, 0);
}

QImage HeaderLeftEdge()
{
    // Covers rows 5 to 26, a short divider that touches neither the top nor the base line.
    return HeaderColumn(kPanelLine, 5, 27);
}

QImage HeaderRightEdge()
{
    return HeaderColumn(kFaceBorder, 0, 31);
}

QImage ProgressBackground(int width)
{
    QImage image = NewImage(width, 10, kBackground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kPanelLine, 1));
    p.setBrush(QColor(0xE4, 0xE8, 0xEE));
    // The outline runs from 0.5 to width - 0.5, so its 1-pixel stroke stays inside the image.
    // ProgressFill uses the same shape, so at equal width the two pictures line up.
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, 9), 4, 4);
    return image;
}

QImage ProgressFill(int width)
{
    // The bar shows this picture's left part as far as the progress goes.
    QImage image = NewImage(width, 10, kBackground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient gradient(0, 0, 0, 10);
    gradient.setColorAt(0, QColor(0x7A, 0x8F, 0xFF));
    gradient.setColorAt(0.5, kAccent);
    gradient.setColorAt(1, kAccentDark);
    p.setPen(QPen(kAccentDark, 1));
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, 9), 4, 4);
    p.setPen(QPen(QColor(255, 255, 255, 110), 1));
    // The highlight stops 4 pixels from each end to keep off the rounded corners.
    p.drawLine(QPointF(4, 2.5), QPointF(width - 4, 2.5));
    return image;
}

QImage ComboFace(bool enabled)
{
    QImage image = NewImage(180, 23, kBackground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(enabled ? kFaceBorder : QColor(0xD2, 0xD2, 0xD2), 1));
    p.setBrush(enabled ? Qt::white : QColor(0xF2, 0xF2, 0xF2));
    p.drawRoundedRect(QRectF(0.5, 0.5, 179, 22), 2, 2);
    // The drop arrow in the rightmost 14 pixels, behind a separator.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(enabled ? kPanelLine : QColor(0xDD, 0xDD, 0xDD));
    // Without antialiasing this fills exactly column 166; with it, the line would smear over
    // columns 165 and 166.
    p.drawLine(166, 3, 166, 19);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(enabled ? kArrowInk : QColor(0xB7, 0xB7, 0xB7));
    // The tip at 173 is the middle of the arrow's strip, which runs from 166 to 180.
    p.drawPolygon(QPolygonF({QPointF(169.5, 9.5), QPointF(176.5, 9.5), QPointF(173, 14)}));
    return image;
}

QImage CheckBoxIcon(bool checked, bool enabled)
{
    QImage image = NewImage(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor border = enabled ? QColor(0x7D, 0x8B, 0xA1) : QColor(0xC4, 0xC4, 0xC4);
    p.setPen(QPen(border, 1));
    p.setBrush(enabled ? (checked ? kAccent : Qt::white) : QColor(0xEE, 0xEE, 0xEE));
    // The accent outline goes only with the accent fill. A disabled box keeps its grey border, so
    // there the tick alone tells checked from unchecked.
    if (checked && enabled)
        p.setPen(QPen(kAccentDark, 1));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    if (checked) {
        p.setPen(QPen(enabled ? Qt::white : QColor(0xA8, 0xA8, 0xA8), 2, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
    }
    return image;
}

}  // namespace art
