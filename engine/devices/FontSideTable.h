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

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The width the PDF gives one code of a simple font, under the glyph and the
// character the library shows that code with.
struct PdfGlyphWidth {
    int gid = 0;
    int ucs = 0;
    float width = 0.0f;  // text space units at size 1
    bool operator==(const PdfGlyphWidth&) const = default;
};

struct FontSideInfo {
    bool decodedGlyphNames = false;
    std::string baseFontName;  // the font dictionary's BaseFont, at most 31 bytes
    // The width the PDF gives the font's space glyph, in text space units at
    // size 1; 0 when the font has no space the PDF measures.
    float spaceWidth = 0.0f;
    FontClass fontClass = FontClass::Unknown;
    // The font's embedded program cannot serve: the library stood another
    // font in for it, or the program was kept and maps none of the font's
    // codes to a glyph, holds no glyph beside the empty one or gives no
    // glyph an outline. Its text is still the PDF's (encoding and ToUnicode); only its glyph shapes
    // are lost, so its glyphs are measured with the PDF's widths, where the
    // PDF gives sane ones.
    bool programDamaged = false;
    // Of a damaged program: whether the library drew its glyphs with another
    // font; otherwise they are drawn blank.
    bool programReplaced = false;
    // Widths the PDF gives that could not place the font's glyphs were
    // replaced by widths that can, before any text was shown with it.
    bool widthsMended = false;
    float ascent = 0.0f;   // the descriptor's, at size 1; read when programDamaged
    float descent = 0.0f;
    // Of a damaged font: the width the PDF gives glyphs it lists no width
    // for, at size 1.
    float defaultWidth = 0.0f;
    // Of a damaged font: its codes' widths, ordered by glyph and then
    // character (a CID font's under character 0).
    std::vector<PdfGlyphWidth> widths;
    bool operator==(const FontSideInfo&) const = default;
};

// The advance, at size 1, the PDF gives a glyph of a font whose program is
// damaged (`info.programDamaged`), found by the glyph and the character it
// shows: the simple font's code width, a CID font's glyph width, else the
// library's width table.
float PdfGlyphAdvance(fz_font* font, const FontSideInfo& info, int gid, int ucs);

// Whether a width, in thousandths of the text size, can place a glyph: a
// number above 0 and below a few ems. 0 counts for a mark that combines
// with the letter before it.
bool IsSaneGlyphWidth(float width, int ucs);

class FontSideTable {
public:
    explicit FontSideTable(fz_context* ctx) : ctx_(ctx) {}
    FontSideTable(const FontSideTable&) = delete;
    FontSideTable& operator=(const FontSideTable&) = delete;

    // Null for a font the table does not know.
    const FontSideInfo* Find(const fz_font* font) const;
    // Adds or replaces the entry of `font`, taking references to `font` and to
    // `desc` (may be null), and asks the watch of a new font's bytes. Throws
    // std::bad_alloc only.
    void Add(fz_font* font, pdf_font_desc* desc, const FontSideInfo& info);
    size_t Size() const { return info_.size(); }
    // How many of the fonts entered have a damaged program, and of those
    // how many the library replaced by another font.
    int DamagedPrograms() const { return damagedPrograms_; }
    int ReplacedPrograms() const { return replacedPrograms_; }
    // How many of the fonts entered with a sound program had widths that
    // could not place its glyphs, and were given others.
    int MendedWidths() const { return mendedWidths_; }
    // What the fonts entered hold while the table keeps them: each its
    // program's data (a Type 3 font's procedures and the drawings prepared of
    // them) and a face of the font library about it.
    size_t HeldBytes() const { return heldBytes_; }

    // What one font is taken to hold beside its program's data, measured on
    // pages selecting thousands of fonts: about 50 KB a face.
    static constexpr size_t kBytesPerFont = 64u << 10;

    // Asked, once a font is entered, whether the page may hold what its
    // fonts hold now (it may wait for room); once it answers false,
    // HoldRefused tells so and the font's load fails.
    void WatchHeldBytes(std::function<bool()> watch) { watch_ = std::move(watch); }
    bool HoldRefused() const { return holdRefused_; }

private:
    fz_context* ctx_;
    size_t heldBytes_ = 0;
    int damagedPrograms_ = 0;
    int replacedPrograms_ = 0;
    int mendedWidths_ = 0;
    std::function<bool()> watch_;
    bool holdRefused_ = false;
    std::unordered_map<const fz_font*, FontSideInfo> info_;
    std::vector<FontHandle> fonts_;
    std::vector<FontDescHandle> descriptions_;
};

struct GlyphNameBuffer;

// The collection of one page's fonts on the thread that records it: while it
// lives, every font the library's interpreter loads on this thread (the
// page's own, its forms', patterns', Type 3 glyphs' and annotation
// appearances') has the glyph names of a simple font decoded into the
// library's loaded font description the moment it is loaded, before any text
// is shown with it, and is entered into the table. A font the page names but
// never selects is not loaded at all. A font the library cannot load is left
// out; the interpreter reports it. Collections nest; the innermost one takes
// the fonts. Made by CollectPageFonts; it must end on the thread it began on.
class FontCollection {
public:
    ~FontCollection();
    FontCollection(const FontCollection&) = delete;
    FontCollection& operator=(const FontCollection&) = delete;

    // The library's loading of a font, routed through the collection; may
    // raise the library's error. Called by the wrap of `pdf_load_font`.
    pdf_font_desc* Load(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, pdf_obj* dict);
    // Enters the Type 3 font being loaded before its glyphs are run, so that
    // it is decoded before the fonts its glyphs use.
    void EnterType3(fz_context* ctx, pdf_font_desc* desc) noexcept;

private:
    friend FontCollection CollectPageFonts(fz_context* ctx, pdf_page* page, FontSideTable& table);
    FontCollection(FontSideTable* table, std::unique_ptr<GlyphNameBuffer> names);
    // Decodes `desc`, loaded from `dict`, and enters it unless the table has
    // it already. False when memory runs out.
    bool Enter(fz_context* ctx, pdf_obj* dict, pdf_font_desc* desc) noexcept;

    FontSideTable* table_;  // null: collects nothing
    std::unique_ptr<GlyphNameBuffer> names_;
    FontCollection* outer_ = nullptr;
    pdf_obj* loading_ = nullptr;  // the dictionary of the font the library is loading
};

// Begins collecting the fonts of `page`, which this thread is about to run,
// into `table` (see FontCollection). Null `page` (not a PDF page): the
// collection takes nothing. Throws std::bad_alloc only.
[[nodiscard]] FontCollection CollectPageFonts(fz_context* ctx, pdf_page* page, FontSideTable& table);
