// Runs of the rich-text writer: escaping, the formatting a run repeats or
// leaves out, link fields and the groups of underline, strike-through and
// highlight, which must all close.
#include "tests/support/FakeMeasure.h"
#include "tests/writers/rtf/RtfTestSupport.h"
#include "writers/docx/DocxRuns.h"
#include "writers/rtf/RtfText.h"

#include <memory>
#include <cmath>
#include <vector>

using namespace rtftest;
using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

namespace {

// No blanks follow the word unless a test sets spacesAfter again, so expected strings can join one
// word directly to the next run.
CTextWord* Plain(const std::wstring& text, float size = 12.0f)
{
    CTextWord* word = Word(text, L"Arial", size);
    word->spacesAfter = 0;
    return word;
}

CTextWord* Linked(const std::wstring& text, LinkKind kind, const std::wstring& target)
{
    CTextWord* word = Plain(text);
    word->linkKind = kind;
    word->linkTarget = target;
    return word;
}

// The writer outlives the lines passed to Runs, so a second call on one fixture shows what the
// writer carries over from line to line.
struct Fixture {
    CRtfWriter writer;
    Fixture() { writer.BeginDocument(L"unused.rtf"); }
    std::string Runs(std::initializer_list<CTextWord*> words)
    {
        std::unique_ptr<CTextLine> line(Line(words));
        return writer.WriteLine(*line);
    }
};

}  // namespace

