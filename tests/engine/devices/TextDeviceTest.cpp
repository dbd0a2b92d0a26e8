#include "tests/engine/devices/RecordingTestSupport.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/ToUnicodePdf.h"

#include "engine/devices/GlyphNames.h"
#include "engine/devices/StextPage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

using rectest::Library;

namespace {

std::vector<const StextSpan*> AllSpans(const StextPage& page)
{
    std::vector<const StextSpan*> out;
    for (const StextBlock& b : page.blocks)
        for (const StextLine& l : b.lines)
            for (const StextSpan& s : l.spans)
                out.push_back(&s);
    return out;
}

std::u32string Text(const StextSpan& span)
{
    std::u32string out;
    for (const StextChar& c : span.chars)
        out += static_cast<char32_t>(c.c);
    return out;
}

std::vector<std::u32string> SpanTexts(const StextPage& page)
{
    std::vector<std::u32string> out;
    for (const StextSpan* s : AllSpans(page))
        out.push_back(Text(*s));
    return out;
}

struct Extracted {
    Library lib;
    std::unique_ptr<PageRecording> recording;
    std::unique_ptr<StextPage> page;
};

std::unique_ptr<Extracted> Extract(const std::vector<std::uint8_t>& pdf)
{
    auto e = std::make_unique<Extracted>();
    EXPECT_TRUE(e->lib.Open(pdf));
    e->recording = e->lib.Record();
    if (!e->recording)
        return e;
    std::string error;
    e->page = BuildTextPage(e->lib.ctx(), *e->recording, e->recording->Bounds(), &error);
    EXPECT_TRUE(e->page) << error;
    return e;
}

std::unique_ptr<Extracted> ExtractText(std::string_view utf8, const pwtest::TextStyle& style = {})
{
    pwtest::PdfBuilder builder;
    builder.AddPage(300, 200).Text(10, 50, utf8, style);
    return Extract(builder.SaveToMemory());
}

}  // namespace

// Every space stands in a span of its own with no word id or node; the
// letters around it are consecutive words of the text node.
TEST(StextDevice, SplitsSpansAtSpaces)
{
    struct Case {
        const char* text;
        std::vector<std::u32string> spans;
    };
    const Case cases[] = {
        {"ab cd", {U"ab", U" ", U"cd"}},
        {"a  b", {U"a", U" ", U" ", U"b"}},
        {"a\xC2\xA0" "b", {U"a", U" ", U"b"}},  // a no-break space is a space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto e = ExtractText(c.text);
        ASSERT_TRUE(e->page);
        EXPECT_EQ(SpanTexts(*e->page), c.spans);
        int textNode = 0;
        for (size_t i = 0; i < e->recording->Nodes().size(); ++i)
            if (e->recording->Nodes()[i].kind == NodeKind::FillText)
                textNode = static_cast<int>(i) + 1;
        int expectedId = 0;
        for (const StextSpan* s : AllSpans(*e->page)) {
            if (Text(*s).find_first_not_of(U' ') == std::u32string::npos) {
                EXPECT_EQ(s->wordId, -1);
                EXPECT_EQ(s->nodeIndex, -1);
            } else {
                EXPECT_EQ(s->wordId, expectedId++);
                EXPECT_EQ(s->nodeIndex, textNode);
            }
            EXPECT_EQ(s->invisible, 0);
        }
    }
}

TEST(StextDevice, WordIdsRestartWithEveryTextPageAndGlyphIndexesCount)
{
    auto e = ExtractText("xyz uv");
    ASSERT_TRUE(e->page);
    auto again = BuildTextPage(e->lib.ctx(), *e->recording, e->recording->Bounds());
    ASSERT_TRUE(again);
    const auto spans = AllSpans(*again);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0]->wordId, 0);
    EXPECT_EQ(spans[2]->wordId, 1);
    // Glyph positions within the text item: x y z space u v.
    EXPECT_EQ(spans[0]->chars[2].glyphIndex, 2);
    EXPECT_EQ(spans[2]->chars[0].glyphIndex, 4);
}

