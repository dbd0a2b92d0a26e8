// The codes of a Type 3 font whose encodings name one glyph procedure: the
// library loads the procedure anew for each code and prepares a drawing of
// it for each, so that a few kilobytes of file (256 codes on one procedure
// of 200,000 segments) hold a gigabyte. While a Type 3 font's procedures
// load on a thread (Type3ProcedureLoad), a stream the font names again is
// the one loaded first; a glyph whose procedure is another's already
// prepared shares that drawing (SharePreparedType3Glyph). A font's
// procedures hold at most kMostType3ProcedureBytes: one past them is left
// out, its glyph drawn as nothing and said as a glyph drawn short
// (MarkType3GlyphsCutShort, by the caller of End). One thread; any thread may have its own load
// open.
#pragma once

#include "engine/devices/Fitz.h"

#include <bitset>
#include <cstddef>

// The most the distinct procedures of one Type 3 font may take loaded; the
// drawings prepared of them take about as much again.
constexpr std::size_t kMostType3ProcedureBytes = std::size_t{64} << 20;

// Open while the library loads the procedures of the Type 3 font `dict`
// (nothing for another font), until the glyphs are prepared or the load
// ends; the streams it shares hold a reference each until then. Must be
// ended on its thread with End, from a frame the library does not jump
// over; Begin and End never raise.
namespace Type3ProcedureLoad {
void Begin(fz_context* ctx, pdf_obj* dict) noexcept;
// Ends the load; once the font `font` (may be null) holds its procedures,
// the codes whose procedures were left out, for their glyphs to be marked
// drawn short once prepared.
std::bitset<256> End(const fz_font* font = nullptr) noexcept;
}  // namespace Type3ProcedureLoad

// Prepares the glyph `gid` of the Type 3 font `font` with the drawing
// another of its glyphs of the same procedure was prepared with (its flags
// and box with it): true when one was, false when the glyph is to be
// prepared by the library.
bool SharePreparedType3Glyph(fz_context* ctx, fz_font* font, int gid) noexcept;

// What the procedures of the Type 3 font `font` hold, each loaded stream
// once, and the drawings prepared of them, taken to hold about as much.
std::size_t Type3ProcedureBytes(const fz_font* font) noexcept;
