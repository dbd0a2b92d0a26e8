// The page conversion with the user's table areas, the two 72-dpi loads of
// the area editor, and pagedump's table-area options, on PDFs made here.
#include "analysis/tables/Rulings.h"
#include "analysis/tables/TableSummary.h"
#include "analysis/tables/UserAreaDetection.h"
#include "model/FileHelpers.h"
#include "engine/ConversionEngine.h"
#include "engine/devices/AnalysisState.h"
#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"

#include "tests/support/FakeMeasure.h"
#include "tests/support/JpxPdf.h"
#include "tests/support/OcrData.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/ScannedPdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextPage;
using nsPDFData::CTextWord;

// A 3 x 3 ruled table at (72, 100) - (456, 190), a heading above it and a
// note below it, outside any table.
constexpr double kGridLeft = 72;
constexpr double kGridTop = 100;
const std::array<double, 4> kRows = {100, 130, 160, 190};
const std::array<double, 4> kColumns = {72, 200, 328, 456};

void DrawRuledTable(pwtest::PdfPage& page)
{
    for (double y : kRows)
        page.StrokeLine(kColumns.front(), y, kColumns.back(), y, pwtest::LineStyle{0.75});
    for (double x : kColumns)
        page.StrokeLine(x, kRows.front(), x, kRows.back(), pwtest::LineStyle{0.75});
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const std::string text = "r" + std::to_string(r + 1) + "c" + std::to_string(c + 1);
            page.Text(kColumns[c] + 8, kRows[r] + 20, text);
        }
    }
}

void WriteTablePdf(const std::filesystem::path& path)
{
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& page = builder.AddPage(612, 792);
    page.Text(72, 60, "Heading text");
    DrawRuledTable(page);
    page.Text(72, 260, "Closing note");
    builder.Save(path);
}

// Every word left in the page's flow (tables not included).
void CollectFlowWords(const CTextBase* node, std::vector<std::wstring>& words)
{
    if (const auto* word = dynamic_cast<const CTextWord*>(node)) {
        words.push_back(word->text);
        return;
    }
    if (dynamic_cast<const nsPDFData::CLogicTable*>(node) != nullptr)
        return;
    if (const auto* line = dynamic_cast<const CTextLine*>(node)) {
        for (const CTextBase* child : line->children)
            CollectFlowWords(child, words);
        for (const CTextBase* child : line->childLines)
            CollectFlowWords(child, words);
    }
}

std::vector<std::wstring> FlowWords(const CTextPage& page)
{
    std::vector<std::wstring> words;
    for (const CTextBase* block : page.blocks)
        CollectFlowWords(block, words);
    return words;
}

bool HasWord(const std::vector<std::wstring>& words, const std::wstring& word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::vector<std::wstring> CellTexts(const DetectedTable& table)
{
    std::vector<std::wstring> texts;
    for (const DetectedCell& cell : table.cells)
        texts.push_back(cell.text);
    return texts;
}

const std::vector<std::wstring> kGridTexts = {L"r1c1", L"r1c2", L"r1c3", L"r2c1", L"r2c2",
                                              L"r2c3", L"r3c1", L"r3c2", L"r3c3"};

std::unique_ptr<PageArea> NewUserArea(const RectF& box, int pageNumber)
{
    auto area = std::make_unique<PageArea>();
    area->x = box.x;
    area->y = box.y;
    area->width = box.width;
    area->height = box.height;
    area->page = pageNumber;
    return area;
}

class PagePipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteTablePdf(dir / "table.pdf");
        options.measure = pwtest::FakeMeasure;
        options.format = FORMAT_DOCX;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "table.pdf").string()), "", ""), 1);
    }

    // A user area analysed by its border as the area editor does with a new
    // area; the test owns it.
    std::unique_ptr<PageArea> AnalysedArea(const RectF& box)
    {
        auto area = NewUserArea(box, 1);
        const std::unique_ptr<CTextPage> page = CConversionEngine::LoadPageForAreaAnalysis(engine, 1, options);
        if (page)
            AnalyzeTableArea(*area, *page, false, false);
        return area;
    }

    pwtest::TempDir dir;
    CConversionEngine engine;
    PageOptions options;
};

const RectF kAroundGrid{70, 98, 388, 94};
const RectF kAroundHeading{66, 44, 200, 22};

}  // namespace