TEST(StextDevice, FlagsInvisibleText)
{
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& p = builder.AddPage(300, 200);
    p.Text(10, 50, "hidden", {.render = pwtest::TextRender::Invisible});
    p.Text(10, 150, "shown");
    auto e = Extract(builder.SaveToMemory());
    ASSERT_TRUE(e->page);
    const auto spans = AllSpans(*e->page);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(Text(*spans[0]), U"hidden");
    EXPECT_EQ(spans[0]->invisible, 1);
    EXPECT_EQ(spans[0]->style->red, -2.0);  // invisible text has no colour
    EXPECT_EQ(spans[1]->invisible, 0);
}

// The colour is the one painted over white: full intensity gives 254.
TEST(StextDevice, TextColourIsLaidOverWhite)
{
    struct Case {
        pwtest::Rgb rgb;
        double alpha;
        double expected[3];
    };
    const Case cases[] = {
        {{1, 1, 1}, 1, {254 / 255.0, 254 / 255.0, 254 / 255.0}},
        {{0, 0, 0}, 0.5, {32640 / 65025.0, 32640 / 65025.0, 32640 / 65025.0}},
        {{1, 0, 0}, 1, {254 / 255.0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto e = ExtractText("x", {.rgb = c.rgb, .alpha = c.alpha});
        ASSERT_TRUE(e->page);
        const StextStyle* style = AllSpans(*e->page).at(0)->style;
        EXPECT_NEAR(style->red, c.expected[0], 1e-9);
        EXPECT_NEAR(style->green, c.expected[1], 1e-9);
        EXPECT_NEAR(style->blue, c.expected[2], 1e-9);
        EXPECT_FLOAT_EQ(style->size, 12);
        EXPECT_EQ(style->baseFontName, "Helvetica");
    }
}

TEST(StextDevice, StrokedTextSharesTheFilledStyleOrMakesAColourlessOne)
{
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& p = builder.AddPage(300, 200);
    p.Text(10, 50, "ab", {.rgb = {0, 0, 1}});
    p.Text(10, 100, "ab", {.rgb = {1, 0, 0}, .render = pwtest::TextRender::Stroke});
    p.Text(10, 150, "ab", {.size = 20, .render = pwtest::TextRender::Stroke});
    auto e = Extract(builder.SaveToMemory());
    ASSERT_TRUE(e->page);
    const auto spans = AllSpans(*e->page);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[1]->style, spans[0]->style);
    EXPECT_NEAR(spans[0]->style->blue, 254 / 255.0, 1e-9);
    EXPECT_EQ(spans[2]->style->red, -2.0);
    EXPECT_EQ(spans[2]->style->green, 0.0);
    EXPECT_FLOAT_EQ(spans[2]->style->size, 20);
    // The style matrix is that of the fill: size 12 on the diagonal.
    EXPECT_FLOAT_EQ(std::fabs(spans[0]->style->matrix.d), 12);
}

TEST(StextDevice, LigatureBecomesLettersWithEqualBoxes)
{
    auto e = ExtractText("\xEF\xAC\x81", {.font = pwtest::Font::LiberationSansCid, .size = 30});
    ASSERT_TRUE(e->page);
    const auto spans = AllSpans(*e->page);
    ASSERT_EQ(spans.size(), 1u);
    ASSERT_EQ(Text(*spans[0]), U"fi");
    const auto& chars = spans[0]->chars;
    const float w = chars[0].bbox.x1 - chars[0].bbox.x0;
    EXPECT_GT(w, 1);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(chars[k].bbox.x0, chars[0].bbox.x0 + k * w, 1e-3);
        EXPECT_NEAR(chars[k].bbox.x1 - chars[k].bbox.x0, w, 1e-3);
        EXPECT_EQ(chars[k].glyphIndex, 0);
    }
}

TEST(StextDevice, TwoTextItemsOnOneLineGiveTwoSpans)
{
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& p = builder.AddPage(300, 200);
    p.Text(10, 50, "ab");
    p.Text(22, 50, "cd", {.font = pwtest::Font::TimesRoman});
    auto e = Extract(builder.SaveToMemory());
    ASSERT_TRUE(e->page);
    EXPECT_EQ(SpanTexts(*e->page), (std::vector<std::u32string>{U"ab", U"cd"}));
    ASSERT_EQ(e->page->blocks.size(), 1u);
    EXPECT_EQ(e->page->blocks[0].lines.size(), 1u);
}

