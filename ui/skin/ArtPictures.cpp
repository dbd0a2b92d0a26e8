/*
 * Paints the larger pictures, the icons and the line-removing cursor, each into an image of its
 * own from NewImage. Coordinates are fixed numbers in the picture's nominal size, and the paint
 * scale in force decides how many pixels stand behind them; the cursor is the exception, as it
 * sets single pixels. Shapes are laid down back to front, so the order of the drawing calls
 * matters. DrawProgramMark is shared by the program icon and the product, About and update
 * pictures, while LockIcon paints on top of a finished DocumentIcon.
 */
#include "ui/skin/ArtKit.h"
#include "ui/skin/ArtPainters.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace art {

namespace {

const QColor kAmber(0xFF, 0xB0, 0x20);
const QColor kTitleInk(0x26, 0x40, 0x69);

// Draws the padlock in fractions of the box, so the same shape serves the 60 by 64 one in
// PasswordPicture and the 12 by 13 one in LockIcon. The painter's state is restored at the end, so
// callers must set their own pen and brush for what follows.
void PaintPadlock(QPainter& p, const QRectF& box, const QColor& body, const QColor& shackle)
{
    const double w = box.width();
    const double h = box.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(shackle, w * 0.14, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath loop;
    loop.moveTo(box.left() + w * 0.25, box.top() + h * 0.5);
    loop.lineTo(box.left() + w * 0.25, box.top() + h * 0.3);
    // The arc's rectangle runs from 5% to 55% of the height, so its centre is at 30%, where the
    // left leg ends and the right one starts. From 180 degrees a sweep of -180 goes clockwise over
    // the top; a positive sweep would hang the loop downwards.
    loop.arcTo(QRectF(box.left() + w * 0.25, box.top() + h * 0.05, w * 0.5, h * 0.5), 180, -180);
    loop.lineTo(box.left() + w * 0.75, box.top() + h * 0.5);
    p.drawPath(loop);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    // The body starts at 45% of the height and the legs end at 50%, so painting it last hides
    // their flat ends.
    p.drawRoundedRect(QRectF(box.left() + w * 0.1, box.top() + h * 0.45, w * 0.8, h * 0.55), w * 0.08, w * 0.08);
    p.restore();
}

void PaintMockButton(QPainter& p, const QRectF& rect, const QString& caption)
{
    PaintButtonFace(p, rect, FaceState::Normal);
    DrawText(p, rect, caption, ArtFont(11), kInk);
}

}  // namespace

// Works on a 64-unit grid stretched to the box, so pen widths grow with it too: in a 128-unit box
// the 3.5 line becomes 7 units thick. The box should be square, or the mark is distorted. The save
// and restore undo the translation and scaling for the caller.
void DrawProgramMark(QPainter& p, const QRectF& box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(box.topLeft());
    p.scale(box.width() / 64.0, box.height() / 64.0);
    QLinearGradient gradient(0, 0, 0, 64);
    gradient.setColorAt(0, QColor(0x5C, 0x76, 0xFF));
    gradient.setColorAt(1, kAccentDark);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(QRectF(1, 1, 62, 62), 14, 14);
    // A white page with three lines of text...
    QPainterPath page;
    page.moveTo(15, 10);
    page.lineTo(38, 10);
    page.lineTo(48, 20);
    page.lineTo(48, 54);
    page.lineTo(15, 54);
    page.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(0xC8, 0xD2, 0xFF));
    // The fold fills the inner side of the cut corner, sharing the slanted edge from (38, 10) to
    // (48, 20) with the page outline.
    p.drawPolygon(QPolygonF({QPointF(38, 10), QPointF(38, 20), QPointF(48, 20)}));
    p.setPen(QPen(kAccent, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(21, 27), QPointF(41, 27));
    p.drawLine(QPointF(21, 35), QPointF(41, 35));
    // The last line is shorter because the badge, with centre 46 and radius 12, begins at about x
    // = 34.
    p.drawLine(QPointF(21, 43), QPointF(32, 43));
    // ...and an amber badge with an arrow: the page becomes editable.
    p.setPen(QPen(Qt::white, 2.5));
    p.setBrush(kAmber);
    p.drawEllipse(QPointF(46, 46), 12, 12);
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(40, 46), QPointF(51, 46));
    p.drawPolyline(QPolygonF({QPointF(47, 41.5), QPointF(51.5, 46), QPointF(47, 50.5)}));
    p.restore();
}

// Paints the mark afresh at the wanted size instead of shrinking a large picture, and leaves the
// area outside the rounded square transparent.
QImage ProgramIcon(int size)
{
    QImage image = NewImage(size, size);
    QPainter p(&image);
    DrawProgramMark(p, QRectF(0, 0, size, size));
    return image;
}

