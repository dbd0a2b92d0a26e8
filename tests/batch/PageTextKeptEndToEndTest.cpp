// A page that cannot be drawn whole converts with every word it shows, in
// text, documents and page images alike, and the file's message says what
// was left out: a picture wider than the library loads, the drawing of a
// page that saves its graphics state deeper than the library can hold, or
// the drawing past a page's bound, its text kept.
#include "batch/ConversionBatch.h"
#include "engine/devices/DrawWork.h"
#include "model/Encoding.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

// One letter page: nine words, `drawing` with `resources` (an object 6 when
// given), nine words more.
void SavePage(const fs::path& path, const std::string& drawing, const std::string& resources,
              const std::string& object)
{
    const std::string content = "BT /F1 12 Tf 72 740 Td (one two three four five six seven eight nine) Tj ET\n" +
                                drawing +
                                "BT /F1 12 Tf 72 40 Td (ten eleven twelve thirteen fourteen fifteen sixteen "
                                "seventeen eighteen) Tj ET\n";
    std::vector<std::string> objects = {
        "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>" + resources +
            ">>>>",
        "<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>"};
    if (!object.empty())
        objects.push_back(object);
    pwtest::SavePdfObjects(path, objects);
}

}  // namespace

TEST(PageTextKeptEndToEnd, APageLeftWithoutPartOfItsDrawingKeepsItsWordsAndSaysSo)
{
    std::string states;
    for (int i = 0; i < 2000000; ++i)
        states += "q\n";
    const struct {
        const char* name;
        std::string drawing;
        std::string resources;
        std::string object;
        const char* message;
    } cases[] = {
        {"a picture mask 100000 x 100000", "q 200 0 0 200 100 300 cm /Im Do Q\n", "/XObject<</Im 6 0 R>>",
         "<</Type/XObject/Subtype/Image/Width 100000/Height 100000/ImageMask true/BitsPerComponent 1/Length 4>>"
         "stream\nffff\nendstream",
         "page 1: a picture too large to decode was left out"},
        {"2000000 graphics states saved", states, "", "",
         "page 1: its graphics state saved too deep to draw: its drawing was left out, its text kept"},
    };
    const std::vector<std::string> words = {"one",    "two",      "three",    "four",    "five",      "six",
                                            "seven",  "eight",    "nine",     "ten",     "eleven",    "twelve",
                                            "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen"};
    pwtest::TempDir dir;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path pdf = dir / "page.pdf";
        SavePage(pdf, test.drawing, test.resources, test.object);
        for (const int format : {FORMAT_TXT, FORMAT_DOCX}) {
            SCOPED_TRACE(format);
            const fs::path out = dir / ("out-" + std::to_string(format));
            fs::remove_all(out);
            const ConversionStatus result = ConvertOne(pdf, format, out);
            EXPECT_EQ(result.kind, CONVERT_DONE);
            EXPECT_EQ(WStringToUtf8(result.message), test.message);
            const fs::path output = OnlyOutput(out);
            // The text file opens with its byte order mark.
            const std::string text = format == FORMAT_TXT ? ReadBytes(output).substr(3)
                                                          : XmlText(ZipEntry(output, "word/document.xml"));
            EXPECT_EQ(MissingInOrder(Tokens(text), words), "");
        }
    }
}

