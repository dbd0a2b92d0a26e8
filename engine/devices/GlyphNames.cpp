#include "engine/devices/GlyphNames.h"

#include "engine/Fitz.h"
#include "engine/devices/AnalysisState.h"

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

}  // namespace

int LookupGlyphName(const char* name)
{
    char buf[64];
    std::strncpy(buf, name, sizeof buf - 1);
    buf[sizeof buf - 1] = 0;
    if (char* p = std::strchr(buf, '.'))
        *p = 0;
    if (char* p = std::strchr(buf, '_'))
        *p = 0;
    int known = fz_unicode_from_glyph_name_strict(buf);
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
        } else {
            table[c] = 0;
        }
    }
    return decoded;
}
