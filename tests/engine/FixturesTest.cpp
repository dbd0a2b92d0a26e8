// The PDF fixture builder is trusted by every other test, so each kind of
// fixture is written, read back through the PDF library and compared with
// what was asked for.
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include "model/Encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

namespace pwtest {
namespace {

// Characters of `page` whose origin lies on the baseline at `y`, as UTF-8.
std::string LineAt(const ReadPage& page, double y)
{
    // Glyphs join in the order the reader lists them, with no sort by x, so a line drawn out of
    // order would come back scrambled. The half-point tolerance absorbs rounding but cannot reach
    // a neighbouring line, since the tests here set their lines at least 20 points apart.
    std::wstring line;
    for (const ReadGlyph& g : page.glyphs)
        if (std::fabs(g.originY - y) < 0.5)
            line += static_cast<wchar_t>(g.c);
    // The expected texts are UTF-8 literals, so the joined characters are converted once here and
    // compared as bytes.
    return WStringToUtf8(line);
}

// The result refers into `page`, which must outlive it. A baseline without glyphs throws instead
// of returning a dummy, so a lost line fails the test by name and not through a misleading field
// comparison.
const ReadGlyph& FirstGlyphAt(const ReadPage& page, double y)
{
    for (const ReadGlyph& g : page.glyphs)
        if (std::fabs(g.originY - y) < 0.5)
            return g;
    throw std::runtime_error("no glyph on the baseline");
}

std::string FileBytes(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as they are on disk, without newline translation. A file that
    // cannot be opened gives an empty string and no error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PdfFixtures, StandardFontsKeepTextFontAndBaseline)
{
    // The name serves twice: it is part of the text drawn and it is the font name expected back,
    // so a swapped font shows up beside its own label.
    struct Case {
        Font font;
        const char* name;
    };
    const Case cases[] = {
        {Font::Helvetica, "Helvetica"},         {Font::HelveticaBold, "Helvetica-Bold"},
        {Font::HelveticaOblique, "Helvetica-Oblique"}, {Font::TimesRoman, "Times-Roman"},
        {Font::TimesBold, "Times-Bold"},        {Font::TimesItalic, "Times-Italic"},
        {Font::TimesBoldItalic, "Times-BoldItalic"}, {Font::Courier, "Courier"},
        {Font::CourierBold, "Courier-Bold"},    {Font::CourierBoldOblique, "Courier-BoldOblique"},
    };
    // The folder is declared before anything is saved into it and lives to the end of the test, so
    // the file is still there for the read-back.
    TempDir dir;
    PdfBuilder b;
    PdfPage& p = b.AddPage();
    for (size_t i = 0; i < std::size(cases); ++i)
        p.Text(72, 100 + 30.0 * i, std::string("Sample ") + cases[i].name, {.font = cases[i].font, .size = 14});
    b.Save(dir / "fonts.pdf");

    ReadBack read = ReadBackPdf(dir / "fonts.pdf");
    ASSERT_EQ(read.pages.size(), 1u);
    const ReadPage& page = read.pages[0];
    // A page added without a size is US Letter, 612 by 792 points.
    EXPECT_EQ(page.width, 612);
    EXPECT_EQ(page.height, 792);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // This must repeat the formula used when drawing: baselines run 100, 130, and so on to 370
        // for the tenth font.
        double y = 100 + 30.0 * i;
        EXPECT_EQ(LineAt(page, y), std::string("Sample ") + cases[i].name);
        const ReadGlyph& first = FirstGlyphAt(page, y);
        EXPECT_NEAR(first.originX, 72, 0.01);
        EXPECT_NEAR(first.size, 14, 0.01);
        EXPECT_EQ(first.fontName, cases[i].name);
        // The colour is packed as 0xRRGGBB, so 0 says that a style without a colour paints black.
        EXPECT_EQ(first.rgb, 0u);
    }
}

TEST(PdfFixtures, NamedFontsKeepTheirBaseFontName)
{
    // The second name carries a subset tag, six capitals and a plus sign, which has to survive the
    // round trip and not be stripped.
    const std::string names[] = {"Arial-BoldMT", "ABCDEF+Calibri-Italic", "SimSun"};
    TempDir dir;
    PdfBuilder b;
    PdfPage& p = b.AddPage();
    for (size_t i = 0; i < std::size(names); ++i)
        p.Text(72, 100 + 30.0 * i, "Named " + std::to_string(i), {.font = Font::Courier, .baseFontName = names[i]});
    // Saved uncompressed because the raw bytes are searched below for the font dictionary entry.
    b.Save(dir / "named.pdf", {.compress = false});

    const std::string bytes = FileBytes(dir / "named.pdf");
    const ReadPage page = ReadBackPdf(dir / "named.pdf").pages.at(0);
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        // The name is checked both in the file's bytes and through the reader: the first shows
        // what was written, the second that the reader does not report Courier, the font actually
        // asked for.
        EXPECT_NE(bytes.find("/BaseFont/" + names[i]), std::string::npos);
        EXPECT_EQ(LineAt(page, 100 + 30.0 * i), "Named " + std::to_string(i));
        EXPECT_EQ(FirstGlyphAt(page, 100 + 30.0 * i).fontName, names[i]);
    }
}

TEST(PdfFixtures, LiteralStringsEscapeAndEncodeWinAnsi)
{
    // Parentheses and backslashes delimit or escape inside a PDF literal string, so an unescaped
    // one would end the string early or swallow a character. The last text needs a real WinAnsi
    // table: the euro is U+20AC in Unicode but byte 0x80 in WinAnsi, so copying code points would
    // fail.
    const std::string texts[] = {
        "(parenthesised) and back\\slash",
        "unbalanced ) then (",
        "caf\xC3\xA9 na\xC3\xAFve \xC3\x9F\xC3\xBF",                    // Latin-1 range
        "\xE2\x82\xAC 5 \xE2\x80\x93 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\xA2",  // euro, en dash, quotes, bullet
    };
    TempDir dir;
    PdfBuilder b;
    PdfPage& p = b.AddPage();
    // Each text is drawn in a standard font and in an embedded one, 20 points apart. Text 1, for
    // example, sits at 140 and 160, and text 2 starts at 180, so no two lines share a baseline.
    for (size_t i = 0; i < std::size(texts); ++i) {
        p.Text(72, 100 + 40.0 * i, texts[i], {.font = Font::TimesRoman});
        p.Text(72, 120 + 40.0 * i, texts[i], {.font = Font::LiberationSans});
    }
    b.Save(dir / "escapes.pdf");

    const ReadPage page = ReadBackPdf(dir / "escapes.pdf").pages.at(0);
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(LineAt(page, 100 + 40.0 * i), texts[i]);
        EXPECT_EQ(LineAt(page, 120 + 40.0 * i), texts[i]);
    }
}

