#include "engine/devices/GlyphNames.h"

#include "engine/devices/Fitz.h"
#include "engine/devices/AnalysisState.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsHexDigit(char c) { return IsDigit(c) || IsHexLetter(c); }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// The run of digits from `s`; a value past the Unicode range stops growing,
// so long runs cannot overflow and still fall outside every table.
constexpr long kTooLarge = 0x110000;

long ReadDecimal(const char* s)
{
    long v = 0;
    for (; IsDigit(*s); ++s)
        v = v >= kTooLarge ? kTooLarge : v * 10 + (*s - '0');
    return v;
}

long ReadHex(const char* s)
{
    long v = 0;
    for (; IsHexDigit(*s); ++s)
        v = v >= kTooLarge ? kTooLarge : v * 16 + HexValue(*s);
    return v;
}

// strtol's leading sign and blanks are what the list's own fallbacks accept.
long ReadLikeStrtol(const char* s, int base)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    if (base == 16 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && IsHexDigit(s[2]))
        s += 2;
    long v = base == 16 ? ReadHex(s) : ReadDecimal(s);
    return negative ? -v : v;
}

// TeX's math fonts name their glyphs by what they draw at which size
// ("uniontext", "parenleftBigg", "tildewide"); the glyph list knows the
// name without its size. Longer suffixes first.
constexpr const char* kSizeSuffixes[] = {"display", "widest", "wider", "wide", "text", "Bigg", "bigg", "Big", "big"};

// Names of TeX's math fonts the glyph list knows under no form. The pieces of
// a horizontal brace draw a shape and carry no character: they become spaces.
struct TexName {
    const char* name;
    int unicode;
};
constexpr TexName kTexNames[] = {
    {"angbracketleft", 0x27E8}, {"angbracketright", 0x27E9}, {"arrowhookleft", 0x21AA},
    {"arrowhookright", 0x21A9}, {"mapsto", 0x21A6},          {"mapstochar", 0x21A6},
    {"vextendsingle", 0x007C},  {"vextenddouble", 0x2016},   {"hat", 0x02C6},
    {"bracehtipdownleft", 0x20}, {"bracehtipdownright", 0x20}, {"bracehtipupleft", 0x20},
    {"bracehtipupright", 0x20},
};

int LookupTexName(const char* name)
{
    for (const TexName& entry : kTexNames)
        if (std::strcmp(name, entry.name) == 0)
            return entry.unicode;
    return 0;
}

// The library's glyph list is searched by halving, a string comparison at
// each step, and a document's fonts name the same glyphs font after font:
// each thread keeps the names it looked up last, one in each slot of a
// small hash, for the next font.
struct KnownName {
    char name[24];
    int unicode;
    bool used;
};
constexpr std::size_t kKnownNameSlots = 512;
thread_local KnownName t_knownNames[kKnownNameSlots];

int KnownGlyphName(const char* name)
{
    std::uint32_t hash = 2166136261u;
    std::size_t length = 0;
    for (; name[length]; ++length)
        hash = (hash ^ static_cast<unsigned char>(name[length])) * 16777619u;
    if (length >= sizeof KnownName::name)
        return fz_unicode_from_glyph_name_strict(name);
    KnownName& slot = t_knownNames[hash % kKnownNameSlots];
    if (slot.used && std::memcmp(slot.name, name, length + 1) == 0)
        return slot.unicode;
    slot.unicode = fz_unicode_from_glyph_name_strict(name);
    std::memcpy(slot.name, name, length + 1);
    slot.used = true;
    return slot.unicode;
}

}  // namespace

int LookupTexGlyphName(const char* name)
{
    if (const int known = LookupTexName(name))
        return known;
    const size_t length = std::strlen(name);
    for (const char* suffix : kSizeSuffixes) {
        const size_t n = std::strlen(suffix);
        if (length <= n || length - n >= 64 || std::strcmp(name + length - n, suffix) != 0)
            continue;
        char base[64];
        std::memcpy(base, name, length - n);
        base[length - n] = 0;
        const int known = fz_unicode_from_glyph_name_strict(base);
        if (known > 0)
            return known;
        return LookupTexName(base);
    }
    return 0;
}

