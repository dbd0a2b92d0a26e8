#include "platform/TextMeasure.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

// These tests rely on the fonts that scripts/install-deps.sh installs: the
// Liberation families stand in for Arial, Times New Roman and Courier New
// advance for advance, Carlito for Calibri, AR PL UMing for the Chinese families.

namespace {

struct Extent {
    float width = -1;
    float height = -1;
    bool operator==(const Extent&) const = default;
};

Extent Measure(const std::wstring& text, const std::wstring& family, float size, bool bold = false,
               bool italic = false)
{
    Extent e;
    EXPECT_TRUE(MeasureTextExtent(text, family, size, bold, italic, e.width, e.height));
    return e;
}

}  // namespace

TEST(MeasureTextExtent, MatchesWindowsMetricsOfSubstitutedFamilies)
{
    struct Case {
        const wchar_t* family;
        float size;
        const wchar_t* text;
        float width;   // the advances of the Windows font
        float height;  // its line spacing (units) x size / units per em
    };
    const Case cases[] = {
        {L"Arial", 12, L"The quick brown fox 123", 130.74f, 12 * 2355 / 2048.0f},
        {L"Times New Roman", 10, L"", 0, 10 * 2355 / 2048.0f},
        {L"Courier New", 10, L"abc", 30 * 1229 / 2048.0f, 10 * 2320 / 2048.0f},
        {L"Calibri", 10, L"", 0, 10 * 2500 / 2048.0f},
    };
    for (const auto& c : cases) {
        const Extent e = Measure(c.text, c.family, c.size);
        EXPECT_NEAR(e.width, c.width, c.width * 0.01f) << c.family;
        EXPECT_NEAR(e.height, c.height, 0.001f) << c.family;
    }
}

TEST(MeasureTextExtent, StyleChoosesTheFace)
{
    const std::pair<bool, bool> styles[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    const char* faces[] = {"LiberationSans-Regular", "LiberationSans-Bold", "LiberationSans-Italic",
                           "LiberationSans-BoldItalic"};
    for (size_t i = 0; i < 4; ++i) {
        const auto [bold, italic] = styles[i];
        EXPECT_EQ(MeasureFontFile(L"Arial", bold, italic).stem(), faces[i]) << bold << italic;
    }
    const std::wstring text = L"Bold and italic";
    EXPECT_GT(Measure(text, L"Arial", 10, true, true).width, Measure(text, L"Arial", 10, false, true).width);
    EXPECT_GT(Measure(text, L"Arial", 10, true, false).width, Measure(text, L"Arial", 10).width);
}

TEST(MeasureTextExtent, CountsTrailingSpacesAndWidestLine)
{
    const float space = 10 * 569 / 2048.0f;  // Arial's space advance at 10 pt
    EXPECT_NEAR(Measure(L"ab  ", L"Arial", 10).width - Measure(L"ab", L"Arial", 10).width, 2 * space, 1e-4f);
    EXPECT_NEAR(Measure(L"   ", L"Arial", 10).width, 3 * space, 1e-4f);

    const float cdef = Measure(L"cdef", L"Arial", 10).width;
    for (const wchar_t* text : {L"ab\ncdef", L"cdef\r\nab", L"ab\rcdef\n"})
        EXPECT_FLOAT_EQ(Measure(text, L"Arial", 10).width, cdef) << text;
}

TEST(MeasureTextExtent, MissingCharactersTakeTheFontsOwnBox)
{
    // No other font stands in: CJK text in Arial measures as two missing-glyph
    // boxes, like two characters no font has, and not as full-width ideographs.
    const float cjk = Measure(L"中文", L"Arial", 10).width;
    EXPECT_FLOAT_EQ(cjk, Measure(L"\U000F0000\U000F0001", L"Arial", 10).width);
    EXPECT_GT(cjk, 0);
    EXPECT_NE(cjk, 20.0f);
}

// Readers join right-to-left letters and show a letter the font lacks in a
// font that has it: measured letter by letter in missing-glyph boxes, an
// Arabic word came out far wider than shown, and fitting it into its box on
// the page squeezed it until it overprinted itself.
TEST(MeasureTextExtent, RightToLeftTextIsMeasuredAsReadersShapeIt)
{
    const std::wstring word = L"\u062D\u0628\u064A\u0628\u064A";  // the letters of "habibi"
    const std::wstring pointed = L"\u062D\u064E\u0628\u064A\u0628\u064A";  // with a vowel sign
    const float joined = Measure(word, L"Times New Roman", 12).width;
    float apart = 0;
    for (const wchar_t letter : word)
        apart += Measure(std::wstring(1, letter), L"Times New Roman", 12).width;
    EXPECT_GT(joined, 0);
    EXPECT_LT(joined, 0.8f * apart) << "joined forms are narrower than single letters";
    EXPECT_FLOAT_EQ(Measure(pointed, L"Times New Roman", 12).width, joined) << "a vowel sign takes no room";
    // Not the missing-glyph boxes of the family's own font.
    EXPECT_NE(Measure(L"\u0628", L"Times New Roman", 12).width,
              Measure(L"\U000F0000", L"Times New Roman", 12).width);
    // Other text measures as before: advance by advance, no kerning.
    EXPECT_FLOAT_EQ(Measure(L"AVAV", L"Times New Roman", 12).width, 2 * Measure(L"AV", L"Times New Roman", 12).width);
}

TEST(MeasureTextExtent, ChineseFamiliesResolveToACjkFontWithTheirCorrections)
{
    const std::filesystem::path cjkFont = MeasureFontFile(L"AR PL UMing CN", false, false);
    ASSERT_FALSE(cjkFont.empty());
    for (const wchar_t* family : {L"宋体", L"SimSun", L"Arial Unicode MS"}) {
        EXPECT_EQ(MeasureFontFile(family, false, false), cjkFont) << family;
        EXPECT_EQ(MeasureFontFile(family, true, true), cjkFont) << family;
        EXPECT_FLOAT_EQ(Measure(L"中文", family, 10).width, 20.0f) << family;
    }

    const float cjkHeight = Measure(L"中", L"AR PL UMing CN", 10).height;
    EXPECT_EQ(Measure(L"中", L"宋体", 10).height, 13.0f);
    EXPECT_EQ(Measure(L"中", L"宋体", 7.5f).height, 7.5f * 1.3f);
    EXPECT_FLOAT_EQ(Measure(L"中", L"Arial Unicode MS", 10).height, cjkHeight + 4.0f);
    // The corrections go by the exact name only.
    EXPECT_FLOAT_EQ(Measure(L"中", L"SimSun", 10).height, cjkHeight);
}

TEST(MeasureTextExtent, FamiliesWithoutAFontAndSizesWithoutAnExtent)
{
    struct Case {
        const wchar_t* family;
        float size;
        Extent expected;
    };
    const Case cases[] = {
        {L"", 12, {0, 10}},
        {L"Arial", 0, {0, 0}},
        {L"Arial", -3, {0, 0}},
        {L"宋体", 0, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Measure(L"text", c.family, c.size), c.expected) << c.family << " " << c.size;

    // A family nobody has is measured in the best match fontconfig offers.
    const Extent unknown = Measure(L"text", L"No Such Family: Q-9", 12);
    EXPECT_GT(unknown.width, 0);
    EXPECT_GT(unknown.height, 0);
    EXPECT_FALSE(MeasureFontFile(L"No Such Family: Q-9", false, false).empty());
}

TEST(MeasureTextExtentOcr, GivesTheSameResults)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* family;
        float size;
        bool bold;
        bool italic;
    };
    const Case cases[] = {
        {L"Line of text ", L"Times New Roman", 11, false, true},
        {L"中文 text", L"宋体", 9, true, false},
        {L"x", L"Arial Unicode MS", 10, false, false},
        {L"x", L"", 10, false, false},
        {L"x", L"Arial", 0, true, true},
    };
    for (const auto& c : cases) {
        const Extent normal = Measure(c.text, c.family, c.size, c.bold, c.italic);
        Extent ocr{55, 66};
        EXPECT_TRUE(MeasureTextExtentOcr(c.text, c.family, c.size, c.bold, c.italic, ocr.width, ocr.height));
        EXPECT_EQ(ocr, normal) << c.family;
    }
}