// Glyphs that a font maps to nothing come from the library as U+FFFD: a
// blank one still parts words, a drawn one is left out. A glyph whose map
// carries the text of another word before its own letter ("word h", as some
// producers map the first glyph of a line) does not make that word appear
// twice where the word's own glyphs carry it too. A glyph's right-to-left
// letters stand in page order here, like those of separate glyphs; the word
// extraction reads the whole word from the right.
TEST(StextDevice, GlyphsMappedToNothingAreLeftOutAndCarriedWordsNotRepeated)
{
    pwtest::PdfBuilder builder;
    builder.AddPage(300, 200).Text(10, 50, "hello xyz", {.font = pwtest::Font::LiberationSansCid});
    const std::string shalom = "05E905DC05D505DD";
    const auto pdf = pwtest::WithToUnicode(builder.SaveToMemory(), {{U'h', shalom + "00200068"},
                                                            {U'e', "0065"},
                                                            {U'l', "006C"},
                                                            {U'o', "006F"},
                                                            {U' ', ""},
                                                            {U'x', ""},
                                                            {U'y', ""},
                                                            {U'z', shalom + "0020"}});
    ASSERT_FALSE(pdf.empty());
    auto e = Extract(pdf);
    ASSERT_TRUE(e->page);
    std::vector<std::u32string> words;
    for (const StextSpan* span : AllSpans(*e->page))
        if (span->wordId >= 0)
            words.push_back(Text(*span));
    EXPECT_EQ(words, (std::vector<std::u32string>{U"hello", U"\u05DD\u05D5\u05DC\u05E9"}));
}

// ---- Glyph names ----

TEST(GlyphNames, DecodesNamesTheGlyphListDoesNotKnow)
{
    struct Case {
        int hex;
        const char* name;
        int value;
    };
    const Case cases[] = {
        {0, "g65", 65},  {0, "65", 65},     {0, "g3", -1},         {0, "cid0041", -1}, {0, "G0065", 65},
        {0, "glyph12", -1}, {0, "uni0041.sc", 0x41}, {0, "G1F", -1},  {0, "1234", 1234},
        {1, "65", 0x65}, {1, "G1F", 0x1F},  {1, "g65", 0x65},      {1, "gg", -1},
        {1, "g123", 123}, {1, "uni00E9x", 0xE9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.hex ? " hex" : ""));
        g_hexGlyphNames = c.hex;
        EXPECT_EQ(DecodeUnknownGlyphName(c.name), c.value);
    }
    ResetGlyphNameScan();
}

TEST(GlyphNames, TableFollowsTheRulesAndTheScanDecidesOncePerDocument)
{
    ResetGlyphNameScan();
    const char* names[256] = {};
    names[65] = "g65";
    names[66] = "65";
    names[67] = "g3";
    names[68] = "A";
    names[69] = ".notdef";
    unsigned short table[256];
    std::fill(std::begin(table), std::end(table), 0xFFFD);
    table[200] = 0xE9;  // found by the library without a name
    EXPECT_TRUE(ApplyGlyphNameRules(names, table));
    EXPECT_EQ(table[65], 65);
    EXPECT_EQ(table[66], 65);
    EXPECT_EQ(table[67], 0);
    EXPECT_EQ(table[68], 'A');
    EXPECT_EQ(table[69], 0);
    EXPECT_EQ(table[1], 0x20);  // no name: a space
    EXPECT_EQ(table[200], 0xE9);
    EXPECT_EQ(g_glyphNameScanDone, 1);
    EXPECT_EQ(g_hexGlyphNames, 0);

    // A later font with hexadecimal-looking names does not change the decision...
    const char* hexNames[256] = {};
    hexNames[65] = "G1F";
    hexNames[66] = "65";
    ApplyGlyphNameRules(hexNames, table);
    EXPECT_EQ(table[66], 65);
    // ... until a new document is opened.
    ResetGlyphNameScan();
    ApplyGlyphNameRules(hexNames, table);
    EXPECT_EQ(g_hexGlyphNames, 1);
    EXPECT_EQ(table[65], 0x1F);
    EXPECT_EQ(table[66], 0x65);

    // Names the list knows set no flag.
    ResetGlyphNameScan();
    const char* plain[256] = {};
    plain[65] = "A";
    plain[66] = "uni0042";
    EXPECT_FALSE(ApplyGlyphNameRules(plain, table));
    EXPECT_EQ(table[66], 'B');
    ResetGlyphNameScan();
}

