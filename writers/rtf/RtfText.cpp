/*
 * Converts wide text into the ASCII byte strings RTF needs. The three string functions share one
 * pattern: walk the characters up to the first zero, split each into UTF-16 units, and let a
 * lambda drop, replace, escape or copy the unit for its own context. What lies outside ASCII goes
 * through AppendRtfUnicodeEscape, so the number format is kept in one place.
 */
#include "writers/rtf/RtfText.h"

#include "model/Numbers.h"

#include <climits>
#include <cmath>

namespace {

// UTF-16 units of one wide character (UTF-32 here): two surrogates above U+FFFF.
template <typename Emit>
void ForEachUnit(wchar_t c, Emit emit)
{
    const auto value = static_cast<unsigned>(c);
    // A character outside the 16-bit range is emitted twice. For U+1F600, v is 0xF600: the upper
    // ten bits, 0x3D, give 0xD83D and the lower ten, 0x200, give 0xDE00.
    if (value > 0xFFFF && value <= 0x10FFFF) {
        const unsigned v = value - 0x10000;
        emit(0xD800 + (v >> 10));
        emit(0xDC00 + (v & 0x3FF));
        return;
    }
    // Values past the last Unicode character become the replacement character. A negative wchar_t
    // lands here too, because the cast above turned it into a huge unsigned number.
    emit(value > 0x10FFFF ? 0xFFFDu : value);
}

}  // namespace

void AppendRtfUnicodeEscape(unsigned unit, std::string& out)
{
    const int signedUnit = unit >= 32768 ? static_cast<int>(unit) - 65536 : static_cast<int>(unit);
    out += "\\u";
    out += std::to_string(signedUnit);
    out += '?';
}

std::string EscapeRtfText(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == 0)
            break;
        // A return inside the lambda ends only the current unit; the loop goes on with the next
        // character.
        ForEachUnit(c, [&out](unsigned unit) {
            switch (unit) {
            case '\\': out += "\\\\"; return;
            case '{': out += "\\{"; return;
            case '}': out += "\\}"; return;
            case 0x00A0: out += ' '; return;
            case 0x2022: AppendRtfUnicodeEscape(0x00B7, out); return;
            case 0xFF08:
            case 0xFF09:
                out += "\\uc1";
                AppendRtfUnicodeEscape(unit, out);
                return;
            default:
                if (unit < 0x80)
                    out += static_cast<char>(unit);
                else
                    AppendRtfUnicodeEscape(unit, out);
            }
        });
    }
    return out;
}

std::string EscapeRtfFontName(const std::wstring& name)
{
    std::string out;
    for (wchar_t c : name) {
        if (c == 0)
            break;
        ForEachUnit(c, [&out](unsigned unit) {
            if (unit == ';')
                return;
            if (unit == '\\' || unit == '{' || unit == '}') {
                out += '\\';
                out += static_cast<char>(unit);
            } else if (unit < 0x80) {
                out += static_cast<char>(unit);
            } else {
                AppendRtfUnicodeEscape(unit, out);
            }
        });
    }
    return out;
}

std::string QuoteRtfFieldTarget(const std::wstring& target)
{
    std::string out = "\"";
    for (wchar_t c : target) {
        if (c == 0)
            break;
        ForEachUnit(c, [&out](unsigned unit) {
            // A literal quotation mark would end the quoted target early, so its percent-encoded
            // form is used.
            if (unit == '"') {
                out += "%22";
            } else if (unit == '\\' || unit == '{' || unit == '}') {
                out += '\\';
                out += static_cast<char>(unit);
            } else if (unit < 0x80) {
                out += static_cast<char>(unit);
            } else {
                AppendRtfUnicodeEscape(unit, out);
            }
        });
    }
    return out + "\"";
}

// In double precision: 0.7 points must give 13 twips, as the format's home
// platform computes it, where a float product would round up to 14.
int PlainTwips(float points)
{
    return TruncateToInt(static_cast<double>(points) * 20.0);
}

std::string RtfNumber(int value)
{
    return std::to_string(value);
}