TEST(RtfRuns, EscapingGivesAsciiForEveryCharacter)
{
    struct Case {
        std::wstring in;
        std::string out;
    };
    const Case cases[] = {
        {L"a{b}c\\d", "a\\{b\\}c\\\\d"},
        {L"Tab\tok 1.5, (x)!", "Tab\tok 1.5, (x)!"},
        {L"no\u00A0break", "no break"},
        {L"\u4E2D", "\\u20013?"},
        {L"\uFF0C", "\\u-244?"},
        {L"\uFF08x\uFF09", "\\uc1\\u-248?x\\uc1\\u-247?"},
        {L"\u2022", "\\u183?"},
        {L"\u00E9", "\\u233?"},
        {std::wstring(1, static_cast<wchar_t>(0x1F600)), "\\u-10179?\\u-8704?"},
        {std::wstring(L"cut\0off", 7), "cut"},
        {L"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeRtfText(c.in), c.out) << c.out;
}

TEST(RtfRuns, SecondRunRepeatsOnlyBoldAndItalicOff)
{
    Fixture f;
    // Font, size and colour are unchanged in the second run and left out. Bold, italic, scale and
    // spacing are stated again by each of these runs, even when they have not changed.
    EXPECT_EQ(f.Runs({Plain(L"one"), Plain(L"two")}),
              "\\f0\\fs24\\cf1\\b0\\i0\\charscalex100\\expnd0\\expndtw0 one"
              "\\b0\\i0\\charscalex100\\expnd0\\expndtw0 two");
}

// \fs counts half-points in whole numbers: 10.5 gives 21, and 10.2 gives 20.4, which is written as
// 20. The backslash after the number keeps a longer one from matching.
TEST(RtfRuns, HalfPointSizesAreTruncated)
{
    Fixture f;
    EXPECT_NE(f.Runs({Plain(L"a", 10.5f)}).find("\\fs21\\"), std::string::npos);
    EXPECT_NE(f.Runs({Plain(L"a", 10.2f)}).find("\\fs20\\"), std::string::npos);
}

TEST(RtfRuns, BoldIsWrittenOncePerLine)
{
    Fixture f;
    CTextWord* a = Plain(L"a");
    CTextWord* b = Plain(L"b");
    CTextWord* c = Plain(L"c");
    a->style.bold = b->style.bold = c->style.bold = true;
    const std::string first = f.Runs({a, b});
    EXPECT_EQ(Count(first, "\\b1"), 1) << first;
    // This goes through the same writer as the line before. Bold is said again although it was on
    // at the end of that line, so a line does not rely on the previous one.
    EXPECT_EQ(Count(f.Runs({c}), "\\b1"), 1);
}

// Letter spacing is written twice in different units: \expnd in quarter points and \expndtw in
// twips. 0.6 points is 2.4 quarters, cut to 2, and 12 twips. The -0.5 of the gap gives -2 and -10.
TEST(RtfRuns, ScaleSpacingTabAndTrailingSpaceWords)
{
    Fixture f;
    CTextWord* word = Plain(L"w");
    word->widthScale = 90;
    word->charSpacing = 0.6f;
    word->spacesAfter = -1;
    word->tabPosition = 100.0f;
    CTextWord* next = Plain(L"x");
    // Blanks with a scale and spacing of their own go out as a separate run after the word. The
    // expected text ends in three blanks: the first ends the control word \expndtw-10 and the
    // other two are the gap.
    next->spacesAfter = 2;
    next->gapCharSpacing = -0.5f;
    next->gapWidthScale = 80;
    // The tab's stop is left to the paragraph, which writes it before its
    // first run.
    EXPECT_EQ(f.Runs({word, next}),
              "\\f0\\fs24\\cf1\\b0\\i0\\charscalex90\\expnd2\\expndtw12 w\\tab"
              "\\b0\\i0\\charscalex100\\expnd0\\expndtw0 x\\charscalex80\\expnd-2\\expndtw-10   ");
    // The stop is handed over through runState, in twips: 100 times 20.
    EXPECT_EQ(f.writer.State().runState.tabStops, std::vector<int>{2000});
}

TEST(RtfRuns, RaisedAndLoweredTextIsShiftedInHalfPointsInAGroupOfItsOwn)
{
    // The same half-points as the word-processing package's position.
    struct Case {
        float shift;
        std::string words;
        std::wstring position;
    };
    const Case cases[] = {
        {3.2f, "\\up6", L"<w:position w:val=\"6\" />"},
        {-1.6f, "\\dn3", L"<w:position w:val=\"-3\" />"},
        {0.2f, "", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatBaselineShift(c.shift), c.words) << c.shift;
        EXPECT_EQ(MakeDocxPositionElement(c.shift), c.position) << c.shift;
        // Both kinds of writer must shift alike. WriteOcrLine returns its runs together with tab
        // stops, so only its runs are compared here.
        for (const RtfInstance instance : {RtfInstance::Normal, RtfInstance::Ocr}) {
            CRtfWriter writer(instance);
            writer.BeginDocument(L"unused.rtf");
            CTextWord* base = Plain(L"km");
            base->spacesAfter = 1;
            CTextWord* script = Plain(L"2");
            script->baselineShift = c.shift;
            CTextWord* after = Plain(L"x");
            std::unique_ptr<CTextLine> line(Line({base, script, after}));
            const std::string runs = writer.IsOcr() ? writer.WriteOcrLine(*line, 0.0f).runs
                                                    : writer.WriteLine(*line);
            // The shift ends with the script: nothing after it is moved.
            const std::string expected = c.words.empty() ? " 2" : "{" + c.words + " 2}";
            EXPECT_NE(runs.find(expected), std::string::npos) << runs;
            // Exactly one shift may appear on the line, or none when it rounds down to nothing. A
            // second one would mean that a neighbouring word was moved as well.
            EXPECT_EQ(Count(runs, "\\up") + Count(runs, "\\dn"), c.words.empty() ? 0 : 1) << runs;
            EXPECT_TRUE(BracesBalance(runs));
        }
    }
}

// A right-to-left word says so in a group of its own, so that the direction
// ends with it: nothing resets character formatting at a paragraph's start.
TEST(RtfRuns, RightToLeftWordsReadFromTheRight)
{
    Fixture f;
    // The Arabic-script word stands between two Latin ones, so the test sees both ends of its
    // group. 0x062D is 1581 and 0x0628 is 1576.
    const std::string runs = f.Runs({Plain(L"habibi"), Plain(L"\u062D\u0628"), Plain(L"end")});
    EXPECT_NE(runs.find("\\expndtw0 {\\rtlch \\u1581?\\u1576?}"), std::string::npos) << runs;
    EXPECT_EQ(Count(runs, "rtlch"), 1) << runs;
    // The closing brace restores the direction, so the next word needs no control word to switch
    // back.
    EXPECT_EQ(runs.find("\\ltrch"), std::string::npos);
    EXPECT_TRUE(BracesBalance(runs));
}

// Neighbouring words with the same kind and target stay in one field, so a reader shows a single
// link, not three.
TEST(RtfRuns, WordsOfOneLinkShareOneField)
{
    Fixture f;
    const std::string runs = f.Runs({Linked(L"see", LinkKind::WebAddress, L"https://example.org/a"),
                                     Linked(L"the", LinkKind::WebAddress, L"https://example.org/a"),
                                     Linked(L"page", LinkKind::WebAddress, L"https://example.org/a")});
    EXPECT_EQ(Count(runs, "{\\field"), 1) << runs;
    EXPECT_NE(runs.find("{\\field {\\fldinst { HYPERLINK \"https://example.org/a\" }}{\\fldrslt \\charscalex"),
              std::string::npos)
        << runs;
    // Two braces close here, the field's result and the field itself. They come even though the
    // line ends while the link is still going, since nothing after the line would close them.
    EXPECT_EQ(runs.substr(runs.size() - 6), "page}}");
    EXPECT_TRUE(BracesBalance(runs));
}

// The kind is the same for both words but the target differs, and that alone must end the first
// field. The second one also shows that mailto: is put in front of a bare address.
TEST(RtfRuns, ANewMailTargetClosesTheFieldAndStartsAnother)
{
    Fixture f;
    const std::string runs = f.Runs({Linked(L"ann", LinkKind::MailAddress, L"ann@example.org"),
                                     Linked(L"bob", LinkKind::MailAddress, L"bob@example.org")});
    EXPECT_NE(runs.find("ann}}"), std::string::npos) << runs;
    EXPECT_NE(runs.find("HYPERLINK \"mailto:bob@example.org\""), std::string::npos) << runs;
    EXPECT_EQ(Count(runs, "{\\field"), 2);
    EXPECT_TRUE(BracesBalance(runs));
}

TEST(RtfRuns, LinkTargetsAreQuotedAndEscaped)
{
    EXPECT_EQ(FormatHyperlinkFieldStart(LinkKind::WebAddress, L"https://x.org/a\"b\\c{d}\u00E9"),
              "{\\field {\\fldinst { HYPERLINK \"https://x.org/a%22b\\\\c\\{d\\}\\u233?\" }}{\\fldrslt ");
    EXPECT_EQ(FormatHyperlinkFieldStart(LinkKind::WebAddress, L"example.org"),
              "{\\field {\\fldinst { HYPERLINK \"http://example.org\" }}{\\fldrslt ");
    EXPECT_EQ(FormatHyperlinkFieldStart(LinkKind::MailAddress, L"mailto:a@b.org"),
              "{\\field {\\fldinst { HYPERLINK \"mailto:a@b.org\" }}{\\fldrslt ");
}

TEST(RtfRuns, UnderlineOpensWithItsKindAndColourAndClosesForThePlainWord)
{
    Fixture f;
    // Colours 0 (black text) .. 3 registered first, so the rule colour is index 3.
    f.writer.RegisterColour(false, 0, 0, 0);
    f.writer.RegisterColour(false, 1, 0, 0);
    f.writer.RegisterColour(false, 2, 0, 0);
    f.writer.RegisterColour(false, 3, 0, 0);
    CTextWord* underlined = Plain(L"u");
    underlined->style.underline = true;
    underlined->style.underlineKind = 2;
    underlined->style.ruleRed = 3;
    const std::string runs = f.Runs({underlined, Plain(L"p")});
    EXPECT_NE(runs.find("{\\uldb\\ulc4\\charscalex"), std::string::npos) << runs;
    // Closing the group also drops the font and size set inside it, so the plain word states them
    // again.
    EXPECT_NE(runs.find("u}\\f0\\fs24"), std::string::npos) << runs;
    EXPECT_TRUE(BracesBalance(runs));
}

// Underline, strike, highlight and link each open groups, and RTF groups can only close from the
// inside out. When an inner one has to end while others go on, or the other way round, the writer
// must close and reopen in the right order, and the count of braces shows whether it did.
TEST(RtfRuns, EveryGroupClosesWhateverTheDecorationsOfNeighbours)
{
    // Each word: underline, strike, highlight, link (0 none, 1 web).
    struct Deco {
        bool u, s, h;
        int link;
    };
    const std::vector<std::vector<Deco>> lines = {
        {{true, true, false, 0}, {true, false, false, 0}},   // strike ends under a going underline
        {{true, false, true, 0}, {true, false, false, 0}},   // highlight ends under a going underline
        {{false, true, true, 0}, {false, true, false, 0}},   // highlight ends under a going strike
        {{true, false, false, 0}, {true, false, false, 1}},  // a link starts inside an underline
        {{false, false, true, 0}, {true, false, true, 0}, {true, true, false, 1}, {false, false, false, 0}},
        {{true, true, true, 1}, {true, true, false, 1}, {true, false, false, 1}, {false, false, false, 1}},
    };
    for (const auto& decorations : lines) {
        // A new writer for each row keeps the open groups and formatting of one row from affecting
        // the next.
        Fixture f;
        std::vector<CTextWord*> words;
        for (const Deco& d : decorations) {
            CTextWord* word = Plain(L"w");
            word->style.underline = d.u;
            // The kinds are set even when the flags are off, so the flags alone decide whether a
            // group opens.
            word->style.underlineKind = 1;
            word->style.strike = d.s;
            word->style.strikeKind = 1;
            word->highlighted = d.h;
            word->highlightRed = 255;
            if (d.link) {
                word->linkKind = LinkKind::WebAddress;
                word->linkTarget = L"https://example.org";
            }
            words.push_back(word);
        }
        // The number of words is known only at run time, so the line is put together by hand
        // instead of through the helper that takes a braced list.
        std::unique_ptr<CTextLine> line(new CTextLine(nsPDFData::TEXT_KIND_RAW_LINE));
        for (CTextWord* word : words)
            line->children.push_back(word);
        const std::string runs = f.writer.WriteLine(*line);
        EXPECT_TRUE(BracesBalance(runs)) << runs;
    }
}

// The plain word after the link has the same size and weight as the link's last word. Comparing it
// with that word would suggest nothing needs writing, yet the closed field has taken those
// settings with it.
TEST(RtfRuns, FormattingIsWrittenAgainAfterAGroupCloses)
{
    Fixture f;
    CTextWord* link = Linked(L"site", LinkKind::WebAddress, L"https://example.org");
    CTextWord* boldLink = Linked(L"now", LinkKind::WebAddress, L"https://example.org");
    boldLink->style.bold = true;
    boldLink->style.size = 14.0f;
    CTextWord* boldAfter = Plain(L"after", 14.0f);
    boldAfter->style.bold = true;
    const std::string runs = f.Runs({link, boldLink, boldAfter});
    // The bold and size set inside the field end with it: the next run says them again.
    const std::size_t close = runs.find("now}}");
    // Stops the test if the field's end is missing, since the position is used for the substring
    // below.
    ASSERT_NE(close, std::string::npos) << runs;
    // The 5 skips "now}}" and the 22 characters reach into \charscalex. Size 14 is written as
    // \fs28.
    EXPECT_EQ(runs.substr(close + 5, 22), "\\f0\\fs28\\cf1\\b1\\i0\\cha") << runs;
}

// Opening and closing must agree on what counts as a decoration. If an unknown kind opened no
// group but still closed one, the stray brace would end a group it does not belong to.
TEST(RtfRuns, KindsWithoutAControlWordOpenAndCloseNothing)
{
    Fixture f;
    CTextWord* odd = Plain(L"odd");
    odd->style.underline = true;
    odd->style.underlineKind = 7;
    odd->style.strike = true;
    odd->style.strikeKind = 5;
    const std::string runs = f.Runs({odd, Plain(L"next")});
    EXPECT_EQ(runs.find('{'), std::string::npos);
    EXPECT_EQ(runs.find('}'), std::string::npos);
}

TEST(RtfRuns, OcrGapsBecomeSpacesOrATabByTheSpaceWidth)
{
    // The fake measure: a space is 3 points wide at 12 points.
    struct Case {
        float gap;  // in space widths
        std::string between;
    };
    // Small gaps become blanks: half a space width and one and a half both give one, three and a
    // half gives two. At four widths a tab takes over, and an overlap gives nothing.
    const Case cases[] = {{0.5f, " "}, {1.5f, " "}, {3.5f, "  "}, {4.0f, "\\tab "}, {-1.0f, ""}};
    for (const Case& c : cases) {
        CRtfWriter writer(RtfInstance::Ocr);
        writer.BeginDocument(L"unused.rtf");
        writer.SetMeasure(pwtest::FakeMeasure);
        CTextWord* first = Plain(L"ab");
        first->x = 50.0f;
        first->width = 12.0f;
        CTextWord* second = Plain(L"cd");
        // The first word ends at 62, and the gap is added in units of the 3-point space.
        second->x = 62.0f + 3.0f * c.gap;
        second->width = 12.0f;
        std::unique_ptr<CTextLine> line(Line({first, second}));
        const RtfOcrLine written = writer.WriteOcrLine(*line, 0.0f);
        // The OCR runs carry no scale or letter spacing of their own. The scale stands in the
        // paragraph's properties instead.
        const std::string expected = "\\f0\\fs24\\cf1\\b0\\i0 ab" + c.between + "\\b0\\i0 cd";
        EXPECT_EQ(written.runs, expected) << c.gap;
        // The stop of a tab goes to the paragraph's properties.
        EXPECT_EQ(written.tabStops, c.gap >= 4.0f ? std::vector<int>{1480} : std::vector<int>{}) << c.gap;
    }
}

// Spacing measured between words placed beyond any page once wrapped round
// ("\\expnd-1475942144"): it is written at the readers' bound.
TEST(RtfRuns, CharacterSpacingStaysWithinTheReadersRange)
{
    // The two bounds are the same length in different units: 31680 twips and 6336 quarter points
    // are both 1584 points.
    EXPECT_EQ(FormatCharacterSpacing(1.0e9f, 100), "\\charscalex100\\expnd6336\\expndtw31680 ");
    EXPECT_EQ(FormatCharacterSpacing(-1.0e30f, 100), "\\charscalex100\\expnd-6336\\expndtw-31680 ");
    // NAN compares false with either bound, so limiting the range alone would not catch it. It has
    // to come out as no spacing.
    EXPECT_EQ(FormatCharacterSpacing(NAN, 100), "\\charscalex100\\expnd0\\expndtw0 ");
}

// A tab with its own stop: twips of the position, nothing at 0 or left of it.
TEST(RtfRuns, TabStopOfAPositionOrNothing)
{
    // Fractions of a twip are cut off, not rounded: 12.34 gives 246.8 and is written as 246. At 0
    // and below, the \tab itself is left out together with its stop.
    const std::pair<float, const char*> cases[] = {
        {100.0f, "\\tx2000\\tab"}, {0.5f, "\\tx10\\tab"}, {12.34f, "\\tx246\\tab"}, {0.0f, ""}, {-5.0f, ""},
    };
    for (const auto& [position, text] : cases)
        EXPECT_EQ(FormatTabStop(position), text) << position;
}