// Names no rule reads keep what the library found for them; TeX's math names
// (sizes, extension pieces) find their character in the glyph list or in the
// few names it lacks. Nothing else turns into a replacement character.
TEST(GlyphNames, LibraryCharactersAndTexMathNamesFillWhatTheRulesLeave)
{
    ResetGlyphNameScan();
    const struct {
        const char* name;
        unsigned short library;  // what the library found before the rules
        unsigned short expected;
    } cases[] = {
        {"uniontext", 0xFFFD, 0x222A},
        {"uniondisplay", 0xFFFD, 0x222A},
        {"intersectiontext", 0xFFFD, 0x2229},
        {"summationdisplay", 0xFFFD, 0x2211},
        {"parenleftBigg", 0xFFFD, '('},
        {"bracerightbig", 0xFFFD, '}'},
        {"tildewidest", 0xFFFD, 0x02DC},
        {"hatwide", 0xFFFD, 0x02C6},
        {"angbracketleftBig", 0xFFFD, 0x27E8},
        {"mapsto", 0xFFFD, 0x21A6},
        {"vextendsingle", 0xFFFD, '|'},
        {"bracehtipdownleft", 0xFFFD, ' '},
        {"ornament7", 0x2766, 0x2766},  // unreadable name, character from the library
        {"ornament8", 0, 0},           // neither knows it
        {"big", 0xFFFD, 0},             // a suffix alone is no name
        {"textual", 0xFFFD, 0},
    };
    const char* names[256] = {};
    unsigned short table[256] = {};
    for (size_t i = 0; i < std::size(cases); ++i) {
        names[i + 1] = cases[i].name;
        table[i + 1] = cases[i].library;
    }
    EXPECT_FALSE(ApplyGlyphNameRules(names, table));  // no numeric rule was used
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(table[i + 1], cases[i].expected) << cases[i].name;
    ResetGlyphNameScan();
}

// The names a thread looked up before answer the next font as the glyph
// list does, though hundreds of names share the slots they are kept in, and
// names too long to keep are looked up each time.
TEST(GlyphNames, NamesLookedUpAgainReadAsTheGlyphListReadsThem)
{
    std::vector<std::string> names;
    for (const char* encoding : {"StandardEncoding", "WinAnsiEncoding", "MacRomanEncoding", "MacExpertEncoding"}) {
        const char* table[256] = {};
        pdf_load_encoding(table, encoding);
        for (const char* name : table)
            if (name)
                names.emplace_back(name);
    }
    for (int code = 0x100; code < 0x500; code += 3) {
        char name[16];
        std::snprintf(name, sizeof name, "uni%04X", code);
        names.emplace_back(name);
    }
    names.emplace_back("circumflexaccentwithaverylongsuffix");
    names.emplace_back("g65");
    names.emplace_back("");
    std::vector<int> first;
    for (const std::string& name : names)
        first.push_back(LookupGlyphName(name.c_str()));
    for (int round = 0; round < 2; ++round) {
        for (size_t i = names.size(); i-- > 0;) {
            SCOPED_TRACE(names[i]);
            const int known = fz_unicode_from_glyph_name_strict(names[i].c_str());
            EXPECT_EQ(LookupGlyphName(names[i].c_str()), first[i]);
            if (known > 0 && names[i].find_first_of("._") == std::string::npos) {
                EXPECT_EQ(first[i], known);
            }
        }
    }
    EXPECT_EQ(LookupGlyphName("uni0416"), 0x416);
    EXPECT_EQ(LookupGlyphName("circumflexaccentwithaverylongsuffix"), 0);
}

