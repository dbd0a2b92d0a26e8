#include "engine/devices/FontSideTable.h"

#include "engine/devices/DrawWork.h"
#include "engine/devices/FontWidths.h"
#include "engine/devices/GlyphNames.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/Type3Procedures.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

extern "C" pdf_font_desc* __real_pdf_load_font(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, pdf_obj* dict);
extern "C" void __real_pdf_load_type3_glyphs(fz_context* ctx, pdf_document* doc, pdf_font_desc* desc);

const FontSideInfo* FontSideTable::Find(const fz_font* font) const
{
    auto it = info_.find(font);
    return it == info_.end() ? nullptr : &it->second;
}

void FontSideTable::Add(fz_font* font, pdf_font_desc* desc, const FontSideInfo& info)
{
    fonts_.reserve(fonts_.size() + 1);
    descriptions_.reserve(descriptions_.size() + 1);
    auto [it, added] = info_.insert_or_assign(font, info);
    (void)it;
    if (!added)
        return;  // the references are held already
    if (info.programDamaged)
        ++damagedPrograms_;
    if (info.programDamaged && info.programReplaced)
        ++replacedPrograms_;
    if (info.widthsMended && !info.programDamaged)
        ++mendedWidths_;
    fonts_.emplace_back(ctx_, fz_keep_font(ctx_, font));
    if (desc)
        descriptions_.emplace_back(ctx_, pdf_keep_font(ctx_, desc));
    heldBytes_ += kBytesPerFont + (font && font->buffer ? font->buffer->len : 0) + Type3ProcedureBytes(font);
    if (watch_ && !holdRefused_)
        holdRefused_ = !watch_();
}

// Glyph names of the 256 codes of a simple font, as its encoding gives them,
// with the font program's own names for codes the encoding leaves open.
struct GlyphNameBuffer {
    char names[256][64];
    const char* pointers[256];
};

