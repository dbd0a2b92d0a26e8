#include "engine/devices/FontSideTable.h"

#include "engine/devices/DrawWork.h"

#include "engine/devices/GlyphNames.h"
#include "engine/devices/RenderStop.h"
#include "engine/devices/Type3Procedures.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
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

// The character the interpreter shows code `code` of a simple font with:
// the first of its ToUnicode mapping, else the font's own table; the
// library's mark for none where either gives 0.
int ShownCharacter(const pdf_font_desc* desc, int code)
{
    int ucs[PDF_MRANGE_CAP] = {};
    const int mapped =
        desc->to_unicode ? pdf_lookup_cmap_full(desc->to_unicode, static_cast<unsigned>(code), ucs) : 0;
    if (mapped > 0)
        return mapped == 1 && ucs[0] == 0 ? FZ_REPLACEMENT_CHARACTER : ucs[0];
    if (desc->cid_to_ucs && static_cast<size_t>(code) < desc->cid_to_ucs_len && desc->cid_to_ucs[code] != 0)
        return desc->cid_to_ucs[code];
    return FZ_REPLACEMENT_CHARACTER;
}

// The most CIDs whose widths a damaged CID font's table is read for: far
// more than any font shows, and a bound on what a range in /W may cost.
constexpr int kMostCidWidths = 1 << 16;

// What became of a font's embedded program.
enum class ProgramState { Sound, Replaced, GlyphsUnreadable };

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

// The widths the PDF gives the 256 codes of a simple font, by the glyph and
// character each is shown with; where two codes meet, the wider one, as the
// library's own width table keeps.
std::vector<PdfGlyphWidth> SimpleFontWidths(fz_context* ctx, pdf_font_desc* desc)
{
    std::vector<PdfGlyphWidth> widths;
    if (!desc->cid_to_gid || desc->cid_to_gid_len != 256)
        return widths;
    widths.reserve(256);
    for (int code = 0; code < 256; ++code)
        widths.push_back(PdfGlyphWidth{pdf_font_cid_to_gid(ctx, desc, code), ShownCharacter(desc, code),
                                       static_cast<float>(pdf_lookup_hmtx(ctx, desc, code).w) / 1000.0f});
    const auto key = [](const PdfGlyphWidth& w) { return std::pair(w.gid, w.ucs); };
    std::sort(widths.begin(), widths.end(), [&](const PdfGlyphWidth& a, const PdfGlyphWidth& b) {
        return key(a) != key(b) ? key(a) < key(b) : a.width > b.width;
    });
    widths.erase(std::unique(widths.begin(), widths.end(),
                             [&](const PdfGlyphWidth& a, const PdfGlyphWidth& b) { return key(a) == key(b); }),
                 widths.end());
    return widths;
}

// The widths the PDF gives the glyphs of a CID font (its /W), under
// character 0, ordered by glyph; where two CIDs meet, the wider one.
std::vector<PdfGlyphWidth> CidFontWidths(fz_context* ctx, pdf_font_desc* desc)
{
    std::vector<PdfGlyphWidth> widths;
    int left = kMostCidWidths;
    for (int i = 0; i < desc->hmtx_len && left > 0; ++i)
        for (int cid = desc->hmtx[i].lo; cid <= desc->hmtx[i].hi && left > 0; ++cid, --left)
            widths.push_back(PdfGlyphWidth{pdf_font_cid_to_gid(ctx, desc, cid), 0,
                                           static_cast<float>(desc->hmtx[i].w) / 1000.0f});
    std::sort(widths.begin(), widths.end(), [](const PdfGlyphWidth& a, const PdfGlyphWidth& b) {
        return a.gid != b.gid ? a.gid < b.gid : a.width > b.width;
    });
    widths.erase(std::unique(widths.begin(), widths.end(),
                             [](const PdfGlyphWidth& a, const PdfGlyphWidth& b) { return a.gid == b.gid; }),
                 widths.end());
    return widths;
}

constexpr float kWidestSaneGlyph = 5000.0f;  // thousandths of the text size
// What a glyph is given when neither the PDF nor the program can measure it.
constexpr float kPlainGlyphWidth = 500.0f;