TEST(MeasureTextExtent, ThreadsMeasuringAtOnceAgree)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* family;
        bool bold;
        bool italic;
    };
    const Case cases[] = {
        {L"Threads measure together", L"Arial", false, false},
        {L"Threads measure together", L"Courier New", true, false},
        {L"Threads measure together", L"Calibri", false, true},
        {L"Threads measure together", L"Times New Roman", true, true},
        {L"中文字体", L"宋体", false, false},
        {L"Unknown", L"Unknown Family 7", false, false},
        // Shaped, partly in a font that holds what the family's font lacks.
        {L"habibi \u062D\u064E\u0628\u064A\u0628\u064A", L"Times New Roman", false, false},
        {L"\u05E9\u05DC\u05D5\u05DD", L"Arial", true, false},
    };
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::vector<std::vector<Extent>> results(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();  // first use of the fonts happens in all threads at once
            for (int round = 0; round < kRounds; ++round)
                for (size_t i = 0; i < std::size(cases); ++i) {
                    const auto& c = cases[(i + t) % std::size(cases)];
                    Extent e;
                    MeasureTextExtent(c.text, c.family, 10.5f, c.bold, c.italic, e.width, e.height);
                    results[t].push_back(e);
                }
        });
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t)
        for (size_t k = 0; k < results[t].size(); ++k) {
            const auto& c = cases[(k % std::size(cases) + t) % std::size(cases)];
            ASSERT_EQ(results[t][k], Measure(c.text, c.family, 10.5f, c.bold, c.italic)) << c.family << " " << t;
        }
}

TEST(MeasureTextExtent, ThreadsOneAfterAnotherMeasureAlike)
{
    // Each thread measures with faces of its own, which the next thread takes
    // over when it ends.
    const std::wstring text = L"Words one thread after another";
    const Extent here = Measure(text, L"Arial", 11, true, false);
    for (int round = 0; round < 3; ++round) {
        Extent there;
        std::thread([&] { there = Measure(text, L"Arial", 11, true, false); }).join();
        EXPECT_EQ(there, here) << round;
    }
    std::vector<Extent> side(4);
    std::vector<std::thread> threads;
    for (Extent& extent : side)
        threads.emplace_back([&text, &extent] { extent = Measure(text, L"Arial", 11, true, false); });
    for (std::thread& thread : threads)
        thread.join();
    for (const Extent& extent : side)
        EXPECT_EQ(extent, here);
}
