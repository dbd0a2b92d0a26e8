// Shared means of the program's artwork: its colours, button faces in their
// four states and the strip builder. Internal to ui/skin. Everything here is
// a pure function of its arguments, so every picture comes out the same on
// every run.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <functional>

namespace art {

// The program's colours.
inline const QColor kBackground{0xF4, 0xF4, 0xF4};  // the window, COLORREF 0xF4F4F4
inline const QColor kTitleTop{0x3A, 0x5A, 0x8C};
inline const QColor kTitleBottom{0x26, 0x40, 0x69};
inline const QColor kFrameLine{0x1E, 0x32, 0x53};
inline const QColor kEdgeBand{0xE6, 0xEA, 0xF0};
inline const QColor kAccent{0x3D, 0x5A, 0xFE};      // the link colour, COLORREF 0xFE5A3D
inline const QColor kAccentDark{0x2A, 0x43, 0xC8};
inline const QColor kInk{0x3C, 0x4A, 0x5E};
inline const QColor kMutedInk{0x67, 0x5C, 0x5C};     // the labels' COLORREF 0x5C5C67
inline const QColor kPanelLine{0xC9, 0xCF, 0xD8};
inline const QColor kFaceBorder{0xB9, 0xC2, 0xCF};
inline const QColor kDisabledInk{0xA8, 0xA8, 0xA8};
inline const QColor kPasswordRed{0x95, 0x27, 0x25};  // COLORREF 0x252795

// The four frames of a button strip, in strip order.
enum class FaceState { Normal, Pressed, Hover, Disabled };
inline constexpr FaceState kFaceStates[] = {FaceState::Normal, FaceState::Pressed, FaceState::Hover,
                                            FaceState::Disabled};

// Ink and accent of a button's content in a state (disabled: greyed).
QColor InkFor(FaceState state);
QColor AccentFor(FaceState state);

// A rounded push-button face filling the rectangle.
void PaintButtonFace(QPainter& painter, const QRectF& rect, FaceState state);

// The content rectangle of a face: moved 1 pixel down and right when pressed.
QRectF ContentRect(const QRectF& rect, FaceState state);

// A picture of the given size, transparent or filled. While a
// ScopedPaintScale lives on this thread it holds that many device pixels per
// unit (its device pixel ratio), so painters keep drawing in catalogue units.
QImage NewImage(int width, int height, const QColor& fill = Qt::transparent);

class ScopedPaintScale {
public:
    explicit ScopedPaintScale(int scale);
    ~ScopedPaintScale();
    ScopedPaintScale(const ScopedPaintScale&) = delete;
    ScopedPaintScale& operator=(const ScopedPaintScale&) = delete;

private:
    int previous_;
};

// A four-frame strip: the callback paints one frame (its rectangle in the
// strip, and its state) onto a background of the window colour.
using FramePainter = std::function<void(QPainter&, const QRectF&, FaceState)>;
QImage PaintStrip(int width, int height, const FramePainter& paintFrame);

// A text in a rectangle, centred unless told otherwise.
void DrawText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
              int flags = Qt::AlignCenter);

// "Arial" at a pixel size.
QFont ArtFont(int pixels, bool bold = false);

// A vertical gradient filling the rectangle.
void FillVertical(QPainter& painter, const QRectF& rect, const QColor& top, const QColor& bottom);

// The title bar's colour in row y (0 to 31) and the whole 32-row band.
QColor TitleColorAt(int y);
void PaintTitleBand(QPainter& painter, int x, int width);

}  // namespace art