namespace {

// A one-page document showing `shown` in a simple font whose encoding's
// Differences are `differences` ("65 /g65 /65"). `font` null: Helvetica, not
// embedded, marked symbolic so that no standard encoding adds its names.
pdf_document* GlyphNameDocument(fz_context* ctx, const char* differences, const char* shown, fz_font* font,
                                bool symbolic = false)
{
    pdf_document* doc = pdf_create_document(ctx);
    pdf_obj* fontObj = nullptr;
    if (font) {
        fontObj = pdf_add_simple_font(ctx, doc, font, PDF_SIMPLE_ENCODING_LATIN);
    } else {
        fontObj = pdf_add_new_dict(ctx, doc, 4);
        pdf_dict_put(ctx, fontObj, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, fontObj, PDF_NAME(Subtype), PDF_NAME(Type1));
        pdf_dict_put_name(ctx, fontObj, PDF_NAME(BaseFont), "Helvetica");
        if (symbolic) {
            pdf_obj* descriptor = pdf_dict_put_dict(ctx, fontObj, PDF_NAME(FontDescriptor), 3);
            pdf_dict_put(ctx, descriptor, PDF_NAME(Type), PDF_NAME(FontDescriptor));
            pdf_dict_put_name(ctx, descriptor, PDF_NAME(FontName), "Helvetica");
            pdf_dict_put_int(ctx, descriptor, PDF_NAME(Flags), 4);
        }
    }
    if (differences) {
        pdf_obj* encoding = pdf_dict_put_dict(ctx, fontObj, PDF_NAME(Encoding), 2);
        pdf_obj* array = pdf_new_array(ctx, doc, 4);
        std::istringstream in(differences);
        for (std::string token; in >> token;) {
            if (token[0] == '/')
                pdf_array_push_name(ctx, array, token.c_str() + 1);
            else
                pdf_array_push_int(ctx, array, std::stoi(token));
        }
        pdf_dict_put_drop(ctx, encoding, PDF_NAME(Differences), array);
    }
    pdf_obj* resources = pdf_new_dict(ctx, doc, 1);
    pdf_obj* fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 1);
    pdf_dict_puts(ctx, fonts, "F1", fontObj);
    const std::string ops = std::string("BT /F1 20 Tf 10 50 Td (") + shown + ") Tj ET";
    fz_buffer* contents =
        fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(ops.data()), ops.size());
    pdf_obj* page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, 300, 100), 0, resources, contents);
    pdf_insert_page(ctx, doc, -1, page);
    pdf_drop_obj(ctx, page);
    pdf_drop_obj(ctx, resources);
    pdf_drop_obj(ctx, fontObj);
    fz_drop_buffer(ctx, contents);
    return doc;
}

}  // namespace

TEST(GlyphNames, PageFontsAreDecodedBeforeRecording)
{
    ResetGlyphNameScan();
    Library lib;
    lib.Adopt(GlyphNameDocument(lib.ctx(), "65 /g65 /65 /g3", "ABC\\200A", nullptr, true));
    auto rec = lib.Record();
    ASSERT_TRUE(rec);
    ASSERT_EQ(rec->Fonts().Size(), 1u);
    auto text = BuildTextPage(lib.ctx(), *rec, rec->Bounds());
    ASSERT_TRUE(text);
    const auto spans = AllSpans(*text);
    ASSERT_FALSE(spans.empty());
    const StextStyle* style = spans[0]->style;
    EXPECT_TRUE(style->decodedGlyphNames);
    EXPECT_EQ(style->baseFontName, "Helvetica");
    // No name looks hexadecimal: g65 and 65 are both "A"; g3 matches no
    // rule, so its glyph stands for no character and is left out; code 128
    // has no name and becomes a space.
    EXPECT_EQ(SpanTexts(*text), (std::vector<std::u32string>{U"AA", U" ", U"A"}));
    const FontSideInfo* info = rec->Fonts().Find(style->font);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->decodedGlyphNames);

    // A standard encoding holds "AE": from then on such names are hexadecimal.
    ResetGlyphNameScan();
    Library hex;
    hex.Adopt(GlyphNameDocument(hex.ctx(), "65 /G6F /65", "AB", nullptr));
    auto hexRec = hex.Record();
    ASSERT_TRUE(hexRec);
    auto hexText = BuildTextPage(hex.ctx(), *hexRec, hexRec->Bounds());
    ASSERT_TRUE(hexText);
    EXPECT_EQ(SpanTexts(*hexText), (std::vector<std::u32string>{U"oe"}));
    ResetGlyphNameScan();
}

