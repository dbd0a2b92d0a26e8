// Text pieces of the rich-text writer: escaping of run text, font names and
// field targets to plain ASCII, and the integer conversions the control words
// take. Pure functions, safe from any thread. Every result is 7-bit ASCII, so
// the document can be written byte for byte.
#pragma once

#include <string>

// Run text: '\', '{' and '}' escaped, a no-break space as a space, the bullet
// as the middle dot, other characters from U+0080 as "\uN?" (a character
// above U+FFFF as its two surrogates); the full-width parentheses get "\uc1"
// in front. Stops at the first zero character.
std::string EscapeRtfText(const std::wstring& text);

// A font-table name: '\', '{' and '}' escaped, ';' (the entry's end) dropped,
// every character from U+0080 as "\uN?". Stops at the first zero character.
std::string EscapeRtfFontName(const std::wstring& name);

// A HYPERLINK field target between quotes: '\', '{' and '}' escaped, a
// quotation mark as %22, characters from U+0080 as "\uN?".
std::string QuoteRtfFieldTarget(const std::wstring& target);

// "\u" + the UTF-16 unit as a signed 16-bit number + "?".
void AppendRtfUnicodeEscape(unsigned unit, std::string& out);

// Points to twips without the rounding nudge: v x 20, truncated.
int PlainTwips(float points);
// Decimal text of an integer, "-" in front when negative.
std::string RtfNumber(int value);