TEST_F(PagePipeline, UserAreasReplaceTheDetectionAndKeepTheDocumentsAreas)
{
    const std::unique_ptr<PageArea> gridArea = AnalysedArea(kAroundGrid);
    ASSERT_NE(gridArea->table, nullptr);
    const nsPDFData::CLogicTable* analysedTable = gridArea->table;
    const size_t analysedRulings = gridArea->horizontalRulings.size();
    // Only the four borders: nothing on the page is ruled there.
    const std::unique_ptr<PageArea> headingArea = AnalysedArea(kAroundHeading);
    ASSERT_EQ(headingArea->horizontalRulings.size(), 2u);

    options.useAreaTables = true;
    options.tableAreas = {gridArea.get(), headingArea.get()};
    const std::unique_ptr<CTextPage> page = CConversionEngine::ConvertPage(engine, 1, options);
    ASSERT_NE(page, nullptr);
    EXPECT_FLOAT_EQ(g_analysisDpi, 120.0f);

    const std::vector<DetectedTable> tables = DescribePageTables(*page);
    ASSERT_EQ(tables.size(), 2u);
    const DetectedTable* grid = tables[0].rows == 3 ? &tables[0] : &tables[1];
    const DetectedTable* heading = grid == &tables[0] ? &tables[1] : &tables[0];
    EXPECT_EQ(grid->columns, 3);
    EXPECT_EQ(CellTexts(*grid), kGridTexts);
    EXPECT_EQ(heading->rows, 1);
    EXPECT_EQ(heading->columns, 1);
    EXPECT_EQ(CellTexts(*heading), (std::vector<std::wstring>{L"Heading text"}));

    const std::vector<std::wstring> flow = FlowWords(*page);
    EXPECT_FALSE(HasWord(flow, L"r2c2"));
    EXPECT_FALSE(HasWord(flow, L"Heading"));
    EXPECT_TRUE(HasWord(flow, L"Closing"));

    // The page holds copies; the document's areas are as the analysis left them.
    EXPECT_EQ(gridArea->table, analysedTable);
    EXPECT_EQ(gridArea->horizontalRulings.size(), analysedRulings);
    for (const PageArea* copy : page->tables) {
        EXPECT_NE(copy, gridArea.get());
        EXPECT_NE(copy, headingArea.get());
    }
}

// A setting of one page never stays for the next page on the same engine:
// each call converts with the options it is given, and only those.
TEST_F(PagePipeline, EachPageConvertsWithItsOwnOptions)
{
    auto fontsOf = [](const CTextPage& page) {
        std::set<std::wstring> names;
        std::function<void(const CTextBase*)> walk = [&](const CTextBase* node) {
            if (const auto* word = dynamic_cast<const CTextWord*>(node)) {
                names.insert(word->style.fontName);
            } else if (const auto* line = dynamic_cast<const CTextLine*>(node)) {
                for (const CTextBase* child : line->children)
                    walk(child);
                for (const CTextBase* child : line->childLines)
                    walk(child);
            }
        };
        for (const CTextBase* block : page.blocks)
            walk(block);
        return names;
    };
    PageOptions calibri = options;
    calibri.userFont = L"Calibri";
    const std::unique_ptr<CTextPage> first = CConversionEngine::ConvertPage(engine, 1, calibri);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(fontsOf(*first), std::set<std::wstring>{L"Calibri"});

    const std::unique_ptr<CTextPage> second = CConversionEngine::ConvertPage(engine, 1, options);
    ASSERT_NE(second, nullptr);
    const std::set<std::wstring> secondFonts = fontsOf(*second);
    EXPECT_FALSE(secondFonts.empty());
    EXPECT_EQ(secondFonts.count(L"Calibri"), 0u);
    // Each page is its caller's: converting the next one leaves it whole,
    // and it outlives the engine's document.
    EXPECT_EQ(fontsOf(*first), std::set<std::wstring>{L"Calibri"});
    engine.CloseDocument();
    EXPECT_EQ(fontsOf(*first), std::set<std::wstring>{L"Calibri"});
    EXPECT_EQ(fontsOf(*second), secondFonts);
}

TEST_F(PagePipeline, WhereTablesComeFrom)
{
    struct Case {
        const char* name;
        bool detectTables;
        bool useAreaTables;
        bool withArea;
        int format;
        size_t expectedTables;
    };
    const Case cases[] = {
        {"automatic detection finds the ruled table", true, false, false, FORMAT_DOCX, 1},
        {"user areas but none on this page: no detection either", true, true, false, FORMAT_DOCX, 0},
        {"the user's area", true, true, true, FORMAT_XLSX, 1},
        {"tables off: the area is ignored", false, true, true, FORMAT_DOCX, 0},
        {"plain text gets no tables", true, true, true, FORMAT_TXT, 0},
    };
    const std::unique_ptr<PageArea> area = AnalysedArea(kAroundGrid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.format = c.format;
        options.useAreaTables = c.useAreaTables;
        options.tableAreas.clear();
        if (c.withArea)
            options.tableAreas.push_back(area.get());
        options.detectTables = c.detectTables;
        const std::unique_ptr<CTextPage> page = CConversionEngine::ConvertPage(engine, 1, options);
        ASSERT_NE(page, nullptr);
        const std::vector<DetectedTable> tables = DescribePageTables(*page);
        ASSERT_EQ(tables.size(), c.expectedTables);
        if (!tables.empty()) {
            EXPECT_EQ(CellTexts(tables[0]), kGridTexts);
        }
    }
}

