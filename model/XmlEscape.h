// XML escaping of wide text for the package writers. Both functions replace
// what `out` held, read `in` up to its first NUL, and drop the characters that
// XML 1.0 does not allow anywhere (controls other than tab, line feed and
// carriage return, U+FFFE, U+FFFF, surrogate values and values beyond
// U+10FFFF), which would make the whole part unreadable. Pure; no failure.
#pragma once

#include <string>

// Element text: & < > become references; U+2022 (bullet) becomes "&#183;".
// Quotation marks stay as they are.
void AppendXmlEscaped(const std::wstring& in, std::wstring& out);

// Element text of a run written in the font `fontName`: as AppendXmlEscaped
// in the Symbol font, which keeps its bullet at the middle dot's code; in any
// other font U+2022 is a bullet of its own and stays as it is.
void AppendRunTextXmlEscaped(const std::wstring& in, const std::wstring& fontName, std::wstring& out);

// Attribute values: as above, and " and ' become "&quot;" and "&apos;".
void AppendXmlAttributeEscaped(const std::wstring& in, std::wstring& out);

// As AppendRunTextXmlEscaped and AppendXmlAttributeEscaped, but after what
// `out` already holds, which stays: a writer escapes straight into the part
// it builds.
void EscapeRunTextOnto(const std::wstring& in, const std::wstring& fontName, std::wstring& out);
void EscapeXmlAttributeOnto(const std::wstring& in, std::wstring& out);