namespace {

using namespace font_widths;

void CopyName(GlyphNameBuffer* out, int code, const char* name)
{
    const size_t length = strnlen(name, sizeof out->names[code] - 1);
    std::memcpy(out->names[code], name, length);
    out->names[code][length] = 0;
    out->pointers[code] = out->names[code];
}

void ReadGlyphNames(fz_context* ctx, pdf_obj* dict, pdf_font_desc* desc, GlyphNameBuffer* out)
{
    const char* names[256] = {};
    const bool symbolic = (desc->flags & 4) != 0;
    const bool standardByDefault = !desc->is_embedded && !symbolic;
    pdf_obj* encoding = pdf_dict_get(ctx, dict, PDF_NAME(Encoding));
    if (pdf_is_name(ctx, encoding)) {
        pdf_load_encoding(names, pdf_to_name(ctx, encoding));
    } else if (pdf_is_dict(ctx, encoding)) {
        pdf_obj* base = pdf_dict_get(ctx, encoding, PDF_NAME(BaseEncoding));
        if (pdf_is_name(ctx, base))
            pdf_load_encoding(names, pdf_to_name(ctx, base));
        else if (standardByDefault)
            pdf_load_encoding(names, "StandardEncoding");
        pdf_obj* diff = pdf_dict_get(ctx, encoding, PDF_NAME(Differences));
        int code = 0;
        for (int i = 0, n = pdf_array_len(ctx, diff); i < n; ++i) {
            pdf_obj* item = pdf_array_get(ctx, diff, i);
            if (pdf_is_int(ctx, item)) {
                code = pdf_to_int(ctx, item);
            } else if (pdf_is_name(ctx, item)) {
                if (code >= 0 && code < 256)
                    names[code] = pdf_to_name(ctx, item);
                if (code < 256)  // names past the table are dropped; never overflow
                    ++code;
            }
        }
    } else if (standardByDefault) {
        pdf_load_encoding(names, "StandardEncoding");
    }
    for (int c = 0; c < 256; ++c) {
        out->pointers[c] = nullptr;
        if (names[c])
            CopyName(out, c, names[c]);
    }
    FT_Face face = desc->font ? static_cast<FT_Face>(fz_font_ft_face(ctx, desc->font)) : nullptr;
    if (!desc->is_embedded || !face || !FT_HAS_GLYPH_NAMES(face) || !desc->cid_to_gid)
        return;
    for (int c = 0; c < 256 && static_cast<size_t>(c) < desc->cid_to_gid_len; ++c) {
        const unsigned gid = desc->cid_to_gid[c];
        if (out->pointers[c] || gid == 0)
            continue;
        char name[64] = {};
        fz_lock(ctx, FZ_LOCK_FREETYPE);
        const FT_Error err = FT_Get_Glyph_Name(face, gid, name, sizeof name);
        fz_unlock(ctx, FZ_LOCK_FREETYPE);
        if (!err && name[0])
            CopyName(out, c, name);
    }
}

void ReadBaseFontName(fz_context* ctx, pdf_obj* dict, fz_font* font, char out[32])
{
    const char* name = pdf_to_name(ctx, pdf_dict_get(ctx, dict, PDF_NAME(BaseFont)));
    if (!name[0] && font)
        name = fz_font_name(ctx, font);
    const size_t length = strnlen(name, 31);
    std::memcpy(out, name, length);
    out[length] = 0;
}

constexpr int kFixedPitchFlag = 1;
constexpr int kSerifFlag = 2;
constexpr int kSymbolicFlag = 4;
constexpr int kNonsymbolicFlag = 32;

// The class the font program's OS/2 table states: the IBM family class
// first, then the PANOSE serif style and proportion of Latin text faces.
FontClass ProgramFontClass(FT_Face face)
{
    if (!face)
        return FontClass::Unknown;
    if (FT_IS_FIXED_WIDTH(face))
        return FontClass::FixedPitch;
    if (!FT_IS_SFNT(face))
        return FontClass::Unknown;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (!os2 || os2->version == 0xFFFF)
        return FontClass::Unknown;
    const int familyClass = (os2->sFamilyClass >> 8) & 0xFF;
    if (familyClass >= 1 && familyClass <= 7)
        return FontClass::Serif;
    if (familyClass == 8)
        return FontClass::Sans;
    const FT_Byte* panose = os2->panose;
    if (panose[0] != 2)  // not a Latin text face
        return FontClass::Unknown;
    if (panose[3] == 9)
        return FontClass::FixedPitch;
    if (panose[1] >= 11 && panose[1] <= 15)
        return FontClass::Sans;
    if (panose[1] >= 2 && panose[1] <= 10)
        return FontClass::Serif;
    return FontClass::Unknown;
}

// The descriptor's fixed-pitch flag wins; then the program's own tables
// (not those of a damaged program, nor of the font standing in for it); then
// the descriptor's serif flag, where the font says it is a text font at all.
FontClass DeclaredFontClass(fz_context* ctx, const pdf_font_desc* desc, bool programDamaged)
{
    if (desc->flags & kFixedPitchFlag)
        return FontClass::FixedPitch;
    FT_Face face = desc->font && !programDamaged ? static_cast<FT_Face>(fz_font_ft_face(ctx, desc->font)) : nullptr;
    fz_lock(ctx, FZ_LOCK_FREETYPE);
    const FontClass program = ProgramFontClass(face);
    fz_unlock(ctx, FZ_LOCK_FREETYPE);
    if (program != FontClass::Unknown)
        return program;
    if (desc->flags & kSerifFlag)
        return FontClass::Serif;
    if ((desc->flags & kNonsymbolicFlag) && !(desc->flags & kSymbolicFlag))
        return FontClass::Sans;
    return FontClass::Unknown;
}

// The PDF's width of the font's space: the code whose glyph is named "space"
// in a simple font, else the glyph the font program maps U+0020 to.
float SpaceWidth(fz_context* ctx, pdf_font_desc* desc, const GlyphNameBuffer* names)
{
    if (names && desc->cid_to_ucs && desc->cid_to_ucs_len == 256) {
        for (int c = 0; c < 256; ++c) {
            const int code = (c + 32) % 256;  // code 32 first
            if (names->pointers[code] && std::strcmp(names->pointers[code], "space") == 0) {
                const int w = pdf_lookup_hmtx(ctx, desc, code).w;
                return w > 0 ? static_cast<float>(w) / 1000.0f : 0.0f;
            }
        }
        return 0.0f;
    }
    if (!desc->font || fz_font_t3_procs(ctx, desc->font))
        return 0.0f;
    const int gid = fz_encode_character(ctx, desc->font, 0x20);
    return gid > 0 ? fz_advance_glyph(ctx, desc->font, gid, 0) : 0.0f;
}


// Whether the table of glyph locations of a TrueType program gives no glyph
// any outline, as a table zeroed leaves it. A subset program keeps the
// outlines of the glyphs it shows, and a program made for invisible text
// the outline of its empty glyph: only a table whose every offset is the
// same has lost them all. Read a little at a time, so that a sound table
// costs its first few entries. The caller holds the font library's lock.
bool GlyphLocationsEmpty(FT_Face face)
{
    if (!FT_IS_SFNT(face))
        return false;
    FT_ULong glyf = 0;
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &glyf) != 0 ||
        FT_Load_Sfnt_Table(face, TTAG_loca, 0, nullptr, &length) != 0 || length < 4)
        return false;
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    const FT_ULong entry = head && head->Index_To_Loc_Format != 0 ? 4 : 2;
    std::array<FT_Byte, 256> chunk{};
    std::array<FT_Byte, 4> first{};
    for (FT_ULong at = 0; at < length; at += chunk.size()) {
        FT_ULong size = std::min<FT_ULong>(chunk.size(), length - at);
        size -= size % entry;
        if (size == 0 || FT_Load_Sfnt_Table(face, TTAG_loca, static_cast<FT_Long>(at), chunk.data(), &size) != 0)
            return false;
        if (at == 0)
            std::copy_n(chunk.begin(), entry, first.begin());
        for (FT_ULong i = 0; i < size; i += entry)
            if (!std::equal(first.begin(), first.begin() + entry, chunk.begin() + static_cast<std::ptrdiff_t>(i)))
                return false;
    }
    return true;
}

