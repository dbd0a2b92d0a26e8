/*
 * Rewrites wide text so that it can stand in XML content or in a quoted attribute value, dropping
 * characters XML 1.0 does not allow. Both entry points share Escape and differ just in how quotes
 * are treated.
 */
#include "engine/model/XmlEscape.h"

namespace {

bool IsXmlChar(wchar_t c)
{
    // A negative wchar_t turns into a huge value here and fails the last range test.
    const auto code = static_cast<unsigned long>(c);
    if (code < 0x20)
        return code == 0x09 || code == 0x0A || code == 0x0D;
    if (code >= 0xD800 && code <= 0xDFFF)
        return false;
    if (code == 0xFFFE || code == 0xFFFF)
        return false;
    return code <= 0x10FFFF;
}

void Escape(const std::wstring& in, std::wstring& out, bool attribute)
{
    // The result replaces what `out` held, so `in` and `out` must be different strings.
    out.clear();
    out.reserve(in.size());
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
        // A bullet, U+2022, comes out as character 183, the middle dot.
        case L'\x2022':
            out += L"&#183;";
            break;
        case L'"':
            out += attribute ? L"&quot;" : L"\"";
            break;
        case L'\'':
            out += attribute ? L"&apos;" : L"'";
            break;
        default:
            if (IsXmlChar(c))
                out += c;
            break;
        }
    }
}

}  // namespace

void AppendXmlEscaped(const std::wstring& in, std::wstring& out)
{
    Escape(in, out, false);
}

void AppendXmlAttributeEscaped(const std::wstring& in, std::wstring& out)
{
    Escape(in, out, true);
}