TEST(PdfFixtures, EmbeddedTrueTypeFontsAreEmbeddedAndKeepUnicode)
{
    // Greek and Cyrillic together, which WinAnsi cannot hold, so this text needs the font with
    // two-byte codes.
    const std::string wide = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    TempDir dir;
    PdfBuilder b;
    PdfPage& p = b.AddPage();
    p.Text(72, 100, "Simple TrueType", {.font = Font::LiberationSans, .size = 11});
    p.Text(72, 140, wide, {.font = Font::LiberationSansCid, .size = 11});
    b.Save(dir / "truetype.pdf");

    const std::string bytes = FileBytes(dir / "truetype.pdf");
    // These searches run on a file saved with default options, so they also require that the font
    // dictionaries stay readable outside any compressed stream.
    EXPECT_NE(bytes.find("/FontFile2"), std::string::npos) << "no embedded TrueType program";
    EXPECT_NE(bytes.find("/Identity-H"), std::string::npos);
    // Under Identity-H the codes in the page select glyphs and say nothing of characters. The
    // ToUnicode map is what lets a reader turn them back into text.
    EXPECT_NE(bytes.find("/ToUnicode"), std::string::npos);

    const ReadPage page = ReadBackPdf(dir / "truetype.pdf").pages.at(0);
    EXPECT_EQ(LineAt(page, 100), "Simple TrueType");
    EXPECT_EQ(LineAt(page, 140), wide);
    // Searched for within the name and not compared whole, so a prefix or suffix around the family
    // name is accepted.
    EXPECT_NE(FirstGlyphAt(page, 100).fontName.find("LiberationSans"), std::string::npos);
    EXPECT_NE(FirstGlyphAt(page, 140).fontName.find("LiberationSans"), std::string::npos);
}

