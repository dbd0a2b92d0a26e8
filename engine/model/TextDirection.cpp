#include "engine/model/TextDirection.h"

namespace {

bool IsRightToLeftLetter(wchar_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) ||    // Hebrew to Arabic Extended-A
           (c >= 0xFB1D && c <= 0xFDFF) ||    // Hebrew and Arabic presentation forms A
           (c >= 0xFE70 && c <= 0xFEFE) ||    // Arabic presentation forms B
           (c >= 0x10800 && c <= 0x10FFF) ||  // historic right-to-left scripts
           (c >= 0x1E800 && c <= 0x1EFFF);    // Mende Kikakui to Arabic mathematical symbols
}

// Letters outside the right-to-left blocks read left to right. Without a
// locale the C library knows only ASCII letters, so anything from Latin-1 on
// that is no digit, space or punctuation of the general blocks counts too.
bool IsLeftToRightLetter(wchar_t c)
{
    if (c < 0x80)
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
    if (c < 0xC0 || (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || c == 0xFEFF || c == 0xFFFD)
        return false;
    return !IsRightToLeftLetter(c) && !(c >= 0x0300 && c <= 0x036F);  // combining marks go with any letter
}

// Vowel points and other marks sit on a letter and are no letter of their
// own; the Arabic digits and punctuation count for no side either.
bool IsRightToLeftNonLetter(wchar_t c)
{
    if ((c >= 0x0660 && c <= 0x066D) || (c >= 0x06F0 && c <= 0x06F9) || c == 0x060C || c == 0x061B ||
        c == 0x061F || c == 0x06D4)
        return true;
    return (c >= 0x0591 && c <= 0x05C7 && c != 0x05BE && c != 0x05C0 && c != 0x05C3 && c != 0x05C6) ||
           (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06ED && c != 0x06DD && c != 0x06DE && c != 0x06E5 && c != 0x06E6 && c != 0x06E9);
}

}  // namespace

bool IsRightToLeftText(const std::wstring& text)
{
    bool rightToLeft = false;
    for (const wchar_t c : text) {
        if (IsRightToLeftLetter(c))
            rightToLeft = true;
        else if (IsLeftToRightLetter(c))
            return false;
    }
    return rightToLeft;
}

LetterDirections& LetterDirections::operator+=(const LetterDirections& other)
{
    rightToLeft += other.rightToLeft;
    leftToRight += other.leftToRight;
    return *this;
}

LetterDirections CountLetterDirections(const std::wstring& text)
{
    LetterDirections letters;
    for (const wchar_t c : text) {
        if (IsRightToLeftLetter(c)) {
            if (!IsRightToLeftNonLetter(c))
                ++letters.rightToLeft;
        } else if (IsLeftToRightLetter(c)) {
            ++letters.leftToRight;
        }
    }
    return letters;
}

bool IsMainlyRightToLeft(const LetterDirections& letters)
{
    return letters.rightToLeft > letters.leftToRight;
}