namespace {

// Objects 5 and 6 of the page fonts' files: Helvetica, not embedded, marked
// symbolic, whose only glyph name "g65" decodes to "A".
constexpr const char* kDecodedFontDescriptor = "<</Type/FontDescriptor/FontName/Helvetica/Flags 4>>";
constexpr const char* kDecodedFont =
    "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/FontDescriptor 5 0 R/Encoding<</Differences[65/g65]>>>>";

std::string Stream(const std::string& dict, const std::string& content)
{
    return "<<" + dict + "/Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
}

// A one-page file: the page's resources, content and extra dictionary
// entries; `more` are objects 7 and on.
std::vector<std::uint8_t> PageFontsPdf(const std::string& resources, const std::string& content,
                                       std::vector<std::string> more, const std::string& pageEntries = {})
{
    std::vector<std::string> objects = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]/Contents 4 0 R/Resources<<" + resources + ">>" +
            pageEntries + ">>",
        Stream("", content),
        kDecodedFontDescriptor,
        kDecodedFont,
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return pwtest::PdfOfObjects(objects);
}

}  // namespace

// The fonts of a page are loaded as its content selects them: a page whose
// resources name a thousand fonts it never selects loads none of them, and
// one that selects each of them has each in its table.
TEST(PageFonts, OnlyTheFontsThePageSelectsAreLoaded)
{
    constexpr int kFonts = 1000;
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "each font selected" : "no font selected");
        std::vector<std::string> more;
        std::string entries, shown;
        for (int i = 0; i < kFonts; ++i) {
            more.push_back("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
            entries += "/F" + std::to_string(i) + " " + std::to_string(6 + more.size()) + " 0 R";
            shown += "/F" + std::to_string(i) + " 10 Tf (a) Tj ";
        }
        more.push_back(Stream("/Type/XObject/Subtype/Form/BBox[0 0 300 100]/Resources<</Font<<" + entries + ">>>>",
                              selected ? "BT " + shown + "ET" : ""));
        const std::string form = std::to_string(6 + more.size());
        ResetGlyphNameScan();
        auto e = Extract(PageFontsPdf("/Font<</D 6 0 R>>/XObject<</X " + form + " 0 R>>",
                                      "/X Do BT /D 20 Tf 10 50 Td (A) Tj ET", more));
        ResetGlyphNameScan();
        ASSERT_TRUE(e->page);
        EXPECT_EQ(e->recording->Fonts().Size(), selected ? kFonts + 1u : 1u);
        const std::vector<const StextSpan*> spans = AllSpans(*e->page);
        ASSERT_FALSE(spans.empty());
        EXPECT_EQ(Text(*spans.back()), U"A");
        EXPECT_TRUE(spans.back()->style->decodedGlyphNames);
    }
}

