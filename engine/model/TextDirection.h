// Which way a text reads. Pure functions over wide text; any thread.
#pragma once

#include <string>

// True when `text` holds letters of a right-to-left script (Hebrew, Arabic,
// Syriac, Thaana and their kin, presentation forms included) and no
// left-to-right letter: the writers mark such a word as right-to-left so
// that readers lay its characters out from the right. Digits, punctuation
// and spaces count for neither side.
bool IsRightToLeftText(const std::wstring& text);