TEST(PdfFixtures, ChineseTextComesBackAsTheSameUnicode)
{
    // Simplified Chinese with a full-width comma.
    const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\xEF\xBC\x8C\xE7\xAE\x80\xE4\xBD\x93";
    TempDir dir;
    PdfBuilder b;
    PdfPage& p = b.AddPage();
    p.Text(72, 100, chinese, {.font = Font::ChineseSong, .size = 16});
    p.Text(72, 140, "Latin beside it", {.font = Font::Helvetica});
    b.Save(dir / "chinese.pdf");

    const std::string bytes = FileBytes(dir / "chinese.pdf");
    // This is the predefined character map for Simplified Chinese text stored as UTF-16.
    EXPECT_NE(bytes.find("/UniGB-UTF16-H"), std::string::npos);

    const ReadPage page = ReadBackPdf(dir / "chinese.pdf").pages.at(0);
    EXPECT_EQ(LineAt(page, 100), chinese);
    // A Latin line in another font on the same page shows that switching away from the Chinese
    // font also switches the encoding of the strings.
    EXPECT_EQ(LineAt(page, 140), "Latin beside it");
    EXPECT_NEAR(FirstGlyphAt(page, 100).size, 16, 0.01);
}

TEST(PdfFixtures, TextAFontCannotEncodeIsRefused)
{
    struct Case {
        const char* what;
        Font font;
        const char* text;
    };
    // In the broken cases, 0xC3 opens a two-byte sequence but is followed by a parenthesis, which
    // is no continuation byte, and 0xE4 0xB8 is a three-byte sequence that stops after two.
    const Case cases[] = {
        {"Chinese in a WinAnsi font", Font::Helvetica, "\xE4\xB8\xAD"},
        {"Greek in the simple TrueType font", Font::LiberationSans, "\xCE\xA9"},
        {"Chinese without a glyph in the CID font", Font::LiberationSansCid, "\xE4\xB8\xAD"},
        {"broken UTF-8", Font::Helvetica, "ab\xC3("},
        {"broken UTF-8 for the Chinese font", Font::ChineseSong, "\xE4\xB8"},
    };
    PdfBuilder b;
    PdfPage& p = b.AddPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The refusal comes from Text itself, before any save, so the caller learns which string
        // was at fault. No file is written in this test.
        EXPECT_THROW(p.Text(72, 100, c.text, {.font = c.font}), std::invalid_argument);
    }
}

TEST(PdfFixtures, TextStateChangesWhereGlyphsGo)
{
    TempDir dir;
    PdfBuilder b;
    PdfPage& p = b.AddPage();
    // Four runs of the same letters, each changing one setting against the first, so a difference
    // in the distances measured below comes from that setting alone.
    p.Text(72, 100, "AAAA", {.font = Font::Courier, .size = 10});
    p.Text(72, 140, "AAAA", {.font = Font::Courier, .size = 10, .charSpacing = 4});
    p.Text(72, 180, "AAAA", {.font = Font::Courier, .size = 10, .horizontalScale = 50});
    p.Text(300, 400, "AAAA", {.font = Font::Courier, .size = 10, .angle = 90});
    b.Save(dir / "state.pdf");

    const ReadPage page = ReadBackPdf(dir / "state.pdf").pages.at(0);
    // The reader may add spaces where the spacing opens gaps: count the As.
    auto originsAt = [&](auto pick) {
        // The pointers refer into `page.glyphs`, so they hold as long as `page` lives and is not
        // changed.
        std::vector<const ReadGlyph*> out;
        for (const ReadGlyph& g : page.glyphs)
            if (g.c == U'A' && pick(g))
                out.push_back(&g);
        return out;
    };
    // Courier advances 0.6 em: 6 points at size 10.
    auto plain = originsAt([](const ReadGlyph& g) { return std::fabs(g.originY - 100) < 0.5; });
    auto spaced = originsAt([](const ReadGlyph& g) { return std::fabs(g.originY - 140) < 0.5; });
    auto narrow = originsAt([](const ReadGlyph& g) { return std::fabs(g.originY - 180) < 0.5; });
    // A run turned by 90 degrees keeps its x and changes its y, so it is picked by x. The
    // horizontal runs start at 72 and end well short of 300.
    auto rotated = originsAt([](const ReadGlyph& g) { return std::fabs(g.originX - 300) < 0.5; });
    ASSERT_EQ(plain.size(), 4u);
    ASSERT_EQ(spaced.size(), 4u);
    ASSERT_EQ(narrow.size(), 4u);
    ASSERT_EQ(rotated.size(), 4u);
    // From the first origin to the fourth there are three advances: 3 * 6 = 18.
    EXPECT_NEAR(plain[3]->originX - plain[0]->originX, 18, 0.01);
    // Character spacing adds 4 points to each advance: 3 * (6 + 4) = 30.
    EXPECT_NEAR(spaced[3]->originX - spaced[0]->originX, 30, 0.01);
    // A horizontal scale of 50 per cent halves the advance: 3 * 3 = 9.
    EXPECT_NEAR(narrow[3]->originX - narrow[0]->originX, 9, 0.01);
    // Counter-clockwise on the page: the text runs upward.
    EXPECT_NEAR(rotated[0]->originY - rotated[3]->originY, 18, 0.01);
}