// A mark that combines with the letter before it: it may have no width.
bool IsCombiningMark(int ucs)
{
    return (ucs >= 0x300 && ucs <= 0x36F) || (ucs >= 0x1AB0 && ucs <= 0x1AFF) || (ucs >= 0x1DC0 && ucs <= 0x1DFF) ||
           (ucs >= 0x20D0 && ucs <= 0x20FF) || (ucs >= 0xFE20 && ucs <= 0xFE2F);
}

// The widths /Widths gives the 256 codes of a simple font as the array
// stands: from /FirstChar for as many codes as it holds, up to a /LastChar
// that lies in the code range; none where /FirstChar lies past /LastChar or
// outside the codes. NaN for a code it gives no number for.
std::array<float, 256> DeclaredWidths(fz_context* ctx, pdf_obj* dict)
{
    std::array<float, 256> declared;
    declared.fill(std::nanf(""));
    pdf_obj* widths = pdf_dict_get(ctx, dict, PDF_NAME(Widths));
    pdf_obj* lastChar = pdf_dict_get(ctx, dict, PDF_NAME(LastChar));
    const int first = pdf_dict_get_int(ctx, dict, PDF_NAME(FirstChar));
    const int last = pdf_is_number(ctx, lastChar) ? pdf_to_int(ctx, lastChar) : 255;
    if (!pdf_is_array(ctx, widths) || first < 0 || first > 255 || last < first)
        return declared;
    const int n = pdf_array_len(ctx, widths);
    for (int code = first; code <= std::min(last, 255) && code - first < n; ++code) {
        pdf_obj* width = pdf_array_get(ctx, widths, code - first);
        if (pdf_is_number(ctx, width))
            declared[static_cast<size_t>(code)] = pdf_to_real(ctx, width);
    }
    return declared;
}

// The advance the program the library kept gives glyph `gid`, in
// thousandths of the text size; NaN where it gives none.
float ProgramWidth(fz_context* ctx, const pdf_font_desc* desc, int gid)
{
    FT_Face face = static_cast<FT_Face>(fz_font_ft_face(ctx, desc->font));
    if (!face || gid <= 0)
        return std::nanf("");
    FT_Fixed advance = 0;
    fz_lock(ctx, FZ_LOCK_FREETYPE);
    const bool read = gid < face->num_glyphs && face->units_per_EM >= 16 &&
                      FT_Get_Advance(face, static_cast<FT_UInt>(gid), FT_LOAD_NO_SCALE, &advance) == 0;
    const float units = static_cast<float>(face->units_per_EM);
    fz_unlock(ctx, FZ_LOCK_FREETYPE);
    return read ? static_cast<float>(advance) * 1000.0f / units : std::nanf("");
}

// Whether a width the library holds, in thousandths of the text size, is
// to be mended. A damaged program's glyph is placed and measured by the
// PDF's width alone, which must then place it. A sound program's glyph of
// width 0 is the producer's choice (a code the page never shows) unless
// /Widths as it stands (`declared`, NaN where it gives none) gives one the
// library dropped; past that only a width beyond any glyph's (negative,
// past a few ems, no number) is mended.
bool WidthNeedsMending(float width, int ucs, bool programSound, float declared)
{
    if (!programSound || width != 0.0f)
        return !IsSaneGlyphWidth(width, ucs);
    return IsSaneGlyphWidth(declared, ucs) && declared != 0.0f;
}

// Whether a CID's width the library holds, 0, stands for a /W entry that
// gives none: no number it reads (1e30 is none), or one it rounds to 0 that
// no glyph has (a negative one). A sound program's glyph of width 0 is
// otherwise the producer's choice.
bool CidWidthUnreadable(float width, std::optional<float> declared)
{
    return width == 0.0f && declared && *declared != 0.0f && !IsSaneGlyphWidth(*declared, 0);
}

// What a font's widths are mended from: its program, where the library kept
// it, and its descriptor's widths, else a plain one.
struct WidthSources {
    fz_context* ctx;
    pdf_font_desc* desc;
    bool cid;
    bool sound;
    bool programKept;
    float fallbacks[2];

    // The first of `candidates` that places a glyph, else the first of the
    // descriptor's that does, else a plain width.
    float FirstSane(std::initializer_list<float> candidates) const
    {
        for (const float candidate : candidates)
            if (IsSaneGlyphWidth(candidate, 0))
                return candidate;
        for (const float candidate : fallbacks)
            if (IsSaneGlyphWidth(candidate, 0))
                return candidate;
        return kPlainGlyphWidth;
    }