// Whether the program the library kept for `desc` holds no glyph that can
// be read: no glyph but the empty one, as a header whose glyph count was
// overwritten leaves it, or no glyph with an outline, as a zeroed table of
// glyph locations leaves it. No glyph the font shows can be drawn.
bool ProgramGlyphsUnreadable(fz_context* ctx, const pdf_font_desc* desc)
{
    FT_Face face = static_cast<FT_Face>(fz_font_ft_face(ctx, desc->font));
    if (!face || fz_font_t3_procs(ctx, desc->font))
        return false;
    fz_lock(ctx, FZ_LOCK_FREETYPE);
    const bool unreadable = face->num_glyphs <= 1 || GlyphLocationsEmpty(face);
    fz_unlock(ctx, FZ_LOCK_FREETYPE);
    return unreadable;
}

// Whether the font's descriptor holds a program the library could not use:
// the library stood another font in for it (a program of unknown format, or
// whose data cannot be read), or the program was kept and the program of a
// simple font maps none of the font's codes to a glyph (its character maps
// were lost), or it holds no glyph to read. May raise the library's error.
ProgramState EmbeddedProgramState(fz_context* ctx, pdf_obj* dict, const pdf_font_desc* desc)
{
    pdf_obj* descriptor = pdf_dict_get(ctx, dict, PDF_NAME(FontDescriptor));
    if (!descriptor)
        descriptor = pdf_dict_get(ctx, pdf_array_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DescendantFonts)), 0),
                                  PDF_NAME(FontDescriptor));
    const bool program = pdf_is_indirect(ctx, pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile))) ||
                         pdf_is_indirect(ctx, pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile2))) ||
                         pdf_is_indirect(ctx, pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile3)));
    if (!program || !desc->font)
        return ProgramState::Sound;
    if (!desc->is_embedded)
        return ProgramState::Replaced;
    if (desc->cid_to_gid && desc->cid_to_gid_len == 256 &&
        std::all_of(desc->cid_to_gid, desc->cid_to_gid + 256, [](unsigned short gid) { return gid == 0; }))
        return ProgramState::GlyphsUnreadable;
    return ProgramGlyphsUnreadable(ctx, desc) ? ProgramState::GlyphsUnreadable : ProgramState::Sound;
}

// Decodes the glyph names of `desc`, loaded from `dict`, in place and reads
// its side info; false when the library fails on it or it has no font.
bool DecodeFont(fz_context* ctx, pdf_obj* dict, pdf_font_desc* desc, GlyphNameBuffer* names, FontSideInfo& info)
{
    char baseName[32] = {};
    int decoded = 0;
    bool named = false;
    float spaceWidth = 0.0f;
    FontClass fontClass = FontClass::Unknown;
    ProgramState state = ProgramState::Sound;
    int mended = 0;
    fz_var(decoded);
    fz_var(mended);
    fz_var(named);
    fz_var(spaceWidth);
    fz_var(fontClass);
    fz_var(state);
    fz_try(ctx)
    {
        ReadBaseFontName(ctx, dict, desc->font, baseName);
        state = EmbeddedProgramState(ctx, dict, desc);
        if (desc->cid_to_ucs && desc->cid_to_ucs_len == 256) {
            ReadGlyphNames(ctx, dict, desc, names);
            decoded = ApplyGlyphNameRules(names->pointers, desc->cid_to_ucs) ? 1 : 0;
            named = true;
        }
        // The characters decoded above are the ones the widths are found by.
        mended = GiveSaneWidths(ctx, dict, desc, state) ? 1 : 0;
        spaceWidth = SpaceWidth(ctx, desc, named ? names : nullptr);
        fontClass = DeclaredFontClass(ctx, desc, state != ProgramState::Sound);
    }
    fz_catch(ctx)
    {
        // Left out of the table; the text device takes the font as it is.
        return false;
    }
    info.decodedGlyphNames = decoded != 0;
    info.baseFontName = baseName;
    info.spaceWidth = spaceWidth;
    info.fontClass = fontClass;
    info.widthsMended = mended != 0;
    if (state != ProgramState::Sound) {
        info.programDamaged = true;
        info.programReplaced = state == ProgramState::Replaced;
        info.ascent = desc->ascent / 1000.0f;
        info.descent = desc->descent / 1000.0f;
        info.defaultWidth = static_cast<float>(desc->dhmtx.w) / 1000.0f;
        info.widths = desc->cid_to_gid && desc->cid_to_gid_len == 256 ? SimpleFontWidths(ctx, desc)
                                                                       : CidFontWidths(ctx, desc);
    }
    return desc->font != nullptr;
}