TEST(PdfFixtures, RenderModesAndColoursReachTheReader)
{
    struct Case {
        const char* what;
        TextStyle style;
        bool inked;
        // Compared for opaque filled text only; the zeros in the other cases are never looked at.
        std::uint32_t rgb;
    };
    const Case cases[] = {
        {"filled red", {.font = Font::HelveticaBold, .size = 40, .rgb = {1, 0, 0}}, true, 0xFF0000},
        {"invisible", {.font = Font::HelveticaBold, .size = 40, .render = TextRender::Invisible}, false, 0},
        {"stroked blue", {.font = Font::HelveticaBold, .size = 40, .rgb = {0, 0, 1}, .render = TextRender::Stroke},
         true, 0},
        {"half transparent black",
         {.font = Font::HelveticaBold, .size = 40, .alpha = 0.5}, true, 0},
    };
    TempDir dir;
    PdfBuilder b;
    PdfPage& p = b.AddPage();
    for (size_t i = 0; i < std::size(cases); ++i)
        p.Text(72, 100 + 80.0 * i, "IIII", cases[i].style);
    b.Save(dir / "render.pdf");

    const ReadPage page = ReadBackPdf(dir / "render.pdf").pages.at(0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        double y = 100 + 80.0 * i;
        // Invisible text is still text to a reader; only the ink differs.
        EXPECT_EQ(LineAt(page, y), "IIII");
        // Counts pixels that are not pure white in a band from 1 to 24 points above the baseline,
        // since y grows downwards. Baselines lie 80 points apart, so ink from a neighbouring
        // 40-point line cannot fall into it.
        int inkedPixels = 0;
        for (double x = 72; x < 140; x += 0.5)
            for (double dy = 1; dy < 25; dy += 1)
                if (!(page.PixelAt(x, y - dy) == Rgb8{255, 255, 255}))
                    ++inkedPixels;
        EXPECT_EQ(inkedPixels > 0, cases[i].inked) << inkedPixels;
        if (cases[i].style.render == TextRender::Fill && cases[i].style.alpha == 1) {
            EXPECT_EQ(FirstGlyphAt(page, y).rgb, cases[i].rgb);
        }
    }
    // A 40-point bold I is 11 points wide: its middle is solid ink.
    EXPECT_EQ(page.PixelAt(72 + 5, 100 - 15), (Rgb8{255, 0, 0}));
    // The fourth case has its baseline at 100 + 3 * 80 = 340. Black at half opacity over white
    // gives 255 * 0.5, about 128, with 2 left for rounding.
    Rgb8 grey = page.PixelAt(72 + 5, 340 - 15);
    EXPECT_NEAR(grey.r, 128, 2);
}

