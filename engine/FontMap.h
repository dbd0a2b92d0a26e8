// Maps the base-font names of a PDF to font families that word processors
// know. The family table is fixed and read-only; each engine that converts
// pages owns its CFontMap and calls it from its own thread only.
#pragma once

#include "model/FontNames.h"

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

// One known font family. A face string holds the output name when the family
// has that face and is empty when it has not; only the emptiness matters.
struct FontFamilyEntry {
    std::wstring familyName;      // the first search key
    std::wstring postScriptName;  // the second search key
    std::wstring outputName;      // the name written to the output
    std::wstring regularFace;
    std::wstring boldFace;
    std::wstring italicFace;
    std::wstring boldItalicFace;

    bool operator==(const FontFamilyEntry&) const = default;
};

constexpr size_t kFontFamilyCount = 89;

// The known families in search order: where one family's name holds another's
// ("Arial Black" and "Arial"), the row that must win comes first.
extern const std::array<FontFamilyEntry, kFontFamilyCount> g_fontFamilyTable;

// The name without a subset prefix: a name longer than 7 characters whose
// seventh character is '+' loses its first seven characters.
std::wstring StripSubsetPrefix(const std::wstring& name);

// The families the standard fonts of PDF go to (serif, sans, fixed pitch,
// symbols), those most documents are measured in, the default first.
std::vector<std::wstring> StandardFontFamilies();

class CFontMap {
public:
    CFontMap();

    // Returns the output font name for a PDF font name and sets `familyName`
    // to it. A known family clears a requested bold or italic that it has no
    // face for. A font the table does not know goes to the family of its class
    // (Arial, Times New Roman, Courier New) when it is a standard font or one
    // of their well-known twins, or when `declaredClass` tells its class and
    // `text` is not East Asian; otherwise it gives the default font, or the
    // East Asian default when `text` holds a character from U+3000 up, and
    // leaves the style as it came.
    std::wstring MapFontName(const std::wstring& pdfFontName, std::wstring& familyName, bool& bold, bool& italic,
                             const std::wstring& text, FontClass declaredClass = FontClass::Unknown) const;

    std::vector<FontFamilyEntry> families;  // copies of g_fontFamilyTable, in order; not changed once mapping began
    std::wstring defaultFont;
    std::wstring eastAsianDefaultFont;

private:
    // The family each name (without subset prefix) matched by its name, as
    // an index into `families`; its size when none.
    mutable std::unordered_map<std::wstring, std::ptrdiff_t> namedFamilies_;
};
