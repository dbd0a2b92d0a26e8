#include "engine/ConversionEngine.h"
#include "engine/Ocr.h"
#include "engine/LeptonicaHandles.h"
#include "engine/OcrImage.h"
#include "engine/OcrTableCells.h"
#include "engine/PageLoad.h"
#include "engine/devices/PageRenderer.h"
#include "model/Encoding.h"
#include "model/TextPage.h"
#include "tests/support/FakeMeasure.h"
#include "tests/support/OcrData.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <allheaders.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

namespace {

using nsPDFData::CTextLine;
using nsPDFData::CTextWord;

std::vector<const CTextWord*> Words(const nsPDFData::CTextPage& page)
{
    std::vector<const CTextWord*> words;
    for (auto* block : page.blocks)
        for (auto* line : static_cast<CTextLine*>(block)->childLines)
            for (auto* raw : static_cast<CTextLine*>(line)->childLines)
                for (auto* w : static_cast<CTextLine*>(raw)->children)
                    words.push_back(static_cast<CTextWord*>(w));
    return words;
}

OcrWord Word(int left, int top, int right, int bottom, const char* text, bool line = false)
{
    OcrWord w;
    w.left = left;
    w.top = top;
    w.right = right;
    w.bottom = bottom;
    w.text = text;
    w.pointSize = 48;
    w.beginsLine = line;
    return w;
}

TEST(Ocr, WordSizesAndBlankWords)
{
    const std::pair<int, int> sizes[] = {{30, 7}, {12, 5}, {48, 12}, {0, 5}};
    for (auto [reported, size] : sizes)
        EXPECT_EQ(OcrWordSize(reported), size) << reported;
    EXPECT_TRUE(IsBlankOcrText("   "));
    EXPECT_TRUE(IsBlankOcrText(""));
    EXPECT_FALSE(IsBlankOcrText(" a "));
}

TEST(Ocr, LinesBecomePositionedRawLinesWithDropCaps)
{
    std::vector<OcrWord> words = {
        Word(0, 0, 200, 400, "T", true), Word(220, 0, 400, 80, "he"), Word(420, 0, 600, 80, "story"),
        Word(0, 500, 100, 580, "next", true), Word(120, 500, 140, 580, " "), Word(160, 500, 300, 580, "line"),
    };
    nsPDFData::CTextPage page;
    CollectLinesIntoPage(words, page);
    const auto collected = Words(page);
    ASSERT_EQ(collected.size(), 4u);
    EXPECT_EQ(collected[0]->text, L"he");
    EXPECT_FLOAT_EQ(collected[0]->x, 55);
    EXPECT_FLOAT_EQ(collected[0]->width, 45);
    EXPECT_FLOAT_EQ(collected[0]->style.size, 12);
    EXPECT_EQ(collected[3]->text, L"line");
    EXPECT_EQ(collected[3]->order, 4);  // the blank word takes no number
    ASSERT_EQ(page.blocks.size(), 2u);
    EXPECT_EQ(page.blocks.front()->Box(), (RectF{55, 0, 95, 20}));
    ASSERT_EQ(page.outOfFlow.size(), 1u);
    const auto* cap = static_cast<CTextLine*>(page.outOfFlow[0]->item);
    EXPECT_EQ(static_cast<CTextWord*>(cap->children.front())->text, L"T");
    EXPECT_FLOAT_EQ(page.outOfFlow[0]->height, 100);
}

TEST(Ocr, ACollectedLineTakesTheUnionOfItsWordBoxes)
{
    // The words stand at uneven heights: the box reaches from the highest top
    // to the lowest bottom, from the leftmost to the rightmost edge.
    const std::vector<OcrWord> words = {Word(40, 20, 100, 60, "low", true), Word(120, 0, 200, 48, "high"),
                                        Word(0, 8, 20, 80, "wide")};
    nsPDFData::CTextPage page;
    CollectLinesIntoPage(words, page);
    ASSERT_EQ(page.blocks.size(), 1u);
    const auto* block = static_cast<const CTextLine*>(page.blocks.front());
    const auto* line = static_cast<const CTextLine*>(block->childLines.front());
    const auto* raw = static_cast<const CTextLine*>(line->childLines.front());
    EXPECT_EQ(UnionOfWordBoxes(*raw), (RectF{0, 0, 50, 20}));
    EXPECT_EQ(raw->Box(), UnionOfWordBoxes(*raw));
    EXPECT_EQ(page.blocks.front()->Box(), UnionOfWordBoxes(*raw));
}

TEST(Ocr, PlainTextBecomesBlocksOfParagraphs)
{
    std::vector<OcrWord> words = {Word(0, 0, 1, 1, "a", true), Word(0, 0, 1, 1, "b"), Word(0, 9, 1, 10, "c", true),
                                  Word(0, 20, 1, 21, "d", true), Word(0, 40, 1, 41, "e", true)};
    words[0].beginsBlock = words[0].beginsParagraph = true;
    words[3].beginsParagraph = true;
    words[4].beginsBlock = words[4].beginsParagraph = true;
    nsPDFData::CTextPage page;
    CollectBlocksIntoPage(words, page);
    std::vector<std::vector<std::vector<std::wstring>>> shape;
    for (auto* block : page.blocks) {
        EXPECT_EQ(block->kind, nsPDFData::TEXT_KIND_BLOCK);
        auto& b = shape.emplace_back();
        for (auto* para : static_cast<CTextLine*>(block)->childLines) {
            EXPECT_EQ(para->kind, nsPDFData::TEXT_KIND_LINE);
            auto& p = b.emplace_back();
            for (auto* raw : static_cast<CTextLine*>(para)->childLines) {
                std::wstring text;
                for (auto* w : static_cast<CTextLine*>(raw)->children)
                    text += static_cast<CTextWord*>(w)->text;
                p.push_back(text);
            }
        }
    }
    const std::vector<std::vector<std::vector<std::wstring>>> expected = {{{L"ab", L"c"}, {L"d"}}, {{L"e"}}};
    EXPECT_EQ(shape, expected);
}

TEST(Ocr, FittedSizeStaysBetweenSixAndSeventyTwo)
{
    const TextMeasureCallback measure = pwtest::FakeMeasure;  // 0.5 x size per character
    struct Case {
        float boxWidth;
        float start;
        float fitted;
    } cases[] = {
        {60, 5, 12},     // "abcdefghij" at 12 is 60 wide
        {61, 5, 12},     // the largest size that still fits
        {30, 12, 6},     // shrinks to fit
        {20, 12, 12},    // would need a size below 6: keeps its size
        {1000, 12, 12},  // would need more than 72: keeps its size
    };
    for (const Case& c : cases) {
        CTextWord word;
        word.text = L"abcdefghij";
        word.width = c.boxWidth;
        word.style.size = c.start;
        EXPECT_FLOAT_EQ(CConversionEngine::FitOcrWordSize(word, measure), c.fitted) << c.boxWidth;
    }
    EXPECT_FLOAT_EQ(CConversionEngine::FitOcrWordSize(CTextWord{}, nullptr), -1);
}

const char* const kSentence[] = {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog",
                                 "while", "seven", "careful", "workers", "measure", "every", "letter"};

class OcrPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwtest::PdfBuilder builder;
        auto& pdfPage = builder.AddPage(612, 400);
        std::string line;
        double y = 80;
        int n = 0;
        for (const char* word : kSentence) {
            line += (line.empty() ? "" : " ") + std::string(word);
            if (++n % 4 == 0) {
                pdfPage.Text(72, y, line, pwtest::TextStyle{pwtest::Font::TimesRoman, 16});
                line.clear();
                y += 40;
            }
        }
        builder.Save(dir / "scan.pdf");
        options.measure = pwtest::FakeMeasure;
        options.ocr = true;
        engine.Configure(pwtest::OcrTestSettings());
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "scan.pdf").string()), "", ""), 1);
        page = std::make_unique<nsPDFData::CTextPage>();
        int w = 0, h = 0;
        page->imagePath = engine.Renderer().RenderPageToJpeg(1, 288, engine.Context(), engine.Document(), w, h, nullptr);
        ASSERT_FALSE(page->imagePath.empty());
        EXPECT_EQ(w, 612 * 4);
    }

    pwtest::TempDir dir;
    CConversionEngine engine;
    PageOptions options;
    std::unique_ptr<nsPDFData::CTextPage> page;
};

