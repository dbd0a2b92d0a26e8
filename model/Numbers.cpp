/*
 * Turns numbers into text and into the integer units the writers use. Integers pass through
 * AppendInteger, which the other integer formatters and RgbToHex reach through FormatInteger.
 * Except for AppendInteger, the functions that fill a string clear it first.
 */
#include "model/Numbers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

void AppendInteger(std::wstring& out, int value, int radix)
{
    // The absolute value of INT_MIN does not fit an int: widen first.
    const long long magnitude = std::llabs(static_cast<long long>(value));
    char buffer[32];
    // A radix other than 16 is treated as 10.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, radix == 16 ? 16 : 10);
    if (value < 0)
        out += L'-';
    out.append(buffer, result.ptr);
}

void FormatInteger(std::wstring& out, int value, int radix)
{
    out.clear();
    AppendInteger(out, value, radix);
}

std::wstring& IntToWString(int radix, int value, std::wstring& out)
{
    FormatInteger(out, value, radix);
    return out;
}

std::wstring DecimalWString(int value)
{
    std::wstring text;
    FormatInteger(text, value, 10);
    return text;
}

void FloatToWString(std::wstring& out, float value)
{
    // Infinities and NaN have no integer part to cast, so they print as "0.000".
    if (!std::isfinite(value))
        value = 0.0f;
    const bool negative = value < 0.0f;
    const float magnitude = negative ? -value : value;
    const long long whole = static_cast<long long>(magnitude);
    // The fraction is cut, not rounded, and the digits below keep its leading zeros: 8.05f leaves
    // 50, written "050". The sign is taken from the value itself, so -0.0004f gives "-0.000".
    const long long thousandths = static_cast<long long>((magnitude - static_cast<float>(whole)) * 1000.0f);
    char buffer[40];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, whole).ptr;
    *end++ = '.';
    *end++ = static_cast<char>('0' + thousandths / 100 % 10);
    *end++ = static_cast<char>('0' + thousandths / 10 % 10);
    *end++ = static_cast<char>('0' + thousandths % 10);
    out.clear();
    if (negative)
        out += L'-';
    out.append(buffer, end);
}

std::wstring FloatToWString(float value)
{
    std::wstring out;
    FloatToWString(out, value);
    return out;
}

int TruncateToInt(double value)
{
    // NaN fails both comparisons below, so it is caught first; the cast is undefined for it and
    // for values outside the int's range.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

int PointsToTwips(float points)
{
    // The nudge lifts values stored just under a whole twip: 2.3f times 20 is 45.999999 and would
    // truncate to 45, but nudged it gives 46. Zero and NaN stay as they are.
    float nudged = points;
    if (points > 0.0f)
        nudged = static_cast<float>(points + 0.0001);
    else if (points < 0.0f)
        nudged = static_cast<float>(points - 0.0001);
    // Saturated: a damaged page's absurd value must not wrap round.
    return TruncateToInt(static_cast<double>(nudged) * 20.0f);
}

int PointsToHalfPoints(float points)
{
    // Halves round away from zero: 5.25 points give 11, -5.25 give -11.
    return static_cast<int>(std::lround(points * 2.0f));
}

void RgbToHex(int red, int green, int blue, std::wstring& out)
{
    out.clear();
    for (int component : {red, green, blue}) {
        std::wstring part;
        // Components above 255 are not clamped: 256 adds three digits, "100". Within range, 255,
        // 10, 0 gives "ff0a00".
        IntToWString(16, component < 0 ? 0 : component, part);
        if (part.size() == 1)
            out += L'0';
        out += part;
    }
}