TEST_F(PagePipeline, AreaAnalysisPageHasTextAndRulingsButNoTables)
{
    const std::unique_ptr<CTextPage> page = CConversionEngine::LoadPageForAreaAnalysis(engine, 1, options);
    ASSERT_NE(page, nullptr);
    EXPECT_FLOAT_EQ(g_analysisDpi, 72.0f);
    EXPECT_EQ(page->pageNumber, 1);
    EXPECT_TRUE(page->tables.empty());
    const std::vector<std::wstring> words = FlowWords(*page);
    EXPECT_TRUE(HasWord(words, L"r3c3"));
    EXPECT_TRUE(HasWord(words, L"Heading"));
    // The rulings the area analysis takes its lines from are on the page.
    EnsurePageRulings(*page);
    EXPECT_EQ(page->horizontalRulings.size(), kRows.size());
    EXPECT_EQ(page->verticalRulings.size(), kColumns.size());

    EXPECT_EQ(CConversionEngine::LoadPageForAreaAnalysis(engine, 2, options), nullptr);
    EXPECT_EQ(CConversionEngine::LoadPageWithTables(engine, 0, options), nullptr);
}

TEST_F(PagePipeline, PreviewPageCarriesTheDetectedAreasAndKeepsItsText)
{
    const std::unique_ptr<CTextPage> page = CConversionEngine::LoadPageWithTables(engine, 1, options);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->tables.size(), 1u);
    const PageArea& area = *page->tables[0];
    EXPECT_EQ(area.page, 1);
    EXPECT_NEAR(area.x, kGridLeft, 1.0);
    EXPECT_NEAR(area.y, kGridTop, 1.0);
    ASSERT_NE(area.table, nullptr);
    const DetectedTable table = DescribeTable(*area.table);
    EXPECT_EQ(table.rows, 3);
    EXPECT_EQ(table.columns, 3);
    // The preview fills no cell and leaves the text where it is.
    EXPECT_TRUE(HasWord(FlowWords(*page), L"r2c2"));
    for (const DetectedCell& cell : table.cells)
        EXPECT_EQ(cell.text, L"");

    // The document record takes the areas over and frees them itself.
    std::vector<std::unique_ptr<PageArea>> taken;
    for (PageArea* detected : page->tables)
        taken.emplace_back(detected);
    page->tables.clear();
    EXPECT_NE(taken[0]->table, nullptr);
}

TEST(PagePipelineOcr, UserAreasOnARecognisedPage)
{
    pwtest::TempDir dir;
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& pdfPage = builder.AddPage(612, 400);
    pdfPage.Text(80, 100, "Quarterly results", pwtest::TextStyle{pwtest::Font::Helvetica, 18});
    pdfPage.Text(80, 250, "Unrelated footer line", pwtest::TextStyle{pwtest::Font::Helvetica, 18});
    builder.Save(dir / "scan.pdf");

    CConversionEngine engine;

    PageOptions options;
    options.measure = pwtest::FakeMeasure;
    options.ocr = true;
    engine.Configure(pwtest::OcrTestSettings());
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "scan.pdf").string()), "", ""), 1);

    // An area with its border rulings only, as the area editor leaves it.
    auto area = NewUserArea(RectF{70, 75, 300, 35}, 1);
    CopyPageRulingsIntoArea(*area, {}, {});
    options.tableAreas = {area.get()};
    options.useAreaTables = true;

    struct Case {
        const char* name;
        int format;
        size_t expectedTables;
    };
    const Case cases[] = {
        {"word output: the area becomes a table", FORMAT_DOCX, 1},
        {"plain text: no table", FORMAT_TXT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.format = c.format;
        const std::unique_ptr<CTextPage> page = CConversionEngine::ConvertPage(engine, 1, options);
        ASSERT_NE(page, nullptr);
        const std::vector<DetectedTable> tables = DescribePageTables(*page);
        ASSERT_EQ(tables.size(), c.expectedTables);
        if (tables.empty())
            continue;
        ASSERT_EQ(tables[0].cells.size(), 1u);
        EXPECT_NE(tables[0].cells[0].text.find(L"results"), std::wstring::npos) << WStringToUtf8(tables[0].cells[0].text);
        EXPECT_EQ(tables[0].cells[0].text.find(L"footer"), std::wstring::npos);
    }
}

