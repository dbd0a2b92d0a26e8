#include "engine/model/TextDirection.h"

#include "engine/model/Encoding.h"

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
