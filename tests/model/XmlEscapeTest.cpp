/*
 * Pins the exact output of the XML escapers for element text, attribute values and run text in a
 * named font. The Append forms replace what the output string held, while the Onto forms add to
 * it, so each output is seeded with text beforehand to tell the two apart.
 */
#include "model/XmlEscape.h"

#include "model/Encoding.h"

#include <gtest/gtest.h>

#include <string>

TEST(XmlEscape, ElementAndAttributeForms)
{
    struct Case {
        std::wstring in;
        std::wstring element;
        std::wstring attribute;
    };
    // Input is taken as plain text, so an ampersand that already starts an entity is escaped
    // again. Quotes change only in attributes.
    const Case cases[] = {
        {L"a<b & c>d", L"a&lt;b &amp; c&gt;d", L"a&lt;b &amp; c&gt;d"},
        {L"say \"hi\" it's", L"say \"hi\" it's", L"say &quot;hi&quot; it&apos;s"},
        {L"\u2022 item", L"&#183; item", L"&#183; item"},
        {L"&amp;", L"&amp;amp;", L"&amp;amp;"},
        {L"\u5b8b\u4f53 \U0001F600", L"\u5b8b\u4f53 \U0001F600", L"\u5b8b\u4f53 \U0001F600"},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        std::wstring out = L"previous content";
        AppendXmlEscaped(c.in, out);
        EXPECT_EQ(out, c.element);
        out = L"previous content";
        AppendXmlAttributeEscaped(c.in, out);
        EXPECT_EQ(out, c.attribute);
        // The onto form keeps what the string held.
        out = L"kept|";
        EscapeXmlAttributeOnto(c.in, out);
        EXPECT_EQ(out, L"kept|" + c.attribute);
    }
}

// The font's whole name must match, in either case: "SYMBOL" maps the bullet, "Symbol Neu" does
// not.
TEST(XmlEscape, RunTextMapsTheBulletOnlyInTheSymbolFont)
{
    struct Case {
        const wchar_t* font;
        std::wstring out;
    } cases[] = {
        {L"Symbol", L"&#183; a&amp;b"},
        {L"SYMBOL", L"&#183; a&amp;b"},
        {L"Arial", L"\u2022 a&amp;b"},
        {L"Helvetica", L"\u2022 a&amp;b"},
        {L"Symbol Neu", L"\u2022 a&amp;b"},
        {L"", L"\u2022 a&amp;b"},
    };
    for (const Case& c : cases) {
        std::wstring out = L"previous content";
        AppendRunTextXmlEscaped(L"\u2022 a&b", c.font, out);
        EXPECT_EQ(out, c.out) << WStringToUtf8(c.font);
        out = L"kept|";
        EscapeRunTextOnto(L"\u2022 a&b", c.font, out);
        EXPECT_EQ(out, L"kept|" + c.out) << WStringToUtf8(c.font);
    }
}

TEST(XmlEscape, DropsCharactersXmlForbids)
{
    // The literal is split because a hex escape takes in every hex digit after it: \x01b would be
    // one character.
    std::wstring in = L"a\x01" L"b\x1f" L"c\td\ne\rf\xfffe" L"g\xffff" L"h";
    in += static_cast<wchar_t>(0xD800);  // a lone surrogate from a broken PDF text
    in += L'i';
    in += static_cast<wchar_t>(0x110000);
    in += L'j';
    std::wstring out;
    AppendXmlEscaped(in, out);
    EXPECT_EQ(out, L"abc\td\ne\rfghij");
    // `out` still holds the first result, so appending here would double it.
    AppendXmlAttributeEscaped(in, out);
    EXPECT_EQ(out, L"abc\td\ne\rfghij");
}

TEST(XmlEscape, StopsAtTheFirstNul)
{
    // The length, 4 + 1 + 7, keeps the NUL and the text after it in the string.
    const std::wstring in(L"kept\0dropped", 12);
    std::wstring out;
    AppendXmlEscaped(in, out);
    EXPECT_EQ(out, L"kept");
}
