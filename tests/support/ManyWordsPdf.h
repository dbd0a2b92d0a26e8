// Pages of more text than a page may hold (kConvertedPageText): many small
// words, each a text object of its own, as a hostile file or a program that
// draws word by word writes them; or one text object of very many letters.
// Each page opens with the words "Opening words" and ends with the word
// "Final", so that what a cut page kept can be read back.
#pragma once

#include <filesystem>

namespace pwtest {

// One letter page of `words` text objects: "Opening words" first, then the
// letter "a" in a grid 3 points apart (over again past its 45600 places),
// then "Penultimate" and "Final", the last two of the page's text. All but
// the first lie inside a clip of the page, so that a cut among them finds a
// clip open.
void SaveManyWordsPdf(const std::filesystem::path& path, int words);

// One letter page of three text objects: "Opening words", a row of `glyphs`
// letters "x", and "Final".
void SaveLongTextPdf(const std::filesystem::path& path, int glyphs);

}  // namespace pwtest
