/*
 * Converts dialog units, LOGFONT heights and points to whole pixels, and makes fonts from the
 * results. The dialog-unit functions all go through MulDiv and so round alike, and the font makers
 * all end in PixelFont.
 */
#include "ui/skin/SkinMetrics.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t absProduct = std::llabs(product);
    const std::int64_t absDivisor = std::llabs(static_cast<std::int64_t>(c));
    // Adding half the divisor to the absolute values rounds halves away from zero: 7 × 6 / 4 is
    // (42 + 2) / 4 = 11, and −7 gives −11.
    const std::int64_t quotient = (absProduct + absDivisor / 2) / absDivisor;
    // The sign is still off here, so a result of exactly INT32_MIN is refused too.
    if (quotient > INT32_MAX)
        return -1;
    return static_cast<int>(((product < 0) != (c < 0)) ? -quotient : quotient);
}

int DluXToPx(int x)
{
    return MulDiv(x, 6, 4);
}

int DluYToPx(int y)
{
    return MulDiv(y, 13, 8);
}

QPoint DluToPx(QPoint point)
{
    return {DluXToPx(point.x()), DluYToPx(point.y())};
}

QSize DluToPx(QSize size)
{
    return {DluXToPx(size.width()), DluYToPx(size.height())};
}

QRect DluToPx(QRect rect)
{
    return {DluXToPx(rect.x()), DluYToPx(rect.y()), DluXToPx(rect.width()), DluYToPx(rect.height())};
}

int LogFontPixelSize(int height)
{
    if (height < 0)
        return -height;
    // A cell height of 16 gives 13.91, so 14 pixels.
    return static_cast<int>(std::lround(height * 2048.0 / 2355.0));
}

int PointsToPixelSize(double points)
{
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

namespace {

QFont PixelFont(const QString& family, int pixels, bool bold)
{
    QFont font(family);
    // Qt does not accept a pixel size of 0 or less, so a height of 0 becomes one pixel.
    font.setPixelSize(pixels > 0 ? pixels : 1);
    font.setBold(bold);
    return font;
}

}  // namespace

QFont MakeFont(const QString& family, int logHeight, bool bold)
{
    return PixelFont(family, LogFontPixelSize(logHeight), bold);
}

QFont MakePointFont(const QString& family, double points, bool bold)
{
    return PixelFont(family, PointsToPixelSize(points), bold);
}

QFont DialogFont()
{
    return PixelFont(QStringLiteral("Arial"), 11, false);
}
