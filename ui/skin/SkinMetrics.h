// Window geometry and fonts in pixels. The window layouts are given in
// dialog units of "MS Shell Dlg" 8 pt at 96 dpi (base units 6 and 13) and in
// pixels; fonts are set in pixels so that those layouts hold on any display.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// a × b / c rounded half away from zero, computed in 64 bits; −1 when c is 0
// or the result does not fit in an int.
int MulDiv(int a, int b, int c);

int DluXToPx(int x);  // x and widths: MulDiv(x, 6, 4)
int DluYToPx(int y);  // y and heights: MulDiv(y, 13, 8)
QPoint DluToPx(QPoint point);
QSize DluToPx(QSize size);
QRect DluToPx(QRect rect);  // x, y, width and height mapped one by one

// A LOGFONT height as a pixel size: h > 0 is a cell height (Arial's cell is
// 2355/2048 of its em), −h is the em height itself.
int LogFontPixelSize(int height);
// A size in points at 96 dpi.
int PointsToPixelSize(double points);

// A font of the given family with a LOGFONT height (see above).
QFont MakeFont(const QString& family, int logHeight, bool bold = false);
// A font of the given family with a size in points.
QFont MakePointFont(const QString& family, double points, bool bold = false);

// The dialog font: "MS Shell Dlg" 8 pt resolves to a wider face on Linux, so
// the dialogs use "Arial" (Liberation Sans, the same advances) at 11 pixels.
QFont DialogFont();
