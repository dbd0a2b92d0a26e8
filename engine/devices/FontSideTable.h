// What the word extraction needs to know about a font beyond the library's
// font record: the PDF base-font name and whether its glyph names were
// decoded (which changes how the text device measures its glyphs). Keyed by
// the library's font; the table holds a reference to each font (and to its
// PDF description, so the library's store keeps handing the interpreter the
// same decoded font). The context must outlive the table; one thread uses it.
#pragma once

#include "engine/devices/Fitz.h"
#include "engine/devices/FitzHandle.h"
#include "model/FontNames.h"

#include <string>
#include <unordered_map>
#include <vector>

struct FontSideInfo {
    bool decodedGlyphNames = false;
    std::string baseFontName;  // the font dictionary's BaseFont, at most 31 bytes
    // The width the PDF gives the font's space glyph, in text space units at
    // size 1; 0 when the font has no space the PDF measures.
    float spaceWidth = 0.0f;
    FontClass fontClass = FontClass::Unknown;
    bool operator==(const FontSideInfo&) const = default;
};

class FontSideTable {
public:
    explicit FontSideTable(fz_context* ctx) : ctx_(ctx) {}
    FontSideTable(const FontSideTable&) = delete;
    FontSideTable& operator=(const FontSideTable&) = delete;

    // Null for a font the table does not know.
    const FontSideInfo* Find(const fz_font* font) const;
    // Adds or replaces the entry of `font`, taking references to `font` and to
    // `desc` (may be null). Throws std::bad_alloc only.
    void Add(fz_font* font, pdf_font_desc* desc, const FontSideInfo& info);
    size_t Size() const { return info_.size(); }

private:
    fz_context* ctx_;
    std::unordered_map<const fz_font*, FontSideInfo> info_;
    std::vector<FontHandle> fonts_;
    std::vector<FontDescHandle> descriptions_;
};

// Loads every font that the page's resources name (forms, patterns, Type 3
// glyphs and annotation appearances included), decodes the glyph names of
// simple fonts into the library's loaded font description, and enters each
// font into `table`. A font the library cannot load is left out; the
// interpreter reports it when it meets it. Never throws out of the library.
void CollectPageFonts(fz_context* ctx, pdf_page* page, FontSideTable& table);