TEST(PdfFixtures, PathsPaintWhereAndHowTheyWereAsked)
{
    struct Case {
        const char* what;
        std::function<void(PdfPage&)> draw;
        // In page points measured from the top left, the same coordinates the drawing calls take.
        double x, y;  // a point to look at
        Rgb8 expected;
    };
    const Rgb8 white{255, 255, 255}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    // Cases come in pairs where it matters: one point that must be painted and one that must not,
    // so neither a blank page nor a flooded one can pass. The fill-then-stroke edge is probed at y
    // = 101, inside the rectangle but within the 6-point stroke's 97 to 103, so blue there proves
    // the stroke went on top. Both even-odd rectangles are built alike, so a nonzero winding fill
    // would close the hole.
    const Case cases[] = {
        {"filled rectangle", [](PdfPage& p) { p.FillRect(100, 100, 200, 50, {.rgb = {1, 0, 0}}); }, 200, 125, red},
        {"outside the filled rectangle", [](PdfPage& p) { p.FillRect(100, 100, 200, 50, {.rgb = {1, 0, 0}}); },
         200, 155, white},
        {"stroked rectangle border", [](PdfPage& p) { p.StrokeRect(100, 100, 200, 50, {.width = 4, .rgb = {0, 0, 1}}); },
         200, 100, blue},
        {"stroked rectangle inside", [](PdfPage& p) { p.StrokeRect(100, 100, 200, 50, {.width = 4, .rgb = {0, 0, 1}}); },
         200, 125, white},
        {"line", [](PdfPage& p) { p.StrokeLine(100, 300, 400, 300, {.width = 6, .rgb = {0, 1, 0}}); }, 250, 300, green},
        {"dash on", [](PdfPage& p) { p.StrokeLine(100, 300, 400, 300, {.width = 6, .rgb = {0, 1, 0}, .dash = {10, 10}}); },
         105, 300, green},
        {"dash off", [](PdfPage& p) { p.StrokeLine(100, 300, 400, 300, {.width = 6, .rgb = {0, 1, 0}, .dash = {10, 10}}); },
         115, 300, white},
        {"dash phase shifts the pattern",
         [](PdfPage& p) {
             // A phase of 10 starts the pattern 10 points in, at its gap, so x = 105, painted in
             // the case without a phase, is now white.
             p.StrokeLine(100, 300, 400, 300, {.width = 6, .rgb = {0, 1, 0}, .dash = {10, 10}, .dashPhase = 10});
         },
         105, 300, white},
        {"curve fills its inside",
         [](PdfPage& p) {
             Path circle;
             circle.MoveTo(300, 200).CurveTo(355, 200, 355, 300, 300, 300).CurveTo(245, 300, 245, 200, 300, 200).Close();
             p.FillPath(circle, {.rgb = {0, 0, 1}});
         },
         300, 250, blue},
        {"curve leaves the box's corner",
         [](PdfPage& p) {
             // The control points reach x = 355, but the curve itself gets no further than 300 +
             // 0.75 * 55 = 341.25. The point (343, 205) is therefore outside the curve yet inside
             // the box of its control points, and would turn blue if the curves were drawn as
             // straight lines through them.
             Path circle;
             circle.MoveTo(300, 200).CurveTo(355, 200, 355, 300, 300, 300).CurveTo(245, 300, 245, 200, 300, 200).Close();
             p.FillPath(circle, {.rgb = {0, 0, 1}});
         },
         343, 205, white},
        {"fill then stroke: fill inside",
         [](PdfPage& p) { p.FillStrokePath(Path().AddRect(100, 100, 100, 100), {.rgb = {1, 0, 0}}, {.width = 6, .rgb = {0, 0, 1}}); },
         150, 150, red},
        {"fill then stroke: stroke on the edge",
         [](PdfPage& p) { p.FillStrokePath(Path().AddRect(100, 100, 100, 100), {.rgb = {1, 0, 0}}, {.width = 6, .rgb = {0, 0, 1}}); },
         150, 101, blue},
        {"even-odd frame: ring",
         [](PdfPage& p) { p.FillPath(Path().AddRect(100, 100, 200, 200).AddRect(150, 150, 100, 100), {.rgb = {0, 1, 0}, .evenOdd = true}); },
         120, 200, green},
        {"even-odd frame: hole",
         [](PdfPage& p) { p.FillPath(Path().AddRect(100, 100, 200, 200).AddRect(150, 150, 100, 100), {.rgb = {0, 1, 0}, .evenOdd = true}); },
         200, 200, white},
        {"half transparent fill", [](PdfPage& p) { p.FillRect(100, 100, 100, 100, {.alpha = 0.5}); }, 150, 150,
         Rgb8{128, 128, 128}},
        {"clip keeps the inside",
         [](PdfPage& p) {
             p.BeginClipRect(100, 100, 50, 50);
             p.FillRect(100, 100, 200, 200, {.rgb = {1, 0, 0}});
             p.EndClip();
         },
         125, 125, red},
        {"clip cuts the outside",
         [](PdfPage& p) {
             // The point (200, 200) lies inside the filled square, which runs from 100 to 300, but
             // outside the clip, which ends at 150.
             p.BeginClipRect(100, 100, 50, 50);
             p.FillRect(100, 100, 200, 200, {.rgb = {1, 0, 0}});
             p.EndClip();
         },
         200, 200, white},
        {"drawing after EndClip is not clipped",
         [](PdfPage& p) {
             // In PDF a clip can only be narrowed, and is undone by restoring the saved graphics
             // state. If EndClip failed to restore it, the fill would stop at 150 and leave (200,
             // 200) white.
             p.BeginClipRect(100, 100, 50, 50);
             p.EndClip();
             p.FillRect(100, 100, 200, 200, {.rgb = {1, 0, 0}});
         },
         200, 200, red},
    };
    TempDir dir;
    PdfBuilder b;
    for (const Case& c : cases)
        c.draw(b.AddPage(500, 500));
    b.Save(dir / "paths.pdf");

    ReadBack read = ReadBackPdf(dir / "paths.pdf");
    // Must stop the test on a mismatch: the loop below indexes the pages by case number, one page
    // per case.
    ASSERT_EQ(read.pages.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        Rgb8 seen = read.pages[i].PixelAt(cases[i].x, cases[i].y);
        EXPECT_NEAR(seen.r, cases[i].expected.r, 2) << seen;
        EXPECT_NEAR(seen.g, cases[i].expected.g, 2) << seen;
        EXPECT_NEAR(seen.b, cases[i].expected.b, 2) << seen;
    }
}