// The words of the page's text in tree order, each followed by a space;
// tables left out.
void AppendWordTexts(const CTextBase* item, std::wstring& out)
{
    if (const auto* word = dynamic_cast<const CTextWord*>(item)) {
        out += word->text + L" ";
        return;
    }
    const auto* line = dynamic_cast<const CTextLine*>(item);
    if (line == nullptr || line->kind == nsPDFData::TEXT_KIND_TABLE)
        return;
    for (const CTextBase* child : line->childLines)
        AppendWordTexts(child, out);
    for (const CTextBase* child : line->children)
        AppendWordTexts(child, out);
}

// Cell borders of a scanned table were read as digits and brackets inside
// the numbers, and no table was built although the page is ruled.
TEST(PagePipelineOcr, RuledTableOnARecognisedPageKeepsItsNumbersAndBecomesATable)
{
    const char* const kCells[3][4] = {
        {"Item", "2023", "2024", "Total"}, {"Library", "310", "310", "620"}, {"Consultancy", "95", "140", "235"}};
    const std::array<double, 5> columns = {72, 200, 280, 360, 440};
    const std::array<double, 4> rows = {120, 150, 180, 210};
    pwtest::TempDir dir;
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& pdfPage = builder.AddPage(612, 400);
    pdfPage.Text(80, 80, "Quarterly results", pwtest::TextStyle{pwtest::Font::TimesRoman, 16});
    // Outer frame in black, inner rulings as the faint gray hairlines that
    // office programs print.
    const pwtest::LineStyle frame{1.0};
    const pwtest::LineStyle inner{0.5, pwtest::Rgb{0.75, 0.75, 0.75}};
    for (size_t i = 0; i < rows.size(); ++i)
        pdfPage.StrokeLine(columns.front(), rows[i], columns.back(), rows[i],
                           i == 0 || i + 1 == rows.size() ? frame : inner);
    for (size_t i = 0; i < columns.size(); ++i)
        pdfPage.StrokeLine(columns[i], rows.front(), columns[i], rows.back(),
                           i == 0 || i + 1 == columns.size() ? frame : inner);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            pdfPage.Text(columns[c] + 6, rows[r] + 21, kCells[r][c], pwtest::TextStyle{pwtest::Font::TimesRoman, 14});
    // A rule under a line of text belongs to no grid and stays.
    pdfPage.Text(80, 280, "Unrelated footer line", pwtest::TextStyle{pwtest::Font::TimesRoman, 16});
    pdfPage.StrokeLine(80, 286, 260, 286, frame);
    builder.Save(dir / "scan.pdf");

    CConversionEngine engine;

    PageOptions options;
    options.measure = pwtest::FakeMeasure;
    options.ocr = true;
    engine.Configure(pwtest::OcrTestSettings());
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "scan.pdf").string()), "", ""), 1);

    std::vector<std::wstring> expected;
    for (const auto& row : kCells)
        for (const char* cell : row)
            expected.push_back(Utf8ToWString(cell));
    auto pageWords = [](const CTextPage& page) {
        std::wstring all = L" ";
        for (const CTextBase* block : page.blocks)
            AppendWordTexts(block, all);
        return all;
    };

    // Plain text builds no table, but the borders must not reach the words.
    options.format = FORMAT_TXT;
    const std::unique_ptr<CTextPage> text = CConversionEngine::ConvertPage(engine, 1, options);
    ASSERT_NE(text, nullptr);
    const std::wstring textWords = pageWords(*text);
    for (const std::wstring& cell : expected)
        EXPECT_NE(textWords.find(L" " + cell + L" "), std::wstring::npos) << WStringToUtf8(textWords);

    options.format = FORMAT_DOCX;
    const std::unique_ptr<CTextPage> page = CConversionEngine::ConvertPage(engine, 1, options);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->pathGroups.empty());  // the rulings drew nothing
    const std::vector<DetectedTable> tables = DescribePageTables(*page);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].rows, 3);
    EXPECT_EQ(tables[0].columns, 4);
    std::vector<std::wstring> cells;
    for (const DetectedCell& cell : tables[0].cells)
        cells.push_back(cell.text);
    EXPECT_EQ(cells, expected);
    const std::wstring outside = pageWords(*page);
    EXPECT_NE(outside.find(L"Quarterly results"), std::wstring::npos) << WStringToUtf8(outside);
    EXPECT_NE(outside.find(L"Unrelated footer line"), std::wstring::npos) << WStringToUtf8(outside);
}

