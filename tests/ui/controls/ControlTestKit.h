// Small fixtures for the skinned controls' tests: a four-colour strip in
// place of artwork and raw mouse events (WaitUntil.h waits for the event loop).
#pragma once

#include <QApplication>
#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "tests/ui/support/WaitUntil.h"

namespace controltest {

inline const QRgb kRed = qRgb(255, 0, 0);
inline const QRgb kGreen = qRgb(0, 255, 0);
inline const QRgb kBlue = qRgb(0, 0, 255);
inline const QRgb kGrey = qRgb(128, 128, 128);

// 112 × 32: four frames of 28 × 32, red, green, blue, grey.
inline QPixmap FourColourStrip()
{
    // A new pixmap's content is undefined; the four fills cover it fully, as 4 × 28 = 112.
    QPixmap strip(112, 32);
    QPainter painter(&strip);
    const QRgb colours[] = {kRed, kGreen, kBlue, kGrey};
    for (int i = 0; i < 4; ++i)
        painter.fillRect(i * 28, 0, 28, 32, QColor(colours[i]));
    return strip;
}

inline QPixmap SolidPixmap(int width, int height, QRgb colour)
{
    QPixmap pixmap(width, height);
    pixmap.fill(QColor(colour));
    return pixmap;
}

inline QRgb PixelAt(QWidget& widget, int x, int y)
{
    // Renders the whole widget for each pixel asked for, so grab once and keep the image when many
    // are needed. The coordinates are those of the grabbed image, which match the widget's at a
    // device pixel ratio of 1.
    return widget.grab().toImage().pixel(x, y);
}

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    // A move names no button of its own but reports the given one as held: with the default button
    // it is a drag, with Qt::NoButton a hover. A release reports nothing held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void SendEnter(QWidget* widget, QPoint at = {2, 2})
{
    const QPointF local(at);
    // Only the event is sent; the real pointer stays where it is, so code that asks QCursor sees
    // no change.
    QEnterEvent event(local, local, widget->mapToGlobal(local));
    QApplication::sendEvent(widget, &event);
}

inline void SendLeave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

}  // namespace controltest
