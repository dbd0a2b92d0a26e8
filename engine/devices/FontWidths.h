// The widths a font's glyphs are placed and measured with: the ones the PDF
// gives a font whose program is damaged (FontSideInfo::widths), and the
// mending of widths that cannot place a glyph (GiveSaneWidths). Private to
// FontSideTable.cpp, which reads a font's side info as the library loads it,
// and FontWidths.cpp.
#pragma once

#include "engine/devices/FontSideTable.h"

#include <vector>

namespace font_widths {

// What became of a font's embedded program.
enum class ProgramState { Sound, Replaced, GlyphsUnreadable };

// The widths the PDF gives the 256 codes of a simple font, by the glyph and
// character each is shown with; where two codes meet, the wider one, as the
// library's own width table keeps.
std::vector<PdfGlyphWidth> SimpleFontWidths(fz_context* ctx, pdf_font_desc* desc);

// The widths the PDF gives the glyphs of a CID font (its /W), under
// character 0, ordered by glyph; where two CIDs meet, the wider one.
std::vector<PdfGlyphWidth> CidFontWidths(fz_context* ctx, pdf_font_desc* desc);

// Gives every code of a simple font, and every CID of a CID font, a width
// that places its glyph where the PDF's cannot (FontWidths.cpp says from
// what). Whether a width was mended. May raise the library's error.
bool GiveSaneWidths(fz_context* ctx, pdf_obj* dict, pdf_font_desc* desc, ProgramState state);

}  // namespace font_widths