TEST_F(OcrPage, RecognisesACleanPageWithBoxesInPoints)
{
    options.format = FORMAT_XLSX;  // keeps the recognised sizes
    ASSERT_EQ(engine.RunOcr(page, options), OCR_OK);
    std::map<std::string, int> want;
    for (const char* word : kSentence)
        ++want[word];
    int hits = 0;
    for (const CTextWord* word : Words(*page)) {
        auto found = want.find(WStringToUtf8(word->text));
        if (found != want.end() && found->second > 0) {
            --found->second;
            ++hits;
        }
        EXPECT_GT(word->x, 60);
        EXPECT_LT(word->x + word->width, 612);
        EXPECT_GT(word->y, 50);
        EXPECT_LT(word->y, 260);
        EXPECT_GE(word->style.size, 5);
    }
    EXPECT_GE(hits * 100, 98 * static_cast<int>(std::size(kSentence)));
}

TEST_F(OcrPage, WordFormatsGetTimesNewRomanAtAFittedSize)
{
    options.format = FORMAT_DOCX;
    ASSERT_EQ(engine.RunOcr(page, options), OCR_OK);
    const auto words = Words(*page);
    ASSERT_FALSE(words.empty());
    for (const CTextWord* word : words) {
        EXPECT_EQ(word->style.fontName, L"Times New Roman");
        EXPECT_GE(word->style.size, 6);
    }
}

