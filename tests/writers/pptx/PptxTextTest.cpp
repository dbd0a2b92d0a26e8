// Text boxes and runs: blank counts, indents, line spacing, rotation, escaping,
// the limits of the format, and where tables among text go.
#include "writers/pptx/PptxParagraphs.h"
#include "writers/pptx/PptxText.h"

#include "tests/writers/pptx/PptxTestSupport.h"
#include "writers/pptx/PptxTables.h"
#include "writers/pptx/PptxUnits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace pptxtest;
using nsPDFData::CTextLine;

namespace {

// BlankMeasure takes its answer from here. The value outlives a test, so a test that measures with
// BlankMeasure has to set it first.
float g_blankWidth = 2.5f;

// The same width is given for whatever text is asked about, which lets a test work out the blank
// unit by hand.
bool BlankMeasure(const std::wstring&, const std::wstring&, float, bool, bool, float& width, float& height)
{
    width = g_blankWidth;
    height = 12.0f;
    return true;
}

// The value of the first `attribute="..."` after `from` in `text`.
std::wstring AttributeAfter(const std::wstring& text, const std::wstring& attribute, std::size_t from = 0)
{
    // The name is matched as plain text, so a short one can hit the tail of a longer attribute.
    // Callers pin it down with a leading space, as in ` indent`, with the element's start, as in
    // `<a:off x`, or with a start position.
    const std::wstring key = attribute + L"=\"";
    const std::size_t at = text.find(key, from);
    // A question mark stands for a missing attribute, so that it differs from one that is present
    // but empty.
    if (at == std::wstring::npos)
        return L"?";
    const std::size_t start = at + key.size();
    return text.substr(start, text.find(L'"', start) - start);
}

}  // namespace