int LookupGlyphName(const char* name)
{
    char buf[64];
    std::strncpy(buf, name, sizeof buf - 1);
    buf[sizeof buf - 1] = 0;
    if (char* p = std::strchr(buf, '.'))
        *p = 0;
    if (char* p = std::strchr(buf, '_'))
        *p = 0;
    const int known = KnownGlyphName(buf);
    if (known > 0)
        return known;
    long v = 0;
    if (std::strncmp(buf, "uni", 3) == 0)
        v = ReadLikeStrtol(buf + 3, 16);
    else if (buf[0] == 'u')
        v = ReadLikeStrtol(buf + 1, 16);
    else if (buf[0] == 'a' && std::strlen(buf) >= 3)
        v = ReadLikeStrtol(buf + 1, 10);
    return v > 0 ? static_cast<int>(v) : 0;
}

int DecodeUnknownGlyphName(const char* n)
{
    const size_t len = std::strlen(n);
    long v = -1;
    if (g_hexGlyphNames) {
        if (len == 3 && IsLetter(n[0]) && IsHexDigit(n[1]) && IsHexDigit(n[2]))
            v = ReadHex(n + 1);
        else if (len == 2 && IsHexDigit(n[0]) && IsHexDigit(n[1]))
            v = ReadHex(n);
    } else if (len >= 2 && len <= 4 && IsDigit(n[0]) && IsDigit(n[1])) {
        v = ReadDecimal(n);
    }
    if (v < 0) {
        if (len >= 3 && len <= 5 && IsDigit(n[1]) && IsDigit(n[2]))
            v = ReadDecimal(n + 1);
        else if (len >= 4 && len <= 6 && IsDigit(n[2]) && IsDigit(n[3]))
            v = ReadDecimal(n + 2);
        else if (len >= 7 && std::strncmp(n, "uni", 3) == 0 && IsHexDigit(n[3]) && IsHexDigit(n[4]) &&
                 IsHexDigit(n[5]) && IsHexDigit(n[6]))
            v = ReadHex(n + 3);
    }
    return static_cast<int>(v);
}

void ScanGlyphNamesForHex(const char* const names[256])
{
    for (int c = 0; c < 256 && !g_hexGlyphNames; ++c) {
        const char* n = names[c];
        if (!n)
            continue;
        const size_t len = std::strlen(n);
        if (len == 3 && IsLetter(n[0]) && IsHexDigit(n[1]) && IsHexDigit(n[2]) &&
            (IsHexLetter(n[1]) || IsHexLetter(n[2])))
            g_hexGlyphNames = 1;
        else if (len == 2 && IsHexDigit(n[0]) && IsHexDigit(n[1]) && (IsHexLetter(n[0]) || IsHexLetter(n[1])))
            g_hexGlyphNames = 1;
    }
    g_glyphNameScanDone = 1;
}

bool ApplyGlyphNameRules(const char* const names[256], unsigned short table[256])
{
    bool decoded = false;
    for (int c = 0; c < 256; ++c) {
        const char* name = names[c];
        if (!name) {
            // Fonts that map codes through their own tables have no names; a
            // character the library found for such a code stays.
            if (table[c] == 0 || table[c] == 0xFFFD)
                table[c] = 0x20;
            continue;
        }
        const int known = LookupGlyphName(name);
        if (known > 0) {
            if (known <= 0xFFFF)
                table[c] = static_cast<unsigned short>(known);
            continue;
        }
        if (!g_glyphNameScanDone)
            ScanGlyphNamesForHex(names);
        if (std::strcmp(name, ".notdef") == 0) {
            table[c] = 0;
            continue;
        }
        const int v = DecodeUnknownGlyphName(name);
        if (v >= 0 && v <= 0xFFFF) {
            table[c] = static_cast<unsigned short>(v);
            decoded = true;
        } else if (table[c] != 0 && table[c] != 0xFFFD) {
            // No rule reads the name: the character the library found stands.
        } else if (const int tex = LookupTexGlyphName(name); tex > 0 && tex <= 0xFFFF) {
            table[c] = static_cast<unsigned short>(tex);
        } else {
            table[c] = 0;
        }
    }
    return decoded;
}
