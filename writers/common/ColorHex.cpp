/*
 * Renders colour numbers as upper-case hexadecimal text. PackColorToHex and ColorByteToHex
 * truncate their floats to an int and pass it to IntToHexWString, which does not pad.
 * RgbToUpperHex joins three ColorByteToHex results.
 */
#include "writers/common/ColorHex.h"

#include "model/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>

std::wstring IntToHexWString(int value)
{
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint32_t>(value), 16).ptr;
    std::wstring out;
    for (const char* p = buffer; p != end; ++p)
        out += static_cast<wchar_t>(*p >= 'a' && *p <= 'f' ? *p - 'a' + 'A' : *p);
    return out;
}

std::wstring PackColorToHex(float a, float b, float c)
{
    // Exact in double for every 0..255 input, so the sum's truncation is the
    // mathematical one.
    const double packed = static_cast<double>(TruncateToInt(256.0 * b)) + TruncateToInt(65536.0 * c) + a;
    const int value = TruncateToInt(packed);
    return value == 0 ? std::wstring(L"000000") : IntToHexWString(value);
}

std::wstring ColorByteToHex(float value)
{
    if (value == 0.0f)
        return L"00";
    // A fraction below 1 gets past the zero test and truncates to "0", which the padding makes
    // "00"; 10.7 becomes "A", then "0A".
    std::wstring digits = IntToHexWString(TruncateToInt(value));
    if (digits.size() == 1)
        digits.insert(0, 1, L'0');
    return digits;
}

std::wstring RgbToUpperHex(float first, float second, float third)
{
    return ColorByteToHex(first) + ColorByteToHex(second) + ColorByteToHex(third);
}