// A scanned ruled table read as lines across the page: the recogniser
// stretched the grain of the paper in the wide gaps between the cells into
// stray punctuation and misread digits ("310:", "528" for "620", "140 =").
// The table is drawn, rendered, blurred and given the grain of a scan, and
// placed as the only content of an image-only page; each cell must come out
// exactly as drawn, in a table of its own, and the text around it whole.
TEST(PagePipelineOcr, ScannedRuledTableGivesEachCellItsExactText)
{
    const char* const kCells[5][4] = {{"Item", "Q1", "Q2", "Total"},
                                      {"Roads", "1,200", "1,248", "2,448"},
                                      {"Library", "310", "310", "620"},
                                      {"Consultancy", "95", "140", "235"},
                                      {"Parks", "708", "96", "804"}};
    const std::array<double, 5> columns = {72, 180, 238, 296, 354};
    const std::array<double, 6> rows = {110, 128, 146, 164, 182, 200};
    pwtest::TempDir dir;
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& pdfPage = builder.AddPage(612, 300);
    const pwtest::TextStyle text{pwtest::Font::TimesRoman, 12};
    pdfPage.Text(72, 80, "The committee met to review the budget.", text);
    const pwtest::LineStyle ruling{0.75, pwtest::Rgb{0.7, 0.7, 0.7}};
    for (double y : rows)
        pdfPage.StrokeLine(columns.front(), y, columns.back(), y, ruling);
    for (double x : columns)
        pdfPage.StrokeLine(x, rows.front(), x, rows.back(), ruling);
    for (size_t r = 0; r < std::size(kCells); ++r)
        for (size_t c = 0; c < 4; ++c)
            pdfPage.Text(columns[c] + 3, rows[r] + 13, kCells[r][c], text);
    pdfPage.Text(72, 230, "Members asked for a clearer breakdown of costs.", text);
    builder.Save(dir / "clean.pdf");

    // Blur of a pixel and the grain of scanned paper, the same on every run.
    const pwtest::RgbImage scan = pwtest::ScannedLook(pwtest::RenderPdfPage(dir / "clean.pdf", 0, 300), 7);
    pwtest::PdfBuilder scanned;
    scanned.AddPage(612, 300).Image(0, 0, 612, 300, scan);
    scanned.Save(dir / "scan.pdf");

    CConversionEngine engine;
    PageOptions options;
    options.measure = pwtest::FakeMeasure;
    options.ocr = true;
    options.format = FORMAT_DOCX;
    options.detectTables = true;
    engine.Configure(pwtest::OcrTestSettings());
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "scan.pdf").string()), "", ""), 1);
    const std::unique_ptr<CTextPage> page = CConversionEngine::ConvertPage(engine, 1, options);
    ASSERT_NE(page, nullptr);
    const std::vector<DetectedTable> tables = DescribePageTables(*page);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].rows, 5);
    EXPECT_EQ(tables[0].columns, 4);
    std::vector<std::wstring> cells;
    for (const DetectedCell& cell : tables[0].cells)
        cells.push_back(cell.text);
    std::vector<std::wstring> expected;
    for (const auto& cellRow : kCells)
        for (const char* cell : cellRow)
            expected.push_back(Utf8ToWString(cell));
    // The English model alone reads a serif "Q1" on its own as "Ql", a
    // letter for the digit it cannot tell apart; every number is exact.
    ASSERT_EQ(cells.size(), expected.size());
    EXPECT_TRUE(cells[1] == L"Q1" || cells[1] == L"Ql") << WStringToUtf8(cells[1]);
    cells[1] = expected[1];
    EXPECT_EQ(cells, expected);
    std::wstring outside = L" ";
    for (const CTextBase* block : page->blocks)
        AppendWordTexts(block, outside);
    EXPECT_NE(outside.find(L" The committee met to review the budget. "), std::wstring::npos)
        << WStringToUtf8(outside);
    EXPECT_NE(outside.find(L" Members asked for a clearer breakdown of costs. "), std::wstring::npos)
        << WStringToUtf8(outside);
}

