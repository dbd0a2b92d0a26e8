#include "writers/common/XmlBuilders.h"

#include <gtest/gtest.h>

TEST(XmlBuilders, JoinPiecesUnchanged)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {MakeXmlElementPair(L"w:r"), L"<w:r></w:r>"},
        // A trailing blank in the name stays in both tags; some table parts rely on it.
        {MakeXmlElementPair(L"a:tr "), L"<a:tr ></a:tr >"},
        {MakeXmlEmptyElement(L"w:b"), L"<w:b />"},
        {MakeXmlEmptyElement(L"w:sz w:val=\"24\""), L"<w:sz w:val=\"24\" />"},
        {MakeXmlAttribute(L" w:val", L"single"), L" w:val=\"single\""},
        {MakeXmlAttribute(L"w:val", L""), L"w:val=\"\""},
        {MakeXmlIntAttribute(L" w:w", -15), L" w:w=\"-15\""},
        {MakeXmlIntAttribute(L" w:w", 0), L" w:w=\"0\""},
        {MakeXmlIntAttribute(L" w:w", 2147483647), L" w:w=\"2147483647\""},
        {MakeXmlIntAttribute(L" w:w", -2147483647 - 1), L" w:w=\"-2147483648\""},
        {MakeXmlIntAttribute(4572, L" cx"), L" cx=\"4572\""},
    };
    for (const auto& [made, expected] : cases)
        EXPECT_EQ(made, expected);
}

TEST(XmlBuilders, FindWStringReportsFirstOccurrence)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* pattern;
        std::optional<std::size_t> position;
    };
    const Case cases[] = {
        {L"<a><b></b></a>", L"</", 6},
        {L"abcabc", L"bc", 1},
        {L"abc", L"", 0},
        {L"", L"", 0},
        {L"ab", L"abc", std::nullopt},
        {L"abc", L"x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindWString(c.text, c.pattern), c.position) << c.text << " / " << c.pattern;
}

TEST(XmlBuilders, InsertBeforeMarkerUsesFirstOccurrence)
{
    const std::wstring run = MakeXmlElementPair(L"w:r");
    const std::wstring withText = InsertBeforeMarker(run, L"<w:t>x</w:t>", L"</");
    EXPECT_EQ(withText, L"<w:r><w:t>x</w:t></w:r>");
    // The second insertion lands inside the child, before its own closing tag.
    EXPECT_EQ(InsertBeforeMarker(withText, L"<w:tab/>", L"</"), L"<w:r><w:t>x<w:tab/></w:t></w:r>");
    // With the outer closing tag as marker it lands after the child.
    EXPECT_EQ(InsertBeforeMarker(withText, L"<w:tab/>", L"</w:r>"), L"<w:r><w:t>x</w:t><w:tab/></w:r>");
    // Attributes go before the "/" of an empty element, taking its blank.
    EXPECT_EQ(InsertBeforeMarker(MakeXmlEmptyElement(L"w:top"), MakeXmlAttribute(L"w:val", L"nil"), L"/"),
              L"<w:top w:val=\"nil\"/>");
    EXPECT_EQ(InsertBeforeMarker(L"<p/>", L"x", L""), L"x<p/>");
    // An absent marker gives nothing at all, not the unchanged text.
    EXPECT_EQ(InsertBeforeMarker(L"<w:r></w:r>", L"<w:t/>", L"</w:p>"), L"");
}
