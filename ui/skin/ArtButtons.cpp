/*
 * Paints the strips that hold one button's frames for its four states side by side. Each function
 * passes PaintStrip the size of the whole strip and a lambda that draws a single frame from its
 * rectangle and state. The lambdas place everything relative to that frame, so the same code
 * serves all four.
 */
#include "ui/skin/ArtKit.h"
#include "ui/skin/ArtPainters.h"

#include <algorithm>

namespace art {

QImage ToolStrip(const QString& caption, Glyph glyph)
{
    // Frames of 112 × 62 with a 28-pixel glyph above the caption.
    return PaintStrip(448, 62, [&](QPainter& p, const QRectF& frame, FaceState state) {
        PaintButtonFace(p, frame.adjusted(1, 2, -1, -2), state);
        const QRectF content = ContentRect(frame, state);
        // The glyph takes rows 7 to 35 of the content and the caption starts at 37, which leaves a
        // gap of 2 pixels. Subtracting 14, half of 28, centres the glyph.
        DrawGlyph(p, glyph, QRectF(content.center().x() - 14, content.top() + 7, 28, 28), InkFor(state),
                  AccentFor(state));
        DrawText(p, QRectF(content.left(), content.top() + 37, content.width(), 18), caption, ArtFont(13, true),
                 InkFor(state));
    });
}

QImage GlyphStrip(int width, int height, Glyph glyph)
{
    return PaintStrip(width, height, [&](QPainter& p, const QRectF& frame, FaceState state) {
        PaintButtonFace(p, frame.adjusted(1, 1, -1, -1), state);
        const QRectF content = ContentRect(frame, state);
        // The shorter side keeps the glyph square, and the 8 leaves at least 4 pixels around it:
        // content of 30 × 24 gives a side of 16. Both dimensions must therefore exceed 8.
        const double side = std::min(content.width(), content.height()) - 8;
        DrawGlyph(p, glyph, QRectF(content.center().x() - side / 2, content.center().y() - side / 2, side, side),
                  InkFor(state), AccentFor(state));
    });
}

QImage CaptionStrip(Glyph glyph, bool closeButton)
{
    // The caption buttons sit at y 6 on the title bar: each frame repeats the
    // title's rows 6 to 23 underneath, so the buttons blend into it.
    return PaintStrip(72, 18, [&](QPainter& p, const QRectF& frame, FaceState state) {
        for (int y = 0; y < 18; ++y)
            p.fillRect(QRectF(frame.left(), y, frame.width(), 1), TitleColorAt(y + 6));
        p.setRenderHint(QPainter::Antialiasing, true);
        // Half a pixel of inset puts the 1-pixel hover outline on pixel centres, so it stays sharp
        // and inside the frame.
        const QRectF face = frame.adjusted(0.5, 0.5, -0.5, -0.5);
        QColor glyphColor = Qt::white;
        // Normal and Disabled paint no face, so the title rows drawn above remain their
        // background.
        switch (state) {
        case FaceState::Normal:
            break;
        case FaceState::Pressed:
            p.setPen(Qt::NoPen);
            p.setBrush(closeButton ? QColor(0x9E, 0x22, 0x16) : QColor(0x14, 0x24, 0x3E));
            p.drawRoundedRect(face, 3, 3);
            break;
        case FaceState::Hover:
            p.setPen(QPen(QColor(255, 255, 255, 150), 1));
            p.setBrush(closeButton ? QColor(0xD2, 0x3A, 0x2A) : QColor(0x5A, 0x7C, 0xB4));
            p.drawRoundedRect(face, 3, 3);
            break;
        case FaceState::Disabled:
            glyphColor = QColor(0x8A, 0x9A, 0xB4);
            break;
        }
        // Ink and accent get the same colour, so caption glyphs come out in one tone.
        DrawGlyph(p, glyph, ContentRect(frame, state).adjusted(2, 2, -2, -2), glyphColor, glyphColor);
    });
}

QImage TextStrip(int width, int height, const QString& caption)
{
    return PaintStrip(width, height, [&](QPainter& p, const QRectF& frame, FaceState state) {
        PaintButtonFace(p, frame, state);
        DrawText(p, ContentRect(frame, state), caption, ArtFont(12, state != FaceState::Disabled), InkFor(state));
    });
}

QImage RadioStrip(int width, const QString& caption)
{
    // A radio button's frames: not selected, selected, and both disabled.
    return PaintStrip(width, 16, [&](QPainter& p, const QRectF& frame, FaceState state) {
        // The four button states are reused as radio states: Normal is not selected, Pressed is
        // selected, Hover is disabled and not selected, Disabled is disabled and selected.
        const bool selected = state == FaceState::Pressed || state == FaceState::Disabled;
        const bool enabled = state == FaceState::Normal || state == FaceState::Pressed;
        p.setRenderHint(QPainter::Antialiasing, true);
        // With radius 6 the ring spans 1.5 to 13.5 across the frame, clear of the caption, which
        // starts at 17.
        const QPointF centre(frame.left() + 7.5, 8);
        p.setPen(QPen(enabled ? QColor(0x7D, 0x8B, 0xA1) : QColor(0xC4, 0xC4, 0xC4), 1));
        p.setBrush(enabled ? Qt::white : QColor(0xEE, 0xEE, 0xEE));
        p.drawEllipse(centre, 6, 6);
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(enabled ? kAccent : QColor(0xB0, 0xB0, 0xB0));
            p.drawEllipse(centre, 3.2, 3.2);
        }
        DrawText(p, QRectF(frame.left() + 17, 0, frame.width() - 17, 16), caption, ArtFont(11),
                 enabled ? kMutedInk : kDisabledInk, Qt::AlignLeft | Qt::AlignVCenter);
    });
}

}  // namespace art
