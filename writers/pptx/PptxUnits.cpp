/*
 * Formats lengths, colours and indentation as text for the XML parts, with TruncateToInt bringing
 * fractions to an int before they are clamped or printed.
 */
#include "writers/pptx/PptxUnits.h"

#include "model/Numbers.h"

#include <algorithm>

int PointsToEmu(float points)
{
    return TruncateToInt(static_cast<double>(points) * 12700.0);
}

std::wstring PointsToEmuString(float points)
{
    return IntText(PointsToEmu(points));
}

int ClampInt(int value, int low, int high)
{
    // Were `low` above `high`, `high` would win.
    return std::min(std::max(value, low), high);
}

std::wstring Lf(int tabs)
{
    return L"\n" + std::wstring(static_cast<std::size_t>(tabs), L'\t');
}

std::wstring IntText(int value)
{
    std::wstring text;
    IntToWString(10, value, text);
    return text;
}

std::wstring ByteRgbToHex(double red, double green, double blue)
{
    std::wstring hex;
    RgbToHex(ClampInt(TruncateToInt(red), 0, 255), ClampInt(TruncateToInt(green), 0, 255),
             ClampInt(TruncateToInt(blue), 0, 255), hex);
    return hex;
}

std::wstring FractionRgbToHex(double red, double green, double blue)
{
    // Scaling comes before truncation, so 0.5 becomes 127.5 and then 127.
    return ByteRgbToHex(red * 255.0, green * 255.0, blue * 255.0);
}
