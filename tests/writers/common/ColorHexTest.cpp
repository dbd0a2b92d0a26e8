/*
 * Tables of numbers and expected wide strings pin the exact text of the hex conversions, which
 * differ in padding, byte order and rounding. Fractions are cut rather than rounded, and values
 * above 255 are not clamped, so the text can grow past its usual width.
 */
#include "writers/common/ColorHex.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ColorHex, IntToHexWStringIsUpperCaseUnpadded)
{
    // Negative values print as their 32-bit two's complement pattern, so -1 gives eight digits and
    // no minus sign.
    const std::pair<int, const wchar_t*> cases[] = {
        {255, L"FF"}, {0, L"0"}, {10, L"A"}, {0xABCDEF, L"ABCDEF"}, {-1, L"FFFFFFFF"},
        {std::numeric_limits<int>::min(), L"80000000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(IntToHexWString(value), text) << value;
}

TEST(ColorHex, PackColorToHexPutsFirstArgumentInLowestByte)
{
    struct Case {
        float a, b, c;
        const wchar_t* text;
    };
    // Zero gets six digits while 1 stays "1". The sum is a + b * 256 + c * 65536: 254.9 + 65280 +
    // 16711680 = 16777214.9, cut to FFFFFE. Held in a float it would round to 16777215 and give
    // FFFFFF.
    const Case cases[] = {
        {0, 0, 0, L"000000"}, {1, 0, 0, L"1"}, {255, 0, 0, L"FF"}, {0, 0, 255, L"FF0000"},
        {0, 255, 0, L"FF00"}, {255, 255, 255, L"FFFFFF"}, {18, 52, 86, L"563412"},
        // Fractions truncate: a product of the middle channel, and the sum as a whole.
        {0, 0.5f, 0, L"80"}, {0.9f, 0, 0, L"000000"}, {254.9f, 255, 255, L"FFFFFE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackColorToHex(c.a, c.b, c.c), c.text) << c.a << ", " << c.b << ", " << c.c;
}

TEST(ColorHex, ColorByteToHexPadsToTwoDigits)
{
    const std::pair<float, const wchar_t*> cases[] = {
        {0.0f, L"00"}, {0.5f, L"00"}, {10.9f, L"0A"}, {15.0f, L"0F"}, {16.0f, L"10"}, {255.0f, L"FF"}, {256.0f, L"100"},
        {4096.0f, L"1000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ColorByteToHex(value), text) << value;
}

TEST(ColorHex, RgbToUpperHexJoinsInArgumentOrder)
{
    struct Case {
        float r, g, b;
        const wchar_t* text;
    };
    // An oversized channel widens the text: 256 gives "100", so the whole has seven digits.
    const Case cases[] = {
        {255, 128, 0, L"FF8000"}, {0, 0, 0, L"000000"}, {10.9f, 0, 0, L"0A0000"}, {1, 2, 3, L"010203"},
        {171, 205, 239, L"ABCDEF"}, {256, 0, 0, L"1000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RgbToUpperHex(c.r, c.g, c.b), c.text) << c.r << ", " << c.g << ", " << c.b;
}
