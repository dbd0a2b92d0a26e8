/*
 * Feeds CXmlDocument small files written to a temporary folder and checks what it loads, refuses
 * and returns through CXmlNode, along with the release notes read from such a tree. A refused file
 * leaves an empty root, and an empty node can still be asked for children and text, so the tests
 * follow one path for good and bad input. GetChild and GetText can also change the tree in memory,
 * when a child is to be created or a default text is given.
 */
#include "update/UpdateRules.h"
#include "update/XmlDocument.h"

#include "model/Encoding.h"

#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

class XmlFiles : public testing::Test {
protected:
    std::wstring Write(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = Folder() / name;
        std::ofstream(path, std::ios::binary) << text;
        return PathBytesToWide(path.native());
    }
    std::filesystem::path Folder() const { return std::filesystem::path(m_folder.path().toStdString()); }

private:
    QTemporaryDir m_folder;
};

TEST_F(XmlFiles, HostileAndBrokenDescriptions)
{
    const std::wstring secretPath = Write("secret.txt", "TOP-SECRET-CONTENT");
    const std::string externalEntity =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE Update [<!ENTITY xxe SYSTEM \"file://" + WStringToUtf8(secretPath) +
        "\">]>\n<Update><Version>&xxe;5.3.0.0</Version></Update>";
    // Nine levels, each naming the one before it ten times, starting from lol: fully expanded,
    // &lol9; would be a billion copies, about 3 GB of text.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        laughs += "\">";
    }
    laughs += "]>\n<Update><Version>&lol9;</Version></Update>";

    struct Case {
        const char* what;
        std::wstring path;
        bool loads;
    };
    // Files with entities do load; the checks below ask that the entity content stays out of the
    // text. The tags around the spaces take 7 bytes, so the last file has exactly 1048576 and is
    // accepted, while the one before it has 7 more and is refused.
    const Case cases[] = {
        {"an external entity naming a local file", Write("xxe.xml", externalEntity), true},
        {"nested internal entities", Write("laughs.xml", laughs), true},
        {"a missing file", (Folder() / "missing.xml").wstring(), false},
        {"text that is not XML", Write("text.xml", "Version 5.3, not XML <"), false},
        {"an empty file", Write("empty.xml", ""), false},
        {"a folder", PathBytesToWide(Folder().native()), false},
        {"a file over 1 MiB", Write("big.xml", "<U>" + std::string(1 << 20, ' ') + "</U>"), false},
        {"a file of exactly 1 MiB", Write("limit.xml", "<U>" + std::string((1 << 20) - 7, ' ') + "</U>"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CXmlDocument document;
        EXPECT_EQ(document.Load(c.path), c.loads);
        EXPECT_EQ(document.GetRoot().IsEmpty(), !c.loads);
        const std::wstring version = document.GetRoot().GetChild(L"Version", false).GetText();
        EXPECT_EQ(version.find(L"TOP-SECRET"), std::wstring::npos);
        EXPECT_LT(version.size(), 100u) << "nested entities were expanded";
        EXPECT_LT(version.size(), 100u) << "no entity is expanded";
    }
}

TEST_F(XmlFiles, ChildrenByLocalNameAndTexts)
{
    CXmlDocument document;
    ASSERT_TRUE(document.Load(Write("ns.xml",
                                    "<u:Update xmlns:u=\"urn:a\"><Info xmlns=\"urn:pagewright\">"
                                    "<Version> 9.9.9.9 </Version><p:Product xmlns:p=\"urn:p\">Pagewright</p:Product>"
                                    "<Empty/></Info></u:Update>")));
    const CXmlNode root = document.GetRoot();
    // Name keeps the prefix, whereas GetChild compares the part after it.
    EXPECT_EQ(root.Name(), L"u:Update");
    CXmlNode info = root.GetChild(L"Info", false);
    EXPECT_EQ(info.GetChild(L"Version", false).GetText(), L"9.9.9.9") << "found in a default namespace";
    EXPECT_EQ(info.GetChild(L"Product", false).GetText(), L"Pagewright") << "found under a prefix";
    EXPECT_TRUE(info.GetChild(L"version", false).IsEmpty()) << "names are matched exactly";
    EXPECT_TRUE(info.GetChild(L"Missing", false).IsEmpty());

    CXmlNode made = info.GetChild(L"Made", true);
    ASSERT_FALSE(made.IsEmpty());
    EXPECT_EQ(made.GetText(), L"");
    EXPECT_FALSE(info.GetChild(L"Made", false).IsEmpty()) << "appended in memory";

    // Reading with a default on an empty element stores that default in the tree, so the later
    // read without one finds it. An element that has text, such as Version, is left alone.
    CXmlNode empty = info.GetChild(L"Empty", false);
    EXPECT_EQ(empty.GetText(L"fallback"), L"fallback");
    EXPECT_EQ(info.GetChild(L"Empty", false).GetText(), L"fallback") << "the default was written";
    EXPECT_EQ(info.GetChild(L"Version", false).GetText(L"other"), L"9.9.9.9");
}

// Nested elements, opened `depth` levels below <Version>, holding `text`.
std::string NestedVersion(int depth, const std::string& text)
{
    std::string xml = "<Update><Version>";
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    xml += text;
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    return xml + "</Version></Update>";
}

TEST_F(XmlFiles, DeepNestingIsReadWithoutRecursionOrRefused)
{
    struct Case {
        const char* what;
        std::string xml;
        bool loads;
        std::wstring version;
    };
    // Below <Update>, <Version> and the text take two of the levels.
    const int deepest = CXmlDocument::kMaxDepth - 2;
    // Text is gathered in document order across nested elements and CDATA, which gives abcdef in
    // the first row. The next two rows sit on either side of the depth limit. The 100,000-level
    // files take about 700,000 bytes, less than 1 MiB, so depth is what refuses them.
    const Case cases[] = {
        {"text in order through nested elements", "<U><Version>a<b>b<c>c</c>d</b><e/>e<![CDATA[f]]></Version></U>",
         true, L"abcdef"},
        {"the deepest nesting accepted", NestedVersion(deepest, "1.2"), true, L"1.2"},
        {"one level deeper", NestedVersion(deepest + 1, "1.2"), false, L""},
        // Once crashed the program at every start, in the silent update check.
        {"100,000 levels", NestedVersion(100000, "9.9.9.9"), false, L""},
        {"100,000 empty levels", NestedVersion(100000, ""), false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CXmlDocument document;
        ASSERT_EQ(document.Load(Write("deep.xml", c.xml)), c.loads);
        CXmlNode version = document.GetRoot().GetChild(L"Version", false);
        EXPECT_EQ(version.GetText(), c.version);
        // Writing a text removes what the element held.
        EXPECT_EQ(version.GetText(L"fallback"), c.loads ? c.version : L"");
    }
}

TEST_F(XmlFiles, NodesOutliveTheirDocumentObject)
{
    // Declared outside the block, so the document object is gone when the text is read; the node
    // has to keep the parsed tree alive by itself.
    CXmlNode version;
    {
        CXmlDocument document;
        ASSERT_TRUE(document.Load(Write("a.xml", "<U><Version>1.2</Version></U>")));
        version = document.GetRoot().GetChild(L"Version", false);
    }
    EXPECT_EQ(version.GetText(), L"1.2");
}

TEST_F(XmlFiles, ReleaseNotes)
{
    struct Case {
        const char* what;
        std::string elements;
        std::wstring notes;
    };
    // More elements than the 100 lines the notes are capped at, so the limit and not a lack of
    // elements ends the text.
    std::string many;
    for (int i = 1; i <= 150; ++i)
        many += "<new" + std::to_string(i) + ">" + std::to_string(i) + "</new" + std::to_string(i) + ">";
    std::wstring hundred;
    for (int i = 1; i <= 100; ++i)
        hundred += (i > 1 ? L"\n" : L"") + std::to_wstring(i);
    // Lines are looked up by number from new1 up to the count, so a gap leaves an empty line, and
    // no newline follows the last one. A missing, negative or non-numeric count gives no notes,
    // while a count too large for 64 bits is treated as large and stops at 100.
    const Case cases[] = {
        {"three lines", "<newCount>3</newCount><new1>a</new1><new2>b</new2><new3>c</new3>", L"a\nb\nc"},
        {"a missing middle line", "<newCount>3</newCount><new1>a</new1><new3>c</new3>", L"a\n\nc"},
        {"no count", "<new1>a</new1>", L""},
        {"a negative count", "<newCount>-4</newCount><new1>a</new1>", L""},
        {"a count that is not a number", "<newCount>three</newCount><new1>a</new1>", L""},
        {"the largest int", "<newCount>2147483647</newCount>" + many, hundred},
        {"beyond 64 bits", "<newCount>99999999999999999999999</newCount>" + many, hundred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CXmlDocument document;
        ASSERT_TRUE(document.Load(Write("notes.xml", "<Update>" + c.elements + "</Update>")));
        EXPECT_EQ(ReadReleaseNotes(document.GetRoot()), c.notes);
    }
}

}  // namespace
