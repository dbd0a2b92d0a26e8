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
