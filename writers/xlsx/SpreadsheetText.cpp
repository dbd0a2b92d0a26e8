/*
 * Turns column numbers into letters, checks and normalizes number text, and quotes CSV fields.
 */
#include "writers/xlsx/SpreadsheetText.h"

// Counts from 0: 25 is "Z", 26 is "AA". For 27 the remainder 1 gives "B", then 27 / 26 - 1 = 0
// gives "A" in front, so "AB". The index is signed because -1 ends the loop.
std::wstring StructColumnLetters(std::uint32_t column)
{
    std::wstring letters;
    std::int64_t index = column;
    while (index >= 0) {
        letters.insert(letters.begin(), static_cast<wchar_t>(L'A' + index % 26));
        index = index / 26 - 1;
    }
    return letters;
}

bool HasOnlyDigits(const std::wstring& text)
{
    if (text.empty())
        return false;
    for (wchar_t c : text)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

// Drops a plus sign and fills in a missing leading zero: "+.5" becomes "0.5". "5." and "1.2.3" are
// refused, and the text is then left unchanged.
bool NormalizeNumberText(std::wstring& text)
{
    const bool negative = !text.empty() && text.front() == L'-';
    std::wstring body = text;
    if (!body.empty() && (body.front() == L'-' || body.front() == L'+'))
        body.erase(0, 1);

    const std::size_t point = body.find(L'.');
    if (point == std::wstring::npos) {
        if (!HasOnlyDigits(body))
            return false;
    } else {
        const std::wstring integer = point == 0 ? std::wstring(L"0") : body.substr(0, point);
        if (!HasOnlyDigits(integer) || !HasOnlyDigits(body.substr(point + 1)))
            return false;
        if (point == 0)
            body.insert(0, L"0");
    }
    text = negative ? L"-" + body : body;
    return true;
}

// Inner quotes are doubled, so a"b becomes "a""b".
std::wstring CsvQuoted(const std::wstring& text)
{
    std::wstring field = L"\"";
    for (wchar_t c : text) {
        if (c == L'"')
            field += L'"';
        field += c;
    }
    return field + L'"';
}
