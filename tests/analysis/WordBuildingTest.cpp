/*
 * Checks how page text becomes words, raw lines and reading order. Most tests build a small PDF
 * with PdfBuilder, open it through CConversionEngine, turn one page into a CTextPage with
 * LoadPageModel, and then walk blocks, lines and raw lines down to the words. The others call the
 * rule functions directly on hand-made words and boxes, which makes a limit easy to hit exactly.
 * Widths come from FakeMeasure where measuring is needed, so expected results rest on its numbers
 * and not on installed fonts.
 */
#include "analysis/WordBuilding.h"

#include "analysis/PageModel.h"
#include "engine/ConversionEngine.h"
#include "engine/PageLoad.h"
#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"
#include "tests/support/FakeMeasure.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToUnicodePdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

namespace {

using nsPDFData::CTextLine;
using nsPDFData::CTextWord;
using pwtest::Font;
using pwtest::PdfBuilder;
using pwtest::TextStyle;

// Flattens the page in tree order: block, its child lines, their raw lines, then the words. The
// static casts are unchecked, so use it only on pages whose blocks hold nothing but text lines.
// Rotated text sits in outOfFlow and is not visited. The pointers still belong to the page and die
// with it.
std::vector<const CTextWord*> FlowWords(const nsPDFData::CTextPage& page)
{
    std::vector<const CTextWord*> words;
    for (auto* block : page.blocks)
        for (auto* line : static_cast<CTextLine*>(block)->childLines)
            for (auto* raw : static_cast<CTextLine*>(line)->childLines)
                for (auto* word : static_cast<CTextLine*>(raw)->children)
                    words.push_back(static_cast<const CTextWord*>(word));
    return words;
}

// Returns the first word whose whole text matches, or null, so a fixture that looks words up this
// way must give each one a different text. The match is on complete words: a word that was split
// or joined by mistake is not found.
const CTextWord* FindWord(const nsPDFData::CTextPage& page, const std::wstring& text)
{
    for (const CTextWord* word : FlowWords(page))
        if (word->text == text)
            return word;
    return nullptr;
}

// Keeps together what a loaded page depends on. Members are destroyed in reverse order, so the
// page goes first, then the engine that opened the document, and last the directory holding the
// PDF.
struct LoadedPage {
    pwtest::TempDir dir;
    CConversionEngine engine;
    std::unique_ptr<nsPDFData::CTextPage> page;
};

// Saves the builder's PDF to a directory of its own, opens it and loads one page, counted from 1.
// It returns a value, so it can use only EXPECT checks, because the ASSERT macros need a void
// function. A failed load therefore still comes back with a null page, and each caller has to test
// loaded->page before using it.
std::unique_ptr<LoadedPage> Load(PdfBuilder& builder, int pageNumber = 1)
{
    auto loaded = std::make_unique<LoadedPage>();
    const auto path = loaded->dir / "fixture.pdf";
    builder.Save(path);
    PageOptions options;
    options.measure = pwtest::FakeMeasure;
    EXPECT_GE(loaded->engine.OpenDocument(Utf8ToWString(path.string()), "", ""), pageNumber);
    std::string error;
    loaded->page = LoadPageModel(loaded->engine, pageNumber, options, &error);
    EXPECT_NE(loaded->page, nullptr) << error;
    return loaded;
}

// Each word carries the family, rounded size, style and colour it was set in.
TEST(WordExtraction, WordsCarryFontSizeStyleAndColour)
{
    // The expected values differ from the input on purpose. "Heavy" goes in as
    // ABCDEF+TimesNewRomanPS-BoldMT at 10.3 and must come out as Times New Roman, bold, 10.5: the
    // subset tag before the plus sign is dropped, the style is read from the name and the size is
    // rounded. "Slanted" goes from 10.8 to 11, "Fixed" from 10.2 down to 10.
    struct Case {
        const char* text;
        const char* baseFont;
        double size;
        pwtest::Rgb rgb;
        const wchar_t* family;
        float expectedSize;
        bool bold;
        bool italic;
        int descriptorFlags = 0;  // 1 fixed pitch, 2 serif, 32 nonsymbolic
    } cases[] = {
        {"Plain", "ArialMT", 12, {0, 0, 0}, L"Arial", 12, false, false},
        // Fonts the table does not know: by the class their descriptor
        // declares, or a standard font's by its name.
        {"Typed", "ABCDEF+LetterGothic", 12, {}, L"Courier New", 12, false, false, 1 | 32},
        {"Serifed", "Garamond", 12, {}, L"Times New Roman", 12, false, false, 2 | 32},
        {"Unadorned", "Frutiger-Roman", 12, {}, L"Arial", 12, false, false, 32},
        {"Unsaid", "Mystery", 12, {}, L"Times New Roman", 12, false, false},
        {"Standard", "Helvetica-Bold", 12, {}, L"Arial", 12, true, false},
        {"Heavy", "ABCDEF+TimesNewRomanPS-BoldMT", 10.3, {1, 0, 0}, L"Times New Roman", 10.5, true, false},
        {"Slanted", "Arial-ItalicMT", 10.8, {0, 0, 1}, L"Arial", 11, false, true},
        {"Fixed", "CourierNewPS-BoldItalicMT", 10.2, {0, 0.5, 0}, L"Courier New", 10, true, true},
    };
    // All cases share one page and are told apart by their text alone, so a new case needs a word
    // not used yet.
    PdfBuilder builder;
    auto& pdfPage = builder.AddPage();
    double y = 100;
    for (const Case& c : cases) {
        // The style starts as Helvetica in every case; only the declared font name and descriptor
        // flags change, and these are what the family must be derived from.
        TextStyle style{Font::Helvetica, c.size, c.rgb};
        style.baseFontName = c.baseFont;
        style.descriptorFlags = c.descriptorFlags;
        pdfPage.Text(72, y, c.text, style);
        // A step of 40 is several times the largest size used here, which keeps each word on a
        // line of its own.
        y += 40;
    }
    auto loaded = Load(builder);
    ASSERT_TRUE(loaded->page);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CTextWord* word = FindWord(*loaded->page, Utf8ToWString(c.text));
        // An ASSERT leaves the whole test, not just this round of the loop, so one missing word
        // also hides the cases after it.
        ASSERT_NE(word, nullptr);
        EXPECT_EQ(word->style.familyName, c.family);
        EXPECT_EQ(word->style.fontName, c.family);
        EXPECT_FLOAT_EQ(word->style.size, c.expectedSize);
        EXPECT_EQ(word->style.bold, c.bold);
        EXPECT_EQ(word->style.italic, c.italic);
        // The tolerance leaves room for colour rounding: 0.5 kept as the byte 128 would read back
        // as 0.502.
        EXPECT_NEAR(word->red, c.rgb.r, 0.01);
        EXPECT_NEAR(word->green, c.rgb.g, 0.01);
        EXPECT_NEAR(word->blue, c.rgb.b, 0.01);
        EXPECT_NEAR(word->x, 72, 1.0);
        // Code that reorders or splits a word moves text and boxes by the same index, so there has
        // to be one box for each character.
        EXPECT_EQ(word->charBoxes.size(), word->text.size());
    }
}