TEST(PptxText, BlanksFollowTheMeasuredBlankOfThePreviousWord)
{
    struct Case {
        const char* name;
        float blankWidth;
        float gapUnits;  // the gap in blank units (0.4 of the measured blank, or 0.2 of the size)
        int written;
    };
    // The gap in whole units is halved with the fraction dropped, but a gap of at least one unit
    // keeps one blank: 9 units give 4, 3.99 give 1, and 1 gives 1. With a measured blank of 2.5 pt
    // a unit is 1 pt. With a blank of 0 it is 0.2 of the 10 pt size, so 6 units are 12 pt and give
    // 3 blanks. The limit applies before the halving, hence kMaxBlankRun / 2.
    const Case cases[] = {
        {"12 pt with a 2.5 pt blank", 2.5f, 12.0f, 6}, {"a blank of 0 falls back to the size", 0.0f, 6.0f, 3},
        {"2.9 units", 2.5f, 2.9f, 1},  {"3.99 units", 2.5f, 3.99f, 1}, {"4 units", 2.5f, 4.0f, 2},
        {"9 units", 2.5f, 9.0f, 4},    {"one unit", 2.5f, 1.0f, 1},    {"touching", 2.5f, 0.0f, 0},
        // Damaged geometry: the run stays bounded.
        {"a gap of a million units", 2.5f, 1e6f, kMaxBlankRun / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_blankWidth = c.blankWidth;
        const float unit = c.blankWidth > 0 ? 0.4f * c.blankWidth : 0.2f * 10.0f;
        // The first word ends at 10, so the second one's x is that end plus the wanted gap.
        std::unique_ptr<CTextLine> line(Boxed(
            Line({PlacedWord(L"a", 0, 0, 10, 12), PlacedWord(L"b", 10 + c.gapUnits * unit, 0, 10, 12)}), 0, 0, 30, 12));
        SlideContext context;
        context.measure = BlankMeasure;
        std::wstring out;
        WriteLineParagraph(context, out, *line, 0, 12);
        EXPECT_NE(out.find(L"<a:t>" + std::wstring(static_cast<std::size_t>(c.written), L' ') + L"</a:t>"),
                  std::wstring::npos);
        // Word, blank run and word make three runs. Touching words have the middle one too, with
        // no text in it.
        EXPECT_EQ(Count(out, L"<a:r>"), 3);
    }
    // Overlapping words get an empty blank run too.
    std::unique_ptr<CTextLine> overlap(Line({PlacedWord(L"a", 0, 0, 10, 12), PlacedWord(L"b", 5, 0, 10, 12)}));
    SlideContext context = FakeContext();
    std::wstring out;
    WriteLineParagraph(context, out, *overlap, 0, 12);
    EXPECT_EQ(Count(out, L"<a:t></a:t>"), 1);
}

TEST(PptxText, IndentAndLineSpacingPlaceTheLine)
{
    struct Case {
        float lineX;
        float height;
        const wchar_t* margin;  // "?" for none
        const wchar_t* indent;
        const wchar_t* spacing;
    };
    // A line right of the box's edge is set off by a left margin, so that a
    // client breaking it where it no longer fits keeps it off the box's edge.
    const Case cases[] = {
        {107.5f, 13.5f, L"95250", L"0", L"1350"}, {99.5f, -3.0f, L"?", L"-6350", L"200"},
        {100.0f, 13.99f, L"?", L"0", L"1398"},    {100.0f, 0.0f, L"?", L"0", L"0"},
        {100.0f, 5000.0f, L"?", L"0", L"158400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        std::unique_ptr<CTextLine> line(Boxed(Line({PlacedWord(L"word", c.lineX, 0, 20, 12)}), c.lineX, 0, 20, 12));
        SlideContext context = FakeContext();
        std::wstring out;
        WriteLineParagraph(context, out, *line, 100.0f, c.height);
        EXPECT_EQ(AttributeAfter(out, L"marL"), c.margin);
        EXPECT_EQ(AttributeAfter(out, L" indent"), c.indent);
        EXPECT_EQ(AttributeAfter(out, L"<a:spcPts val"), c.spacing);
    }
}

TEST(PptxText, RunsEscapeTextAndFaceAndKeepSizesInRange)
{
    struct Case {
        float size;
        const wchar_t* sz;
    };
    // Sizes are written in hundredths of a point and held between 1 and 4000 pt, so 0.4 becomes
    // 100 and 5000 becomes 400000.
    for (const Case& c : {Case{12.0f, L"1200"}, Case{10.5f, L"1050"}, Case{0.4f, L"100"}, Case{5000.0f, L"400000"}}) {
        nsPDFData::CTextWord word;
        word.text = L"R&D \u2022 <x> \"q\"";
        word.style.fontName = L"Odd \"Face\" & Co";
        word.style.size = c.size;
        word.red = 1.0;
        word.green = 0.5;
        SlideContext context = FakeContext();
        std::wstring out;
        WriteWordRun(context, out, word);
        EXPECT_EQ(AttributeAfter(out, L"sz"), c.sz);
        // The bullet goes out as a middle dot, number 183. Quotes stay as they are in text but
        // must be escaped in the typeface, which is an attribute value.
        EXPECT_NE(out.find(L"<a:t>R&amp;D &#183; &lt;x&gt; \"q\"</a:t>"), std::wstring::npos) << WStringToUtf8(out);
        EXPECT_NE(out.find(L"<a:latin typeface=\"Odd &quot;Face&quot; &amp; Co\" charset=\"0\"/>"), std::wstring::npos);
        // Colour parts run from 0 to 1 and are cut to a byte: 0.5 * 255 = 127.5 becomes 7f. Blue
        // is left at its default and gives 00. The digits are lower case here, unlike the upper
        // case of table fills.
        EXPECT_NE(out.find(L"<a:srgbClr val=\"ff7f00\"/>"), std::wstring::npos);
    }
}

// A right-to-left word says so after its click, where the run properties
// take the direction; a left-to-right word and a blank run say nothing.
TEST(PptxText, RightToLeftWordsMarkTheirRuns)
{
    // Five Arabic letters against six Latin ones leave the line itself left to right, so the
    // Arabic word is still written first and the order checks below hold.
    std::unique_ptr<CTextLine> line(
        Line({PlacedWord(L"\u062D\u0628\u064A\u0628\u064A", 0, 0, 20, 12), PlacedWord(L"habibi", 30, 0, 20, 12)}));
    auto* arabic = static_cast<nsPDFData::CTextWord*>(line->children.front());
    arabic->linkKind = LinkKind::WebAddress;
    arabic->linkTarget = L"https://example.org/";
    SlideContext context = FakeContext();
    std::wstring out;
    WriteLineParagraph(context, out, *line, 0, 12);
    EXPECT_EQ(Count(out, L"<a:rtl val=\"1\"/>"), 1) << WStringToUtf8(out);
    EXPECT_LT(out.find(L"<a:hlinkClick"), out.find(L"<a:rtl val=\"1\"/>"));
    // The mark comes before the Latin word's text; together with the count of one, this ties it to
    // the Arabic word's run.
    EXPECT_LT(out.find(L"<a:rtl val=\"1\"/>"), out.find(L"habibi"));
}

// A line of mainly Arabic letters is a right-to-left paragraph: its words go
// out from the right of the page, each blank run measured between the words
// it stands between; a line of English stays left to right as it stood.
TEST(PptxText, RightToLeftLinesAreRightToLeftParagraphs)
{
    g_blankWidth = 2.5f;
    // The names give the places on the page: `left` stands at 100 to 130 and `right` at 140 to
    // 170. In a right-to-left paragraph the word at 140 is read first and so must be written
    // first.
    const std::wstring left = L"\u0627\u0644\u062C\u0645\u064A\u0644", right = L"\u0645\u0631\u062D\u0628\u0627";
    std::unique_ptr<CTextLine> line(
        Boxed(Line({PlacedWord(left, 100, 0, 30, 12), PlacedWord(right, 140, 0, 30, 12)}), 100, 0, 70, 12));
    SlideContext context = FakeContext();
    context.measure = BlankMeasure;
    std::wstring out;
    WriteLineParagraph(context, out, *line, 100.0f, 12.0f);
    EXPECT_NE(out.find(L"<a:pPr indent=\"0\" rtl=\"1\">"), std::wstring::npos) << WStringToUtf8(out);
    EXPECT_LT(out.find(right), out.find(left));
    // 10 pt between the words, one blank is 1 pt: 10 blanks, halved.
    EXPECT_NE(out.find(L"<a:t>     </a:t>"), std::wstring::npos) << WStringToUtf8(out);

    // Six Latin letters outnumber five Arabic ones, so the paragraph stays left to right although
    // it holds an Arabic word.
    std::unique_ptr<CTextLine> english(
        Boxed(Line({PlacedWord(L"seeing", 100, 0, 30, 12), PlacedWord(right, 140, 0, 30, 12)}), 100, 0, 70, 12));
    WriteLineParagraph(context, out, *english, 100.0f, 12.0f);
    // The same string is used again, and a count of 0 also shows that WriteLineParagraph replaces
    // what `out` held: the paragraph before had the attribute.
    EXPECT_EQ(Count(out, L"rtl=\"1\""), 0) << WStringToUtf8(out);
    EXPECT_LT(out.find(L"seeing"), out.find(right));
}

// Every linked word adds a relationship of its own and its click names it,
// also when the word before carries the same link; a word of no known kind
// of link gets neither.
TEST(PptxText, EveryLinkedWordAddsItsOwnRelationship)
{
    std::unique_ptr<CTextLine> line(Line({PlacedWord(L"one", 0, 0, 10, 12), PlacedWord(L"two", 12, 0, 10, 12),
                                          PlacedWord(L"mail", 24, 0, 10, 12), PlacedWord(L"bad", 36, 0, 10, 12),
                                          PlacedWord(L"again", 48, 0, 10, 12)}));
    // One iterator runs through the line's words over all the blocks below, so the blocks have to
    // keep the order in which the words were placed.
    auto words = line->children.begin();
    for (const wchar_t* target : {L"https://example.org/?a=1&b=2", L"https://example.org/?a=1&b=2"}) {
        auto* word = static_cast<nsPDFData::CTextWord*>(*words++);
        word->linkKind = LinkKind::WebAddress;
        word->linkTarget = target;
    }
    auto* mail = static_cast<nsPDFData::CTextWord*>(*words++);
    mail->linkKind = LinkKind::MailAddress;
    mail->linkTarget = L"someone@example.org";
    auto* bad = static_cast<nsPDFData::CTextWord*>(*words++);
    bad->linkKind = static_cast<LinkKind>(7);  // no kind of link: no relationship, no click
    auto* again = static_cast<nsPDFData::CTextWord*>(*words++);
    again->linkKind = LinkKind::WebAddress;
    again->linkTarget = L"https://example.org/?a=1&b=2";
    SlideContext context = FakeContext();
    std::wstring out;
    WriteLineParagraph(context, out, *line, 0, 12);
    // Five words, of which four have a known kind of link. Entry 2 is the mail address; entries 0,
    // 1 and 3 are equal because the same link is stored again for each word.
    ASSERT_EQ(context.relationships.size(), 4u);
    EXPECT_EQ(context.relationships[0], context.relationships[1]);
    EXPECT_EQ(context.relationships[0], context.relationships[3]);
    // Ids follow the position in the list plus 2, so entry 0 is rId2 and entry 3 is rId5. The
    // list's order must therefore not change once a click has been written.
    for (const wchar_t* click : {L"<a:hlinkClick r:id=\"rId2\"/>", L"<a:hlinkClick r:id=\"rId3\"/>",
                                 L"<a:hlinkClick r:id=\"rId4\"/>", L"<a:hlinkClick r:id=\"rId5\"/>"})
        EXPECT_EQ(Count(out, click), 1) << WStringToUtf8(click);
    EXPECT_EQ(Count(out, L"hlinkClick"), 4);
    // A run's properties stand before its text, so an id found after `>one<` and before `>two<`
    // belongs to the second word.
    EXPECT_LT(out.find(L"rId3"), out.find(L">two<"));
    EXPECT_GT(out.find(L"rId3"), out.find(L">one<"));

    // The next line's word of the same link adds one more.
    std::unique_ptr<CTextLine> next(Line({PlacedWord(L"more", 0, 20, 10, 12)}));
    static_cast<nsPDFData::CTextWord*>(next->children.front())->linkKind = LinkKind::WebAddress;
    static_cast<nsPDFData::CTextWord*>(next->children.front())->linkTarget = L"https://example.org/?a=1&b=2";
    WriteLineParagraph(context, out, *next, 0, 12);
    EXPECT_EQ(context.relationships.size(), 5u);
    EXPECT_EQ(Count(out, L"<a:hlinkClick r:id=\"rId6\"/>"), 1);
}

TEST(PptxText, OutOfFlowTextTurnsAboutItsCentre)
{
    struct Case {
        int angle;
        const wchar_t* rotation;  // null: no rotation attribute
        const wchar_t* x;
        const wchar_t* y;
        const wchar_t* cx;
        const wchar_t* cy;
        const wchar_t* spacing;
    };
    // The box is 20 by 100 pt at (100, 50), its centre at (110, 100). For a quarter turn the sides
    // are swapped about that centre: 100 by 20 pt at (60, 90), or 762000 and 1143000. Angles a
    // degree off a right angle are taken as that angle, so 89 counts as 90 and 359 as 0. The
    // attribute runs the other way round in 60000ths of a degree: (360 - 90) * 60000 = 16200000.
    // At 45 degrees the sides are not swapped.
    const Case cases[] = {
        {89, L"16200000", L"762000", L"1143000", L"1270000", L"254000", L"2000"},
        {270, L"5400000", L"762000", L"1143000", L"1270000", L"254000", L"2000"},
        {45, L"18900000", L"1270000", L"635000", L"254000", L"1270000", L"10000"},
        {181, L"10800000", L"1270000", L"635000", L"254000", L"1270000", L"10000"},
        {359, nullptr, L"1270000", L"635000", L"254000", L"1270000", L"10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        OutOfFlowItem item;
        item.angle = c.angle;
        item.item = Boxed(Line({PlacedWord(L"up", 100, 50, 20, 40), PlacedWord(L"text", 100, 0, 20, 40)}), 100, 50,
                          20, 100);
        SlideContext context = FakeContext();
        std::wstring out;
        WriteOutOfFlowItem(context, item, out);
        if (c.rotation)
            EXPECT_EQ(AttributeAfter(out, L"<a:xfrm rot"), c.rotation);
        else
            EXPECT_EQ(out.find(L"rot="), std::wstring::npos);
        EXPECT_EQ(AttributeAfter(out, L"<a:off x"), c.x);
        EXPECT_EQ(AttributeAfter(out, L"y", out.find(L"<a:off")), c.y);
        EXPECT_EQ(AttributeAfter(out, L"cx"), c.cx);
        EXPECT_EQ(AttributeAfter(out, L"cy"), c.cy);
        EXPECT_EQ(AttributeAfter(out, L"indent"), L"0");
        // The spacing is the height of the box before it is turned: 20 pt once the sides are
        // swapped, 100 pt otherwise.
        EXPECT_EQ(AttributeAfter(out, L"<a:spcPts val"), c.spacing);
        EXPECT_EQ(Count(out, L"<a:p>"), 1);
    }
}

TEST(PptxText, AnOutOfFlowItemAtAnAngleHoldsItsRotatedLineBody)
{
    OutOfFlowItem item;
    item.angle = 90;
    item.item = Boxed(Line({PlacedWord(L"up", 100, 50, 20, 40), PlacedWord(L"text", 100, 0, 20, 40)}), 100, 50, 20,
                      100);
    const auto& line = *static_cast<const CTextLine*>(item.item);
    // Writing a line can change its context, so the body, the paragraph and the whole item each
    // start from a new one and can be compared.
    SlideContext bodyContext = FakeContext();
    // The old content must be gone afterwards, or the comparison with the paragraph fails.
    std::wstring body = L"replaced";
    WriteRotatedLineBody(bodyContext, body, line, 90);
    SlideContext paragraphContext = FakeContext();
    std::wstring paragraph;
    EXPECT_EQ(body, WriteRotatedLineParagraph(paragraphContext, paragraph, line, 90));
    // An empty body would be found in any string, so the last check means something only once the
    // body is known to hold the text.
    ASSERT_NE(body.find(L">text<"), std::wstring::npos);

    SlideContext context = FakeContext();
    std::wstring out;
    WriteOutOfFlowItem(context, item, out);
    EXPECT_NE(out.find(body), std::wstring::npos);
}

TEST(PptxText, EveryTextBodyHoldsAParagraph)
{
    // A container without children, and one holding only a table.
    std::unique_ptr<CTextLine> empty(Boxed(new CTextLine(nsPDFData::TEXT_KIND_LINE), 10, 10, 50, 20));
    // Two tables, since a container whose only child is one table is written as that table's
    // frame, without a text box to look into.
    std::unique_ptr<CTextLine> tablesOnly(Column({Table({0, 10, 20}, {0, 30}), Table({30, 40}, {0, 30})}));
    for (const CTextLine* container : {empty.get(), tablesOnly.get()}) {
        SlideContext context = FakeContext();
        std::wstring out;
        WriteTextBox(context, out, 0, *container, false, container->x, container->y, container->width,
                     container->height);
        const std::size_t bodyStart = out.find(L"<p:txBody>");
        ASSERT_NE(bodyStart, std::wstring::npos);
        const std::wstring body = out.substr(bodyStart, out.find(L"</p:txBody>") - bodyStart);
        // The format requires at least one paragraph in a text body, so an empty one is written
        // where the container has no text of its own. The tables must stay outside the body.
        EXPECT_EQ(Count(body, L"<a:p>"), 1) << WStringToUtf8(out);
        EXPECT_EQ(Count(body, L"<a:tbl>"), 0);
    }
}

TEST(PptxText, TableAmongTextGetsItsOwnFrameAndShapeIdsRunOn)
{
    // The table's corner at (50, 100) becomes the frame offset 635000 and 1270000, and its size of
    // 80 by 50 pt becomes 1016000 by 635000.
    nsPDFData::CLogicTable* table = Table({100, 120, 150}, {50, 80, 130});
    LogicTableCell* cell = AddCell(*table, 1, 1, 1, 1);
    cell->content = Column({Boxed(Line({PlacedWord(L"inner", 52, 102, 20, 12)}), 52, 102, 20, 12)});
    std::unique_ptr<CTextLine> column(Boxed(Column({Boxed(Line({PlacedWord(L"above", 50, 80, 30, 12)}), 50, 80, 30, 12),
                                                    table}),
                                            50, 80, 80, 70));
    SlideContext context = FakeContext();
    // A start other than the default shows that ids are taken from the context: the text box takes
    // 7, the table's frame 8, and 9 is left for the next shape.
    context.nextShapeId = 7;
    std::wstring out;
    WriteTextBox(context, out, 0, *column, false, 50, 80, 80, 70);
    const std::size_t frame = out.find(L"<p:graphicFrame>");
    ASSERT_NE(frame, std::wstring::npos);
    EXPECT_LT(out.find(L"</p:sp>"), frame) << "the table is not inside the text body";
    EXPECT_EQ(Count(out, L"<a:tbl>"), 1);
    EXPECT_NE(out.find(L"<p:cNvPr id=\"7\" name=\"TextBox 7\"/>"), std::wstring::npos);
    EXPECT_NE(out.find(L"<p:cNvPr id=\"8\" name=\"object 8\"/>"), std::wstring::npos);
    EXPECT_NE(out.find(L"<a:off x=\"635000\" y=\"1270000\"/>", frame), std::wstring::npos);
    EXPECT_NE(out.find(L"<a:ext cx=\"1016000\" cy=\"635000\"/>", frame), std::wstring::npos);
    EXPECT_EQ(context.nextShapeId, 9);

    // A container whose only child is a table is that table's frame.
    std::unique_ptr<CTextLine> wrapper(Boxed(Column({Table({0, 10}, {0, 10})}), 5, 5, 10, 10));
    WriteTextBox(context, out, 0, *wrapper, false, 5, 5, 10, 10);
    // WriteTextBox replaces `out`, so the text box of the first call is gone and any `<p:sp>`
    // found here would come from the wrapper. The context is the same, so the frame takes id 9.
    EXPECT_EQ(out.find(L"<p:sp>"), std::wstring::npos);
    EXPECT_NE(out.find(L"<p:cNvPr id=\"9\" name=\"object 9\"/>"), std::wstring::npos);
}

TEST(PptxText, TableNestedInACellIsWrittenAsItsCellsText)
{
    // A cell of a slide table can hold text but not another table, so the inner cells are
    // flattened into paragraphs of the outer cell.
    nsPDFData::CLogicTable* inner = Table({0, 10}, {0, 10, 20});
    AddCell(*inner, 1, 1, 1, 1)->content = Column({Boxed(Line({PlacedWord(L"left", 0, 0, 10, 10)}), 0, 0, 10, 10)});
    AddCell(*inner, 1, 2, 1, 2)->content = Column({Boxed(Line({PlacedWord(L"right", 10, 0, 10, 10)}), 10, 0, 10, 10)});
    LogicTableCell outer;
    outer.content = Column({inner});
    SlideContext context = FakeContext();
    std::wstring out;
    WriteCellTextBody(context, out, outer, 0, 0, EmptyCellParagraph(10.0f));
    EXPECT_EQ(out.find(L"<a:tbl>"), std::wstring::npos);
    // The two inner cells share a height, yet each keeps a paragraph of its own, unlike lines of
    // one column that stand side by side. The count also shows that the empty paragraph passed in
    // is left out when the cell has text.
    EXPECT_EQ(Count(out, L"<a:p>"), 2);
    EXPECT_LT(out.find(L"<a:t>left</a:t>"), out.find(L"<a:t>right</a:t>"));
}
