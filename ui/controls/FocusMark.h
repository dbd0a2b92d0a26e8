// The keyboard focus mark every skinned control draws over its own looks: a
// dotted rectangle that stays visible on light and dark artwork alike.
#pragma once

#include <QRect>

class QPainter;
class QWidget;

// Draws the mark along the inside of `area` when `control` has the focus.
void DrawFocusMark(QPainter& painter, const QWidget& control, QRect area);