// Text a reader cannot see gives no word; text drawn twice gives one.
TEST(WordExtraction, HiddenOffPageClippedAndDoubledText)
{
    // Each line tries one way of being unseen on a 400 by 400 page: invisible render mode, wholly
    // left of x 0, starting beyond x 400, or lying outside the 10 by 10 clip in force. The last
    // two lines are the same text moved by 0.4 and 0.3, as in fake bold.
    PdfBuilder builder;
    auto& page = builder.AddPage(400, 400);
    page.Text(50, 50, "Visible");
    page.Text(50, 80, "Ghost", TextStyle{Font::Helvetica, 12, {}, 1, pwtest::TextRender::Invisible});
    page.Text(-200, 110, "Leftward");
    page.Text(450, 140, "Rightward");
    page.BeginClipRect(0, 0, 10, 10);
    page.Text(50, 170, "Clipped");
    page.EndClip();
    page.Text(50, 200, "Twice");
    page.Text(50.4, 200.3, "Twice");
    auto loaded = Load(builder);
    ASSERT_TRUE(loaded->page);
    std::vector<std::wstring> texts;
    for (const CTextWord* word : FlowWords(*loaded->page))
        texts.push_back(word->text);
    // Comparing the complete list catches a hidden word that slips in as well as a visible one
    // that is lost, and it fixes the order too.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Visible", L"Twice"}));
}