TEST_F(OcrPage, MissingLanguageDataIsAFailureAndAnEmptyPage)
{
    for (const char* language : {"xyz", "../eng", ""}) {
        options.ocrLanguage = language;
        options.format = FORMAT_DOCX;
        EXPECT_EQ(engine.RunOcr(page, options), OCR_NO_LANGUAGE_DATA) << language;
        EXPECT_TRUE(page->blocks.empty());
    }
}

// A page that fails to recognise is replaced whole, whoever holds it: no
// words of an earlier recognition stay, and its image goes with the old page.
TEST_F(OcrPage, AFailedPageComesOutEmptyWithoutItsImage)
{
    options.format = FORMAT_DOCX;
    ASSERT_EQ(engine.RunOcr(page, options), OCR_OK);
    ASSERT_FALSE(Words(*page).empty());
    const std::filesystem::path image = WStringToUtf8(page->imagePath);
    ASSERT_TRUE(std::filesystem::exists(image));
    options.ocrLanguage = "xyz";
    EXPECT_EQ(engine.RunOcr(page, options), OCR_NO_LANGUAGE_DATA);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->blocks.empty());
    EXPECT_TRUE(page->imagePath.empty());
    EXPECT_EQ(page->measure, pwtest::FakeMeasure);
    EXPECT_FALSE(std::filesystem::exists(image));
}

// The thread's OCR engine keeps its models from page to page; a page must
// still recognise as with a fresh engine, whatever ran on the thread before.
TEST_F(OcrPage, RecognisingAgainGivesTheSameWords)
{
    struct Seen {
        std::wstring text;
        float x, y, width, height, size;
        bool operator==(const Seen&) const = default;
    };
    // A page deletes its image with itself.
    const std::filesystem::path image = dir / "page.jpg";
    std::filesystem::copy_file(WStringToUtf8(page->imagePath), image);
    auto recognise = [&](const std::string& language) {
        options.ocrLanguage = language;
        page = std::make_unique<nsPDFData::CTextPage>();
        std::filesystem::copy_file(image, dir / "copy.jpg");
        page->imagePath = Utf8ToWString((dir / "copy.jpg").string());
        std::vector<Seen> seen;
        if (engine.RunOcr(page, options) != OCR_OK)
            return seen;
        for (const CTextWord* word : Words(*page))
            seen.push_back({word->text, word->x, word->y, word->width, word->height, word->style.size});
        return seen;
    };
    options.format = FORMAT_DOCX;
    const int callersLevels = omp_get_max_active_levels();
    const std::vector<Seen> first = recognise("eng");
    ASSERT_FALSE(first.empty());
    // The library runs on a recognition thread of its own, which keeps its
    // parallel regions to itself; the caller's setting is left alone.
    EXPECT_EQ(omp_get_max_active_levels(), callersLevels);
    EXPECT_EQ(recognise("eng"), first);         // models kept
    EXPECT_FALSE(recognise("fra").empty());     // another language loaded
    EXPECT_EQ(recognise("eng"), first);         // and back
    EXPECT_TRUE(recognise("xyz").empty());      // a failed load drops the engine's data
    EXPECT_EQ(recognise("eng"), first);
    ReleaseThreadOcrApi();                      // an idle thread gives its engine back
    EXPECT_EQ(recognise("eng"), first);         // and makes a new one for the next page
}