TEST(PdfFixtures, ImagesKeepTheirOrientationAndPlace)
{
    TempDir dir;
    PdfBuilder b;
    PdfPage& p = b.AddPage();
    // The picture covers x 100 to 300 and y 200 to 300. The four points probed below are the
    // centres of its quarters: a picture turned upside down would swap red with blue, a mirrored
    // one red with green.
    p.Image(100, 200, 200, 100, RgbImage::Quadrants(20, 10));
    p.Image(400, 600, 50, 50, RgbImage::Solid(4, 4, 0, 0, 255));
    b.Save(dir / "images.pdf");

    const ReadPage page = ReadBackPdf(dir / "images.pdf").pages.at(0);
    EXPECT_EQ(page.imageCount, 2);
    EXPECT_EQ(page.PixelAt(150, 225), (Rgb8{255, 0, 0}));
    EXPECT_EQ(page.PixelAt(250, 225), (Rgb8{0, 255, 0}));
    EXPECT_EQ(page.PixelAt(150, 275), (Rgb8{0, 0, 255}));
    EXPECT_EQ(page.PixelAt(250, 275), (Rgb8{0, 0, 0}));
    // One point left of the picture's edge, so a picture placed or scaled slightly too wide is
    // noticed.
    EXPECT_EQ(page.PixelAt(99, 250), (Rgb8{255, 255, 255}));
    EXPECT_EQ(page.PixelAt(425, 625), (Rgb8{0, 0, 255}));

    // A 2 by 2 picture needs 2 * 2 * 3 = 12 bytes and gets 3. The mismatch must be refused when
    // the picture is added, before its samples are used.
    EXPECT_THROW(p.Image(0, 0, 10, 10, RgbImage{2, 2, {1, 2, 3}}), std::invalid_argument);
}

