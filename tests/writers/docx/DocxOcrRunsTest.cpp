// Runs of OCR lines: word and blank runs, gaps as blanks or tabs, the line's
// text scale, font substitutes, links and bookmarks, vertical paragraphs.
// Text is measured by the fake measurer: a blank is 0.25 x size wide, any
// other character 0.5 x size, every text 1.2 x size high.
#include "writers/docx/DocxOcrRuns.h"

#include "model/Numbers.h"
#include "model/PdfData.h"
#include "tests/support/FakeMeasure.h"
#include "tests/writers/docx/DocxTestSupport.h"
#include "writers/docx/DocxPageAnchors.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

namespace {


// The width given is that of the recognised box and may differ from the natural width of the text.
// Tests use the difference to force a scale: 20 characters at 12 pt measure 120 but can be put in
// a box of 90.
CTextWord* PlacedWord(const std::wstring& text, float x, float width, float size = 12.0f,
                      const std::wstring& font = L"Arial")
{
    CTextWord* word = docxtest::Word(text, font, size);
    word->x = x;
    word->y = 100.0f;
    word->width = width;
    word->height = 1.2f * size;
    return word;
}

// A line whose box spans its words.
std::unique_ptr<CTextLine> LineOf(std::initializer_list<CTextWord*> words)
{
    // The list must not be empty and must run from left to right, because the box is taken from
    // its first and last word. The height is that of the first word alone.
    std::unique_ptr<CTextLine> line(docxtest::Line(words));
    const CTextWord* first = *words.begin();
    const CTextWord* last = *(words.end() - 1);
    line->x = first->x;
    line->y = first->y;
    line->width = last->x + last->width - first->x;
    line->height = first->height;
    return line;
}

int Count(const std::wstring& text, const std::wstring& needle)
{
    // The needle must not be empty, since the search advances by its length.
    int count = 0;
    for (auto at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// Fails for the families in `missing`, measures the rest like the fake.
std::vector<std::wstring> g_missingFonts;
// The callback's parameters have no room for the list of families, so it is read from the global.
// A test sets it before measuring and clears it afterwards.
bool MeasureExceptMissing(const std::wstring& text, const std::wstring& family, float size, bool bold, bool italic,
                          float& width, float& height)
{
    for (const std::wstring& missing : g_missingFonts)
        if (family == missing) {
            // Sizes are zeroed along with the failure, so a caller that ignored the return value
            // would see 0 and not an old size.
            width = 0.0f;
            height = 0.0f;
            return false;
        }
    return pwtest::FakeMeasure(text, family, size, bold, italic, width, height);
}

}  // namespace

// Sizes are written in half-points with the fraction cut off: 10.75 pt is 21.5, written as 21.
// Text colours run from 0 to 1 and are cut off as well: 0.5 x 255 = 127.5 becomes 7f, 0.25 becomes
// 3f. Markup characters are escaped both in the font name and in the text.
TEST(DocxOcrRuns, WordRunHasSizeScaleAndSchemaOrder)
{
    std::unique_ptr<CTextWord> word(docxtest::Word(L"a<b", L"A&B", 10.75f));
    word->red = 0.5;
    word->green = 0.25;
    word->blue = 1.0;
    word->style.italic = true;
    std::vector<PackageRelationship> relationships;

    EXPECT_EQ(BuildOcrWordRun(*word, 87, relationships),
              L"\n\t\t<w:r>\n\t\t\t<w:rPr>"
              L"\n\t\t\t\t<w:rFonts w:ascii=\"A&amp;B\" w:hAnsi=\"A&amp;B\" w:cs=\"A&amp;B\" w:eastAsia=\"A&amp;B\"/>"
              L"<w:i />\n\t\t\t\t<w:color w:val=\"7f3fff\" /><w:w w:val=\"87\" />"
              L"\n\t\t\t\t<w:sz w:val=\"21\" />\n\t\t\t\t<w:szCs w:val=\"21\" />"
              L"\n\t\t\t</w:rPr>\n\t\t\t<w:t>a&lt;b</w:t>\n\t\t</w:r>");

    // Unscaled: no w:w; 12 pt is 24 half-points.
    word->style.size = 12.0f;
    const std::wstring plain = BuildOcrWordRun(*word, 100, relationships);
    EXPECT_EQ(Count(plain, L"<w:w "), 0);
    // The size is written twice, as w:sz and as w:szCs for complex scripts, and the two have to
    // agree.
    EXPECT_EQ(Count(plain, L"w:val=\"24\""), 2);
    EXPECT_TRUE(relationships.empty());

    // Highlight comes before the underline, as the schema orders them; an
    // unknown underline kind writes no underline at all.
    word->highlighted = true;
    // Unlike the text colour, highlight colours run from 0 to 255.
    word->highlightRed = 255.0;
    word->highlightGreen = 255.0;
    word->style.underline = true;
    word->style.underlineKind = 2;
    const std::wstring decorated = BuildOcrWordRun(*word, 100, relationships);
    ASSERT_NE(decorated.find(L"<w:highlight"), std::wstring::npos);
    EXPECT_LT(decorated.find(L"<w:highlight"), decorated.find(L"<w:u w:val=\"double\" w:color=\"000000\" />"));
    word->style.underlineKind = 7;
    EXPECT_EQ(Count(BuildOcrWordRun(*word, 100, relationships), L"<w:u "), 0);
}

// The underline and highlight builders are checked on their own and then inside a run, where each
// element must appear exactly once, so the two ways cannot drift apart. Kind 3 is written as a
// single line like kind 1, and the rule colour is cut to whole numbers: 16.9 becomes 16, hex 10.
TEST(DocxOcrRuns, UnderlineAndHighlightPropertiesAreWhatTheRunsCarry)
{
    struct Case {
        int kind;
        float red, green, blue;  // the rule's colour
        std::wstring element;
    };
    const std::vector<Case> cases = {
        {1, 0, 0, 0, L"<w:u w:val=\"single\" w:color=\"000000\" />"},
        {2, 0, 0, 0, L"<w:u w:val=\"double\" w:color=\"000000\" />"},
        {3, 255, 16.9f, 0, L"<w:u w:val=\"single\" w:color=\"ff1000\" />"},
        {7, 0, 0, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<CTextWord> word(docxtest::Word(L"a"));
        word->style.underline = true;
        word->style.underlineKind = c.kind;
        word->style.ruleRed = c.red;
        word->style.ruleGreen = c.green;
        word->style.ruleBlue = c.blue;
        word->highlighted = true;
        word->highlightRed = 255.0;
        word->highlightGreen = 255.0;
        EXPECT_EQ(BuildOcrUnderlineProperty(*word), c.element);
        std::vector<PackageRelationship> relationships;
        const std::wstring run = BuildOcrWordRun(*word, 100, relationships);
        // An unknown kind has an empty element, and Count cannot search for an empty text.
        if (!c.element.empty()) {
            EXPECT_EQ(Count(run, c.element), 1);
        }
        EXPECT_EQ(Count(run, BuildOcrHighlightProperty(255.0, 255.0, 0.0)), 1);
    }
    EXPECT_EQ(BuildOcrHighlightProperty(255.0, 255.0, 0.0), L"<w:highlight w:val=\"yellow\" />");
    EXPECT_EQ(BuildTabRun(), L"\n\t\t<w:r>\n\t\t\t<w:tab/>\n\t\t</w:r>");
}

// Word accepts character scales from 1 to 600 percent. A value outside is moved to the nearest
// end, so 0 gives 1 and 900 gives 600.
TEST(DocxOcrRuns, ScaleIsClampedToWhatWordAccepts)
{
    std::unique_ptr<CTextWord> word(docxtest::Word(L"x"));
    std::vector<PackageRelationship> relationships;
    EXPECT_NE(BuildOcrWordRun(*word, 0, relationships).find(L"<w:w w:val=\"1\" />"), std::wstring::npos);
    EXPECT_NE(BuildOcrWordRun(*word, 900, relationships).find(L"<w:w w:val=\"600\" />"), std::wstring::npos);
}

// External links add a relationship and refer to it by id, starting at rId7. Equal targets are not
// merged: the second word with the same address gets rId8. Internal links add no relationship but
// name a bookmark, which can be settled only once it is known which pages were written.
TEST(DocxOcrRuns, LinksGetRelationshipsOrPageBookmarks)
{
    struct Case {
        LinkKind kind;
        std::wstring target;
        std::wstring attribute;  // "" when no hyperlink is expected
        bool recorded;
    };
    const std::vector<Case> cases = {
        {LinkKind::WebAddress, L"http://a.example", L"r:id=\"rId7\"", true},
        {LinkKind::WebAddress, L"http://a.example", L"r:id=\"rId8\"", true},  // same target, own record
        {LinkKind::MailAddress, L"mailto:x@y.example", L"r:id=\"rId9\"", true},
        // Internal targets are PDF page indexes from 0; a bookmark is named
        // by the page's position among the pages written.
        {LinkKind::Anchor, L"2", L"w:anchor=\"PageMark5\"", false},
        {LinkKind::Anchor, L"", L"w:anchor=\"PageMark2\"", false},
        {LinkKind::Anchor, L"6", L"", false},  // a page that was not written
        {LinkKind::Anchor, L"next", L"", false},
    };
    PageAnchorTable pages;
    // The first number is the PDF page counted from 1, the second its position in the output. The
    // target 2 is an index from 0, so it means page 3, which was written as the fifth: PageMark5.
    pages.PageWritten(3, 5);
    pages.PageWritten(1, 2);
    std::vector<PackageRelationship> relationships;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        std::unique_ptr<CTextWord> word(docxtest::Word(L"go"));
        word->linkKind = c.kind;
        word->linkTarget = c.target;
        const std::size_t before = relationships.size();
        // Not const, because Resolve rewrites the anchors in this text in place.
        std::wstring run = BuildOcrWordRun(*word, 100, relationships);
        pages.Resolve(run);
        // A target that is not a number or whose page was not written loses the whole hyperlink
        // element, not just its attribute. The run must not point to a bookmark that does not
        // exist.
        if (c.attribute.empty()) {
            EXPECT_EQ(Count(run, L"hyperlink"), 0);
        } else {
            EXPECT_EQ(run.rfind(L"\n\t\t<w:hyperlink " + c.attribute + L" w:history=\"1\">", 0), 0u) << run;
            EXPECT_TRUE(run.ends_with(L"\n\t\t</w:hyperlink>"));
        }
        // Ends the test on a wrong count, so that back() below is not called on an empty list.
        ASSERT_EQ(relationships.size(), before + (c.recorded ? 1 : 0));
        if (c.recorded) {
            EXPECT_EQ(relationships.back(), (PackageRelationship{RelationshipKindOf(c.kind), c.target}));
        }
    }
}

// The blank between two words takes an underline only if both words have one. Otherwise the line
// would run on beyond the underlined word.
TEST(DocxOcrRuns, SpaceRunCarriesSharedDecorationsOnly)
{
    std::unique_ptr<CTextWord> left(docxtest::Word(L"a"));
    std::unique_ptr<CTextWord> right(docxtest::Word(L"b"));
    left->style.bold = true;
    left->style.underline = true;
    left->style.underlineKind = 1;

    // The left word is bold and underlined and the right one is neither, so the blank run gets
    // neither.
    const std::wstring mixed = BuildOcrSpaceRun(*left, *right, 3, 100);
    EXPECT_NE(mixed.find(L"<w:t>   </w:t>"), std::wstring::npos);
    EXPECT_EQ(Count(mixed, L"<w:u "), 0);
    EXPECT_EQ(Count(mixed, L"<w:b"), 0);
    EXPECT_EQ(Count(mixed, L"<w:color"), 0);

    right->style.underline = true;
    // A count of 0 still writes a run, with empty text but with its properties; a negative count
    // does the same.
    const std::wstring shared = BuildOcrSpaceRun(*left, *right, 0, 90);
    EXPECT_NE(shared.find(L"<w:t></w:t>"), std::wstring::npos);
    EXPECT_NE(shared.find(L"<w:u w:val=\"single\""), std::wstring::npos);
    EXPECT_LT(shared.find(L"<w:w w:val=\"90\" />"), shared.find(L"<w:sz "));
    EXPECT_NE(BuildOcrSpaceRun(*left, *right, -2, 100).find(L"<w:t></w:t>"), std::wstring::npos);
}

// Gaps are judged in widths of a blank. Below half a blank the run is empty, from there up to two
// blanks it holds a single blank, and from two on it is a tab. 1.9 blanks therefore still give one
// blank and are not rounded up to two.
TEST(DocxOcrRuns, GapsBecomeBlanksOrTabs)
{
    const TextMeasureCallback measure = pwtest::FakeMeasure;
    // At 12 pt a blank is 3 pt wide.
    struct Case {
        float blanks;          // the gap in blank widths
        std::wstring between;  // the run between the words
        bool tab;
    };
    const std::vector<Case> cases = {
        {0.4f, L"<w:t></w:t>", false},
        {0.6f, L"<w:t> </w:t>", false},
        {1.9f, L"<w:t> </w:t>", false},
        {2.0f, L"<w:tab/>", true},
        {5.0f, L"<w:tab/>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blanks);
        // The left word ends at 50 + 12 = 62, and the gap is added from there: two blanks put the
        // right word at 68.
        const float rightX = 50.0f + 12.0f + 3.0f * c.blanks;
        std::unique_ptr<CTextLine> line = LineOf({PlacedWord(L"ab", 50.0f, 12.0f), PlacedWord(L"cd", rightX, 12.0f)});
        std::vector<PackageRelationship> relationships;
        std::vector<int> tabStops;
        // The right limit of 1000 leaves ample room, so no scaling interferes with the gaps.
        const std::wstring runs = BuildOcrLineRuns(measure, 1, relationships, 20.0f, 1000.0f, false, *line, tabStops);
        EXPECT_NE(runs.find(c.between), std::wstring::npos) << std::string(runs.begin(), runs.end());
        if (c.tab)
            EXPECT_EQ(tabStops, std::vector<int>{PointsToTwips(rightX - 20.0f)});
        else
            EXPECT_TRUE(tabStops.empty());
        EXPECT_LT(runs.find(L"<w:t>ab</w:t>"), runs.find(L"<w:t>cd</w:t>"));
    }
}

// The scale is the available width over the natural width in percent: 90 / 120 gives 75. Free room
// to the right limit is used only in part, so 10 pt more gives 81 and not the 83 of 100 / 120.
// Text is never stretched in these cases: where it fits, the scale stays at 100.
TEST(DocxOcrRuns, LineScaleFitsTheBoxAndRoomToTheRight)
{
    const TextMeasureCallback measure = pwtest::FakeMeasure;
    struct Case {
        const char* name;
        int characters;  // one word of this many characters
        float size;
        float boxWidth;
        float rightLimitBeyond;  // right limit minus the box's right edge
        // Empty when no usable scale exists, which is different from 100, a line that fits as it
        // is.
        std::optional<int> scale;
    };
    const std::vector<Case> cases = {
        {"natural 100 in 100", 20, 10.0f, 100.0f, 0.0f, 100},
        {"natural 120 in 90", 20, 12.0f, 90.0f, 0.0f, 75},
        {"natural 120 in 90, 10 more to the limit", 20, 12.0f, 90.0f, 10.0f, 81},
        {"within half a percent", 20, 10.0f, 99.6f, 0.0f, 100},
        {"room to grow stays unscaled", 10, 10.0f, 50.0f, 100.0f, 100},
        // The target is 0 or less when the line lies far right of its limit.
        {"scale below 1", 20, 12.0f, 90.0f, -200.0f, std::nullopt},
        {"nothing to measure", 0, 12.0f, 90.0f, 0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CTextLine> line =
            LineOf({PlacedWord(std::wstring(static_cast<std::size_t>(c.characters), L'm'), 40.0f, c.boxWidth, c.size)});
        // The right limit is an absolute x on the page, hence the start at 40 plus the box width
        // plus the distance beyond.
        EXPECT_EQ(FitOcrLineScale(measure, *line, 40.0f + c.boxWidth + c.rightLimitBeyond), c.scale);

        std::vector<PackageRelationship> relationships;
        std::vector<int> tabStops;
        const std::wstring runs =
            BuildOcrLineRuns(measure, 1, relationships, 0.0f, 40.0f + c.boxWidth + c.rightLimitBeyond, false, *line, tabStops);
        // A missing scale and one of 100 look the same in the runs: neither writes a w:w element.
        if (c.scale && *c.scale < 100)
            EXPECT_NE(runs.find(L"<w:w w:val=\"" + std::to_wstring(*c.scale) + L"\" />"), std::wstring::npos);
        else
            EXPECT_EQ(Count(runs, L"<w:w "), 0);
    }
}

TEST(DocxOcrRuns, BlanksCountIntoTheNaturalWidth)
{
    const TextMeasureCallback measure = pwtest::FakeMeasure;
    // "ab" and "cd" at 10 pt are 10 pt each; a gap of 1.5 blanks (3.75 pt)
    // counts as one blank of 2.5 pt: natural 22.5 in a box of 18 gives 80.
    std::unique_ptr<CTextLine> line = LineOf({PlacedWord(L"ab", 0.0f, 7.125f, 10.0f),
                                              PlacedWord(L"cd", 7.125f + 3.75f, 7.125f, 10.0f)});
    // The way the gap is counted decides the result. Without any blank it would be 18 / 20 = 90,
    // with the full gap of 3.75 it would be 18 / 23.75, about 75. Counting the blank that is
    // really written gives 18 / 22.5 = 80.
    EXPECT_EQ(FitOcrLineScale(measure, *line, line->x + line->width), 80);
}

// A font that cannot be measured is replaced by Times New Roman, and if that fails too by Arial
// Unicode MS. The new name is stored in the word itself, so the runs written afterwards use the
// font the scale was computed with. The last name stays in the word even if it cannot be measured
// either.
TEST(DocxOcrRuns, UnmeasurableFontsAreReplacedInThePageModel)
{
    const TextMeasureCallback measure = MeasureExceptMissing;
    struct Case {
        std::vector<std::wstring> missing;
        std::wstring font;  // the font name the words end with
        bool fits;
        std::wstring secondFont;  // when fitting gives up before the second word
    };
    const std::vector<Case> cases = {
        {{}, L"Mystery", true, L"Mystery"},
        {{L"Mystery"}, L"Times New Roman", true, L"Times New Roman"},
        {{L"Mystery", L"Times New Roman"}, L"Arial Unicode MS", true, L"Arial Unicode MS"},
        // Fitting stops at the first word; the second is never measured.
        {{L"Mystery", L"Times New Roman", L"Arial Unicode MS"}, L"Arial Unicode MS", false, L"Mystery"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font.begin(), c.font.end()));
        g_missingFonts = c.missing;
        std::unique_ptr<CTextLine> line = LineOf({PlacedWord(L"ab", 0.0f, 12.0f, 12.0f, L"Mystery"),
                                                  PlacedWord(L"cd", 15.0f, 12.0f, 12.0f, L"Mystery")});
        std::vector<PackageRelationship> relationships;
        std::vector<int> tabStops;
        // Has to come before the words are inspected, because building the runs is what changes
        // their font names.
        const std::wstring runs = BuildOcrLineRuns(measure, 1, relationships, 0.0f, 100.0f, false, *line, tabStops);
        const std::vector<CTextWord*> words = OcrLineWords(*line);
        EXPECT_EQ(words[0]->style.fontName, c.font);
        EXPECT_EQ(words[1]->style.fontName, c.secondFont);
        // The first word and the blank after it are written in the new name.
        EXPECT_GE(Count(runs, L"w:ascii=\"" + c.font + L"\""), 2);
        // With no font missing, the two words and the blank make three runs in the old font. When
        // fitting gives up early, only the second word keeps it. In the other cases it is gone.
        EXPECT_EQ(Count(runs, L"w:ascii=\"Mystery\""), c.secondFont == L"Mystery" ? (c.fits ? 3 : 1) : 0);
        // Runs on the line as changed above: a replaced font now measures at once, while the last
        // case still has none that can be measured.
        EXPECT_EQ(FitOcrLineScale(measure, *line, 100.0f).has_value(), c.fits);
        // Without any measurable font the blank falls back to 0.2 x size
        // (2.4 pt): the 3 pt gap is one blank.
        EXPECT_NE(runs.find(L"<w:t> </w:t>"), std::wstring::npos);
    }
    // The list is global, so a name left in it would make later tests fail to measure.
    g_missingFonts.clear();
}

TEST(DocxOcrRuns, BookmarkOpensTheFirstLineOnly)
{
    const TextMeasureCallback measure = pwtest::FakeMeasure;
    std::unique_ptr<CTextLine> line = LineOf({PlacedWord(L"ab", 0.0f, 12.0f), PlacedWord(L"cd", 15.0f, 12.0f)});
    std::vector<PackageRelationship> relationships;
    std::vector<int> tabStops;
    // The bookmark comes before the first run, outside of it, and takes its id from the page
    // number less 1: page 4 gives id 3.
    const std::wstring runs = BuildOcrLineRuns(measure, 4, relationships, 0.0f, 100.0f, true, *line, tabStops);
    EXPECT_EQ(runs.rfind(L"\n\t<w:bookmarkStart w:id=\"3\" w:name=\"PageMark4\"/>\n\t<w:bookmarkEnd w:id=\"3\"/>"
                         L"\n\t\t<w:r>",
                         0),
              0u);
    EXPECT_EQ(Count(runs, L"bookmarkStart"), 1);
    EXPECT_EQ(Count(BuildOcrLineRuns(measure, 4, relationships, 0.0f, 100.0f, false, *line, tabStops), L"bookmark"), 0);

    CTextLine empty(nsPDFData::TEXT_KIND_RAW_LINE);
    // A line without words gives no text even with the bookmark requested, so the caller cannot
    // count on the bookmark being there.
    EXPECT_EQ(BuildOcrLineRuns(measure, 4, relationships, 0.0f, 100.0f, true, empty, tabStops), L"");
}

// The largest word decides both measures: 15 pt gives a height of 1.2 x 15 = 18. The value -1
// stands for "nothing measured", and callers have to check for it before using the result as a
// height or size.
TEST(DocxOcrRuns, LineMeasures)
{
    const TextMeasureCallback measure = pwtest::FakeMeasure;
    std::unique_ptr<CTextLine> line = LineOf({PlacedWord(L"ab", 0.0f, 12.0f, 10.0f), PlacedWord(L"cd", 15.0f, 12.0f, 15.0f)});
    EXPECT_FLOAT_EQ(MeasureOcrLineHeight(measure, *line), 18.0f);
    EXPECT_FLOAT_EQ(MaxOcrWordFontSize(*line), 15.0f);

    CTextLine empty(nsPDFData::TEXT_KIND_RAW_LINE);
    EXPECT_FLOAT_EQ(MeasureOcrLineHeight(measure, empty), -1.0f);
    EXPECT_FLOAT_EQ(MaxOcrWordFontSize(empty), -1.0f);

    nsPDFData::CLogicTable table;
    table.height = 77.0f;
    // A table is not measured as text; its own height is returned.
    EXPECT_FLOAT_EQ(MeasureOcrLineHeight(measure, table), 77.0f);

    g_missingFonts = {L"Arial", L"Times New Roman"};
    // Arial Unicode MS is not on the list and could be measured, yet the result is -1. The height
    // does not go through the full chain of substitutes that fitting a line uses.
    EXPECT_FLOAT_EQ(MeasureOcrLineHeight(MeasureExceptMissing, *line), -1.0f);
    g_missingFonts.clear();
}

// In a vertical paragraph the text runs along y, so gaps are taken from the tops and heights of
// the words, and the width of the line becomes its pitch.
TEST(DocxOcrRuns, VerticalParagraphPitchAndGaps)
{
    const TextMeasureCallback measure = pwtest::FakeMeasure;
    // Words stacked down the page (read top to bottom); at 10 pt a blank is
    // 2.5 pt and the text 12 pt high.
    CTextWord* top = PlacedWord(L"ab", 300.0f, 24.0f, 10.0f);
    top->y = 100.0f;
    top->height = 20.0f;
    CTextWord* below = PlacedWord(L"cd", 300.0f, 24.0f, 10.0f);
    // The first word ends at 120 and this one starts at 122.5, which leaves exactly one blank of
    // 2.5 pt.
    below->y = 100.0f + 20.0f + 2.5f;
    below->height = 20.0f;
    std::unique_ptr<CTextLine> line(docxtest::Line({top, below}));
    // The box is set by hand, as LineOf spans words that stand side by side.
    line->x = 300.0f;
    line->y = 100.0f;
    line->width = 24.0f;
    line->height = 42.5f;
    std::vector<PackageRelationship> relationships;

    const std::wstring down = BuildOcrVerticalParagraph(measure, *line, line->y, relationships, 270);
    EXPECT_NE(down.find(L"w:line=\"480\" w:lineRule=\"auto\""), std::wstring::npos);
    EXPECT_NE(down.find(L"<w:ind w:left=\"0\" w:right=\"0\"/>"), std::wstring::npos);
    EXPECT_NE(down.find(L"<w:t> </w:t>"), std::wstring::npos);
    EXPECT_EQ(Count(down, L"<w:w "), 0);

    // Read the other way the words overlap: an empty blank run.
    const std::wstring up = BuildOcrVerticalParagraph(measure, *line, line->y, relationships, 90);
    EXPECT_NE(up.find(L"<w:t></w:t>"), std::wstring::npos);

    CTextLine empty(nsPDFData::TEXT_KIND_RAW_LINE);
    empty.width = 24.0f;
    // Without words there is no text height to compare the width with, so the pitch falls back to
    // a single line, 240.
    EXPECT_NE(BuildOcrVerticalParagraph(measure, empty, 0.0f, relationships, 90).find(L"w:line=\"240\""), std::wstring::npos);
}

// On a recognised line too every linked word is a hyperlink of its own with
// its own relationship, also beside a word of the same link; the blank
// between two words stays outside both.
TEST(DocxOcrRuns, EveryLinkedWordIsAHyperlinkOfItsOwn)
{
    const TextMeasureCallback measure = pwtest::FakeMeasure;
    // Each word is 12 wide and starts 15 after the one before, so each gap is 3 pt, one blank at
    // 12 pt.
    std::unique_ptr<CTextLine> line =
        LineOf({PlacedWord(L"ab", 0.0f, 12.0f), PlacedWord(L"cd", 15.0f, 12.0f), PlacedWord(L"ef", 30.0f, 12.0f),
                PlacedWord(L"gh", 45.0f, 12.0f), PlacedWord(L"ij", 60.0f, 12.0f)});
    const std::vector<CTextWord*> words = OcrLineWords(*line);
    // The first two words share a target side by side and the last one repeats it further on. The
    // third has another target and the fourth has none, which covers a neighbour with the same
    // link, one with a different link and one without.
    for (int i : {0, 1, 4}) {
        words[i]->linkKind = LinkKind::WebAddress;
        words[i]->linkTarget = L"https://example.org/";
    }
    words[2]->linkKind = LinkKind::WebAddress;
    words[2]->linkTarget = L"https://example.net/";
    std::vector<PackageRelationship> relationships;
    std::vector<int> tabStops;
    const std::wstring runs = BuildOcrLineRuns(measure, 1, relationships, 0.0f, 100.0f, false, *line, tabStops);
    EXPECT_EQ(Count(runs, L"<w:hyperlink "), 4) << WStringToUtf8(runs);
    const PackageRelationship org{REL_KIND_WEB_LINK, L"https://example.org/"};
    const PackageRelationship net{REL_KIND_WEB_LINK, L"https://example.net/"};
    // Relationships are recorded in the order of the words and repeated targets are kept, so the
    // list has four entries for two addresses.
    EXPECT_EQ(relationships, (std::vector<PackageRelationship>{org, org, net, org}));
    const std::size_t first = runs.find(L"<w:hyperlink ");
    const std::size_t end = runs.find(L"</w:hyperlink>");
    // Cuts out the content of the first hyperlink only, to show that it holds its own word but
    // neither the blank nor the next word.
    const std::wstring linked = runs.substr(first, end - first);
    EXPECT_NE(linked.find(L">ab<"), std::wstring::npos);
    EXPECT_EQ(linked.find(L"<w:t> </w:t>"), std::wstring::npos);
    EXPECT_EQ(linked.find(L">cd<"), std::wstring::npos);
    // The second hyperlink has to open between the two words, after "ab" and before "cd". A merged
    // link would leave no element there.
    EXPECT_LT(runs.find(L"<w:hyperlink r:id=\"rId8\""), runs.find(L">cd<"));
    EXPECT_GT(runs.find(L"<w:hyperlink r:id=\"rId8\""), runs.find(L">ab<"));
}