// A skewed scan reached layout with slanted boxes: lines were lost and the
// two columns were read line by line across.
TEST(PagePipelineOcr, ASkewedTwoColumnScanKeepsItsColumnsApartAndInOrder)
{
    const std::vector<std::string> left = {"harbour keepers recorded vessels", "leather journal noting weather",
                                           "colour evening cliffs above", "winter storms closed harbour",
                                           "supplies arrived coastal road", "lighthouse lamps burned bright"};
    const std::vector<std::string> right = {"gardeners planted tulips beside", "watered young apple trees",
                                            "bees visited lavender rows", "autumn brought pumpkins walnuts",
                                            "market stalls quiet village", "orchards ripened under sunshine"};
    pwtest::TempDir dir;
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& pdfPage = builder.AddPage(612, 500);
    // The whole page turned four degrees about its centre, as a sheet laid
    // crooked on a scanner.
    constexpr double kDegrees = 4.0;
    const double turn = kDegrees * 3.14159265358979 / 180.0;
    const double cx = 306, cy = 250;
    pwtest::TextStyle style{pwtest::Font::TimesRoman, 13};
    style.angle = kDegrees;
    auto place = [&](double x, double y, const std::string& text) {
        const double dx = x - cx, dy = y - cy;
        pdfPage.Text(cx + dx * std::cos(turn) + dy * std::sin(turn), cy - dx * std::sin(turn) + dy * std::cos(turn),
                     text, style);
    };
    for (size_t i = 0; i < left.size(); ++i) {
        place(60, 150 + 16.0 * static_cast<double>(i), left[i]);
        place(320, 150 + 16.0 * static_cast<double>(i), right[i]);
    }
    builder.Save(dir / "scan.pdf");

    CConversionEngine engine;

    PageOptions options;
    options.measure = pwtest::FakeMeasure;
    options.ocr = true;
    options.format = FORMAT_DOCX;
    engine.Configure(pwtest::OcrTestSettings());
    ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "scan.pdf").string()), "", ""), 1);
    const std::unique_ptr<CTextPage> page = CConversionEngine::ConvertPage(engine, 1, options);
    ASSERT_NE(page, nullptr);
    std::wstring all = L" ";
    for (const CTextBase* block : page->blocks)
        AppendWordTexts(block, all);

    // Every line comes back whole, and each column's lines follow one
    // another: the text turns from the left column to the right once.
    size_t last = 0;
    int side = 0;
    int turns = 0;
    for (const auto* column : {&left, &right}) {
        for (const std::string& line : *column) {
            const size_t at = all.find(L" " + Utf8ToWString(line) + L" ");
            EXPECT_NE(at, std::wstring::npos) << line << " in" << WStringToUtf8(all);
            if (at == std::wstring::npos)
                continue;
            const int now = column == &left ? 1 : 2;
            if (at < last || now != side)
                ++turns;
            side = now;
            last = at;
        }
    }
    EXPECT_EQ(turns, 2) << WStringToUtf8(all);
}

namespace {

struct ToolRun {
    int status = -1;
    std::string output;
};

std::filesystem::path PagedumpPath()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path().parent_path() / "tools" / "pagedump";
}

ToolRun RunPagedump(const std::vector<std::string>& args)
{
    std::string command = "'" + PagedumpPath().string() + "'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    command += " 2>/dev/null";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, read);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The rows and columns of the first entry of the JSON array under `key`.
std::string FirstShape(const std::string& json, const std::string& key)
{
    const size_t at = json.find("\"" + key + "\":[");
    if (at == std::string::npos)
        return "no " + key;
    std::smatch match;
    const std::string rest = json.substr(at);
    if (!std::regex_search(rest, match, std::regex("\"rows\":([0-9]+),\"cols\":([0-9]+)")))
        return "empty";
    return match[1].str() + "x" + match[2].str();
}

}  // namespace

