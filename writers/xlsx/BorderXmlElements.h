// The element builders of the border-table spreadsheet writer. Its parts are
// one line of XML each: no whitespace between elements, one blank before
// each attribute, attributes in the order the caller passes them. Nothing is
// escaped here: callers escape page text first (AppendXmlEscaped for element
// text, AppendXmlAttributeEscaped for attribute values). Pure functions, safe
// from any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The declaration every part starts with, nothing after it.
std::wstring MakeXmlDeclaration();

// "<name/>".
std::wstring MakeXmlClosedElement(const std::wstring& name);

// One blank, name="value".
std::wstring MakeXmlAttributeText(const std::wstring& name, const std::wstring& value);

// Closed: "<name" + attributes + "/>"; open: "<name" + attributes + "></name>",
// ready for InsertBeforeFirstMarker(..., L"</").
std::wstring MakeXmlElement(bool closed, const std::wstring& name, const std::wstring& attributeText);

using XmlAttribute = std::pair<std::wstring, std::wstring>;

std::wstring MakeXmlElementAttr1(bool closed, const std::wstring& name, const std::wstring& attributeName,
                                 const std::wstring& attributeValue);
std::wstring MakeXmlElementAttr2(bool closed, const std::wstring& name, const XmlAttribute& first,
                                 const XmlAttribute& second);
std::wstring MakeXmlElementAttr3(bool closed, const std::wstring& name, const XmlAttribute& first,
                                 const XmlAttribute& second, const XmlAttribute& third);
// The first `count` attributes of the two lists (names[i] = values[i]); none
// when count is 0 or less. A count beyond either list stops at its end.
std::wstring MakeXmlElementAttrList(bool closed, const std::wstring& name, const std::vector<std::wstring>& names,
                                    const std::vector<std::wstring>& values, int count);

// "<name>" + content + "</name>", whatever the content holds.
std::wstring WrapXmlContent(const std::wstring& name, const std::wstring& content);

// Puts `content` into `text` right before the first occurrence of `marker`;
// the text stays as it is when the marker does not occur (unlike
// InsertBeforeMarker, which then returns an empty string). An empty marker is
// found at the front. Inserting a second child with L"</" lands inside the
// first, so callers join the children first and insert them once.
void InsertBeforeFirstMarker(std::wstring& text, const std::wstring& content, const std::wstring& marker);
