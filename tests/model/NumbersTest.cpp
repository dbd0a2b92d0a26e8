/*
 * Pins the exact results of turning numbers and strings into output: floats to three decimals,
 * points to twips, colours to hex, integers in a radix, and wide strings to and from UTF-8. Most
 * tests walk a table of inputs and expected results. The helpers treat their output argument
 * differently, some replacing it, some appending, one leaving it alone on empty input, so several
 * tests seed it with known text first.
 */
#include "model/Encoding.h"
#include "model/Numbers.h"

#include <gtest/gtest.h>

#include <utility>

#include <climits>
#include <cmath>

TEST(FloatToWString, WritesTruncatedThousandths)
{
    // Digits past the third are cut, not rounded: 2.3f is stored as about 2.29999995 and gives
    // 2.299. The minus sign stays even when the digits left are all zero.
    const std::pair<float, const wchar_t*> cases[] = {
        {8.05f, L"8.050"}, {12.5f, L"12.500"}, {3.0f, L"3.000"}, {0.5f, L"0.500"},
        {-1.5f, L"-1.500"}, {2.3f, L"2.299"}, {0.0f, L"0.000"}, {-0.0005f, L"-0.000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FloatToWString(value), text) << value;
}

TEST(PointsToTwips, NudgesAwayFromZeroThenTruncates)
{
    // 0.04999 points are 0.9998 twips, which truncation alone would turn into 0; the nudge lifts
    // the value past 1 first.
    const std::pair<float, int> cases[] = {{1.0f, 20}, {-1.0f, -20}, {0.0f, 0}, {0.04999f, 1}, {10.75f, 215}};
    for (const auto& [points, twips] : cases)
        EXPECT_EQ(PointsToTwips(points), twips) << points;
}

TEST(RgbToHex, PadsAndClampsNegatives)
{
    std::wstring out = L"old";
    RgbToHex(0, 128, 255, out);
    EXPECT_EQ(out, L"0080ff");
    RgbToHex(-5, 0, 0, out);
    EXPECT_EQ(out, L"000000");
    RgbToHex(255, 128, 0, out);
    EXPECT_EQ(out, L"ff8000");
    // Only the low end is clamped: 256 is written as 100, which makes seven digits, so channels
    // must be at most 255 to give a six-digit colour.
    RgbToHex(256, 0, 0, out);
    EXPECT_EQ(out, L"1000000");
}

TEST(FormatInteger, HandlesRadixAndExtremes)
{
    std::wstring out;
    EXPECT_EQ(IntToWString(10, -42, out), L"-42");
    EXPECT_EQ(IntToWString(16, 255, out), L"ff");
    // The magnitude of INT_MIN does not fit an int, so simply negating the value would overflow.
    EXPECT_EQ(IntToWString(10, INT_MIN, out), L"-2147483648");
    // AppendInteger keeps what the string holds and takes the value before the radix; IntToWString
    // replaces the string and takes the radix first.
    out = L"x=";
    AppendInteger(out, -42, 10);
    AppendInteger(out, 255, 16);
    AppendInteger(out, INT_MIN, 10);
    EXPECT_EQ(out, L"x=-42ff-2147483648");
}

TEST(Encoding, RoundTripsBeyondTheBasicPlane)
{
    const std::wstring text = L"Gr\u00fc\u00dfe \u5b8b\u4f53 \U0001F600";
    EXPECT_EQ(Utf8ToWString(WStringToUtf8(text)), text);
    EXPECT_EQ(WStringToUtf8(L"\u5b8b"), "\xe5\xae\x8b");
    // Code-page narrow strings are UTF-8 here, so nothing is cut short.
    EXPECT_EQ(WStringToChsNarrow(L"a\u00e9\U0001F600b"), "a\xc3\xa9\xf0\x9f\x98\x80" "b");
}

TEST(Encoding, EncodesRunsOfAsciiBetweenOtherCharactersAndStopsAtNul)
{
    // The explicit lengths, 12 and 3, keep the NUL and what follows it inside the string; built
    // from the literal alone, it would end at the NUL.
    const std::pair<std::wstring, std::string> cases[] = {
        {L"", ""},
        {L"plain <w:t> text", "plain <w:t> text"},
        {L"\u00e9abc\u00e9", "\xc3\xa9" "abc" "\xc3\xa9"},
        {L"ab\U0001F600cd\u5b8b", "ab\xf0\x9f\x98\x80" "cd\xe5\xae\x8b"},
        {std::wstring(L"before\0after", 12), "before"},
        {std::wstring(L"\u00e9\0x", 3), "\xc3\xa9"},
        // ASCII runs longer than the encoder narrows at a time.
        {std::wstring(600, L'a') + L"\u00e9" + std::wstring(300, L'b'),
         std::string(600, 'a') + "\xc3\xa9" + std::string(300, 'b')},
        // Lone surrogates and values beyond Unicode become the replacement.
        {std::wstring(L"a") + static_cast<wchar_t>(0xD800) + L"b" + static_cast<wchar_t>(0x110000) + L"c" +
             static_cast<wchar_t>(-5),
         "a\xef\xbf\xbd" "b\xef\xbf\xbd" "c\xef\xbf\xbd"},
    };
    for (const auto& [text, utf8] : cases) {
        EXPECT_EQ(WStringToUtf8(text), utf8) << utf8;
        // Appended in two pieces, split anywhere, the text comes out the
        // same, after what the output held; a NUL in either piece ends it.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            std::string out = "held|";
            // A false return means a NUL was met. The && then skips the second piece, which would
            // otherwise be added after the text had ended.
            const bool whole = AppendWStringAsUtf8(text.substr(0, cut), out) &&
                               AppendWStringAsUtf8(text.substr(cut), out);
            EXPECT_EQ(out, "held|" + utf8) << utf8 << " cut at " << cut;
            EXPECT_EQ(whole, text.find(L'\0') == std::wstring::npos) << utf8;
        }
    }
}

TEST(Encoding, EmptyInputLeavesOutputAndBadBytesAreReplaced)
{
    std::wstring wide = L"kept";
    Utf8ToWString(std::string(), wide);
    EXPECT_EQ(wide, L"kept");
    // FF cannot start a UTF-8 sequence and gives one replacement. E5 AE starts a three-byte
    // character that breaks off, and each of its two bytes gives one.
    EXPECT_EQ(Utf8ToWString(std::string("a\xff" "b\xe5\xae")), L"a\uFFFDb\uFFFD\uFFFD");
    std::wstring latin;
    // A lone E9 is not valid UTF-8, yet this call reads it as a Latin letter instead of replacing
    // it.
    NarrowToWStringUserLocale("caf\xe9", latin);
    EXPECT_EQ(latin, L"caf\u00e9");
}

TEST(Encoding, NarrowBufferReportsWhatItNeeds)
{
    char buffer[4] = {};
    EXPECT_EQ(WStringToNarrowBuffer(nullptr, buffer, sizeof buffer), -1);
    // Zero means the text fitted: "abc" and its terminator fill the four bytes exactly. Otherwise
    // the result counts the terminator too, so "abcdef" reports 6 + 1 = 7, and an empty string
    // reports 1.
    EXPECT_EQ(WStringToNarrowBuffer(L"abc", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(WStringToNarrowBuffer(L"abcdef", buffer, sizeof buffer), 7);
    EXPECT_EQ(WStringToNarrowBuffer(L"", buffer, sizeof buffer), 1);
}

// Values beyond an int's range saturate instead of wrapping round.
TEST(PointsToTwips, SaturatesBeyondAnInt)
{
    // Converting a float outside int's range, or a NaN, is undefined in C++, so these have to be
    // caught before the cast.
    EXPECT_EQ(PointsToTwips(1.0e30f), INT_MAX);
    EXPECT_EQ(PointsToTwips(-1.0e30f), INT_MIN);
    EXPECT_EQ(PointsToTwips(NAN), 0);
}
