/*
 * Supplies the gradients, button faces, text drawing and blank images from which the pictures are
 * built. PaintStrip takes its image from NewImage and hands the four states in turn to a callback,
 * which can use PaintButtonFace, ContentRect, InkFor and AccentFor for the state it is given. The
 * shared state is a paint scale kept per thread: ScopedPaintScale sets it and NewImage reads it,
 * so the scope must be open before an image is created.
 */
#include "ui/skin/ArtKit.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace art {

QColor InkFor(FaceState state)
{
    switch (state) {
    case FaceState::Normal: return kInk;
    case FaceState::Pressed: return QColor(0x22, 0x2C, 0x3A);
    case FaceState::Hover: return QColor(0x1F, 0x36, 0x8F);
    case FaceState::Disabled: return kDisabledInk;
    }
    return kInk;
}

QColor AccentFor(FaceState state)
{
    switch (state) {
    case FaceState::Normal: return kAccent;
    case FaceState::Pressed: return kAccentDark;
    case FaceState::Hover: return QColor(0x5C, 0x76, 0xFF);
    case FaceState::Disabled: return QColor(0xC4, 0xC4, 0xC4);
    }
    return kAccent;
}

void FillVertical(QPainter& painter, const QRectF& rect, const QColor& top, const QColor& bottom)
{
    // The gradient runs in the same coordinates as the rectangle, so the two colours land on its
    // top and bottom edges wherever it lies.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(rect, gradient);
}

void PaintButtonFace(QPainter& painter, const QRectF& rect, FaceState state)
{
    QColor top, bottom, border;
    switch (state) {
    case FaceState::Normal:
        top = QColor(0xFF, 0xFF, 0xFF), bottom = QColor(0xE6, 0xEA, 0xF0), border = kFaceBorder;
        break;
    // The darker end is on top, the reverse of Normal, which makes the face look sunken.
    case FaceState::Pressed:
        top = QColor(0xC8, 0xD0, 0xDC), bottom = QColor(0xD8, 0xDE, 0xE7), border = QColor(0x7D, 0x8B, 0xA1);
        break;
    case FaceState::Hover:
        top = QColor(0xFF, 0xFF, 0xFF), bottom = QColor(0xEE, 0xF2, 0xFF), border = kAccent;
        break;
    case FaceState::Disabled:
        top = QColor(0xF0, 0xF0, 0xF0), bottom = QColor(0xF0, 0xF0, 0xF0), border = QColor(0xD2, 0xD2, 0xD2);
        break;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A pen 1 unit wide is centred on its path, so the half-unit inset keeps the border on whole
    // pixels: a face 24 high gets a path from 0.5 to 23.5, and its top line covers 0 to 1.
    const QRectF face = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(face.topLeft(), face.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.setPen(QPen(border, 1));
    painter.setBrush(gradient);
    painter.drawRoundedRect(face, 3, 3);
    if (state == FaceState::Hover) {
        // The highlight edge: a second, inner line of the accent's light tint.
        painter.setPen(QPen(QColor(0xB8, 0xC6, 0xFF), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(face.adjusted(1, 1, -1, -1), 2, 2);
    }
    painter.restore();
}

QRectF ContentRect(const QRectF& rect, FaceState state)
{
    return state == FaceState::Pressed ? rect.translated(1, 1) : rect;
}

namespace {
thread_local int t_paintScale = 1;
}

ScopedPaintScale::ScopedPaintScale(int scale) : previous_(t_paintScale)
{
    t_paintScale = scale;
}

ScopedPaintScale::~ScopedPaintScale()
{
    t_paintScale = previous_;
}

QImage NewImage(int width, int height, const QColor& fill)
{
    // At scale 2 a 180 by 55 picture gets 360 by 110 pixels. The ratio is set before a painter
    // opens, so drawing code still works in 180 by 55.
    QImage image(width * t_paintScale, height * t_paintScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(t_paintScale);
    image.fill(fill);
    return image;
}

QImage PaintStrip(int width, int height, const FramePainter& paintFrame)
{
    QImage strip = NewImage(width, height, kBackground);
    QPainter painter(&strip);
    // Integer division keeps the frame edges on whole units: 448 gives 112. With a width that is
    // not a multiple of 4, the remainder stays bare background at the right.
    const double frameWidth = width / 4;
    for (int i = 0; i < 4; ++i) {
        const QRectF frame(i * frameWidth, 0, frameWidth, height);
        painter.save();
        // Stops content that ContentRect has moved right in the pressed frame from spilling into
        // the hover frame.
        painter.setClipRect(frame);
        paintFrame(painter, frame, kFaceStates[i]);
        painter.restore();
    }
    return strip;
}

QFont ArtFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void DrawText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
              int flags)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, flags, text);
    painter.restore();
}

QColor TitleColorAt(int y)
{
    if (y >= 31)
        return kFrameLine;
    // Row 0 is the top colour and row 30 the bottom one; row 15 gives t = 0.5, so red is halfway
    // between 58 and 38, at 48.
    const double t = y / 30.0;
    return QColor::fromRgbF(kTitleTop.redF() + (kTitleBottom.redF() - kTitleTop.redF()) * t,
                            kTitleTop.greenF() + (kTitleBottom.greenF() - kTitleTop.greenF()) * t,
                            kTitleTop.blueF() + (kTitleBottom.blueF() - kTitleTop.blueF()) * t);
}

void PaintTitleBand(QPainter& painter, int x, int width)
{
    // Row by row, so that the three title pieces meet without a seam whatever
    // their widths.
    for (int y = 0; y < 32; ++y)
        painter.fillRect(QRect(x, y, width, 1), TitleColorAt(y));
}

}  // namespace art