// The library wrote its own lines (what it noticed on the page, its load
// errors) to the terminal on every page; only our own messages go there.
TEST_F(OcrPage, FailuresComeBackToTheCallerAndNothingReachesTheTerminal)
{
    options.format = FORMAT_DOCX;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    std::string error = "stale";
    const int recognised = engine.RunOcr(page, options, &error);
    options.ocrLanguage = "xyz";
    std::string missingError;
    const int missing = engine.RunOcr(page, options, &missingError);
    const std::string printedOut = testing::internal::GetCapturedStdout();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(recognised, OCR_OK);
    EXPECT_EQ(error, "stale") << "a page that recognises gives no reason";
    EXPECT_EQ(missing, OCR_NO_LANGUAGE_DATA);
    EXPECT_EQ(missingError, "OCR data for the language \"xyz\" cannot be loaded");
    EXPECT_EQ(printed, "");
    EXPECT_EQ(printedOut, "");
}

// The reason goes to the caller, and the messages the program has always
// printed for it still appear: the image on the error output, the failed
// recognition on standard output.
TEST_F(OcrPage, UnreadableImageIsAFailure)
{
    const std::string missingPath = (dir / "missing.jpg").string();
    page->imagePath = Utf8ToWString(missingPath);
    options.format = FORMAT_DOCX;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    std::string error;
    EXPECT_EQ(engine.RunOcr(page, options, &error), OCR_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error during processing.\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Image file " + missingPath + " cannot be opened!\n");
    EXPECT_EQ(error, "the page image " + missingPath + " cannot be opened");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->blocks.empty());
}

}  // namespace

namespace {

// Line `line` (0 to 9) of the left or right column.
std::string ColumnLine(bool left, int line)
{
    return left ? "left " + std::string(kSentence[line]) + " " + kSentence[line + 6]
                : "right " + std::string(kSentence[line + 3]) + " " + kSentence[15 - line];
}

// Two columns of ten lines, rendered at the resolution the recogniser
// reads and turned by `degrees`, written to `path`.
void WriteTurnedColumns(const std::filesystem::path& dir, const std::filesystem::path& path, float degrees)
{
    pwtest::PdfBuilder builder;
    auto& pdfPage = builder.AddPage(612, 500);
    for (int line = 0; line < 10; ++line) {
        const double y = 80 + line * 34;
        pdfPage.Text(50, y, ColumnLine(true, line), pwtest::TextStyle{pwtest::Font::TimesRoman, 14});
        pdfPage.Text(330, y, ColumnLine(false, line), pwtest::TextStyle{pwtest::Font::TimesRoman, 14});
    }
    builder.Save(dir / "columns.pdf");
    CConversionEngine engine;
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "columns.pdf").string()), "", ""), 1);
    int w = 0, h = 0;
    const std::wstring image = RenderPageImage(engine, 1, 288, 0, w, h, nullptr);
    ASSERT_FALSE(image.empty());
    PixHandle straight(pixRead(WStringToUtf8(image).c_str()));
    ASSERT_TRUE(straight);
    PixHandle turned(pixRotate(straight.get(), degrees * 3.14159265f / 180.0f, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE,
                            0, 0));
    ASSERT_TRUE(turned);
    ASSERT_EQ(pixWrite(path.string().c_str(), turned.get(), IFF_PNG), 0);
}

float SkewOf(Pix* image)
{
    PixHandle gray(pixConvertTo8(image, 0));
    PixHandle binary(pixThresholdToBinary(gray.get(), 130));
    float angle = 0, confidence = 0;
    EXPECT_EQ(pixFindSkewSweepAndSearch(binary.get(), &angle, &confidence, 4, 2, 7.0f, 1.0f, 0.01f), 0);
    return angle;
}

}  // namespace

