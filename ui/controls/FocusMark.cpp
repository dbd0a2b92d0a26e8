/*
 * Draws a one-pixel dotted rectangle inside an area of a focused control, and leaves the painter's
 * state as it was.
 */
#include "ui/controls/FocusMark.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

void DrawFocusMark(QPainter& painter, const QWidget& control, QRect area)
{
    if (!control.hasFocus() || area.width() < 3 || area.height() < 3)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A one-pixel outline covers one pixel more than its rectangle: a width of 10 must become 9 to
    // stay inside.
    painter.setBrush(Qt::NoBrush);
    // White under black dots: one of the two always stands out.
    const QRect mark = area.adjusted(0, 0, -1, -1);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(mark);
    QPen dots(QColor(0x20, 0x20, 0x20), 1, Qt::CustomDashLine);
    dots.setDashPattern({1, 1});
    painter.setPen(dots);
    painter.drawRect(mark);
    painter.restore();
}