// A font the page's text reaches only through a form, a pattern, a Type 3
// glyph or an annotation's appearance is decoded and has its side info.
TEST(PageFonts, FontsReachedOnlyThroughOtherContentAreDecoded)
{
    const std::string text = "BT /G 20 Tf 10 50 Td (A) Tj ET";
    const std::string type3 =
        "<</Type/Font/Subtype/Type3/FontBBox[0 0 1000 1000]/FontMatrix[0.001 0 0 0.001 0 0]"
        "/CharProcs<</g65 8 0 R>>/Encoding<</Type/Encoding/Differences[65/g65]>>/FirstChar 65/LastChar 65"
        "/Widths[1000]/Resources<</Font<</G 6 0 R>>>>>>";
    struct Case {
        const char* what;
        std::string resources, content;
        std::vector<std::string> more;
        std::string pageEntries;
        size_t fonts;              // in the page's table
        std::u32string shown;      // the page's text
        const char* baseFontName;  // of the font that shows it
    } cases[] = {
        {"the page", "/Font<</G 6 0 R>>", text, {}, {}, 1, U"A", "Helvetica"},
        {"a form", "/XObject<</X 7 0 R>>", "/X Do",
         {Stream("/Type/XObject/Subtype/Form/BBox[0 0 300 100]/Resources<</Font<</G 6 0 R>>>>", text)}, {}, 1, U"A",
         "Helvetica"},
        {"a tiling pattern", "/Pattern<</P 7 0 R>>", "/Pattern cs /P scn 0 0 300 100 re f",
         {Stream("/Type/Pattern/PatternType 1/PaintType 1/TilingType 1/BBox[0 0 300 100]/XStep 300/YStep 100"
                 "/Resources<</Font<</G 6 0 R>>>>",
                 text)},
         {}, 1, U"A", "Helvetica"},
        {"a Type 3 glyph", "/Font<</T 7 0 R>>", "BT /T 20 Tf 10 50 Td (A) Tj ET",
         {type3, Stream("", "1000 0 d0 BT /G 500 Tf 0 0 Td (A) Tj ET")}, {}, 2,
         // A Type 3 font has the standard encoding's names under its own,
         // "AE" among them: its "g65" is read as hexadecimal.
         U"e", ""},
        {"an annotation's appearance", "", "",
         {"<</Type/Annot/Subtype/Square/Rect[0 0 300 100]/AP<</N 8 0 R>>>>",
          Stream("/Type/XObject/Subtype/Form/BBox[0 0 300 100]/Resources<</Font<</G 6 0 R>>>>", text)},
         "/Annots[7 0 R]", 1, U"A", "Helvetica"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetGlyphNameScan();
        auto e = Extract(PageFontsPdf(c.resources, c.content, c.more, c.pageEntries));
        ResetGlyphNameScan();
        ASSERT_TRUE(e->page);
        EXPECT_EQ(e->recording->Fonts().Size(), c.fonts);
        EXPECT_EQ(SpanTexts(*e->page), std::vector<std::u32string>{c.shown});
        const std::vector<const StextSpan*> spans = AllSpans(*e->page);
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_TRUE(spans[0]->style->decodedGlyphNames);
        const FontSideInfo* info = e->recording->Fonts().Find(spans[0]->style->font);
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->decodedGlyphNames);
        if (c.baseFontName[0]) {
            EXPECT_EQ(info->baseFontName, c.baseFontName);
        }
    }
}

// Decoded glyph names make the device take the font's ascender and
// descender per 1000 units instead of per em.
TEST(GlyphNames, DecodedFontsAreMeasuredPerThousandUnits)
{
    const char* path = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "Liberation Sans is not installed";
    auto charHeight = [&](const char* differences) {
        ResetGlyphNameScan();
        Library lib;
        fz_font* font = fz_new_font_from_file(lib.ctx(), nullptr, path, 0, 0);
        lib.Adopt(GlyphNameDocument(lib.ctx(), differences, "A", font));
        fz_drop_font(lib.ctx(), font);
        auto rec = lib.Record();
        auto text = BuildTextPage(lib.ctx(), *rec, rec->Bounds());
        const StextSpan& span = *AllSpans(*text).at(0);
        EXPECT_EQ(span.style->decodedGlyphNames, differences != nullptr);
        const StextChar& c = span.chars.at(0);
        return c.bbox.y1 - c.bbox.y0;
    };
    const float perEm = charHeight(nullptr);
    const float perThousand = charHeight("65 /g65");
    ResetGlyphNameScan();
    EXPECT_NEAR(perThousand / perEm, 2048.0 / 1000.0, 1e-3);
}

// ---- Shared predicates ----

TEST(AnalysisState, RectanglePredicates)
{
    EXPECT_TRUE(RectCoveredBy({0, 0, 10, 10}, {0.5f, 0.5f, 10, 10}));
    EXPECT_FALSE(RectCoveredBy({0, 0, 10, 10}, {2, 0, 10, 10}));
    EXPECT_TRUE(RectsOverlapMuch({0, 0, 6, 120}, {1, 0, 100, 100}));
    EXPECT_TRUE(RectsOverlapMuch({0, 0, 50, 50}, {40, 40, 20, 20}));   // 10 x 10 > 6 x 6
    EXPECT_FALSE(RectsOverlapMuch({0, 0, 50, 50}, {45, 0, 20, 50}));  // 5 wide, not 2/3 of 50
    EXPECT_FALSE(IntRectsOverlap(0, 0, 10, 10, 10, 0, 20, 10));
    EXPECT_TRUE(IntRectsOverlap(10, 10, 0, 0, 5, 5, 20, 20));  // corners in either order
}