// A page scanned askew is turned straight before recognition; a straight one
// is left as it is.
TEST(OcrImage, SkewedPageIsStraightenedAndAStraightOneLeft)
{
    pwtest::TempDir dir;
    for (const float degrees : {0.0f, 2.5f, -4.0f}) {
        SCOPED_TRACE(degrees);
        WriteTurnedColumns(dir.path(), dir / "page.png", degrees);
        PixHandle page(pixRead((dir / "page.png").string().c_str()));
        ASSERT_TRUE(page);
        EXPECT_NEAR(SkewOf(page.get()), -degrees, 0.2f);
        PixHandle straight(StraightenedOcrImage(page.get()));
        if (degrees == 0.0f) {
            EXPECT_FALSE(straight);
            continue;
        }
        ASSERT_TRUE(straight);
        EXPECT_EQ(pixGetWidth(straight.get()), pixGetWidth(page.get()));
        EXPECT_EQ(pixGetHeight(straight.get()), pixGetHeight(page.get()));
        EXPECT_NEAR(SkewOf(straight.get()), 0.0f, 0.15f);
    }
}

namespace {

void FillBox(Pix* gray, int left, int top, int width, int height, int value)
{
    Box* box = boxCreate(left, top, width, height);
    pixSetInRectArbitrary(gray, box, static_cast<l_uint32>(value));
    boxDestroy(&box);
}

}  // namespace

// A grid at 4 pixels a point whose first column holds a cell merged over two
// rows, its name on the line of the ruling between the other columns' rows.
// With the name's strokes that line is darker than the paper across most of
// the grid, and it passed for a faint ruling across all of it: a band was
// painted through the name and the merged cell split. The ruling is only
// the stretch it covers, and the name keeps its strokes.
TEST(OcrImage, APartialRulingBesideTextIsNoRulingThroughTheText)
{
    PixHandle page(pixCreate(1200, 400, 8));
    ASSERT_TRUE(page);
    unsigned grain = 12345;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 1200; ++x) {
            grain = grain * 1103515245u + 12345u;
            pixSetPixel(page.get(), x, y, 232 + (grain >> 16) % 7);
        }
    for (int y : {100, 300})
        FillBox(page.get(), 100, y, 1003, 3, 40);
    FillBox(page.get(), 400, 200, 703, 3, 40);  // the partial ruling
    for (int x : {100, 400, 1100})
        FillBox(page.get(), x, 100, 3, 203, 40);
    for (int x = 130; x < 370; x += 10)  // the name's strokes across that line
        FillBox(page.get(), x, 182, 6, 40, 30);

    const std::vector<ImageRuling> rulings = RemoveTableRulings(page.get(), 4.0f);
    int across = 0;
    for (const ImageRuling& r : rulings) {
        across += r.horizontal ? 1 : 0;
        if (r.horizontal && r.bottom > 190 && r.top < 215) {
            EXPECT_GE(r.left, 390) << "a ruling through the name: " << r.left << "-" << r.right;
        }
    }
    EXPECT_EQ(across, 3);
    l_uint32 stroke = 255;
    pixGetPixel(page.get(), 132, 201, &stroke);
    EXPECT_LT(stroke, 100u) << "the name's stroke on the ruling's line stays";
    pixGetPixel(page.get(), 700, 201, &stroke);
    EXPECT_GT(stroke, 200u) << "the partial ruling is painted out";
}

// Paints the box in `value` with a grain of up to 8 levels lighter.
void PaintGrained(Pix* gray, const ImageBox& box, int value, unsigned& grain)
{
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            grain = grain * 1103515245u + 12345u;
            pixSetPixel(gray, x, y, value + (grain >> 16) % 9);
        }
}