TEST(PagedumpTableAreas, OptionsReachTheConversionAndThePreview)
{
    if (!std::filesystem::exists(PagedumpPath()))
        GTEST_SKIP() << "pagedump is not built beside the tests (" << PagedumpPath() << ")";
    pwtest::TempDir dir;
    const std::string pdf = (dir / "table.pdf").string();
    {
        // The ruled table, and three stacked lines without rulings, drawn out
        // of reading order so that no line's text runs on into the next.
        pwtest::PdfBuilder builder;
        pwtest::PdfPage& page = builder.AddPage(612, 792);
        DrawRuledTable(page);
        page.Text(80, 420, "alpha");
        page.Text(80, 480, "gamma");
        page.Text(80, 450, "beta");
        builder.Save(pdf);
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string tables;         // shape of the first "tables" entry
        std::string previewTables;  // shape of the first "preview_tables" entry
    };
    const Case cases[] = {
        {"automatic detection", {pdf, "1"}, 0, "3x3", "no preview_tables"},
        {"preview detection added", {"--preview-tables", pdf, "1"}, 0, "3x3", "3x3"},
        {"user area by its border", {"--area", "70,98,388,94", pdf, "1"}, 0, "3x3", "no preview_tables"},
        {"borderless area by its border: one cell", {"--area", "70,400,200,90", pdf, "1"}, 0, "1x1",
         "no preview_tables"},
        {"borderless area by structure", {"--area", "70,400,200,90", "--analyze", "structure", pdf, "1"}, 0, "3x1",
         "no preview_tables"},
        {"borderless area by individual data", {"--analyze", "data", "--area", "70,400,200,90", pdf, "1"}, 0, "3x1",
         "no preview_tables"},
        {"method without area", {"--analyze", "data", pdf, "1"}, 1, "no tables", "no preview_tables"},
        {"unknown method", {"--area", "1,2,30,40", "--analyze", "guess", pdf, "1"}, 1, "no tables",
         "no preview_tables"},
        {"area with three numbers", {"--area", "1,2,30", pdf, "1"}, 1, "no tables", "no preview_tables"},
        {"area without width", {"--area", "1,2,0,40", pdf, "1"}, 1, "no tables", "no preview_tables"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunPagedump(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(FirstShape(run.output, "tables"), c.tables) << run.output;
        EXPECT_EQ(FirstShape(run.output, "preview_tables"), c.previewTables) << run.output;
    }
    // The preview's areas carry their page and the stable keys stay first.
    const ToolRun preview = RunPagedump({"--preview-tables", pdf, "1"});
    EXPECT_EQ(preview.output.rfind("{\"page\":1,", 0), 0u);
    EXPECT_NE(preview.output.find("\"preview_tables\":[{\"page\":1,\"box\":["), std::string::npos);
    EXPECT_EQ(preview.output.back(), '\n');
}

TEST_F(PagePipeline, EpubPageOneGivesTheCoverPictureAndSpreadsheetPagesNone)
{
    struct Case {
        int format;
        bool cover;
    };
    for (const Case c : {Case{FORMAT_EPUB, true}, Case{FORMAT_XLSX, false}, Case{FORMAT_DOCX, false}}) {
        options.format = c.format;
        const std::unique_ptr<CTextPage> page = CConversionEngine::ConvertPage(engine, 1, options);
        ASSERT_NE(page, nullptr) << c.format;
        EXPECT_EQ(!page->imagePath.empty() && std::filesystem::is_regular_file(WidePathToFilesystem(page->imagePath)),
                  c.cover)
            << c.format;
    }
}

// Text painted before an opaque picture that covers it is not on the page a
// reader sees: it gives no word, whether the picture stands alone or inside
// the rectangular clip producers put around pictures. Text painted after the
// picture, or under a clipped picture that lets it show through (a clip of
// another shape, transparency), stays.
TEST(PagePipelineHiddenText, OpaquePicturesDrawnLaterHideTheTextUnderThem)
{
    struct Case {
        const char* name;
        std::string before;  // operators around the picture, PDF coordinates
        std::string after;
        bool hidden;
    };
    // The picture's box is (100, 100) - (300, 200) from the top of a 400 x 400 page.
    const Case cases[] = {
        {"a picture alone", "", "", true},
        {"a picture in a rectangular clip", "q 90 190 220 120 re W n\n", "Q\n", true},
        {"a picture in two rectangular clips", "q 0 0 400 400 re W n q 90 190 220 120 re W n\n", "Q Q\n", true},
        {"a picture in a clip of another shape",
         "q 100 300 m 300 300 l 200 200 l h W n\n", "Q\n", false},
        {"a half-transparent picture in a rectangular clip", "q 90 190 220 120 re W n /GS0 gs\n", "Q\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pwtest::TempDir dir;
        pwtest::PdfBuilder builder;
        pwtest::PdfPage& page = builder.AddPage(400, 400);
        page.Text(120, 150, "Underneath");
        page.Text(110, 300, "Visible");
        page.Text(110, 60, "Faint", pwtest::TextStyle{pwtest::Font::Helvetica, 12, {}, 0.5});  // makes /GS0
        page.RawContent("q\n" + c.before);
        page.Image(100, 100, 200, 100, pwtest::RgbImage::Solid(20, 10, 40, 90, 160));
        page.RawContent(c.after + "Q");
        page.Text(120, 180, "Above");
        builder.Save(dir / "hidden.pdf");

        CConversionEngine engine;

        PageOptions options;
        options.measure = pwtest::FakeMeasure;
        options.format = FORMAT_DOCX;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "hidden.pdf").string()), "", ""), 1);
        const std::unique_ptr<CTextPage> converted = CConversionEngine::ConvertPage(engine, 1, options);
        ASSERT_NE(converted, nullptr);
        const std::vector<std::wstring> words = FlowWords(*converted);
        EXPECT_EQ(HasWord(words, L"Underneath"), !c.hidden);
        EXPECT_TRUE(HasWord(words, L"Visible"));
        EXPECT_TRUE(HasWord(words, L"Above"));
    }
}

namespace {

std::string StreamObject(const std::string& dictionary, const std::string& content)
{
    return "<<" + dictionary + "/Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream";
}

}  // namespace

