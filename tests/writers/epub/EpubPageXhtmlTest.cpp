// The XHTML of one EPUB page, built from pages laid out as reflow layout
// leaves them: page -> block -> column -> paragraph -> lines -> words.
#include "writers/epub/EpubPageXhtml.h"

#include "model/PageRecords.h"
#include "model/TextPage.h"
#include "tests/writers/epub/EpubTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using epubtest::AddParagraphs;
using epubtest::AddPicture;
using epubtest::ParagraphSpec;
using epubtest::WordSpec;

namespace {

// The page's content between its div tags, jumps written as links to
// "#C<id>" unless `keepJumps` is false.
std::string Body(const EpubPageXhtml& xhtml, bool keepJumps = true)
{
    const std::string text = ResolveEpubPageText(
        xhtml, [&](const EpubJump& jump) { return keepJumps ? "#C" + std::to_string(jump.anchorId) : ""; }, "");
    const std::string open = "\t<div>\n";
    const size_t from = text.find(open);
    const size_t to = text.rfind("\t</div>\n");
    if (from == std::string::npos || to == std::string::npos)
        return "(no div) " + text;
    return text.substr(from + open.size(), to - from - open.size());
}

EpubPageXhtml Build(const nsPDFData::CTextPage& page, bool blankLine = false)
{
    std::vector<EpubAnchor> anchors;
    int imageCount = 0;
    return BuildEpubPageXhtml(page, anchors, imageCount, false, false, blankLine);
}

struct TextCase {
    const char* name;
    std::vector<ParagraphSpec> paragraphs;
    bool blankLine;
    std::string body;
};

const WordSpec kBold{L"Bold", true};
const WordSpec kBoldToo{L"words", true};

const std::vector<TextCase> kTextCases = {
    {"bold paragraph, each paragraph reopening its tags",
     {{{kBold, kBoldToo}}, {{kBold}}},
     false,
     "\t\t<b>Bold words</b><br/>\n\t\t<b>Bold</b><br/>\n"},
    {"italic inside bold closes in order",
     {{{{L"a", true}, {L"b", true, true}, {L"c"}}}},
     false,
     "\t\t<b>a </b><b><i>b </i></b>c<br/>\n"},
    {"one web link around a run of three words",
     {{{{L"go", false, false, LinkKind::WebAddress, L"example.org/x"},
        {L"to", false, false, LinkKind::WebAddress, L"example.org/x"},
        {L"site", false, false, LinkKind::WebAddress, L"example.org/x"},
        {L"now"}}}},
     false,
     "\t\t<a href=\"http://example.org/x\">go to site </a>now<br/>\n"},
    {"a web link ends with its paragraph",
     {{{{L"see", false, false, LinkKind::WebAddress, L"https://example.org/?a=1&b=2"}}}},
     false,
     "\t\t<a href=\"https://example.org/?a=1&amp;b=2\">see</a><br/>\n"},
    {"characters no address may hold are percent-encoded",
     {{{{L"odd", false, false, LinkKind::WebAddress, L"http://e.org/a b\"c{d}|%zz%41\x00E9"}}}},
     false,
     "\t\t<a href=\"http://e.org/a%20b%22c%7Bd%7D%7C%25zz%41\xC3\xA9\">odd</a><br/>\n"},
    {"a mail link opens the mail program",
     {{{{L"write", false, false, LinkKind::MailAddress, L"someone@example.org"}}}},
     false,
     "\t\t<a href=\"mailto:someone@example.org\">write</a><br/>\n"},
    {"a bold word opening a link keeps the tags nested",
     {{{{L"x", true}, {L"y", true, false, LinkKind::WebAddress, L"http://e.org"}, {L"z", true}}}},
     false,
     "\t\t<b>x </b><a href=\"http://e.org\"><b>y </b></a><b>z</b><br/>\n"},
    {"markup characters escaped, apostrophe and bullet kept, controls dropped",
     {{{{L"a<b"}, {L"it's"}, {L"\x2022"}, {L"x\x01y&"}}}},
     false,
     "\t\ta&lt;b it's \xE2\x80\xA2 xy&amp;<br/>\n"},
    {"Latin lines join with a space, Chinese lines only with the first word's",
     {{{{L"end"}}, {{L"start"}}}, {{{L"\x4E2D\x6587"}}, {{L"\x5B57\x7B26"}}}},
     false,
     "\t\tend  start<br/>\n\t\t\xE4\xB8\xAD\xE6\x96\x87 \xE5\xAD\x97\xE7\xAC\xA6<br/>\n"},
    {"blank line between paragraphs",
     {{{{L"One"}}}, {{{L"Two"}}}},
     true,
     "\t\tOne<br/>\n<br/>\n\t\tTwo<br/>\n<br/>\n"},
};

}  // namespace