// Texts in the order of FlowWords with repeats kept, so that a doubled word shows up in a
// comparison.
std::vector<std::wstring> FlowTexts(const nsPDFData::CTextPage& page)
{
    std::vector<std::wstring> texts;
    for (const CTextWord* word : FlowWords(page))
        texts.push_back(word->text);
    return texts;
}

// Word boundaries come from the gap against the font's own space (Helvetica:
// 0.278 em, so up to 0.139 em stays inside a word), within one text object
// (kerning in TJ) and across text objects set piece by piece, in both
// directions: a kerned pair never parts a word, a squeezed space always does.
TEST(WordExtraction, KerningNeverPartsAWordAndASpaceAlwaysDoes)
{
    // At size 10 the limit inside a word is 1.39. A TJ number moves the pen back by thousandths of
    // the size: 80 tightens by 0.8, -100 opens 1.0 and still joins, -180 opens 1.8 and parts. "Ap"
    // starts at 72 and ends at 84.23, so a next piece at 84.53 leaves 0.3, one at 84.03 overlaps
    // by 0.2 and one at 86.03 leaves 1.8. In the explicit space case, 278 takes back the full 2.78
    // of the space, leaving no gap at all, yet the words must part.
    struct Case {
        const char* name;
        const char* content;  // Helvetica is /F0; "Ap" is 12.23 wide at size 10
        std::vector<std::wstring> words;
    } cases[] = {
        {"tightening kern", "BT /F0 10 Tf 72 700 Td [(Ke) 80 (rned)] TJ ET", {L"Kerned"}},
        {"widening kern", "BT /F0 10 Tf 72 700 Td [(Ke) -100 (rned)] TJ ET", {L"Kerned"}},
        {"squeezed space in TJ", "BT /F0 10 Tf 72 700 Td [(tight) -180 (line)] TJ ET", {L"tight", L"line"}},
        {"pieces in text objects of their own",
         "BT /F0 10 Tf 72 700 Td (Ap) Tj ET BT /F0 10 Tf 84.53 700 Td (pendix) Tj ET", {L"Appendix"}},
        {"pieces overlapping a little",
         "BT /F0 10 Tf 72 700 Td (Ap) Tj ET BT /F0 10 Tf 84.03 700 Td (pendix) Tj ET", {L"Appendix"}},
        {"squeezed space between text objects",
         "BT /F0 10 Tf 72 700 Td (Ap) Tj ET BT /F0 10 Tf 86.03 700 Td (pendix) Tj ET", {L"Ap", L"pendix"}},
        {"an explicit space parts a word however narrow",
         "BT /F0 10 Tf 72 700 Td [(Ap) ( ) 278 (pendix)] TJ ET", {L"Ap", L"pendix"}},
        {"a raised smaller piece stays a word of its own",
         "BT /F0 10 Tf 72 700 Td (km) Tj ET BT /F0 6 Tf 86.67 704 Td (2) Tj ET", {L"km", L"2"}},
        {"a piece in another colour stays a word of its own",
         "BT /F0 10 Tf 72 700 Td (Ap) Tj ET BT 1 0 0 rg /F0 10 Tf 84.53 700 Td (pendix) Tj ET", {L"Ap", L"pendix"}},
        {"pieces drawn twice over (fake bold)",
         "BT /F0 10 Tf 72 700 Td (y) Tj ET BT /F0 10 Tf 72.3 700 Td (y) Tj ET "
         "BT /F0 10 Tf 77 700 Td (ou) Tj ET BT /F0 10 Tf 77.3 700 Td (ou) Tj ET",
         {L"you"}},
    };
    // Case i stands on page i + 1 of a single document, and Load saves and opens that document
    // anew for each case.
    PdfBuilder builder;
    for (const Case& c : cases) {
        auto& page = builder.AddPage();
        // This has to stay on every page, since the raw content names the font /F0 without
        // defining it.
        page.Text(72, 500, "Helvetica");  // makes /F0
        page.RawContent(c.content);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto loaded = Load(builder, static_cast<int>(i) + 1);
        ASSERT_TRUE(loaded->page);
        std::vector<std::wstring> texts = FlowTexts(*loaded->page);
        // Takes out the helper word that was set only to create the font, so no case can expect
        // the word "Helvetica" itself.
        texts.erase(std::remove(texts.begin(), texts.end(), L"Helvetica"), texts.end());
        EXPECT_EQ(texts, cases[i].words);
    }
}

