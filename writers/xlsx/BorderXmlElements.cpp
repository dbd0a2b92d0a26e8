/*
 * Puts elements together by plain concatenation. The attribute builders turn their pairs into one
 * attribute text and hand it to MakeXmlElement, which alone decides between the closed and the
 * open form; content is then inserted into an open element before its end tag.
 */
#include "writers/xlsx/BorderXmlElements.h"

#include "writers/common/XmlBuilders.h"

#include <algorithm>
#include <cstddef>

std::wstring MakeXmlDeclaration()
{
    return L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
}

std::wstring MakeXmlClosedElement(const std::wstring& name)
{
    return L"<" + name + L"/>";
}

// The blank travels as part of the name, so attribute texts can be joined directly and follow the
// element name without a separator.
std::wstring MakeXmlAttributeText(const std::wstring& name, const std::wstring& value)
{
    return MakeXmlAttribute(L" " + name, value);
}

std::wstring MakeXmlElement(bool closed, const std::wstring& name, const std::wstring& attributeText)
{
    if (closed)
        return L"<" + name + attributeText + L"/>";
    return L"<" + name + attributeText + L"></" + name + L">";
}

std::wstring MakeXmlElementAttr1(bool closed, const std::wstring& name, const std::wstring& attributeName,
                                 const std::wstring& attributeValue)
{
    return MakeXmlElement(closed, name, MakeXmlAttributeText(attributeName, attributeValue));
}

std::wstring MakeXmlElementAttr2(bool closed, const std::wstring& name, const XmlAttribute& first,
                                 const XmlAttribute& second)
{
    return MakeXmlElement(closed, name,
                          MakeXmlAttributeText(first.first, first.second) +
                              MakeXmlAttributeText(second.first, second.second));
}

std::wstring MakeXmlElementAttr3(bool closed, const std::wstring& name, const XmlAttribute& first,
                                 const XmlAttribute& second, const XmlAttribute& third)
{
    return MakeXmlElement(closed, name,
                          MakeXmlAttributeText(first.first, first.second) +
                              MakeXmlAttributeText(second.first, second.second) +
                              MakeXmlAttributeText(third.first, third.second));
}

std::wstring MakeXmlElementAttrList(bool closed, const std::wstring& name, const std::vector<std::wstring>& names,
                                    const std::vector<std::wstring>& values, int count)
{
    std::wstring attributes;
    // The test for a positive count comes before the cast: -1 as an unsigned size would be huge
    // and would select the whole list instead of nothing. A count of 4 with four names and three
    // values gives three attributes.
    const std::size_t limit = count > 0 ? std::min({static_cast<std::size_t>(count), names.size(), values.size()}) : 0;
    for (std::size_t i = 0; i < limit; ++i)
        attributes += MakeXmlAttributeText(names[i], values[i]);
    return MakeXmlElement(closed, name, attributes);
}

// The pair is still empty when searched, so the first "</" is its own end tag even if the content
// holds end tags.
std::wstring WrapXmlContent(const std::wstring& name, const std::wstring& content)
{
    std::wstring element = MakeXmlElementPair(name);
    InsertBeforeFirstMarker(element, content, L"</");
    return element;
}

void InsertBeforeFirstMarker(std::wstring& text, const std::wstring& content, const std::wstring& marker)
{
    if (const auto position = FindWString(text, marker))
        text.insert(*position, content);
}