    float ProgramWidthOf(int code) const
    {
        return programKept ? ProgramWidth(ctx, desc, pdf_font_cid_to_gid(ctx, desc, code)) : std::nanf("");
    }
};

// The font's descriptor (a CID font's, of its descendant) gives the
// fallbacks: /MissingWidth, then /AvgWidth.
WidthSources SourcesOfWidths(fz_context* ctx, pdf_obj* dict, pdf_font_desc* desc, ProgramState state, bool cid)
{
    pdf_obj* descriptor = pdf_dict_get(ctx, dict, PDF_NAME(FontDescriptor));
    if (cid)
        descriptor = pdf_dict_get(ctx, pdf_array_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DescendantFonts)), 0),
                                  PDF_NAME(FontDescriptor));
    return WidthSources{ctx, desc, cid, state == ProgramState::Sound, state != ProgramState::Replaced,
                        {desc->missing_width, pdf_to_real(ctx, pdf_dict_gets(ctx, descriptor, "AvgWidth"))}};
}

// The widths a CID font's /W gives, as the array stands, for the CIDs below
// `count`, in the order the library reads its ranges (the later over the
// earlier): NaN for a CID whose entry is no number, none for one /W does not
// list.
std::vector<std::optional<float>> DeclaredCidWidths(fz_context* ctx, pdf_obj* dict, size_t count)
{
    std::vector<std::optional<float>> declared(count);
    pdf_obj* widths = pdf_dict_get(ctx, pdf_array_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DescendantFonts)), 0),
                                   PDF_NAME(W));
    const auto put = [&](long long cid, pdf_obj* width) {
        if (cid >= 0 && cid < static_cast<long long>(count))
            declared[static_cast<size_t>(cid)] = pdf_is_number(ctx, width) ? pdf_to_real(ctx, width) : std::nanf("");
    };
    for (int i = 0, n = pdf_array_len(ctx, widths); i < n;) {
        const long long first = pdf_array_get_int(ctx, widths, i);
        pdf_obj* next = pdf_array_get(ctx, widths, i + 1);
        if (pdf_is_array(ctx, next)) {
            for (int k = 0, m = pdf_array_len(ctx, next); k < m; ++k)
                put(first + k, pdf_array_get(ctx, next, k));
            i += 2;
            continue;
        }
        pdf_obj* width = pdf_array_get(ctx, widths, i + 2);
        const long long last = std::min<long long>(pdf_to_int(ctx, next), static_cast<long long>(count) - 1);
        for (long long cid = std::max(first, 0LL); cid <= last; ++cid)
            put(cid, width);
        i += 3;
    }
    return declared;
}

// Whether any width of a font whose program is sound needs mending: a look
// at its width table, and at a CID font's /W where the table holds a 0.
bool AnySoundWidthNeedsMending(const WidthSources& from, pdf_obj* dict, const std::array<float, 256>& declared)
{
    fz_context* ctx = from.ctx;
    const pdf_font_desc* desc = from.desc;
    if (!from.cid) {
        for (int code = 0; code < 256; ++code)
            if (WidthNeedsMending(static_cast<float>(pdf_lookup_hmtx(ctx, from.desc, code).w), 0, true,
                                  declared[static_cast<size_t>(code)]))
                return true;
        return false;
    }
    bool zero = false;
    for (int i = 0; i < desc->hmtx_len; ++i) {
        if (WidthNeedsMending(static_cast<float>(desc->hmtx[i].w), 0, true, std::nanf("")))
            return true;
        zero = zero || desc->hmtx[i].w == 0;
    }
    if (!zero)
        return false;
    int count = 0;
    for (int i = 0; i < desc->hmtx_len; ++i)
        count = std::max(count, desc->hmtx[i].hi + 1);
    const std::vector<std::optional<float>> asDeclared =
        DeclaredCidWidths(ctx, dict, static_cast<size_t>(std::min(count, kMostCidWidths)));
    for (size_t cid = 0; cid < asDeclared.size(); ++cid)
        if (CidWidthUnreadable(static_cast<float>(pdf_lookup_hmtx(ctx, from.desc, static_cast<int>(cid)).w),
                               asDeclared[cid]))
            return true;
    return false;
}