TEST(AnalysisState, ClippedGlyphTableAndFilledAreas)
{
    g_clippedGlyphs.clear();
    g_currentNodeIndex = 3;
    RecordClippedGlyph(1);
    RecordClippedGlyph(4);
    g_currentNodeIndex = 7;
    RecordClippedGlyph(0);
    EXPECT_EQ(g_clippedGlyphs, (std::vector<ClippedGlyphEntry>{{3, {1, 4}}, {7, {0}}}));
    EXPECT_TRUE(IsClippedGlyph(4, 3));
    EXPECT_TRUE(IsClippedGlyph(0, 7));
    EXPECT_FALSE(IsClippedGlyph(2, 3));  // position not recorded under the node
    EXPECT_FALSE(IsClippedGlyph(1, 5));  // node without an entry
    EXPECT_FALSE(IsClippedGlyph(1, 9));
    g_clippedGlyphs.clear();

    g_filledAreas.clear();
    EXPECT_FALSE(OverlapsFilledArea(0, 0, 10, 10));
    AddFilledArea({0, 0, 10, 10});
    EXPECT_TRUE(OverlapsFilledArea(5, 5, 15, 15));
    EXPECT_FALSE(OverlapsFilledArea(10, 0, 20, 10));
    g_filledAreas.clear();
}

namespace {

// Fills one text object of `words` items of ten glyphs each (sizes
// alternating, so that every item is a span of its own) into `dev`. The
// library error code raised, or -1 when none was.
int FillManyWords(fz_context* ctx, fz_device* dev, int words)
{
    return rectest::FillHelveticaText(ctx, dev, [&](fz_text* text, fz_font* font) {
        for (int i = 0; i < words; ++i) {
            const float size = i % 2 ? 10.0f : 11.0f;
            const fz_matrix trm = fz_pre_scale(fz_translate(20.0f + (i % 8) * 60.0f, 20.0f + (i / 8) * 14.0f), size, -size);
            fz_show_string(ctx, text, font, trm, "abcdefghij", 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
        }
    });
}

size_t CharCount(const StextPage& page)
{
    size_t count = 0;
    for (const StextSpan* span : AllSpans(page))
        count += span->chars.size();
    return count;
}

}  // namespace

// The device asks whether to stop every few hundred glyphs, also inside one
// text object, and a yes stops it with the library's abort error before the
// rest of the object is extracted.
TEST(StextDevice, AsksWhetherToStopEveryFewHundredGlyphs)
{
    constexpr int kWords = 300;  // 3000 glyphs in one text object
    struct Case {
        int yesAtAsk;  // 0: never
        bool stops;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{3, true}}) {
        SCOPED_TRACE(c.yesAtAsk);
        Library lib;
        fz_context* ctx = lib.ctx();
        auto page = NewStextPage(ctx, fz_make_rect(0, 0, 600, 800));
        int asks = 0;
        fz_device* dev = NewStextDevice(ctx, *page, nullptr, [&] { return ++asks == c.yesAtAsk; });
        ASSERT_TRUE(dev);
        const int code = FillManyWords(ctx, dev, kWords);
        fz_drop_device(ctx, dev);
        if (!c.stops) {
            EXPECT_EQ(code, -1);
            EXPECT_EQ(CharCount(*page), kWords * 10u);
            // Asked all along the object, not once per object nor per glyph.
            EXPECT_GE(asks, 5);
            EXPECT_LE(asks, 20);
        } else {
            EXPECT_EQ(code, FZ_ERROR_ABORT);
            EXPECT_EQ(asks, c.yesAtAsk);
            EXPECT_LT(CharCount(*page), kWords * 10u / 2);
        }
    }
}

// A text device without a question never stops and extracts the same page.
TEST(StextDevice, WithoutAQuestionExtractsEverything)
{
    Library lib;
    fz_context* ctx = lib.ctx();
    auto page = NewStextPage(ctx, fz_make_rect(0, 0, 600, 800));
    fz_device* dev = NewStextDevice(ctx, *page, nullptr);
    ASSERT_TRUE(dev);
    EXPECT_EQ(FillManyWords(ctx, dev, 300), -1);
    fz_drop_device(ctx, dev);
    EXPECT_EQ(CharCount(*page), 3000u);
}