// Close lines at a slant overlap in their upright boxes; only the same text
// drawn again over itself is a repeat.
TEST(WordExtraction, CloseSlantedLinesAreNoRepeatsOfEachOther)
{
    // The angles cover shallow, steep, past upright and negative slants. Pitches of 10 to 14 for
    // 12 point text put the lines so close that their upright boxes overlap.
    struct Case {
        double degrees;
        double pitch;  // across the writing direction, from line to line
    } cases[] = {{37, 14}, {37, 10}, {20, 13}, {60, 12}, {143, 14}, {-37, 14}};
    for (const Case& c : cases) {
        PdfBuilder builder;
        auto& page = builder.AddPage(500, 500);
        TextStyle style{Font::Helvetica, 12};
        style.angle = c.degrees;
        // With y counted downwards, (sin, cos) of the angle points straight across the writing
        // direction, so each line lies exactly one pitch from the last. For 37 degrees and pitch
        // 14 that is 8.43 in x and 11.18 in y.
        const double turn = c.degrees * 3.14159265358979 / 180.0;
        for (int i = 0; i < 6; ++i)
            page.Text(220 + c.pitch * i * std::sin(turn), 220 + c.pitch * i * std::cos(turn),
                      "slanted n" + std::to_string(i), style);
        // Fake bold of turned text: the same line drawn again a little aside.
        page.Text(100, 420, "tilted twice", style);
        // The copy is moved by only 0.4 and 0.2, whereas the "slanted" words, equal in text too,
        // lie at least 10 apart. Distance is all that tells the two situations apart.
        page.Text(100.4, 420.2, "tilted twice", style);
        auto loaded = Load(builder);
        ASSERT_TRUE(loaded->page);
        // Indexing a map creates a missing entry with 0, so a word that vanished is reported as a
        // count of 0 and one kept twice as 2.
        std::map<std::wstring, int> counts;
        // Collected just for the failure message, to show which words did come out.
        std::wstring all;
        // Reading these words through the flow also shows that text at such slants stays there,
        // unlike the quarter turns in the next test.
        for (const CTextWord* word : FlowWords(*loaded->page)) {
            ++counts[word->text];
            all += word->text + L" ";
        }
        EXPECT_EQ(counts[L"slanted"], 6) << c.degrees << " / " << c.pitch << ": " << WStringToUtf8(all);
        EXPECT_EQ(counts[L"tilted"], 1) << c.degrees << " / " << c.pitch << ": " << WStringToUtf8(all);
        EXPECT_EQ(counts[L"twice"], 1) << c.degrees << " / " << c.pitch << ": " << WStringToUtf8(all);
    }
}

