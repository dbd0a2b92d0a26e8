// PDF bytes whose text maps to other letters than it shows: for tests of text
// whose glyphs stand in page order but read otherwise (right-to-left letters,
// ligatures, glyphs mapped to nothing). Runs on the calling thread; failures
// throw PdfError as PdfFixtures.h does.
#pragma once

#include "tests/support/PdfFixtures.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pwtest {

// `pdf` with the ToUnicode map of its first page's first font replaced by one
// that maps the glyph of each character of `mapping` to the UTF-16 text given
// in hex ("" maps it to nothing); the font must encode glyph ids (Identity-H).
std::vector<std::uint8_t> WithToUnicode(const std::vector<std::uint8_t>& pdf,
                                        const std::vector<std::pair<char32_t, std::string>>& mapping);

}  // namespace pwtest
