/*
 * Joins names, values and markup into XML text; the integer forms turn the number into digits and
 * go through MakeXmlAttribute, and insertion finds its place with FindWString.
 */
#include "writers/common/XmlBuilders.h"

#include "model/Numbers.h"

std::wstring MakeXmlElementPair(const std::wstring& name)
{
    return L"<" + name + L"></" + name + L">";
}

std::wstring MakeXmlEmptyElement(const std::wstring& text)
{
    return L"<" + text + L" />";
}

std::wstring MakeXmlAttribute(const std::wstring& name, const std::wstring& value)
{
    return name + L"=\"" + value + L"\"";
}

std::wstring MakeXmlIntAttribute(const std::wstring& name, int value)
{
    std::wstring digits;
    return MakeXmlAttribute(name, IntToWString(10, value, digits));
}

std::wstring MakeXmlIntAttribute(int value, const std::wstring& name)
{
    return MakeXmlIntAttribute(name, value);
}

std::optional<std::size_t> FindWString(const std::wstring& text, const std::wstring& pattern)
{
    const std::size_t position = text.find(pattern);
    if (position == std::wstring::npos)
        return std::nullopt;
    return position;
}

std::wstring InsertBeforeMarker(const std::wstring& text, const std::wstring& insertion, const std::wstring& marker)
{
    const auto position = FindWString(text, marker);
    // The original text is not handed back here, so a caller that overwrites its text with the
    // result must know the marker is present.
    if (!position)
        return std::wstring();
    std::wstring result;
    result.reserve(text.size() + insertion.size());
    // Inserting "X" before "cd" in "abcd" splits at 2 and gives "abXcd".
    result.append(text, 0, *position).append(insertion).append(text, *position, std::wstring::npos);
    return result;
}
