// Which way a text reads. Pure functions over wide text; any thread.
#pragma once

#include <string>

// True when `text` holds letters of a right-to-left script (Hebrew, Arabic,
// Syriac, Thaana and their kin, presentation forms included) and no
// left-to-right letter: the writers mark such a word as right-to-left so
// that readers lay its characters out from the right. Digits, punctuation
// and spaces count for neither side.
bool IsRightToLeftText(const std::wstring& text);

// How many letters of a text read right to left and how many left to right.
// Marks, digits, punctuation and spaces count for neither side.
struct LetterDirections {
    int rightToLeft = 0;
    int leftToRight = 0;
    LetterDirections& operator+=(const LetterDirections& other);
    bool operator==(const LetterDirections&) const = default;
};
LetterDirections CountLetterDirections(const std::wstring& text);

// True when a text of these letters reads mainly right to left: more of its
// letters are right-to-left ones than left-to-right ones. A paragraph so
// marked is laid out from the right by readers.
bool IsMainlyRightToLeft(const LetterDirections& letters);