// A page image of a page that saves its graphics state deeper than the
// library can hold shows its text alone, and says its drawing was left out:
// the rows of its two lines of words are inked, the band its fill after the
// saves would have blackened is white.
TEST(PageTextKeptEndToEnd, APageImageOfAPageSavingTooDeepShowsItsTextAlone)
{
    std::string drawing;
    for (int i = 0; i < 2000000; ++i)
        drawing += "q\n";
    drawing += "0 g 72 300 468 200 re f\n";
    pwtest::TempDir dir;
    const fs::path pdf = dir / "page.pdf";
    SavePage(pdf, drawing, "", "");

    const ConversionStatus result = ConvertOne(pdf, FORMAT_IMAGE, dir / "jpeg");
    EXPECT_EQ(result.kind, CONVERT_DONE);
    EXPECT_EQ(WStringToUtf8(result.message),
              "page 1: its graphics state saved too deep to draw: its drawing was left out, its text kept");
    const fs::path image = dir / "jpeg" / "page" / "1.jpeg";
    ASSERT_TRUE(fs::exists(image));
    // Rows as fractions of the page's 792 points, from its top: the first
    // line stands at 740-749, the fill at 300-500, the last line at 40-49.
    EXPECT_LT(JpegMeanLevel(image, 0.054, 0.068), 245.0) << "the first line is missing";
    EXPECT_GT(JpegMeanLevel(image, 0.40, 0.60), 253.0) << "the drawing was drawn";
    EXPECT_LT(JpegMeanLevel(image, 0.938, 0.952), 245.0) << "the last line is missing";
}

// A page cut for its drawing keeps the text after the cut in every format,
// page images included, and its message says its text was kept, only where
// it was: fills that cost the drawing far more than their reading are read
// through for the last line, while saves and restores that cost both alike
// cut the reading of the text too, and the last line is lost.
TEST(PageTextKeptEndToEnd, APageCutForItsDrawingKeepsItsTextEverywhereAndSaysSoOnlyThen)
{
    std::string fills;
    for (int i = 0; i < 200; ++i)
        fills += "0 g 72 300 468 200 re f\n";
    std::string saves;
    for (int i = 0; i < 100000; ++i)
        saves += "q Q\n";
    const struct {
        const char* name;
        const std::string& drawing;
        bool kept;
    } cases[] = {{"200 fills", fills, true}, {"100000 saves", saves, false}};
    const std::vector<std::string> firstWords = {"one", "two", "three", "four", "five",
                                                 "six", "seven", "eight", "nine"};
    const std::vector<std::string> lastWords = {"ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                                "fifteen", "sixteen", "seventeen", "eighteen"};
    // A bound a tenth of the fills' drawing; no clock, however slowly the
    // build draws.
    const DrawWork::BoundOfEveryPage bound(1.0e6);
    const DrawWork::ClockOfEveryPage clock(1.0e6);
    pwtest::TempDir dir;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path pdf = dir / (std::string(test.name) + ".pdf");
        SavePage(pdf, test.drawing, "", "");
        for (const int format : {FORMAT_TXT, FORMAT_DOCX, FORMAT_IMAGE}) {
            SCOPED_TRACE(format);
            const fs::path out = dir / (std::string(test.name) + "-" + std::to_string(format));
            const ConversionStatus result = ConvertOne(pdf, format, out);
            EXPECT_EQ(result.kind, CONVERT_DONE);
            EXPECT_EQ(WStringToUtf8(result.message),
                      test.kept ? "page 1: too much to draw: the page was cut short, its text kept"
                                : "page 1: too much to draw: the page was cut short");
            const fs::path output = OnlyOutput(out);
            if (format == FORMAT_IMAGE) {
                // Rows as fractions of the page's 792 points, from its top.
                const fs::path image = output / "1.jpeg";
                EXPECT_LT(JpegMeanLevel(image, 0.054, 0.068), 245.0) << "the first line is missing";
                if (test.kept)
                    EXPECT_LT(JpegMeanLevel(image, 0.938, 0.952), 245.0) << "the last line is missing";
                else
                    EXPECT_GT(JpegMeanLevel(image, 0.938, 0.952), 253.0) << "a last line was drawn";
                continue;
            }
            // The text file opens with its byte order mark.
            const std::vector<std::string> tokens =
                Tokens(format == FORMAT_TXT ? ReadBytes(output).substr(3)
                                            : XmlText(ZipEntry(output, "word/document.xml")));
            EXPECT_EQ(MissingInOrder(tokens, firstWords), "");
            if (test.kept)
                EXPECT_EQ(MissingInOrder(tokens, lastWords), "");
            else
                EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "eighteen"), 0) << "the last line was read";
        }
    }
}
