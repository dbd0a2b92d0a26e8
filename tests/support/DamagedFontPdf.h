// A one-page PDF whose text is set in an embedded TrueType font (Liberation
// Sans, WinAnsi encoded, or as an Identity-H CID font) whose font program is
// damaged in one of the ways broken producers and damaged files show, and
// whose widths may be absurd, beside a line in a standard font. Each line is
// a text object of its own. The font's descriptor gives an extent (999 and
// -499) other than the program's own. The characters of such a font still
// come from its encoding, so a reader keeps every word. Failures throw
// PdfError, as the other fixtures do.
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
    // The table of glyph locations is zeroed: the program loads, and every
    // glyph in it is empty.
    GlyphLocationsLost,
    // The glyph count of the program's header says 1, as an overwritten
    // header may: no glyph but the empty one can be read.
    GlyphCountLost,
};

// How the simple font's /Widths, /FirstChar and /LastChar go wrong.
enum class WidthDamage {
    None,
    // 1,000,000 widths, /LastChar as far: the font's own, then zeros.
    MillionWidths,
    // /LastChar 2000000000 over the font's own widths.
    HugeLastChar,
    // Every width 0.
    Zero,
    // Every width a number far beyond any real one (1e30).
    NotANumber,
    // /FirstChar and /LastChar swapped: the first past the last.
    FirstCharPastLastChar,
};

enum class DamagedFontKind {
    Simple,
    Cid,
    // A CID font without /W: every glyph 1000 units wide by its default.
    CidWithoutWidths,
    // A CID font whose /W gives every glyph a width of a million units.
    CidHugeWidths,
    // A CID font without /W whose default width (/DW) is a million units.
    CidHugeDefaultWidth,
    // A CID font whose /W gives every CID the width 1e30, written so: no
    // number a PDF reader takes, in one range over all of them.
    CidAbsurdWidthRange,
    // The same range of width -1e30.
    CidNegativeAbsurdWidthRange,
    // A CID font whose /W gives every glyph its own width, negated.
    CidNegativeWidths,
};

// The page's text, as the fixture writes it, line by line; the last line is
// in Helvetica.
extern const char* const kDamagedFontLines[4];

std::vector<std::uint8_t> DamagedFontPdf(FontDamage damage, WidthDamage widths = WidthDamage::None,
                                         DamagedFontKind kind = DamagedFontKind::Simple);

}  // namespace pwtest