TEST(PdfFixtures, LinksOfEveryKindComeBack)
{
    TempDir dir;
    PdfBuilder b;
    PdfPage& first = b.AddPage();
    // `first` is used after two more pages are added, so AddPage must leave references to earlier
    // pages valid.
    b.AddPage();
    b.AddPage(400, 500);
    // The parentheses in the address check that link strings are escaped like page text.
    first.LinkUri({72, 100, 120, 14}, "https://example.org/a?b=(c)");
    first.LinkMail({72, 130, 120, 14}, "someone@example.org");
    // An address that already has its scheme must not get a second one; the line above checks that
    // a bare address gets it.
    first.LinkMail({72, 160, 120, 14}, "mailto:other@example.org");
    first.LinkPage({72, 190, 120, 14}, 2, 100);
    b.Page(1).LinkPage({10, 10, 20, 20}, 0);
    b.Save(dir / "links.pdf");

    ReadBack read = ReadBackPdf(dir / "links.pdf");
    ASSERT_EQ(read.pages.size(), 3u);
    const std::vector<ReadLink>& links = read.pages[0].links;
    ASSERT_EQ(links.size(), 4u);
    // The library may list a page's links in any order: find them by address.
    auto find = [&](const std::string& uri) -> const ReadLink* {
        for (const ReadLink& l : links)
            if (l.uri == uri)
                return &l;
        return nullptr;
    };
    const ReadLink* web = find("https://example.org/a?b=(c)");
    ASSERT_NE(web, nullptr);
    EXPECT_NEAR(web->area.x, 72, 0.01);
    EXPECT_NEAR(web->area.y, 100, 0.01);
    EXPECT_NEAR(web->area.width, 120, 0.01);
    EXPECT_NEAR(web->area.height, 14, 0.01);
    // A link that leaves the document has target page -1, which the loop below uses to tell jumps
    // from addresses.
    EXPECT_EQ(web->targetPage, -1);
    EXPECT_NE(find("mailto:someone@example.org"), nullptr);
    EXPECT_NE(find("mailto:other@example.org"), nullptr);

    // The jump is found by its target page because its address is whatever the library makes up
    // for it. Page numbers count from 0, so target 2 is the third page.
    int jumps = 0;
    for (const ReadLink& l : links) {
        if (l.targetPage < 0)
            continue;
        ++jumps;
        EXPECT_EQ(l.targetPage, 2);
        EXPECT_NEAR(l.targetY, 100, 0.01);
        EXPECT_NEAR(l.area.y, 190, 0.01);
    }
    EXPECT_EQ(jumps, 1);
    ASSERT_EQ(read.pages[1].links.size(), 1u);
    EXPECT_EQ(read.pages[1].links[0].targetPage, 0);
    EXPECT_TRUE(read.pages[2].links.empty());
    EXPECT_EQ(read.pages[2].width, 400);
    EXPECT_EQ(read.pages[2].height, 500);
}

TEST(PdfFixtures, LinkToAMissingPageIsRefusedAtSave)
{
    TempDir dir;
    PdfBuilder b;
    // The target does not exist yet, and LinkPage accepts it: a link may point to a page added
    // later, so the check has to wait until Save.
    b.AddPage().LinkPage({0, 0, 10, 10}, 1);
    EXPECT_THROW(b.Save(dir / "bad.pdf"), std::invalid_argument);
    // A negative page can never come to exist, so it is refused at once.
    EXPECT_THROW(b.Page(0).LinkPage({0, 0, 10, 10}, -1), std::invalid_argument);
    // The second page makes the pending link valid. The save that follows also shows that neither
    // the failed save nor the refused link spoiled the builder.
    b.AddPage();
    EXPECT_NO_THROW(b.Save(dir / "good.pdf"));
}