TEST(EpubPageXhtml, EscapesTextForElementsAndAttributes)
{
    struct Case {
        std::wstring text;
        std::string element;
        std::string attribute;
    };
    const Case cases[] = {
        {L"a & b < c > d", "a &amp; b &lt; c &gt; d", "a &amp; b &lt; c &gt; d"},
        {L"say \"it's\"", "say \"it's\"", "say &quot;it&apos;s&quot;"},
        {L"\x2022 caf\xe9 \x4e2d", "\xe2\x80\xa2 caf\xc3\xa9 \xe4\xb8\xad", "\xe2\x80\xa2 caf\xc3\xa9 \xe4\xb8\xad"},
        {L"a\x01" L"b", "ab", "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeXmlNarrow(c.text, false), c.element);
        EXPECT_EQ(EscapeXmlNarrow(c.text, true), c.attribute);
    }
}

TEST(EpubPageXhtml, ParagraphText)
{
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.name);
        nsPDFData::CTextPage page;
        docxtest::SetLetterPage(page);
        AddParagraphs(page, c.paragraphs);
        EXPECT_EQ(Body(Build(page, c.blankLine)), c.body);
    }
}

// The gap test: a space only where the words stand apart by more than 0.3 of
// the previous word's average character width.
TEST(EpubPageXhtml, WordsCloserThanTheGapJoin)
{
    nsPDFData::CTextPage page;
    docxtest::SetLetterPage(page);
    AddParagraphs(page, {{{{L"ab"}, {L"cd"}, {L"ef"}, {L"gh"}}}});
    auto* line = dynamic_cast<nsPDFData::CTextLine*>(
        dynamic_cast<nsPDFData::CTextLine*>(
            dynamic_cast<nsPDFData::CTextLine*>(
                dynamic_cast<nsPDFData::CTextLine*>(page.blocks.front())->childLines.front())
                ->childLines.front())
            ->childLines.front());
    auto word = line->children.begin();
    ++word;
    (*word)->x = 72.0f + 20.0f + 2.9f;  // 0.3 x 20 / 2 = 3: no space
    ++word;
    (*word)->x = 120.0f + 3.5f;  // after "cd" (ends at 114.9): 8.6 points, a space
    EXPECT_EQ(Body(Build(page)), "\t\tabcd ef gh<br/>\n");
}

