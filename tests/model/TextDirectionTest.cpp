#include "model/TextDirection.h"

#include "model/Encoding.h"

#include <gtest/gtest.h>

TEST(TextDirection, RightToLeftLettersWithNoLeftToRightOne)
{
    const struct {
        const wchar_t* text;
        bool rightToLeft;
    } cases[] = {
        {L"\u062D\u064E\u0628\u064A\u0628\u064A", true},  // Arabic with a vowel mark
        {L"\u05E9\u05DC\u05D5\u05DD", true},               // Hebrew
        {L"\uFEE5\uFE8E\uFEC4", true},                     // presentation forms, as shaped PDFs hold them
        {L"\u061F\u062A\u0646\u0627", true},               // Arabic question mark in front
        {L"(\u05D0\u05D1)", true},                         // brackets take either side
        {L"\u0627\u0644 2024", true},                      // digits too
        {L"habibi", false},
        {L"habibi\u062D\u0628", false},                    // mixed: the word reads as its Latin part does
        {L"\u00E9t\u00E9", false},
        {L"\u4E2D\u6587", false},
        {L"2024", false},
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsRightToLeftText(c.text), c.rightToLeft) << WStringToUtf8(c.text);
}

// A paragraph's side is decided on its letters: marks, digits and punctuation
// of either script count for neither side.
TEST(TextDirection, LettersOfEachSideAndWhichOneLeads)
{
    const struct {
        const wchar_t* text;
        LetterDirections letters;
        bool mainlyRightToLeft;
    } cases[] = {
        {L"\u062D\u064E\u0628\u064A\u0628\u064A habibi", {5, 6}, false},  // the vowel mark is no letter
        {L"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 PDF", {8, 3}, true},
        {L"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD", {4, 0}, true},  // Hebrew with points
        {L"\u0661\u0662\u0663 \u060C\u061F 2024 ...", {0, 0}, false},   // digits and punctuation only
        {L"ab \u0627\u0628", {2, 2}, false},                              // a tie stays left to right
        {L"", {0, 0}, false},
    };
    for (const auto& c : cases) {
        const LetterDirections letters = CountLetterDirections(c.text);
        EXPECT_EQ(letters, c.letters) << WStringToUtf8(c.text);
        EXPECT_EQ(IsMainlyRightToLeft(letters), c.mainlyRightToLeft) << WStringToUtf8(c.text);
    }
    LetterDirections sum{1, 2};
    sum += LetterDirections{3, 4};
    EXPECT_EQ(sum, (LetterDirections{4, 6}));
}

// Page order (left to right) to reading order: letters read from the right,
// numbers keep their own order, marks stay after their letter, and the same
// rule leads back.
TEST(TextDirection, RightToLeftReadingOrderOfPageOrder)
{
    const struct {
        const wchar_t* page;
        const wchar_t* reading;
    } cases[] = {
        {L"\u0645\u0627\u0644\u0633", L"\u0633\u0644\u0627\u0645"},  // salam
        {L"\u064A\u0628\u064A\u0628\u062D\u064E", L"\u062D\u064E\u0628\u064A\u0628\u064A"},  // mark after its letter
        {L"\u05DD\u05D5\u05DC\u05E9", L"\u05E9\u05DC\u05D5\u05DD"},  // Hebrew
        {L"2024\u0629\u0646\u0633", L"\u0633\u0646\u0629""2024"},   // a number keeps its digits' order
        {L"3.14\u0640", L"\u0640""3.14"},                            // one separator stays inside the number
        {L"\u0661\u0662\u0628", L"\u0628\u0661\u0662"},               // Arabic-Indic digits too
        {L"\u0628", L"\u0628"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        const std::wstring page = c.page;
        std::wstring reading;
        for (const std::size_t i : RightToLeftReadingOrder(page))
            reading += page[i];
        EXPECT_EQ(reading, c.reading) << WStringToUtf8(page);
        std::wstring back;
        for (const std::size_t i : RightToLeftReadingOrder(reading))
            back += reading[i];
        EXPECT_EQ(back, page) << WStringToUtf8(page);
    }
}

// A mark that a producer drew before its letter belongs to the letter after it.
TEST(TextDirection, MarkOfTheNextLetter)
{
    const std::wstring page = L"\u064A\u064E\u062D";  // fatha drawn before the ha it sits on
    std::wstring reading;
    for (const std::size_t i : RightToLeftReadingOrder(page, {false, true, false}))
        reading += page[i];
    EXPECT_EQ(reading, L"\u062D\u064E\u064A");
}
