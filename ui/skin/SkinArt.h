// The program's artwork, looked up by resource number: every bitmap, button
// strip, icon and cursor that the windows use, drawn in code at its catalogue
// size. Drawing is deterministic (no time, no randomness), so the same id
// always gives the same pixels. Needs a QGuiApplication; UI thread only.
// Pictures are drawn once and cached until the application ends.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <vector>

enum class SkinArtKind {
    Bitmap,  // one picture
    Strip,   // four frames of equal width side by side
    Icon,    // a picture with transparency
    Cursor,  // 32 × 32 with a hot spot
};

struct SkinArtEntry {
    int id;
    SkinArtKind kind;
    QSize size;        // of the whole picture (the whole strip)
    const char* what;  // for people looking at the catalogue
};

// Every catalogued picture, in resource-number order.
const std::vector<SkinArtEntry>& SkinCatalogue();
const SkinArtEntry* FindSkinArt(int id);

// Bitmaps and strips (icons too, at their catalogue size); a null pixmap for
// an id that is not in the catalogue.
QPixmap SkinBitmap(int id);
// The same picture for a screen of this device pixel ratio (rounded up to a
// whole number): drawn with as many pixels as the screen shows, so that it
// stays sharp, at the catalogue size in device-independent pixels. The window
// shape's key and the cursor keep one pixel per unit; a ratio of one gives
// SkinBitmap's pixmap.
QPixmap SkinBitmapForRatio(int id, qreal ratio);
// Icons: 128, the program's icon, holds 16, 32, 48 and 128 pixels.
QIcon SkinIcon(int id);
// The cursor 266, hot spot (15, 15); the arrow for any other id.
QCursor SkinCursor(int id);

// Draws a picture afresh, bypassing the cache (for tests and the contact sheet).
QImage RenderSkinArt(int id);
// An icon drawn at another size; only the program's icon has several.
QImage RenderSkinIcon(int id, int size);

inline constexpr int kProgramIconSizes[] = {16, 32, 48, 128};
inline constexpr QPoint kRemoveLineCursorHotSpot{15, 15};
