// Which way a text reads. Pure functions over wide text; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

// True for a combining mark (accents, Hebrew points, Arabic vowel signs):
// it belongs to a base letter and is read right after it.
bool IsCombiningMark(wchar_t c);

// The order in which the characters of a right-to-left word are read, given
// the word's characters in the order they stand on the page from left to
// right: indexes into `text`. Runs of digits (with single separators between
// them) keep their own order, every other character reads from the right,
// and a combining mark stays after the letter it belongs to: the one before
// it, or the one after it where `markOfNext[i]` says so (may be empty). The
// same rule turns reading order back into page order.
std::vector<std::size_t> RightToLeftReadingOrder(const std::wstring& text, const std::vector<bool>& markOfNext = {});