// On a page turned by a quarter all text is vertical and stands out of the
// flow; a book that took only the flow lost every word of such a page.
TEST(EpubPageXhtml, VerticalTextFollowsTheFlow)
{
    // Four words down (270) or up (90) the page, 20 points long; the second
    // and third stand 1 point apart, pieces of one word.
    struct Case {
        const char* name;
        int angle;
        bool withFlow;
        std::string body;
    } cases[] = {
        {"a turned page: its lines are its text", 270, false, "\t\tone twothree end<br/>\n\t\tmore<br/>\n"},
        {"read upwards", 90, false, "\t\tone twothree end<br/>\n\t\tmore<br/>\n"},
        {"after the flow of an upright page", 270, true, "\t\tflow<br/>\n\t\tone twothree end<br/>\n\t\tmore<br/>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nsPDFData::CTextPage page;
        docxtest::SetLetterPage(page);
        if (c.withFlow)
            AddParagraphs(page, {{{{L"flow"}}}});
        const float step = c.angle == 270 ? 1.0f : -1.0f;
        const float starts[] = {300.0f, 300.0f + step * 30.0f, 300.0f + step * 51.0f, 300.0f + step * 100.0f};
        auto* line = docxtest::Line({});
        const wchar_t* texts[] = {L"one", L"two", L"three", L"end"};
        for (int i = 0; i < 4; ++i) {
            nsPDFData::CTextWord* word = docxtest::Word(texts[i]);
            const float top = c.angle == 270 ? starts[i] : starts[i] - 20.0f;
            word->SetBox(RectF{500.0f, top, 12.0f, 20.0f});
            line->children.push_back(word);
        }
        auto* item = new OutOfFlowItem();
        item->item = line;
        item->angle = c.angle;
        page.outOfFlow.push_back(item);
        auto* second = new OutOfFlowItem();
        second->item = docxtest::Line({docxtest::Word(L"more")});
        second->angle = c.angle;
        page.outOfFlow.push_back(second);
        // A table moved out of the flow adds nothing here.
        auto* table = new OutOfFlowItem();
        table->item = new nsPDFData::CLogicTable();
        page.outOfFlow.push_back(table);
        EXPECT_EQ(Body(Build(page)), c.body);
    }
}

// An upright line kept out of the flow, such as a drop cap, opens the
// paragraph beside it; written after the page's paragraphs it stood apart
// from the words it starts.
TEST(EpubPageXhtml, ADropCapOpensItsParagraph)
{
    struct Case {
        const char* name;
        const wchar_t* cap;
        RectF box;
        std::string body;
    } cases[] = {
        {"a cap touching its word joins it", L"T", RectF{45.0f, 200.0f, 25.0f, 28.0f},
         "\t\tFirst<br/>\n\t\tThe quick<br/>\n"},
        {"a cap standing apart stays a word", L"A", RectF{30.0f, 200.0f, 20.0f, 28.0f},
         "\t\tFirst<br/>\n\t\tA he quick<br/>\n"},
        {"beside no paragraph: after the flow", L"Z", RectF{30.0f, 600.0f, 20.0f, 28.0f},
         "\t\tFirst<br/>\n\t\the quick<br/>\n\t\tZ<br/>\n"},
        {"right of where the paragraph starts: after the flow", L"Z", RectF{300.0f, 200.0f, 20.0f, 28.0f},
         "\t\tFirst<br/>\n\t\the quick<br/>\n\t\tZ<br/>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nsPDFData::CTextPage page;
        docxtest::SetLetterPage(page);
        AddParagraphs(page, {{{{L"First"}}}, {{{L"he"}, {L"quick"}}}});
        nsPDFData::CTextWord* word = docxtest::Word(c.cap);
        word->SetBox(c.box);
        auto* line = docxtest::Line({word});
        line->SetBox(c.box);
        auto* item = new OutOfFlowItem();
        item->item = line;
        item->x = c.box.x;
        item->y = c.box.y;
        item->width = c.box.width;
        item->height = c.box.height;
        page.outOfFlow.push_back(item);
        EXPECT_EQ(Body(Build(page)), c.body);
    }
}

TEST(EpubPageXhtml, PicturesOfAPageWithoutTextLeftmostFirst)
{
    nsPDFData::CTextPage page;
    docxtest::SetLetterPage(page);
    AddPicture(page, 2, RectF{300, 100, 100, 80}, 200.0f, 160.0f);
    AddPicture(page, 1, RectF{50, 100, 100, 80}, 640.7f, 480.2f);
    std::vector<EpubAnchor> anchors;
    int imageCount = 0;
    const EpubPageXhtml xhtml = BuildEpubPageXhtml(page, anchors, imageCount, false, false, false);
    EXPECT_EQ(Body(xhtml), "<img src=\"../Images/1.jpg\" alt=\"\" width=\"640\" height=\"480\"/><br/>\n"
                           "<img src=\"../Images/2.jpg\" alt=\"\" width=\"200\" height=\"160\"/><br/>\n");
    EXPECT_EQ(imageCount, 2);
}

// A picture comes before the paragraph it stands above; one reaching below
// the page's bottom without starting left of it stays out.
TEST(EpubPageXhtml, PicturesBeforeTheParagraphTheyPrecede)
{
    nsPDFData::CTextPage page;
    docxtest::SetLetterPage(page);
    AddParagraphs(page, {{{{L"First"}}}, {{{L"Second"}}}});
    AddPicture(page, 4, RectF{72, 130, 100, 50}, 100.0f, 50.0f);   // between the paragraphs
    AddPicture(page, 5, RectF{72, 700, 100, 50}, 100.0f, 50.0f);   // below both
    AddPicture(page, 6, RectF{72, 780, 100, 50}, 100.0f, 50.0f);   // past the page's bottom
    int imageCount = 3;
    std::vector<EpubAnchor> anchors;
    const EpubPageXhtml xhtml = BuildEpubPageXhtml(page, anchors, imageCount, false, false, false);
    EXPECT_EQ(Body(xhtml), "\t\tFirst<br/>\n"
                           "<img src=\"../Images/4.jpg\" alt=\"\" width=\"100\" height=\"50\"/><br/>\n"
                           "\t\tSecond<br/>\n"
                           "<img src=\"../Images/5.jpg\" alt=\"\" width=\"100\" height=\"50\"/><br/>\n");
    EXPECT_EQ(imageCount, 5);
}

// Anchors are written empty before the first word of the first paragraph
// whose bottom lies below them, so they never sit inside a link; an anchor
// below every paragraph is left to the caller.
TEST(EpubPageXhtml, AnchorsAndInternalLinks)
{
    nsPDFData::CTextPage page;
    docxtest::SetLetterPage(page);
    AddParagraphs(page, {{{{L"Top"}}}, {{{L"Jump", false, false, LinkKind::Anchor, L"6", 7}, {L"on"}}}});
    std::vector<EpubAnchor> anchors = {{9, 150.0f}, {7, 150.0f}, {11, 500.0f}};
    int imageCount = 0;
    const EpubPageXhtml xhtml = BuildEpubPageXhtml(page, anchors, imageCount, false, false, false);

    EXPECT_EQ(Body(xhtml), "\t\tTop<br/>\n"
                           "\t\t<a id=\"C9\"></a><a id=\"C7\"></a><a href=\"#C7\">Jump </a>on<br/>\n");
    EXPECT_EQ(xhtml.placedAnchors, (std::vector<unsigned>{9, 7}));
    EXPECT_EQ(anchors, (std::vector<EpubAnchor>{{11, 500.0f}}));
    EXPECT_EQ(xhtml.jumps, (std::vector<EpubJump>{{7, 7}}));
    // A jump the book cannot resolve keeps its text and loses the link.
    EXPECT_EQ(Body(xhtml, false), "\t\tTop<br/>\n\t\t<a id=\"C9\"></a><a id=\"C7\"></a>Jump on<br/>\n");
}

TEST(EpubPageXhtml, HeadAndTailMakeACompleteFile)
{
    nsPDFData::CTextPage page;
    docxtest::SetLetterPage(page);
    AddParagraphs(page, {{{{L"Only"}}}});
    std::vector<EpubAnchor> anchors;
    int imageCount = 0;
    const EpubPageXhtml xhtml = BuildEpubPageXhtml(page, anchors, imageCount, true, true, false);
    const std::string text = ResolveEpubPageText(xhtml, [](const EpubJump&) { return std::string(); },
                                                 "<a id=\"P1\"></a>");
    EXPECT_EQ(text, EpubXhtmlHead() + "\t<div>\n<a id=\"P1\"></a>\t\tOnly<br/>\n\t</div>\n" + EpubXhtmlTail());
    EXPECT_NE(EpubXhtmlHead().find("<meta http-equiv=\"Content-Type\" "
                                   "content=\"application/xhtml+xml; charset=utf-8\"/>"),
              std::string::npos);
}