TEST(WordExtraction, RotatedTextLeavesTheFlow)
{
    // Only "Across" may remain among the blocks. The words turned by 90 and 270 degrees must each
    // become an entry of outOfFlow, which keeps the angle and the box beside the line itself.
    PdfBuilder builder;
    auto& page = builder.AddPage(400, 400);
    page.Text(50, 50, "Across");
    page.Text(200, 300, "Upward", TextStyle{Font::Helvetica, 12, {}, 1, pwtest::TextRender::Fill, 0, 100, 90});
    page.Text(300, 100, "Downward", TextStyle{Font::Helvetica, 12, {}, 1, pwtest::TextRender::Fill, 0, 100, 270});
    auto loaded = Load(builder);
    ASSERT_TRUE(loaded->page);
    ASSERT_EQ(FlowWords(*loaded->page).size(), 1u);
    ASSERT_EQ(loaded->page->outOfFlow.size(), 2u);
    std::map<std::wstring, int> angles;
    for (const OutOfFlowItem* item : loaded->page->outOfFlow) {
        const auto* line = static_cast<const CTextLine*>(item->item);
        ASSERT_FALSE(line->children.empty());
        // The first word names the line, as each turned line here has just one, so the checks
        // below don't depend on the order of outOfFlow.
        angles[static_cast<const CTextWord*>(line->children.front())->text] = item->angle;
        // The box is upright on the page, so a word turned a quarter is taller than it is wide.
        EXPECT_GT(item->height, item->width);
    }
    EXPECT_EQ(angles[L"Upward"], 90);
    EXPECT_EQ(angles[L"Downward"], 270);
}

TEST(WordExtraction, WordsJoinIntoRawLinesByGapAndHeight)
{
    // Three lines of input give five raw lines, and each of them must end up as a block of its
    // own.
    PdfBuilder builder;
    auto& page = builder.AddPage(500, 400);
    page.Text(50, 50, "one two");          // one text item: joined
    page.Text(50, 100, "left");
    page.Text(300, 100, "far");            // gap above the font size: new raw line
    page.Text(50, 150, "big", TextStyle{Font::Helvetica, 30});
    page.Text(110, 150, "tiny", TextStyle{Font::Helvetica, 6});  // height ratio above 1.8
    auto loaded = Load(builder);
    ASSERT_TRUE(loaded->page);
    std::vector<std::vector<std::wstring>> lines;
    for (auto* block : loaded->page->blocks) {
        // Looks only at the first raw line of the first child line, which is enough because no
        // block here should hold more. A block that wrongly took in a second line would leave an
        // expected entry missing.
        const auto* raw = static_cast<CTextLine*>(static_cast<CTextLine*>(static_cast<CTextLine*>(block)->childLines.front())->childLines.front());
        std::vector<std::wstring> words;
        for (auto* w : raw->children)
            words.push_back(static_cast<CTextWord*>(w)->text);
        lines.push_back(words);
        // firstWordOrder has to follow the first child, and with a single raw line in the block
        // both boxes must be equal.
        EXPECT_EQ(raw->firstWordOrder, static_cast<CTextWord*>(raw->children.front())->order);
        EXPECT_EQ(block->Box(), raw->Box());
    }
    // Sorting takes the order of the blocks out of the comparison; that is why the expected list
    // is alphabetical.
    std::sort(lines.begin(), lines.end());
    const std::vector<std::vector<std::wstring>> expected = {
        {L"big"}, {L"far"}, {L"left"}, {L"one", L"two"}, {L"tiny"}};
    EXPECT_EQ(lines, expected);
}