// The codes' widths as the library holds them; a CID font's /W as its
// ranges list it, the later range over the earlier (none for a CID it does
// not list), up to kMostCidWidths, and as far as the program's glyphs when
// the default width is mended.
std::vector<std::optional<int>> HeldWidths(const WidthSources& from, bool defaultMended)
{
    fz_context* ctx = from.ctx;
    const pdf_font_desc* desc = from.desc;
    std::vector<std::optional<int>> listed;
    if (!from.cid) {
        listed.resize(256);
        for (int code = 0; code < 256; ++code)
            listed[static_cast<size_t>(code)] = pdf_lookup_hmtx(ctx, from.desc, code).w;
        return listed;
    }
    int count = 0;
    for (int i = 0; i < desc->hmtx_len; ++i)
        count = std::max(count, desc->hmtx[i].hi + 1);
    FT_Face face = from.programKept ? static_cast<FT_Face>(fz_font_ft_face(ctx, desc->font)) : nullptr;
    if (defaultMended && face)
        count = std::max<int>(count, desc->cid_to_gid ? static_cast<int>(desc->cid_to_gid_len)
                                                      : static_cast<int>(face->num_glyphs));
    listed.resize(static_cast<size_t>(std::min(count, kMostCidWidths)));
    for (int i = 0; i < desc->hmtx_len; ++i)
        for (int c = desc->hmtx[i].lo; c <= desc->hmtx[i].hi && c < static_cast<int>(listed.size()); ++c)
            listed[static_cast<size_t>(c)] = desc->hmtx[i].w;
    return listed;
}

// The width each code is given: the one held, where it places its glyph;
// else /Widths as it stands, or the program's, or a fallback; a CID /W does
// not list, the default, or the program's when the default is mended. None
// when no width changes.
std::optional<std::vector<int>> MendedWidths(const WidthSources& from, const std::vector<std::optional<int>>& listed,
                                             const std::array<float, 256>& declared,
                                             const std::vector<std::optional<float>>& cidDeclared, bool defaultMended)
{
    std::vector<int> given(listed.size());
    bool changed = defaultMended;
    for (size_t code = 0; code < listed.size(); ++code) {
        const int at = static_cast<int>(code);
        if (!listed[code]) {  // a CID /W does not list
            given[code] = defaultMended ? static_cast<int>(std::lround(from.FirstSane({from.ProgramWidthOf(at)})))
                                        : from.desc->dhmtx.w;
            continue;
        }
        const float width = static_cast<float>(*listed[code]);
        const float asDeclared = from.cid ? std::nanf("") : declared[code];
        const bool unreadable = from.cid && from.sound && CidWidthUnreadable(width, cidDeclared[code]);
        if (!unreadable &&
            !WidthNeedsMending(width, from.sound ? 0 : ShownCharacter(from.desc, at), from.sound, asDeclared)) {
            given[code] = *listed[code];
            continue;
        }
        changed = true;
        given[code] = static_cast<int>(std::lround(from.FirstSane({asDeclared, from.ProgramWidthOf(at)})));
    }
    if (!changed)
        return std::nullopt;
    return given;
}

// Puts the widths given in the library's table, ranges of equal widths
// together; a CID's left out where the default serves it.
void SetHeldWidths(const WidthSources& from, const std::vector<std::optional<int>>& listed,
                   const std::vector<int>& given, bool defaultMended)
{
    fz_context* ctx = from.ctx;
    pdf_font_desc* desc = from.desc;
    if (defaultMended)
        pdf_set_default_hmtx(ctx, desc, static_cast<int>(std::lround(from.FirstSane({}))));
    desc->hmtx_len = 0;
    for (size_t lo = 0, hi = 0; lo < given.size(); lo = hi) {
        for (hi = lo + 1; hi < given.size() && given[hi] == given[lo];)
            ++hi;
        if (from.cid && !listed[lo] && given[lo] == desc->dhmtx.w)
            continue;  // the default serves
        pdf_add_hmtx(ctx, desc, static_cast<int>(lo), static_cast<int>(hi - 1), given[lo]);
    }
    pdf_end_hmtx(ctx, desc);
}