QImage ProductPicture()
{
    QImage image = NewImage(128, 128, Qt::white);
    QPainter p(&image);
    DrawProgramMark(p, QRectF(0, 0, 128, 128));
    return image;
}

QImage AboutPicture()
{
    QImage image = NewImage(393, 273, Qt::white);
    QPainter p(&image);
    FillVertical(p, QRectF(0, 0, 393, 120), kTitleTop, kTitleBottom);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    // White at alpha 18 only lightens the blue band a little. The lower circle reaches from y = 80
    // to 180, but below 120 it falls on white and does not show; the accent line is painted later
    // and so keeps its full colour.
    p.setBrush(QColor(255, 255, 255, 18));
    p.drawEllipse(QPointF(350, 20), 90, 90);
    p.drawEllipse(QPointF(300, 130), 50, 50);
    DrawProgramMark(p, QRectF(24, 28, 64, 64));
    DrawText(p, QRectF(104, 34, 280, 22), QStringLiteral("Orvane"), ArtFont(15, true), QColor(0xC8, 0xD2, 0xFF),
             Qt::AlignLeft | Qt::AlignVCenter);
    DrawText(p, QRectF(104, 54, 280, 36), QStringLiteral("Pagewright"), ArtFont(30, true), Qt::white,
             Qt::AlignLeft | Qt::AlignVCenter);
    p.fillRect(QRect(0, 120, 393, 3), kAccent);
    DrawText(p, QRectF(24, 142, 345, 20), QStringLiteral("Turns PDF documents into editable files."),
             ArtFont(14, true), kTitleInk, Qt::AlignLeft | Qt::AlignVCenter);
    DrawText(p, QRectF(24, 166, 345, 40),
             QStringLiteral("Word, RTF, PowerPoint, Excel, CSV, EPUB, plain text and page images, "
                            "with tables, columns and OCR for scanned pages."),
             ArtFont(12), kInk, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    p.fillRect(QRect(24, 226, 345, 1), kPanelLine);
    DrawText(p, QRectF(24, 234, 345, 24), QStringLiteral("Orvane"), ArtFont(12, true), kMutedInk,
             Qt::AlignRight | Qt::AlignVCenter);
    return image;
}

QImage PasswordPicture()
{
    QImage image = NewImage(306, 370, kPasswordRed);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    PaintPadlock(p, QRectF(123, 22, 60, 64), Qt::white, QColor(0xF2, 0xD4, 0xD3));
    p.setPen(Qt::NoPen);
    // The keyhole is a dot in the background colour, so it looks like a hole through the white
    // body. It must come after the padlock and change if the fill does.
    p.setBrush(kPasswordRed);
    p.drawEllipse(QPointF(153, 67), 5, 5);
    DrawText(p, QRectF(18, 98, 270, 44), QStringLiteral("This document is password protected."),
             ArtFont(17, true), Qt::white, Qt::AlignCenter | Qt::TextWordWrap);
    DrawText(p, QRectF(18, 146, 270, 50),
             QStringLiteral("Click the lock icon beside it in the file list to enter the password:"),
             ArtFont(13), QColor(0xF6, 0xDE, 0xDD), Qt::AlignCenter | Qt::TextWordWrap);

    // The prompt that the lock icon opens.
    const QRectF prompt(38, 214, 230, 126);
    p.setPen(QPen(QColor(0x5E, 0x14, 0x13), 1));
    p.setBrush(kBackground);
    p.drawRect(prompt.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(kTitleBottom);
    p.drawRect(QRectF(prompt.left() + 1, prompt.top() + 1, prompt.width() - 2, 24));
    DrawText(p, QRectF(prompt.left() + 10, prompt.top() + 1, 200, 24), QStringLiteral("Input Password"),
             ArtFont(12, true), Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
    DrawText(p, QRectF(prompt.left() + 10, prompt.top() + 42, 60, 22), QStringLiteral("Password:"), ArtFont(11),
             Qt::black, Qt::AlignLeft | Qt::AlignVCenter);
    p.setPen(QPen(kFaceBorder, 1));
    p.setBrush(Qt::white);
    // The offsets already contain the half unit that keeps a 1-unit outline on whole pixels, so no
    // further adjustment is made.
    p.drawRect(QRectF(prompt.left() + 72.5, prompt.top() + 42.5, 146, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // Six dots stand for a typed password. They are 9 units apart, and 53.5 is the middle of the
    // field, which runs from 42.5 to 64.5.
    for (int i = 0; i < 6; ++i)
        p.drawEllipse(QPointF(prompt.left() + 82 + i * 9, prompt.top() + 53.5), 2.5, 2.5);
    // The buttons leave equal margins in the 230-wide prompt: 30 on the left, and 230 - (128 + 72)
    // = 30 on the right.
    PaintMockButton(p, QRectF(prompt.left() + 30, prompt.top() + 88, 72, 24), QStringLiteral("OK"));
    PaintMockButton(p, QRectF(prompt.left() + 128, prompt.top() + 88, 72, 24), QStringLiteral("Cancel"));
    return image;
}

QImage MakerLogo()
{
    QImage image = NewImage(180, 55, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The mark: an open ring with a dot, in the accent colour.
    p.setPen(QPen(kAccent, 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 60 and sweeping 300 leaves a gap from 0 to 60 degrees at the upper right, where the amber
    // dot goes.
    p.drawArc(QRectF(8, 11, 33, 33), 60 * 16, 300 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawEllipse(QPointF(37, 13.5), 4.5, 4.5);
    DrawText(p, QRectF(50, 0, 128, 55), QStringLiteral("Orvane"), ArtFont(30, true), kTitleInk,
             Qt::AlignLeft | Qt::AlignVCenter);
    return image;
}

QImage AdvertCloseBox()
{
    QImage image = NewImage(20, 20, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5A, 0x6B, 0x85));
    p.drawEllipse(QRectF(1, 1, 18, 18));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
    p.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
    return image;
}

QImage UpdatePicture()
{
    QImage image = NewImage(150, 281);
    QPainter p(&image);
    // The image starts transparent, and this gradient covers all of it.
    FillVertical(p, QRectF(0, 0, 150, 281), kTitleTop, kTitleBottom);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 16));
    p.drawEllipse(QPointF(20, 250), 80, 80);
    p.drawEllipse(QPointF(140, 40), 45, 45);
    // The left edge of 43 centres the 64-wide mark in 150 units; the arrow and tray below are
    // centred on x = 75 likewise.
    DrawProgramMark(p, QRectF(43, 44, 64, 64));
    DrawText(p, QRectF(0, 122, 150, 24), QStringLiteral("Pagewright"), ArtFont(19, true), Qt::white);
    // A downward arrow into a tray: a new version arrives.
    p.setPen(QPen(QColor(0xC8, 0xD2, 0xFF), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(75, 168), QPointF(75, 200));
    p.drawPolyline(QPolygonF({QPointF(63, 189), QPointF(75, 201), QPointF(87, 189)}));
    p.drawPolyline(QPolygonF({QPointF(55, 204), QPointF(55, 214), QPointF(95, 214), QPointF(95, 204)}));
    DrawText(p, QRectF(0, 226, 150, 20), QStringLiteral("Update"), ArtFont(14, true), QColor(0xC8, 0xD2, 0xFF));
    return image;
}

QImage DocumentIcon()
{
    QImage image = NewImage(24, 24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    DrawPage(p, Qt::white, QColor(0x5A, 0x6B, 0x85));
    p.setPen(QPen(QColor(0x9A, 0xA7, 0xBA), 1.2));
    for (int row = 0; row < 3; ++row)
        p.drawLine(QPointF(8, 11 + row * 3), QPointF(16, 11 + row * 3));
    // The red band lies below the last text line, which is at y = 17.
    p.fillRect(QRectF(5.6, 19, 12.8, 2.4), QColor(0xC6, 0x3B, 0x2F));
    return image;
}

QImage LockIcon()
{
    // The document icon with a padlock over its lower right part.
    QImage image = DocumentIcon();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The white patch hides the page's lines and red band behind the padlock and leaves a 1-unit
    // margin around the padlock's box.
    p.drawRoundedRect(QRectF(10, 9, 14, 15), 2, 2);
    PaintPadlock(p, QRectF(11, 10, 12, 13), kAmber, QColor(0x7A, 0x5A, 0x10));
    return image;
}

QImage RemoveLineCursor()
{
    // A black diagonal cross 13 pixels across, 2 pixels thick, centred on the
    // hot spot (15, 15); everything else transparent.
    QImage image = NewImage(32, 32);
    for (int i = -6; i <= 6; ++i) {
        for (int t = 0; t < 2; ++t) {
            // setPixelColor addresses real pixels and ignores the device pixel ratio, so this
            // picture needs paint scale 1; SkinBitmapForRatio sends cursors to SkinBitmap for that
            // reason. With i from -6 to 6 the rows are 9 to 21, and t widens each stroke by one
            // pixel to the right, up to column 22.
            image.setPixelColor(15 + i + t, 15 + i, Qt::black);
            image.setPixelColor(15 + i + t, 15 - i, Qt::black);
        }
    }
    return image;
}

}  // namespace art