TEST(WordExtraction, UserFontReplacesEveryFontAndStyle)
{
    // Opens the document itself instead of calling Load, which sets no userFont. The text is set
    // in bold italic Times so that both style flags would be true if the user's font did not clear
    // them.
    PdfBuilder builder;
    builder.AddPage().Text(72, 72, "Styled", TextStyle{Font::TimesBoldItalic, 12});
    pwtest::TempDir dir;
    builder.Save(dir / "f.pdf");
    CConversionEngine engine;
    PageOptions options;
    options.measure = pwtest::FakeMeasure;
    options.userFont = L"Calibri";
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "f.pdf").string()), "", ""), 1);
    auto page = LoadPageModel(engine, 1, options);
    ASSERT_TRUE(page);
    const CTextWord* word = FindWord(*page, L"Styled");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->style.fontName, L"Calibri");
    EXPECT_EQ(word->style.familyName, L"Calibri");
    EXPECT_FALSE(word->style.bold);
    EXPECT_FALSE(word->style.italic);
}

TEST(WordExtraction, SizeRoundingAndAngles)
{
    // The pairs close in on the two limits. 10.2 goes down to 10 while 10.3 goes to the half, and
    // 10.79 still goes to the half while 10.8 goes up to 11. A whole size stays as it is.
    const std::pair<float, float> sizes[] = {{10.2f, 10}, {10.3f, 10.5f}, {10.79f, 10.5f}, {10.8f, 11}, {9.0f, 9}};
    for (auto [in, out] : sizes)
        EXPECT_FLOAT_EQ(RoundFontSize(in), out) << in;
    // Scale does not matter, so 12, 0, 0, 12 is still 0 degrees. For quarter turns the signs of b
    // and c decide: b = 1 with c = -1 gives 270, the reverse gives 90. A matrix of zeros has no
    // direction and must give 0.
    struct AngleCase {
        float a, b, c, d;
        int angle;
    } angles[] = {
        {1, 0, 0, 1, 0}, {12, 0, 0, 12, 0}, {0, 1, -1, 0, 270}, {0, -1, 1, 0, 90}, {-1, 0, 0, -1, 180}, {0, 0, 0, 0, 0},
    };
    for (const AngleCase& c : angles)
        EXPECT_EQ(MatrixToAngle(c.a, c.b, c.c, c.d, 0, 0), c.angle) << c.a << " " << c.b << " " << c.c << " " << c.d;
}

// Makes a word without a PDF. It has no character boxes, so it suits only rules that look at text,
// box and font.
CTextWord MakeWord(const wchar_t* text, float x, float y, float w, float h, float size = 10)
{
    CTextWord word;
    word.text = text;
    word.SetBox({x, y, w, h});
    word.style.size = size;
    word.style.fontName = L"Arial";
    return word;
}

TEST(WordExtraction, JoinAndOverprintRules)
{
    // FakeMeasure: a space at size 10 is 2.5 wide, so gaps below 5 join.
    const CTextWord previous = MakeWord(L"a", 0, 0, 10, 10);
    // The previous word ends at x 10, so the gaps are 3.75, 5.5, 11, -5 and 1. The last would join
    // by its gap; its height of 2 against 10 is what prevents it.
    struct Case {
        CTextWord word;
        bool joins;
    } cases[] = {
        {MakeWord(L"b", 13.75f, 0, 10, 10), true},   // one and a half spaces
        {MakeWord(L"b", 15.5f, 0, 10, 10), false},   // over two spaces
        {MakeWord(L"b", 21, 0, 10, 10), false},      // over the font size
        {MakeWord(L"b", 5, 0, 10, 10), true},        // overlapping
        {MakeWord(L"b", 11, 0, 10, 2), false},       // far smaller
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanJoinWords(c.word, previous, pwtest::FakeMeasure), c.joins) << c.word.x;
    // This pair joined just above. Without a measuring function there is no space width to compare
    // the gap with, and the answer must be no.
    EXPECT_FALSE(CanJoinWords(cases[0].word, previous, nullptr));

    // A repeat needs both the same text and nearly the same place. Half of the width 30 is 15, so
    // a shift of 1 counts and a shift of 16 does not; "dip" lies just as close as the first but
    // differs by a letter.
    CTextLine raw(nsPDFData::TEXT_KIND_RAW_LINE);
    raw.children.push_back(new CTextWord(MakeWord(L"dup", 0, 0, 30, 10)));
    EXPECT_TRUE(IsDuplicateOverprint(raw, MakeWord(L"dup", 1, 1, 30, 10)));
    EXPECT_FALSE(IsDuplicateOverprint(raw, MakeWord(L"dup", 16, 0, 30, 10)));  // moved past half its width
    EXPECT_FALSE(IsDuplicateOverprint(raw, MakeWord(L"dip", 1, 1, 30, 10)));
}

