/*
 * Escapes wide text in one pass through Escape, which the public functions reach with different
 * flags. The Append functions clear `out` and the Onto functions add to it, so `in` and `out` must
 * be different strings.
 */
#include "model/XmlEscape.h"

#include <algorithm>
#include <cwctype>

namespace {

bool IsXmlChar(wchar_t c)
{
    // Where wchar_t is signed, a negative value becomes a huge one here and fails the last range
    // test.
    const auto code = static_cast<unsigned long>(c);
    if (code < 0x20)
        return code == 0x09 || code == 0x0A || code == 0x0D;
    if (code >= 0xD800 && code <= 0xDFFF)
        return false;
    if (code == 0xFFFE || code == 0xFFFF)
        return false;
    return code <= 0x10FFFF;
}

// Appends the escaped `in` to `out`.
void Escape(const std::wstring& in, std::wstring& out, bool attribute, bool symbolBullet = true)
{
    out.reserve(out.size() + in.size());
    for (const wchar_t c : in) {
        if (c == L'\0')
            break;
        switch (c) {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'\x2022':
            // Plain element text and attributes leave this flag at its default, so they get the
            // reference whatever the font.
            if (symbolBullet)
                out += L"&#183;";
            else
                out += c;
            break;
        case L'"':
            out += attribute ? L"&quot;" : L"\"";
            break;
        case L'\'':
            out += attribute ? L"&apos;" : L"'";
            break;
        default:
            // The characters with cases of their own are all valid XML, so only the rest need this
            // test.
            if (IsXmlChar(c))
                out += c;
            break;
        }
    }
}

}  // namespace

void AppendXmlEscaped(const std::wstring& in, std::wstring& out)
{
    out.clear();
    Escape(in, out, false);
}

void EscapeRunTextOnto(const std::wstring& in, const std::wstring& fontName, std::wstring& out)
{
    // Only the Symbol font keeps its bullet at the middle dot's code.
    const bool symbolFont =
        fontName.size() == 6 && std::equal(fontName.begin(), fontName.end(), L"symbol", [](wchar_t a, wchar_t b) {
            // Only the font name is lowered: "Symbol" and "SYMBOL" match, while "Symbol " already
            // fails on its length of 7.
            return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(a))) == b;
        });
    Escape(in, out, false, symbolFont);
}

void AppendRunTextXmlEscaped(const std::wstring& in, const std::wstring& fontName, std::wstring& out)
{
    out.clear();
    EscapeRunTextOnto(in, fontName, out);
}

void EscapeXmlAttributeOnto(const std::wstring& in, std::wstring& out)
{
    Escape(in, out, true);
}

void AppendXmlAttributeEscaped(const std::wstring& in, std::wstring& out)
{
    out.clear();
    EscapeXmlAttributeOnto(in, out);
}