// A table whose header row is shaded light gray, its rulings gray too, and a
// shaded box of text away from it. To the threshold that finds faint rulings
// the shade was ink: one block joined every ruling it touched, no ruling met
// two others and the table was not found, so its columns went to the page's
// reading. Inside the shade only what is darker than it is ink, and the
// shade's edges are the header row's; the lone box makes no table.
void ExpectShadedHeaderRow(int shade)
{
    SCOPED_TRACE(shade);
    PixHandle page(pixCreate(1200, 700, 8));
    ASSERT_TRUE(page);
    unsigned grain = 4321;
    auto paint = [&](int left, int top, int width, int height, int value) {
        PaintGrained(page.get(), ImageBox{left, top, left + width, top + height}, value, grain);
    };
    paint(0, 0, 1200, 700, 240);
    paint(100, 100, 1000, 80, shade);  // the header row's shade
    paint(150, 520, 500, 100, shade);  // a shaded box with no rulings
    for (int y : {100, 260, 340})
        FillBox(page.get(), 100, y, 1003, 3, 140);
    for (int x : {100, 400, 700, 1100})
        FillBox(page.get(), x, 100, 3, 243, 140);
    for (int x : {130, 430, 730, 180})  // header words' strokes, and the box's
        FillBox(page.get(), x, x == 180 ? 550 : 125, 8, 30, 20);

    const std::vector<ImageRuling> rulings = RemoveTableRulings(page.get(), 4.0f);
    const std::vector<RulingGrid> grids = RulingGrids(rulings, 4.0f);
    ASSERT_EQ(grids.size(), 1u);
    std::vector<int> tops;
    for (const GridCell& cell : grids[0].cells)
        if (tops.empty() || tops.back() != cell.box.top)
            tops.push_back(cell.box.top);
    ASSERT_EQ(tops.size(), 3u) << "the header, and two rows below it";
    EXPECT_EQ(grids[0].cells.size(), 9u);
    EXPECT_LT(tops[0], 110);
    EXPECT_NEAR(tops[1], 182, 6) << "the header row ends where its shade ends";
    for (const ImageRuling& r : rulings)
        EXPECT_LT(r.top, 500) << "a ruling at the lone shaded box";
    l_uint32 stroke = 255;
    pixGetPixel(page.get(), 134, 140, &stroke);
    EXPECT_LT(stroke, 100u) << "the header's words stay";
}

TEST(OcrImage, AShadedHeaderRowIsARowOfTheGrid)
{
    ExpectShadedHeaderRow(202);
}

// A shade near the paper (the ink threshold lies at 230 here) is no solid
// ink but ink with holes (222) or a speckle (226). It was not seen as a
// shade, and the band it makes across the grid, darker than the paper,
// passed for a faint ruling as high as the row: the header row was painted
// white with its words and the grid had no top.
TEST(OcrImage, AShadeNearThePaperIsARowOfTheGridToo)
{
    for (int shade : {222, 226})
        ExpectShadedHeaderRow(shade);
}

// A header shaded darker than the ink threshold above a row shaded a gray
// near it, the two meeting at a ruling. Averaged, they made one uneven area,
// no shade, and the lighter row would pass for a faint ruling as high as
// itself, painted white with its words. Each is a shade and a row.
TEST(OcrImage, ALightRowUnderADarkerHeaderIsARowOfItsOwn)
{
    PixHandle page(pixCreate(1200, 500, 8));
    ASSERT_TRUE(page);
    unsigned grain = 777;
    PaintGrained(page.get(), ImageBox{0, 0, 1200, 500}, 240, grain);
    PaintGrained(page.get(), ImageBox{100, 100, 1100, 180}, 202, grain);  // the header
    PaintGrained(page.get(), ImageBox{100, 180, 1100, 260}, 226, grain);  // the row under it
    for (int y : {100, 180, 260, 340})
        FillBox(page.get(), 100, y, 1003, 3, 140);
    for (int x : {100, 400, 700, 1100})
        FillBox(page.get(), x, 100, 3, 243, 140);
    FillBox(page.get(), 130, 125, 8, 30, 20);  // a header word's stroke
    FillBox(page.get(), 430, 205, 8, 30, 20);  // a stroke of the lighter row

    const std::vector<ImageRuling> rulings = RemoveTableRulings(page.get(), 4.0f);
    const std::vector<RulingGrid> grids = RulingGrids(rulings, 4.0f);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].cells.size(), 9u) << "three rows of three cells";
    for (auto [x, y] : {std::pair{134, 140}, std::pair{434, 220}}) {
        l_uint32 stroke = 255;
        pixGetPixel(page.get(), x, y, &stroke);
        EXPECT_LT(stroke, 100u) << "the stroke at " << x << "," << y << " stays";
    }
}