TEST(WordExtraction, GraphicsDrawnLaterHideText)
{
    nsPDFData::CTextPage page;
    // The page holds this same pointer, so changing areaFlag further down changes the picture the
    // page sees.
    auto* image = new ImageRecord;
    // The picture reaches from -0.5 to 19.5 and so covers the span of 0 to 19 on every side. With
    // the area settled, drawing order alone decides: the picture has index 5, the text 4 and then
    // 6.
    image->x = -0.5f;
    image->y = -0.5f;
    image->width = 20;
    image->height = 20;
    image->nodeIndex = 5;
    page.images.push_back(image);
    const RectF span{0, 0, 19, 19};
    EXPECT_TRUE(IsSpanHiddenByGraphics(span, {}, page, 4));   // picture drawn later
    EXPECT_FALSE(IsSpanHiddenByGraphics(span, {}, page, 6));  // picture drawn earlier
    image->areaFlag = 1;
    EXPECT_FALSE(IsSpanHiddenByGraphics(span, {}, page, 4));  // clipped picture
    // The group has exactly the span's box, so equal edges count as covered. The picture is still
    // on the page, but its areaFlag keeps it from hiding anything, which leaves the group as the
    // sole cause.
    PathGroup group;
    group.x = 0;
    group.y = 0;
    group.width = 19;
    group.height = 19;
    group.nodeIndex = 9;
    std::vector<PathGroup*> groups{&group};
    EXPECT_TRUE(IsSpanHiddenByGraphics(span, groups, page, 4));
    group.hasClip = true;
    EXPECT_FALSE(IsSpanHiddenByGraphics(span, groups, page, 4));
    groups.clear();

    // Being inside means with the whole box: a span from 25 to 35 starts within the area, which
    // ends at 30, and is still refused.
    PageArea area;
    area.x = 0;
    area.y = 0;
    area.width = 30;
    area.height = 30;
    EXPECT_TRUE(IsSpanInsideAreas(span, {&area}));
    EXPECT_FALSE(IsSpanInsideAreas(RectF{25, 25, 10, 10}, {&area}));
}

}  // namespace

