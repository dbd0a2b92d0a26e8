/*
 * Copies bitmap rectangles onto a painter and turns whole pictures by an angle. Both BlitBitmap
 * overloads go through one template, which picks the pixmap or image draw call by overload.
 * RotateBitmap first asks QuarterTurns whether the angle can be done exactly, and otherwise paints
 * the source through a rotation into a new image sized from the turned corners.
 */
#include "ui/controls/BitmapHelpers.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

void DrawUnscaled(QPainter& target, const QRect& to, const QPixmap& bitmap, const QRect& from)
{
    target.drawPixmap(to, bitmap, from);
}

void DrawUnscaled(QPainter& target, const QRect& to, const QImage& bitmap, const QRect& from)
{
    target.drawImage(to, bitmap, from);
}

template <typename Picture>
void Blit(const Picture& bitmap, QPainter& target, int x, int y, int width, int height, int sourceX, int sourceY)
{
    if (bitmap.isNull() || width <= 0 || height <= 0)
        return;
    // Source mode overwrites the target's pixels instead of blending with them. The caller's mode
    // is put back afterwards, so later drawing with the same painter is unaffected.
    const QPainter::CompositionMode mode = target.compositionMode();
    target.setCompositionMode(QPainter::CompositionMode_Source);
    DrawUnscaled(target, QRect(x, y, width, height), bitmap, QRect(sourceX, sourceY, width, height));
    target.setCompositionMode(mode);
}

}  // namespace

void BlitBitmap(const QPixmap& bitmap, QPainter& target, int x, int y, int width, int height, int sourceX,
                int sourceY)
{
    Blit(bitmap, target, x, y, width, height, sourceX, sourceY);
}

void BlitBitmap(const QImage& bitmap, QPainter& target, int x, int y, int width, int height, int sourceX,
                int sourceY)
{
    Blit(bitmap, target, x, y, width, height, sourceX, sourceY);
}

namespace {

// The number of counter-clockwise quarter turns when the angle is a whole
// multiple of 90 degrees. The single-precision cosine of 90 degrees is not 0,
// so those angles take an exact turn instead of the general transform.
std::optional<int> QuarterTurns(float angle)
{
    const double turns = angle / 90.0;
    if (!std::isfinite(turns) || turns != std::floor(turns))
        return std::nullopt;
    // fmod keeps the sign of the angle: -90 gives -1, which becomes 3, and 450 gives 5 turns,
    // which becomes 1. Reducing before the cast also keeps huge angles within the range of int.
    double whole = std::fmod(turns, 4.0);
    if (whole < 0)
        whole += 4.0;
    return static_cast<int>(whole);
}

}  // namespace

QImage RotateBitmap(const QImage& bitmap, float angle)
{
    if (bitmap.isNull())
        return {};
    const QImage source = bitmap.convertToFormat(QImage::Format_RGB32);

    if (const std::optional<int> turns = QuarterTurns(angle)) {
        if (*turns == 0)
            return source.copy();
        // QTransform turns clockwise on the screen for positive angles.
        return source.transformed(QTransform().rotate(-90.0 * *turns), Qt::FastTransformation);
    }

    const double radians = angle / 180.0 * 3.14159265359;
    const float c = static_cast<float>(std::cos(radians));
    const float s = static_cast<float>(std::sin(radians));
    const float w = static_cast<float>(source.width());
    const float h = static_cast<float>(source.height());

    // The corners in order: top left, bottom left, bottom right, top right, turned about the top
    // left with y pointing down. A 100 by 50 picture at 30 degrees gives x values 0, 25, 111, 86
    // and y values 0, 43, -6, -50, so the result is 111 by 93.
    const int xs[] = {0, static_cast<int>(h * s), static_cast<int>(w * c + h * s), static_cast<int>(w * c)};
    const int ys[] = {0, static_cast<int>(h * c), static_cast<int>(h * c - w * s), static_cast<int>(-w * s)};
    const int minX = *std::min_element(std::begin(xs), std::end(xs));
    const int maxX = *std::max_element(std::begin(xs), std::end(xs));
    const int minY = *std::min_element(std::begin(ys), std::end(ys));
    const int maxY = *std::max_element(std::begin(ys), std::end(ys));
    // Truncation can flatten a tiny picture: 1 by 1 at 45 degrees spans 1 by 0 and gives a null
    // image.
    if (maxX - minX <= 0 || maxY - minY <= 0)
        return {};

    QImage result(maxX - minX, maxY - minY, QImage::Format_RGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Maps x to c*x + s*y - minX and y to -s*x + c*y - minY, the same turn as the corners above,
    // shifted so that the smallest corner lands on 0.
    painter.setTransform(QTransform(c, -s, s, c, -minX, -minY));
    painter.drawImage(0, 0, source);
    // The painter must be finished before the image it paints on is handed to the caller.
    painter.end();
    return result;
}