TEST(PdfFixtures, EncryptedFilesNeedTheirPassword)
{
    const Encryption methods[] = {Encryption::Auto, Encryption::Rc4_40, Encryption::Rc4_128, Encryption::Aes128,
                                  Encryption::Aes256};
    TempDir dir;
    PdfBuilder b;
    b.AddPage().Text(72, 100, "Secret text", {});
    for (Encryption method : methods) {
        SCOPED_TRACE(static_cast<int>(method));
        auto file = dir / ("locked" + std::to_string(static_cast<int>(method)) + ".pdf");
        b.Save(file, {.userPassword = "user-pw", .ownerPassword = "owner-pw", .encryption = method});
        EXPECT_EQ(FileBytes(file).find("Secret"), std::string::npos) << "text stored in the clear";

        struct Attempt {
            const char* password;
            Access access;
        };
        for (Attempt a : {Attempt{"", Access::Rejected}, Attempt{"wrong", Access::Rejected},
                          Attempt{"user-pw", Access::User}, Attempt{"owner-pw", Access::Owner}}) {
            SCOPED_TRACE(a.password);
            ReadBack read = ReadBackPdf(file, a.password);
            // This describes the file and not the attempt: it stays true even when the right
            // password was given.
            EXPECT_TRUE(read.needsPassword);
            EXPECT_EQ(read.access, a.access);
            if (a.access == Access::Rejected) {
                // A wrong password is reported through `access` with no pages and is not thrown,
                // unlike a file that cannot be read at all.
                EXPECT_TRUE(read.pages.empty());
            } else {
                ASSERT_EQ(read.pages.size(), 1u);
                EXPECT_EQ(read.pages[0].text, "Secret text\n");
            }
        }
    }

    // The same builder still writes an open file.
    b.Save(dir / "open.pdf");
    // Passwords belong to one Save call and do not stick to the builder.
    ReadBack open = ReadBackPdf(dir / "open.pdf");
    EXPECT_FALSE(open.needsPassword);
    EXPECT_EQ(open.access, Access::Open);
    ASSERT_EQ(open.pages.size(), 1u);

    // An owner password alone encrypts but lets anyone read.
    b.Save(dir / "owner-only.pdf", {.ownerPassword = "owner-pw"});
    // Without a user password the file opens with an empty one, so a reader is not asked for any.
    ReadBack ownerOnly = ReadBackPdf(dir / "owner-only.pdf");
    EXPECT_FALSE(ownerOnly.needsPassword);
    EXPECT_EQ(ownerOnly.pages.size(), 1u);
    EXPECT_EQ(ReadBackPdf(dir / "owner-only.pdf", "owner-pw").access, Access::Owner);
}

TEST(PdfFixtures, MisuseAndLibraryErrorsThrow)
{
    TempDir dir;
    PdfBuilder b;
    PdfPage& p = b.AddPage();
    EXPECT_THROW(p.EndClip(), std::invalid_argument);
    EXPECT_THROW(b.AddPage(0, 100), std::invalid_argument);
    EXPECT_THROW(b.AddPage(100, 100, 45), std::invalid_argument);
    // A password together with no encryption contradicts itself, and is refused rather than
    // silently writing an open file.
    EXPECT_THROW(b.Save(dir / "x.pdf", {.userPassword = "u", .encryption = Encryption::None}), std::invalid_argument);
    // Save does not create folders. Misuse by the caller throws std::invalid_argument, while
    // failures of the file or the library throw PdfError.
    EXPECT_THROW(b.Save(dir / "missing-folder" / "x.pdf"), PdfError);

    EXPECT_THROW(ReadBackPdf(dir / "absent.pdf"), PdfError);
    {
        // The inner block closes the stream, which flushes the bytes to disk before the file is
        // read back.
        std::ofstream junk(dir / "junk.pdf", std::ios::binary);
        junk << "this is no PDF at all";
    }
    EXPECT_THROW(ReadBackPdf(dir / "junk.pdf"), PdfError);
}

TEST(PdfFixtures, MemoryCopyRotationAndOpenClipsMakeValidFiles)
{
    TempDir dir;
    PdfBuilder b;
    PdfPage& p = b.AddPage(300, 200, 90);
    p.BeginClipRect(0, 0, 300, 200);  // left open: Save closes it
    p.Text(20, 50, "Rotated page", {});
    std::vector<std::uint8_t> bytes = b.SaveToMemory({.compress = false});
    // Must stop the test if it fails, since the next line steps five bytes in from the beginning.
    ASSERT_GT(bytes.size(), 5u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "%PDF-");
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("Rotated page"), std::string::npos)
        << "uncompressed content should be readable in the file";
    {
        std::ofstream out(dir / "memory.pdf", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ReadBack read = ReadBackPdf(dir / "memory.pdf");
    ASSERT_EQ(read.pages.size(), 1u);
    EXPECT_EQ(read.pages[0].width, 200);  // a quarter turn swaps the sides
    EXPECT_EQ(read.pages[0].height, 300);
    // The text reads normally although the page is turned: rotation changes how the page is shown,
    // not what its content says.
    EXPECT_EQ(read.pages[0].text, "Rotated page\n");
}

}  // namespace
}  // namespace pwtest
