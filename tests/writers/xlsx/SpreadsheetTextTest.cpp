/*
 * Checks the small text helpers behind the spreadsheet and CSV output: column letters, the
 * recognition and rewriting of numbers, digit strings and CSV quoting. Two pairs of functions are
 * held to one table each and must agree. The number helper edits its argument in place, while the
 * others return their result.
 */
#include "writers/xlsx/SpreadsheetText.h"

#include "model/Encoding.h"

#include <gtest/gtest.h>

TEST(ColumnLetters, NamesColumnsInA1Notation)
{
    const std::pair<std::uint32_t, const wchar_t*> cases[] = {
        {0, L"A"}, {25, L"Z"}, {26, L"AA"}, {27, L"AB"}, {51, L"AZ"}, {52, L"BA"},
        {675, L"YZ"}, {676, L"ZA"}, {701, L"ZZ"}, {702, L"AAA"}, {16383, L"XFD"},
    };
    // Columns count from 0 here. There is no letter for zero, so 25 is Z and 26 starts again at
    // AA. The last case, 16383, is the last column a worksheet can have.
    for (const auto& [column, letters] : cases) {
        EXPECT_EQ(StructColumnLetters(column), letters) << column;
        EXPECT_EQ(ColumnLetters(column), letters) << column;
    }
}

// A leading plus is dropped and a bare point gets a zero before it, but leading zeros stay. The
// text after the call is checked for rejected input too, which must come back untouched.
TEST(NormalizeNumberText, RewritesOnlyNumbers)
{
    struct Case {
        const wchar_t* text;
        bool number;
        const wchar_t* after;
    };
    const Case cases[] = {
        {L"12", true, L"12"},       {L"007", true, L"007"},     {L"-3.5", true, L"-3.5"},
        {L"+7", true, L"7"},        {L"+5", true, L"5"},        {L".5", true, L"0.5"},
        {L"-.5", true, L"-0.5"},    {L"5.", false, L"5."},      {L"1.2.3", false, L"1.2.3"},
        {L"1,000", false, L"1,000"}, {L"", false, L""},         {L"-", false, L"-"},
        // Not numbers, so not rewritten: the sign and the lone point stay.
        {L"+abc", false, L"+abc"},  {L".", false, L"."},        {L".x", false, L".x"},
        {L"12a", false, L"12a"},    {L"１２", false, L"１２"},
    };
    for (const Case& c : cases) {
        std::wstring text = c.text;
        EXPECT_EQ(NormalizeNumberText(text), c.number) << WStringToUtf8(c.text);
        EXPECT_EQ(text, c.after) << WStringToUtf8(c.text);
    }
}

// Only the ASCII digits count: a sign, a point, a blank or a full-width digit
// makes a text no digit string.
TEST(IsAllDigits, AcceptsOnlyNonEmptyAsciiDigitStrings)
{
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"007", true}, {L"0", true},    {L"1234567890", true}, {L"", false},  {L"12a", false},
        {L"-1", false}, {L"+1", false},  {L"1.5", false},       {L" 1", false}, {L"\uff11\uff12", false},
    };
    for (const auto& [text, digits] : cases) {
        EXPECT_EQ(IsAllDigits(text), digits) << WStringToUtf8(text);
        EXPECT_EQ(HasOnlyDigits(text), digits) << WStringToUtf8(text);
    }
}

TEST(CsvQuoted, DoublesQuotesAndKeepsLineBreaksInside)
{
    EXPECT_EQ(CsvQuoted(L""), L"\"\"");
    EXPECT_EQ(CsvQuoted(L"a"), L"\"a\"");
    EXPECT_EQ(CsvQuoted(L"say \"hi\""), L"\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvQuoted(L"\nline\n"), L"\"\nline\n\"");
}