// A font standing in for the program draws each glyph stretched to the
// width its table holds: the same widths.
void SetStandInWidths(fz_context* ctx, pdf_font_desc* desc, const std::vector<int>& given)
{
    fz_font* font = desc->font;
    if (!font->width_table)
        return;
    for (size_t code = 0; code < given.size(); ++code) {
        const int gid = pdf_font_cid_to_gid(ctx, desc, static_cast<int>(code));
        if (gid >= 0 && gid < font->width_count)
            font->width_table[gid] = -1;
    }
    for (size_t code = 0; code < given.size(); ++code) {
        const int gid = pdf_font_cid_to_gid(ctx, desc, static_cast<int>(code));
        if (gid >= 0 && gid < font->width_count)
            font->width_table[gid] =
                static_cast<short>(std::max<int>(font->width_table[gid], std::min(given[code], 32767)));
    }
}

// Gives every code of a simple font, and every CID of a CID font up to
// kMostCidWidths, a width that places its glyph, where the PDF's cannot
// (WidthNeedsMending, and a CID's /W entry that is no width at all,
// CidWidthUnreadable): the one /Widths gives as the array stands (a
// /LastChar past the codes makes the library drop them all); else the
// program's own, where the library kept it and it maps the code; else the
// descriptor's /MissingWidth, else its /AvgWidth; else a plain one. A CID
// font's default width (/DW) that cannot place a glyph leaves each CID /W
// does not list its program's width, and the others the first of the
// descriptor's that can. The library then places the glyphs with these, as
// the text device measures them, so that no text is lost for a width.
// Whether a width was mended. May raise the library's error.
bool GiveSaneWidths(fz_context* ctx, pdf_obj* dict, pdf_font_desc* desc, ProgramState state)
{
    const bool cid = pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)), PDF_NAME(Type0));
    if (!cid && (!desc->cid_to_gid || desc->cid_to_gid_len != 256))
        return false;
    const WidthSources from = SourcesOfWidths(ctx, dict, desc, state, cid);
    // A sound program's mending does not look at the characters: a sound
    // font whose widths need none, as nearly every one, costs a look at
    // its width table.
    const std::array<float, 256> declared = cid ? std::array<float, 256>{} : DeclaredWidths(ctx, dict);
    const bool defaultMended =
        cid && WidthNeedsMending(static_cast<float>(desc->dhmtx.w), 0, from.sound, std::nanf(""));
    if (from.sound && !defaultMended && !AnySoundWidthNeedsMending(from, dict, declared))
        return false;
    const std::vector<std::optional<int>> listed = HeldWidths(from, defaultMended);
    const std::vector<std::optional<float>> cidDeclared =
        cid ? DeclaredCidWidths(ctx, dict, listed.size()) : std::vector<std::optional<float>>{};
    const std::optional<std::vector<int>> given = MendedWidths(from, listed, declared, cidDeclared, defaultMended);
    if (!given)
        return false;
    SetHeldWidths(from, listed, *given, defaultMended);
    SetStandInWidths(ctx, desc, *given);
    return true;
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

bool IsSaneGlyphWidth(float width, int ucs)
{
    if (!std::isfinite(width) || width < 0.0f || width > kWidestSaneGlyph)
        return false;
    return width > 0.0f || IsCombiningMark(ucs);
}

float PdfGlyphAdvance(fz_font* font, const FontSideInfo& info, int gid, int ucs)
{
    const auto find = [&](int character) -> const PdfGlyphWidth* {
        const auto found = std::lower_bound(info.widths.begin(), info.widths.end(), std::pair(gid, character),
                                            [](const PdfGlyphWidth& w, const std::pair<int, int>& key) {
                                                return std::pair(w.gid, w.ucs) < key;
                                            });
        return found != info.widths.end() && found->gid == gid && found->ucs == character ? &*found : nullptr;
    };
    const PdfGlyphWidth* found = find(ucs);
    if (!found)
        found = find(0);
    if (found && IsSaneGlyphWidth(found->width * 1000.0f, ucs))
        return found->width;
    if (font->width_table && gid >= 0 && gid < font->width_count &&
        IsSaneGlyphWidth(font->width_table[gid], ucs))
        return static_cast<float>(font->width_table[gid]) / 1000.0f;
    if (IsSaneGlyphWidth(info.defaultWidth * 1000.0f, ucs))
        return info.defaultWidth;
    if (IsSaneGlyphWidth(font->width_default, ucs))
        return static_cast<float>(font->width_default) / 1000.0f;
    return kPlainGlyphWidth / 1000.0f;
}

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