// A right-to-left word's characters, given in page order, are read from the
// right with their boxes; a mark goes with the letter its box sits on; any
// other word stays as it is.
TEST(WordExtraction, RightToLeftWordsInReadingOrder)
{
    // Pairs text and boxes by index. The strings are stored in page order from the left, while an
    // editor that applies bidirectional display may show the letters the other way round.
    const auto word = [](const std::wstring& text, std::vector<RectF> boxes) {
        CTextWord w;
        w.text = text;
        w.charBoxes = std::move(boxes);
        return w;
    };
    const RectF a{10, 0, 5, 10}, b{15, 0, 5, 10}, c{20, 0, 5, 10}, d{25, 0, 5, 10};
    // Reaches from 16 to 18 and so lies within b, which spans 15 to 20. That overlap, not the
    // place in the string, ties the mark to its letter.
    const RectF onB{16, 0, 2, 3};
    // In "number inside" the digits keep their own order while the letter moves in front, so the
    // boxes a, b, c come out as c, a, b. The Latin letters in "mixed" are enough to leave the word
    // untouched, and a word without boxes is still turned round.
    const struct {
        const char* name;
        CTextWord word;
        std::wstring text;
        std::vector<RectF> boxes;
    } cases[] = {
        {"salam", word(L"مالس", {a, b, c, d}), L"سلام", {d, c, b, a}},
        {"mark drawn after its letter", word(L"يبَح", {a, b, onB, c}),
         L"حبَي", {c, b, onB, a}},
        {"mark drawn before its letter", word(L"يَبح", {a, onB, b, c}),
         L"حبَي", {c, b, onB, a}},
        {"number inside", word(L"12ب", {a, b, c}), L"ب12", {c, a, b}},
        {"left to right", word(L"salam", {a, b, c, d, d}), L"salam", {a, b, c, d, d}},
        {"mixed", word(L"abب", {a, b, c}), L"abب", {a, b, c}},
        {"no boxes", word(L"مالس", {}), L"سلام", {}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        // The cases are const and the function changes its argument, so it works on a copy.
        CTextWord w = cs.word;
        PutWordInReadingOrder(w);
        EXPECT_EQ(w.text, cs.text);
        ASSERT_EQ(w.charBoxes.size(), cs.boxes.size());
        // Comparing x is enough, because the five named boxes all start at different x.
        for (size_t i = 0; i < cs.boxes.size(); ++i)
            EXPECT_EQ(w.charBoxes[i].x, cs.boxes[i].x) << i;
    }
}

// Glyphs of right-to-left letters placed from the left, as they stand on the
// page (one of them a ligature of two letters in reading order): the word's
// text reads from the right; left-to-right text keeps its order.
TEST(StextDevice, RightToLeftWordComesOutInReadingOrder)
{
    pwtest::PdfBuilder builder;
    builder.AddPage(300, 200).Text(10, 50, "mels ha", {.font = pwtest::Font::LiberationSansCid});
    // "mels" stands for salam from the left: meem, alef, lam, seen; "ha"
    // for "bla" from the left: lam-alef drawn as one glyph (its letters in
    // reading order), then beh.
    const auto pdf = pwtest::WithToUnicode(builder.SaveToMemory(), {{U'm', "0645"}, {U'e', "0627"}, {U'l', "0644"},
                                                            {U's', "0633"}, {U'h', "06440627"}, {U'a', "0628"}});
    ASSERT_FALSE(pdf.empty());
    pwtest::TempDir dir;
    const auto path = dir / "rtl.pdf";
    {
        // The inner scope closes the stream, so all bytes are on disk before the engine opens the
        // file. Binary mode keeps them unchanged on Windows.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
    }
    CConversionEngine engine;
    PageOptions options;
    options.measure = pwtest::FakeMeasure;
    ASSERT_GE(engine.OpenDocument(Utf8ToWString(path.string()), "", ""), 1);
    std::string error;
    const auto page = LoadPageModel(engine, 1, options, &error);
    ASSERT_TRUE(page) << error;
    std::vector<std::wstring> texts;
    for (auto* block : page->blocks)
        for (auto* line : static_cast<nsPDFData::CTextLine*>(block)->childLines)
            for (auto* raw : static_cast<nsPDFData::CTextLine*>(line)->childLines)
                for (auto* word : static_cast<nsPDFData::CTextLine*>(raw)->children)
                    texts.push_back(static_cast<const nsPDFData::CTextWord*>(word)->text);
    // The second word shows why whole glyphs must be turned and not single characters: the page
    // gives 0644 0627 and then 0628, and the result is 0628 0644 0627 with the ligature's pair
    // intact. The words themselves stay in the order they have on the page from the left.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"\u0633\u0644\u0627\u0645", L"\u0628\u0644\u0627"}));
}
