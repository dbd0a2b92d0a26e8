// Copying and turning bitmaps for the preview and the main window. Pure
// functions of their inputs; any thread that may paint may call them.
#pragma once

#include <QImage>
#include <QPixmap>

class QPainter;

// Copies the width × height rectangle at (sourceX, sourceY) of the bitmap to
// (x, y) of the target unscaled, replacing what was there (alpha included).
// A null bitmap copies nothing.
void BlitBitmap(const QPixmap& bitmap, QPainter& target, int x, int y, int width, int height, int sourceX,
                int sourceY);
void BlitBitmap(const QImage& bitmap, QPainter& target, int x, int y, int width, int height, int sourceX,
                int sourceY);

// A new picture of the bitmap turned by the angle in degrees; a positive
// angle turns it counter-clockwise on the screen. The result is the bounding
// box of the turned picture (corners truncated toward zero), white where the
// picture does not reach. Quarter turns are exact permutations of the pixels.
// The result is opaque (Format_RGB32); a null bitmap gives a null image.
QImage RotateBitmap(const QImage& bitmap, float angle);
