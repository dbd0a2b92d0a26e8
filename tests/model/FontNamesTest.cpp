/*
 * Runs tables of font names through the bold and italic checks and prints the name when an answer
 * differs from the expected flag.
 */
#include "model/FontNames.h"

#include <gtest/gtest.h>

#include <string>

TEST(FontNames, Bold)
{
    // The last row is a tag with no name behind it: its "BD" goes with the tag and nothing is left
    // to match.
    const std::pair<const char*, bool> cases[] = {
        {"Arial-BoldMT", true},
        {"ABCDEF+Arial-BoldMT", true},
        {"ABCDEF+FrutigerBd", true},      // "BD" after the subset tag
        {"ABCDBD+Frutiger", false},       // "BD" only inside the dropped tag
        {"FrutigerBd", true},
        {"arial,bold", true},
        {"Helvetica", false},
        {"BD", true},
        {"", false},
        {"XYZBDE+", false},
    };
    for (const auto& [name, bold] : cases)
        EXPECT_EQ(IsBoldFontName(name), bold) << name;
}

TEST(FontNames, Italic)
{
    // Matching ignores case, and "BoldObliqu" counts although its final "e" is missing.
    const std::pair<const char*, bool> cases[] = {
        {"Helvetica-Oblique", true},
        {"ABCDEF+Times-Italic", true},
        {"TIMES-ITALIC", true},
        {"Arial,italic", true},
        {"CourierNew-BoldObliqu", true},
        {"Times-Roman", false},
        {"Courier", false},
        {"", false},
    };
    for (const auto& [name, italic] : cases)
        EXPECT_EQ(IsItalicFontName(name), italic) << name;
}
