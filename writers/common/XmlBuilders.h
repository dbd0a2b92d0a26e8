// String builders for XML parts assembled in memory as wide strings. Pure
// functions: safe from any thread, never fail.
//
// Nothing here escapes: names and values are joined as given. Text from the
// PDF or the user must be escaped by the caller first, AppendXmlEscaped for
// element content and AppendXmlAttributeEscaped for attribute values
// (model/XmlEscape.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// "<name></name>": an empty element to fill with InsertBeforeMarker(..., L"</").
// A name with a trailing blank keeps it in both tags.
std::wstring MakeXmlElementPair(const std::wstring& name);

// "<" + text + " />"; the text is a name, optionally followed by attributes.
std::wstring MakeXmlEmptyElement(const std::wstring& text);

// name="value". Names carry their own leading blank (L" w:val") where one is
// wanted, so the result can follow an element name directly.
std::wstring MakeXmlAttribute(const std::wstring& name, const std::wstring& value);

// name="value" with the value in decimal, "-" before a negative value.
std::wstring MakeXmlIntAttribute(const std::wstring& name, int value);
// The same with the arguments the other way round, as some writers call it.
std::wstring MakeXmlIntAttribute(int value, const std::wstring& name);

// 0-based position of the first occurrence of the pattern, nothing when it does
// not occur. An empty pattern is found at 0.
std::optional<std::size_t> FindWString(const std::wstring& text, const std::wstring& pattern);

// The text with the insertion placed right before the first occurrence of the
// marker; an empty string when the marker does not occur. Because the first
// occurrence counts, a second insertion with L"</" lands inside the child
// inserted before it: add several children at once, or use the outer closing
// tag (L"</w:tr>") as the marker.
std::wstring InsertBeforeMarker(const std::wstring& text, const std::wstring& insertion, const std::wstring& marker);
