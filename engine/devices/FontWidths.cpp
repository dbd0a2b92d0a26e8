#include "engine/devices/FontWidths.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

using font_widths::ProgramState;

namespace {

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

}  // namespace

namespace font_widths {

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

}  // namespace font_widths

namespace {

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

}  // namespace

namespace font_widths {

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

}  // namespace font_widths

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
