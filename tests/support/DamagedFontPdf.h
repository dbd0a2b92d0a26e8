// A one-page PDF whose text is set in an embedded TrueType font (Liberation
// Sans, WinAnsi encoded) whose font program is damaged in one of the ways
// broken producers and damaged files show, beside a line in a standard font.
// The characters of such a font still come from its encoding, so a reader
// keeps every word. Failures throw PdfError, as the other fixtures do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pwtest {

enum class FontDamage {
    None,
    // The program's table directory has lost its character maps and glyph
    // names: it loads, but maps no code to a glyph.
    CharacterMapsLost,
    // The stream says it is deflated, and its bytes are not: the library
    // reads nothing of the program and stands another font in.
    DataDoesNotInflate,
    // The program's bytes are of no format the font library knows.
    UnknownFormat,
    // Only the program's first kilobyte is there.
    CutShort,
};

// The page's text, as the fixture writes it, line by line; the last line is
// in Helvetica.
extern const char* const kDamagedFontLines[4];

std::vector<std::uint8_t> DamagedFontPdf(FontDamage damage);

}  // namespace pwtest
