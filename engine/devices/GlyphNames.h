// Decoding of the glyph names of simple fonts that the standard glyph list
// does not know ("g65", "65", "G1F", "uni0041..."): many producers name glyphs
// by their codes. Reads and sets the thread's g_glyphNameScanDone and
// g_hexGlyphNames (the once-per-document decision whether such names are
// hexadecimal). Pure otherwise; nothing fails.
#pragma once

// The character of a glyph name from the standard glyph list, with the
// list's fallbacks for names beginning "uni", "u" or "a"; 0 when unknown.
// Anything after a period or an underscore is ignored.
int LookupGlyphName(const char* name);

// The character of a glyph name of TeX's math fonts: the glyph list's
// character for the name without its size ("uniontext", "parenleftBigg",
// "tildewide"), or a few names the list lacks ("mapsto", "vextendsingle");
// 0 when neither knows it.
int LookupTexGlyphName(const char* name);

// The code a name unknown to the glyph list stands for, or -1 when no rule
// matches; follows g_hexGlyphNames.
int DecodeUnknownGlyphName(const char* name);

// Sets g_hexGlyphNames when a name of the font looks like a hexadecimal code
// ("G1F", "1F": at least one of the two digits a letter a-f); marks the scan done.
void ScanGlyphNamesForHex(const char* const names[256]);

// Builds a simple font's code-to-character table from its glyph names (null
// where a code has none). `table` holds the library's values on entry: a code
// without a name becomes a space unless the library already found a
// character for it; a name no rule reads keeps the library's character, or
// else takes the one of TeX's math names (LookupTexGlyphName). Returns true when some name was decoded by a rule: the
// font's decoded-glyph-names flag.
bool ApplyGlyphNameRules(const char* const names[256], unsigned short table[256]);