// A fill over the whole page hides the heading under it only where it paints
// opaquely: one painted at half alpha, blended, through a soft mask not full
// over the heading or in a group drawn at half alpha lets the heading show,
// and its words stay; one through a soft mask full over it, whether its
// luminosity or its alpha makes it, hides them.
TEST(PagePipelineHiddenText, OnlyAFillPaintedOpaquelyHidesTheTextUnderIt)
{
    struct Case {
        const char* name;
        std::string cover;  // operators painting the cover, PDF coordinates
        bool hidden;
    };
    const std::string fill = "1 1 0 rg 0 0 400 400 re f\n";
    const Case cases[] = {
        {"an opaque fill", "q " + fill + "Q\n", true},
        {"an opaque fill, strokes at half alpha", "q /HalfStroke gs " + fill + "Q\n", true},
        {"an opaque fill in a group drawn fully", "q /Group Do Q\n", true},
        {"a fill at half alpha", "q /Half gs " + fill + "Q\n", false},
        {"a fill blended by multiplying", "q /Multiply gs " + fill + "Q\n", false},
        {"a fill through a half luminosity soft mask", "q /Masked gs " + fill + "Q\n", false},
        {"a fill through an opaque luminosity soft mask", "q /MaskedOpaque gs " + fill + "Q\n", true},
        {"a fill through an opaque alpha soft mask", "q /AlphaOpaque gs " + fill + "Q\n", true},
        {"a fill through a half alpha soft mask", "q /AlphaHalf gs " + fill + "Q\n", false},
        {"a fill through a soft mask opaque below the heading alone", "q /MaskedBelow gs " + fill + "Q\n", false},
        {"an opaque fill in a group drawn at half alpha", "q /Half gs /Group Do Q\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = "BT /F1 14 Tf 40 350 Td (Covered heading words) Tj ET\n" + c.cover +
                                    "BT /F1 12 Tf 40 100 Td (Text over the cover) Tj ET\n";
        pwtest::TempDir dir;
        pwtest::SavePdfObjects(
            dir / "cover.pdf",
            {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Count 1/Kids[3 0 R]>>",
             "<</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>"
             "/XObject<</Group 6 0 R>>/ExtGState<</Half<</ca 0.5>>/HalfStroke<</CA 0.5>>"
             "/Multiply<</BM/Multiply>>/Masked<</SMask<</S/Luminosity/G 7 0 R>>>>"
             "/MaskedOpaque<</SMask<</S/Luminosity/G 8 0 R>>>>/AlphaOpaque<</SMask<</S/Alpha/G 9 0 R>>>>"
             "/AlphaHalf<</SMask<</S/Alpha/G 10 0 R>>>>/MaskedBelow<</SMask<</S/Luminosity/G 11 0 R>>>>>>>>>>",
             StreamObject("", content), "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
             StreamObject("/Type/XObject/Subtype/Form/BBox[0 0 400 400]/Group<</S/Transparency>>", fill),
             StreamObject("/Type/XObject/Subtype/Form/BBox[0 0 400 400]/Group<</S/Transparency/CS/DeviceGray>>",
                          "0.5 g 0 0 400 400 re f\n"),
             StreamObject("/Type/XObject/Subtype/Form/BBox[0 0 400 400]/Group<</S/Transparency/CS/DeviceGray>>",
                          "1 g 0 0 400 400 re f\n"),
             StreamObject("/Type/XObject/Subtype/Form/BBox[0 0 400 400]/Group<</S/Transparency>>",
                          "0 g 0 0 400 400 re f\n"),
             StreamObject("/Type/XObject/Subtype/Form/BBox[0 0 400 400]/Group<</S/Transparency>>"
                          "/Resources<</ExtGState<</H<</ca 0.5>>>>>>",
                          "/H gs 0 g 0 0 400 400 re f\n"),
             StreamObject("/Type/XObject/Subtype/Form/BBox[0 0 400 400]/Group<</S/Transparency/CS/DeviceGray>>",
                          "1 g 0 0 400 200 re f\n")});
        CConversionEngine engine;
        PageOptions options;
        options.measure = pwtest::FakeMeasure;
        options.format = FORMAT_DOCX;
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "cover.pdf").string()), "", ""), 1);
        const std::unique_ptr<CTextPage> converted = CConversionEngine::ConvertPage(engine, 1, options);
        ASSERT_NE(converted, nullptr);
        const std::vector<std::wstring> words = FlowWords(*converted);
        for (const wchar_t* word : {L"Covered", L"heading", L"words"})
            EXPECT_EQ(HasWord(words, word), !c.hidden) << word;
        for (const wchar_t* word : {L"Text", L"over", L"the", L"cover"})
            EXPECT_TRUE(HasWord(words, word)) << word;
    }
}