// The collection of the page this thread is recording, if any.
thread_local FontCollection* t_collecting = nullptr;

}  // namespace

FontCollection::FontCollection(FontSideTable* table, std::unique_ptr<GlyphNameBuffer> names)
    : table_(table), names_(std::move(names))
{
    if (!table_)
        return;
    outer_ = t_collecting;
    t_collecting = this;
}

FontCollection::~FontCollection()
{
    if (table_)
        t_collecting = outer_;
}

bool FontCollection::Enter(fz_context* ctx, pdf_obj* dict, pdf_font_desc* desc) noexcept
{
    // The store hands the interpreter the same description each time the
    // font is selected: it is decoded once.
    if (!desc || !desc->font || table_->Find(desc->font))
        return true;
    try {
        FontSideInfo info;
        if (DecodeFont(ctx, dict, desc, names_.get(), info))
            table_->Add(desc->font, desc, info);
        return true;
    } catch (...) {
        return false;
    }
}

pdf_font_desc* FontCollection::Load(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, pdf_obj* dict)
{
    pdf_obj* outer = loading_;
    pdf_font_desc* desc = nullptr;
    fz_var(desc);
    loading_ = dict;
    fz_try(ctx)
    {
        desc = __real_pdf_load_font(ctx, doc, rdb, dict);
    }
    fz_always(ctx)
    {
        loading_ = outer;
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
    if (!Enter(ctx, dict, desc)) {
        pdf_drop_font(ctx, desc);
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot note the font of the page");
    }
    // The page waited for room for its fonts and gave the wait up: it stops
    // here, before the next font.
    if (table_->HoldRefused()) {
        pdf_drop_font(ctx, desc);
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", RenderStop::kStoppedMessage);
    }
    return desc;
}

void FontCollection::EnterType3(fz_context* ctx, pdf_font_desc* desc) noexcept
{
    // Out of memory here, the load's own entry raises it.
    if (loading_)
        (void)Enter(ctx, loading_, desc);
}

FontCollection CollectPageFonts(fz_context* /*ctx*/, pdf_page* page, FontSideTable& table)
{
    if (!page)
        return FontCollection(nullptr, nullptr);
    return FontCollection(&table, std::make_unique<GlyphNameBuffer>());
}

// The library loads every font through these: the page's collection sees
// each font its interpreter selects, when it is loaded.
extern "C" pdf_font_desc* __wrap_pdf_load_font(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, pdf_obj* dict)
{
    // A run past its drawing bound loads no font: the library would keep a
    // Type 3 font's glyphs unprepared for every later run. Nor does a run
    // told to stop.
    if (DrawWork* work = DrawWork::OfThisThread(); work && !work->Check())
        work->Cut(ctx);
    // A Type 3 font's codes naming one procedure share it (Type3Procedures.h).
    pdf_font_desc* desc = nullptr;
    fz_var(desc);
    Type3ProcedureLoad::Begin(ctx, dict);
    fz_try(ctx)
    {
        FontCollection* collecting = t_collecting;
        desc = collecting ? collecting->Load(ctx, doc, rdb, dict) : __real_pdf_load_font(ctx, doc, rdb, dict);
    }
    fz_always(ctx)
    {
        (void)Type3ProcedureLoad::End();
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
    return desc;
}

extern "C" void __wrap_pdf_load_type3_glyphs(fz_context* ctx, pdf_document* doc, pdf_font_desc* desc)
{
    // The procedures are loaded: the glyphs' own contents load what they
    // name as the library loads it. A glyph whose procedure was left out
    // is drawn short.
    const std::bitset<256> leftOut = Type3ProcedureLoad::End(desc ? desc->font : nullptr);
    if (FontCollection* collecting = t_collecting)
        collecting->EnterType3(ctx, desc);
    __real_pdf_load_type3_glyphs(ctx, doc, desc);
    for (int gid = 0; desc && gid < 256; ++gid) {
        if (leftOut[gid])
            MarkType3GlyphsCutShort(desc->font, gid, false);
    }
    // The library lets a preparation cut at the drawing bound pass, and
    // prepares no glyph after it.
    const DrawWork* work = DrawWork::OfThisThread();
    if (desc && work && work->Passed())
        MarkType3GlyphsCutShort(desc->font, -1, true);
}
