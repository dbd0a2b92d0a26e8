/*
 * Pins down the WordprocessingML written for words, the gaps between them and whole lines. The
 * single-word tests change a few fields of one default word and compare the run with exact bytes
 * or with fragments that must or must not occur. The line tests build a line of several words and
 * check what follows each word, which tab stops are recorded and how links are wrapped. Links tie
 * the tests together: a web or mail link appends to the caller's relationship list and takes its
 * id from its place there, while a page link writes a placeholder that a page table must resolve
 * afterwards.
 */
#include "writers/docx/DocxRuns.h"

#include "model/PdfData.h"
#include "tests/writers/docx/DocxTestSupport.h"
#include "writers/docx/DocxPageAnchors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using docxtest::Word;
using nsPDFData::CTextWord;

namespace {

// Counts occurrences that do not overlap, since the search resumes behind each match. The needle
// must not be empty: the step forward is its length, so an empty one would never advance.
int Count(const std::wstring& text, const std::wstring& needle)
{
    int count = 0;
    for (auto at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// The length test has to come first. Without it, a text shorter than the tail would make the
// unsigned subtraction wrap round to a huge start position, and compare would throw.
bool EndsWith(const std::wstring& text, const std::wstring& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Takes ownership of the raw pointer that Word returns, so each test frees its word. The
// exact-bytes tests below show the look such a word starts with: Arial at 12 points, written as 24
// half-points.
std::unique_ptr<CTextWord> MakeWord(const std::wstring& text = L"Hi")
{
    return std::unique_ptr<CTextWord>(Word(text));
}

}  // namespace

// Compares the whole run, so a change in whitespace, attribute order or element order fails here
// even where a reader would accept it. The fragment tests below lean on this one for the overall
// layout.
TEST(DocxRun, PlainWordHasTheExactRunBytes)
{
    auto word = MakeWord();
    word->style.bold = true;
    // Word colours are fractions from 0 to 1, so full red alone comes out as ff0000.
    word->red = 1.0;
    std::vector<PackageRelationship> relationships;

    EXPECT_EQ(BuildDocxRun(*word, relationships),
              L"\n\t\t<w:r>\n\t\t\t<w:rPr>"
              L"\n\t\t\t\t<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\" w:eastAsia=\"Arial\"/>"
              L"<w:b />\n\t\t\t\t<w:color w:val=\"ff0000\" />"
              L"\n\t\t\t\t<w:sz w:val=\"24\" />\n\t\t\t\t<w:szCs w:val=\"24\" />"
              L"\n\t\t\t</w:rPr>\n\t\t\t<w:t>Hi</w:t>\n\t\t</w:r>");
    // A word without a link must leave the package's relationship list untouched.
    EXPECT_TRUE(relationships.empty());
}

TEST(DocxRun, PropertiesFollowTheWord)
{
    // One row of the table: setup alters a fresh default word, then every string in present must
    // occur in its run and none in absent may. Either list can be empty, in which case that half
    // checks nothing.
    struct Case {
        const char* name;
        std::function<void(CTextWord&)> setup;
        std::vector<std::wstring> present;
        std::vector<std::wstring> absent;
    };
    // The numbers show how each value is converted. Sizes are doubled and cut: 10.25 gives 20.5,
    // written as 20. Baseline shifts are doubled and rounded: 4.4 gives 8.8, written as 9, and 0.2
    // gives 0.4, which becomes 0 and is dropped. Spacing is in twips, so -0.5 points is -10.
    // Colour fractions are multiplied by 255 and cut: 0.5 gives 127.5, written as 7f. Fragments
    // that hold several elements also fix the order of those elements.
    const Case cases[] = {
        {"10.5 points are 21 half-points", [](CTextWord& w) { w.style.size = 10.5f; },
         {L"<w:sz w:val=\"21\" />", L"<w:szCs w:val=\"21\" />"}, {}},
        {"10.25 points truncate to 20", [](CTextWord& w) { w.style.size = 10.25f; }, {L"<w:sz w:val=\"20\" />"}, {}},
        {"neutral scale and spacing write nothing", [](CTextWord&) {}, {}, {L"<w:w ", L"<w:spacing", L"<w:b", L"<w:i", L"<w:strike", L"<w:u ", L"<w:highlight", L"<w:rtl"}},
        // Last of the properties, as the schema orders them.
        {"a right-to-left word reads from the right",
         [](CTextWord& w) { w.text = L"\u062D\u064E\u0628\u064A\u0628\u064A"; w.style.underline = true; w.style.underlineKind = 1; },
         {L"w:color=\"000000\" /><w:rtl />\n\t\t\t</w:rPr>"}, {}},
        {"a word mixing both directions reads as its Latin letters", [](CTextWord& w) { w.text = L"habibi\u062D"; }, {},
         {L"<w:rtl"}},
        // Spacing before scale: the schema's order, which readers enforce.
        {"spacing in twips then scale", [](CTextWord& w) { w.widthScale = 90; w.charSpacing = -0.5f; },
         {L"<w:spacing w:val=\"-10\" /><w:w w:val=\"90\" />"}, {}},
        {"a scale beyond the format's range is clamped", [](CTextWord& w) { w.widthScale = 900; },
         {L"<w:w w:val=\"600\" />"}, {}},
        {"a scale below 1 is clamped", [](CTextWord& w) { w.widthScale = -5; }, {L"<w:w w:val=\"1\" />"}, {}},
        {"italic and strike after bold", [](CTextWord& w) { w.style.bold = w.style.italic = w.style.strike = true; },
         {L"<w:b /><w:i /><w:strike />"}, {}},
        {"colour fractions become lower-case hex", [](CTextWord& w) { w.red = 0.2; w.green = 0.5; w.blue = 1.0; },
         {L"<w:color w:val=\"337fff\" />"}, {}},
        {"single underline with its rule colour", [](CTextWord& w) { w.style.underline = true; w.style.underlineKind = 1; w.style.ruleBlue = 255; },
         {L"<w:u w:val=\"single\" w:color=\"0000ff\" />"}, {}},
        {"double underline", [](CTextWord& w) { w.style.underline = true; w.style.underlineKind = 2; },
         {L"<w:u w:val=\"double\" w:color=\"000000\" />"}, {}},
        {"dashed underline is drawn single", [](CTextWord& w) { w.style.underline = true; w.style.underlineKind = 3; },
         {L"<w:u w:val=\"single\""}, {}},
        {"unknown underline kind still makes a whole element", [](CTextWord& w) { w.style.underline = true; w.style.underlineKind = 0; },
         {L"<w:u w:val=\"single\" w:color=\"000000\" />"}, {}},
        {"yellow highlight", [](CTextWord& w) { w.highlighted = true; w.highlightRed = 255; w.highlightGreen = 255; },
         {L"<w:highlight w:val=\"yellow\" />"}, {}},
        {"light grey highlight", [](CTextWord& w) { w.highlighted = true; w.highlightRed = w.highlightGreen = w.highlightBlue = 200; },
         {L"<w:highlight w:val=\"lightGray\" />"}, {}},
        {"text is escaped as element text", [](CTextWord& w) { w.text = L"a&b<c>\"d\""; },
         {L"<w:t>a&amp;b&lt;c&gt;\"d\"</w:t>"}, {}},
        {"a raised word keeps its offset in half-points, after the scale and before the sizes",
         [](CTextWord& w) { w.widthScale = 90; w.baselineShift = 4.4f; },
         {L"<w:w w:val=\"90\" /><w:position w:val=\"9\" />\n\t\t\t\t<w:sz "}, {}},
        {"a lowered word", [](CTextWord& w) { w.baselineShift = -3.0f; }, {L"<w:position w:val=\"-6\" />"}, {}},
        {"a shift under a quarter point writes nothing", [](CTextWord& w) { w.baselineShift = 0.2f; }, {},
         {L"<w:position"}},
        {"a bullet in a text font stays a bullet", [](CTextWord& w) { w.text = L"\u2022"; },
         {L"<w:t>\u2022</w:t>"}, {L"&#183;"}},
        {"a bullet in the Symbol font takes that font's code", [](CTextWord& w) { w.text = L"\u2022"; w.style.familyName = L"Symbol"; },
         {L"<w:t>&#183;</w:t>"}, {}},
        {"font names are escaped as attribute values", [](CTextWord& w) { w.style.familyName = L"A&B \"Sans\""; },
         {L"w:ascii=\"A&amp;B &quot;Sans&quot;\" w:hAnsi=\"A&amp;B &quot;Sans&quot;\""}, {}},
    };
    for (const Case& c : cases) {
        // Adds the case name to every failure inside the loop body, because the expectations
        // themselves only print the fragment.
        SCOPED_TRACE(c.name);
        // A new word for each case keeps one row's settings from leaking into the next.
        auto word = MakeWord();
        c.setup(*word);
        std::vector<PackageRelationship> relationships;
        const std::wstring run = BuildDocxRun(*word, relationships);
        // Fragments are searched for one by one, so their order within the list does not matter;
        // only the order inside a single fragment is checked.
        for (const std::wstring& piece : c.present)
            EXPECT_NE(run.find(piece), std::wstring::npos) << docxtest::Quote(WStringToUtf8(piece));
        for (const std::wstring& piece : c.absent)
            EXPECT_EQ(run.find(piece), std::wstring::npos) << docxtest::Quote(WStringToUtf8(piece));
    }
}

// Two neighbouring words with the same target still get two hyperlinks and two relationships.
// Nothing is merged or looked up, so the id depends only on how long the list was when the word
// was written.
TEST(DocxRun, EveryLinkedWordGetsItsOwnHyperlinkAndRelationship)
{
    auto first = MakeWord(L"Visit");
    auto second = MakeWord(L"us");
    auto mail = MakeWord(L"mail");
    for (CTextWord* word : {first.get(), second.get()}) {
        word->linkKind = LinkKind::WebAddress;
        word->linkTarget = L"http://example.org/?a=1&b=2";
    }
    mail->linkKind = LinkKind::MailAddress;
    mail->linkTarget = L"someone@example.org";
    // The list starts with a picture entry to show that links are numbered after whatever is
    // already there. The entry at index n has the id rId(n + 7): the picture holds index 0, so the
    // first link at index 1 becomes rId8.
    std::vector<PackageRelationship> relationships{{REL_KIND_IMAGE, L"image"}};

    // The order of these calls decides the ids: first, second and mail become rId8, rId9 and
    // rId10.
    std::wstring runs = BuildDocxRun(*first, relationships);
    runs += BuildDocxRun(*second, relationships);
    runs += BuildDocxRun(*mail, relationships);

    EXPECT_EQ(Count(runs, L"<w:hyperlink "), 3);
    EXPECT_NE(runs.find(L"\n\t\t<w:hyperlink r:id=\"rId8\" w:history=\"1\">\n\t\t<w:r>"), std::wstring::npos);
    EXPECT_NE(runs.find(L"<w:hyperlink r:id=\"rId9\""), std::wstring::npos);
    EXPECT_NE(runs.find(L"<w:hyperlink r:id=\"rId10\""), std::wstring::npos);
    EXPECT_TRUE(EndsWith(runs, L"</w:r>\n\t\t</w:hyperlink>"));
    // Targets are stored as given, with a bare ampersand; the list holds plain text and not XML.
    const std::vector<PackageRelationship> expected{
        {REL_KIND_IMAGE, L"image"},
        {REL_KIND_WEB_LINK, L"http://example.org/?a=1&b=2"},
        {REL_KIND_WEB_LINK, L"http://example.org/?a=1&b=2"},
        {REL_KIND_MAIL_LINK, L"someone@example.org"},
    };
    EXPECT_EQ(relationships, expected);
}

// A page link is written in two steps, because the run is built without knowing where the target
// page stands in the document. The run first carries a placeholder, and the page table then
// replaces it with the bookmark name.
TEST(DocxRun, PageLinkPointsAtTheBookmarkOfThePagesPositionWithoutARelationship)
{
    auto word = MakeWord(L"see");
    word->linkKind = LinkKind::Anchor;
    // The target counts PDF pages from 0, while PageWritten takes the page number counted from 1,
    // so target 4 matches the 5 registered below.
    word->linkTarget = L"4";  // PDF page 5, written as the second page
    std::vector<PackageRelationship> relationships;
    PageAnchorTable pages;
    // Registers PDF page 5 as the second page of the document. The bookmark takes its number from
    // that position, hence PageMark2 and not PageMark5.
    pages.PageWritten(5, 2);

    std::wstring run = BuildDocxRun(*word, relationships);
    // Resolve edits the text in place and must run after the link is written, since it looks for
    // the placeholder inside it.
    pages.Resolve(run);

    // Searching backwards from position 0 can only match at the very start, so this is a
    // starts-with test.
    EXPECT_EQ(run.rfind(L"\n\t\t<w:hyperlink w:anchor=\"PageMark2\" w:history=\"1\">\n\t\t<w:r>", 0), 0u);
    EXPECT_TRUE(relationships.empty());

    // Without that page in the document the word stays, unlinked.
    const std::wstring plain = BuildDocxRun(*MakeWord(L"see"), relationships);
    // An empty page table has to remove the opening and the closing hyperlink tag alike; the
    // result must equal the unlinked word byte for byte.
    std::wstring unlinked = BuildDocxRun(*word, relationships);
    PageAnchorTable().Resolve(unlinked);
    EXPECT_EQ(unlinked, plain);
}

// In a gap the underline follows the sizes, and scale and spacing come from the gap's own fields:
// 1 point of spacing is written as 20 twips, and 80 goes out unchanged.
TEST(DocxGapRun, HasTheExactBytesInTheSchemaOrder)
{
    auto word = MakeWord();
    word->style.italic = true;
    word->style.underline = true;
    word->style.underlineKind = 2;
    word->gapWidthScale = 80;
    word->gapCharSpacing = 1.0f;
    // Becomes the two blanks in the expected text element.
    word->spacesAfter = 2;
    word->red = 1.0;  // a gap has no colour of its own
    auto next = MakeWord();
    // Only the underline flag is set here. The double line in the expected bytes goes back to kind
    // 2 on the word before the gap.
    next->style.underline = true;

    EXPECT_EQ(BuildDocxGapRun(*word, next.get()),
              L"\n\t\t<w:r>\n\t\t\t<w:rPr>"
              L"\n\t\t\t\t<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\" w:eastAsia=\"Arial\"/>"
              L"<w:i /><w:spacing w:val=\"20\" /><w:w w:val=\"80\" />"
              L"\n\t\t\t\t<w:sz w:val=\"24\" />\n\t\t\t\t<w:szCs w:val=\"24\" />"
              L"<w:u w:val=\"double\" w:color=\"000000\" />"
              L"\n\t\t\t</w:rPr>\n\t\t\t<w:t>  </w:t>\n\t\t</w:r>");
}

// A gap is decorated only when the words on both sides are, so that a line or highlight does not
// run on into blank space behind the last decorated word.
TEST(DocxGapRun, DecorationsCarryOverOnlyWhenTheNextWordSharesThem)
{
    // nextExists set to false stands for the end of a line, where the gap is built with a null
    // next word; nextDecorated then has no effect.
    struct Case {
        const char* name;
        bool nextExists;
        bool nextDecorated;
        bool expectDecorated;
    };
    const Case cases[] = {
        {"next word shares them", true, true, true},
        {"next word lacks them", true, false, false},
        {"last word of the line", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto word = MakeWord();
        word->style.strike = word->style.underline = word->highlighted = true;
        word->style.underlineKind = 1;
        word->highlightRed = word->highlightGreen = 255;
        auto next = MakeWord();
        next->style.strike = next->style.underline = next->highlighted = c.nextDecorated;
        const std::wstring gap = BuildDocxGapRun(*word, c.nextExists ? next.get() : nullptr);
        // All three decorations must agree with the expected outcome, so a rule that handles just
        // one of them differently is caught.
        for (const wchar_t* piece : {L"<w:strike />", L"<w:u ", L"<w:highlight "})
            EXPECT_EQ(gap.find(piece) != std::wstring::npos, c.expectDecorated) << WStringToUtf8(piece);
    }
}

// Covers the three meanings of spacesAfter: a positive count gives one gap run with that many
// blanks, 0 gives nothing, and -1 gives a tab run together with a tab stop at tabPosition.
TEST(DocxLineRuns, SpacesTabsAndNothingFollowWordsAsTheyAsk)
{
    std::unique_ptr<nsPDFData::CTextLine> line(docxtest::Line({Word(L"a"), Word(L"b"), Word(L"c"), Word(L"d")}));
    // The children are base-class pointers. The casts hold because this line was built from words
    // alone.
    auto it = line->children.begin();
    static_cast<CTextWord*>(*it)->spacesAfter = 3;
    auto* tabbed = static_cast<CTextWord*>(*++it);
    tabbed->spacesAfter = -1;
    tabbed->tabPosition = 72.0f;
    auto* again = static_cast<CTextWord*>(*++it);
    again->spacesAfter = -1;
    again->tabPosition = 72.0f;
    static_cast<CTextWord*>(*++it)->spacesAfter = 0;
    std::vector<PackageRelationship> relationships;
    std::vector<int> tabStops{100};

    const std::wstring runs = BuildDocxLineRuns(relationships, *line, tabStops);

    // New stops go behind the ones already in the list, in twips: 72 points times 20 is 1440.
    // Equal stops are not merged here, so both tabs leave an entry.
    EXPECT_EQ(tabStops, (std::vector<int>{100, 1440, 1440}));
    // Tab runs hold a tab element and no text element, so they do not add to this count.
    EXPECT_EQ(Count(runs, L"<w:t>"), 5);  // four words and one gap
    EXPECT_NE(runs.find(L"<w:t>   </w:t>"), std::wstring::npos);
    EXPECT_EQ(Count(runs, MakeDocxTabRun()), 2);
    EXPECT_EQ(MakeDocxTabRun(), L"\n\t\t<w:r>\n\t\t\t<w:tab/>\n\t\t</w:r>");
    EXPECT_TRUE(EndsWith(runs, L"<w:t>d</w:t>\n\t\t</w:r>"));
}

// Every linked word is a hyperlink of its own, also beside a word of the
// same link: a web or mail link adds a relationship per word, numbered one
// after the other, and the gap after a word stays outside its hyperlink.
TEST(DocxLineRuns, EveryLinkedWordIsAHyperlinkOfItsOwn)
{
    std::unique_ptr<nsPDFData::CTextLine> line(docxtest::Line(
        {Word(L"Visit"), Word(L"our"), Word(L"site"), Word(L"or"), Word(L"write"), Word(L"us"), Word(L"Chapter"),
         Word(L"two"), Word(L"and"), Word(L"Visit")}));
    std::vector<CTextWord*> words;
    for (nsPDFData::CTextBase* child : line->children)
        words.push_back(static_cast<CTextWord*>(child));
    for (CTextWord* word : words)
        word->spacesAfter = 1;
    // Indexes 0 to 2 are neighbours with one target, and 9 repeats that target later on. Words 3
    // and 8 stay unlinked and separate the groups.
    for (int i : {0, 1, 2, 9}) {
        words[i]->linkKind = LinkKind::WebAddress;
        words[i]->linkTarget = L"http://example.org/";
    }
    for (int i : {4, 5}) {
        words[i]->linkKind = LinkKind::MailAddress;
        words[i]->linkTarget = L"team@example.org";
    }
    for (int i : {6, 7}) {
        words[i]->linkKind = LinkKind::Anchor;
        words[i]->linkTarget = L"2";
    }
    std::vector<PackageRelationship> relationships;
    std::vector<int> tabStops;

    const std::wstring runs = BuildDocxLineRuns(relationships, *line, tabStops);

    EXPECT_EQ(Count(runs, L"<w:hyperlink "), 8);
    EXPECT_EQ(Count(runs, L"</w:hyperlink>"), 8);
    const PackageRelationship web{REL_KIND_WEB_LINK, L"http://example.org/"};
    const PackageRelationship mail{REL_KIND_MAIL_LINK, L"team@example.org"};
    // Six entries for eight links, in reading order: the two page links add none, so the last web
    // link directly follows the mail links.
    EXPECT_EQ(relationships, (std::vector<PackageRelationship>{web, web, web, mail, mail, web}));
    // Resolve has not been called on these runs, so both page links still show their placeholder.
    EXPECT_EQ(Count(runs, L"w:anchor=\"pdf-page:"), 2);
    // Each hyperlink holds its word's run alone, and the ids follow the
    // relationships' order: "our" is rId8, "us" rId11.
    std::size_t at = 0;
    // Walks the hyperlinks from left to right. If a tag were missing, the search for its end would
    // fail too, and the assertion stops the test before substr gets a bad position.
    for (int n = 0; n < 8; ++n) {
        const std::size_t start = runs.find(L"<w:hyperlink ", at);
        const std::size_t end = runs.find(L"</w:hyperlink>", start);
        ASSERT_NE(end, std::wstring::npos);
        const std::wstring link = runs.substr(start, end - start);
        EXPECT_EQ(Count(link, L"<w:t>"), 1) << WStringToUtf8(link);
        EXPECT_EQ(Count(link, L"<w:t> </w:t>"), 0) << WStringToUtf8(link);
        at = end + 1;
    }
    // The opening tag of rId8 must lie between the first two words, which ties the id to the
    // second word and not the first.
    EXPECT_LT(runs.find(L"<w:hyperlink r:id=\"rId8\""), runs.find(L"<w:t>our</w:t>"));
    EXPECT_GT(runs.find(L"<w:hyperlink r:id=\"rId8\""), runs.find(L"<w:t>Visit</w:t>"));
    EXPECT_LT(runs.find(L"<w:hyperlink r:id=\"rId11\""), runs.find(L"<w:t>us</w:t>"));
    // Every word asked for one blank, the last one included, so ten gaps appear.
    EXPECT_EQ(Count(runs, L"<w:t> </w:t>"), 10);
}

// Runs appended to a page under way come out as the line's runs alone would,
// after what the page held; the font names of neighbouring runs that differ
// (one needing escapes) each stay their own.
TEST(DocxLineRuns, AppendedRunsMatchTheLineBuiltAlone)
{
    std::unique_ptr<nsPDFData::CTextLine> line(docxtest::Line(
        {Word(L"plain"), Word(L"a&b"), Word(L"linked"), Word(L"too"), Word(L"Sym\u2022"), Word(L"end")}));
    std::vector<CTextWord*> words;
    for (nsPDFData::CTextBase* child : line->children)
        words.push_back(static_cast<CTextWord*>(child));
    for (CTextWord* word : words)
        word->spacesAfter = 1;
    words[1]->style.familyName = L"Say \"Sans\"";
    words[4]->style.familyName = L"Symbol";
    words[5]->spacesAfter = 0;
    for (int i : {2, 3}) {
        words[i]->linkKind = LinkKind::WebAddress;
        words[i]->linkTarget = L"http://example.org/";
    }
    std::vector<PackageRelationship> builtRelationships;
    std::vector<int> builtStops;
    const std::wstring built = BuildDocxLineRuns(builtRelationships, *line, builtStops);

    // The second pass needs fresh lists. Ids follow from the list's length, so reusing the filled
    // list would give other ids and the texts would differ.
    std::vector<PackageRelationship> relationships;
    std::vector<int> stops;
    std::wstring page = L"<page so far>";
    AppendDocxLineRuns(page, relationships, *line, stops);

    EXPECT_EQ(page, L"<page so far>" + built);
    EXPECT_EQ(relationships, builtRelationships);
    // Words 0, 2, 3 and 5 are in Arial. The first three have a gap in the same font, while the
    // last has no space after it, which makes 4 + 3 = 7.
    EXPECT_EQ(Count(built, L"w:ascii=\"Arial\""), 7);  // four words, three gaps
    EXPECT_EQ(Count(built, L"w:ascii=\"Say &quot;Sans&quot;\""), 2);
    EXPECT_NE(built.find(L"<w:t>a&amp;b</w:t>"), std::wstring::npos);
    EXPECT_NE(built.find(L"<w:t>Sym&#183;</w:t>"), std::wstring::npos);
    EXPECT_EQ(Count(built, L"<w:hyperlink "), 2);  // one for each linked word
    EXPECT_EQ(builtRelationships.size(), 2u);
}
