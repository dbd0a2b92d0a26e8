// Ruled tables on scanned pages: a report page with merged cells, rendered
// at 300 dpi in gray with the grain of paper and placed as the only content
// of an image-only page, converted with recognition.
#include "analysis/tables/TableSummary.h"
#include "analysis/tables/UserAreaDetection.h"
#include "engine/ConversionEngine.h"
#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "model/TextPage.h"

#include "tests/support/FakeMeasure.h"
#include "tests/support/OcrData.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/ScannedPdf.h"
#include "tests/support/ScannedTimetablePdf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using nsPDFData::CTextBase;
using nsPDFData::CTextLine;
using nsPDFData::CTextPage;
using nsPDFData::CTextWord;

// A water report's table: five columns, a header row and five rows of
// measurements, the basin's name merged over the two rows of its samples
// (the last basin has one).
const std::array<double, 6> kColumns = {60, 160, 240, 330, 410, 550};
const std::array<double, 7> kRows = {200, 224, 248, 272, 296, 320, 344};
const char* const kHeader[5] = {"Becken", "Probe", "Messwert", "Einheit", "Bewertung"};
const char* const kBasins[3] = {"Vorklärung", "Belebung", "Nachklärung"};
const char* const kData[5][4] = {{"N-01", "12,5", "mg/l", "unauffällig"},
                                 {"N-02", "14,1", "mg/l", "erhöht"},
                                 {"N-03", "9,8", "mg/l", "unauffällig"},
                                 {"N-04", "11,3", "mg/l", "unauffällig"},
                                 {"N-05", "15,7", "mg/l", "erhöht"}};
constexpr int kCellCount = 5 + 3 + 5 * 4;

void DrawReport(pwtest::PdfPage& page)
{
    const pwtest::TextStyle body{pwtest::Font::Helvetica, 10};
    page.Text(60, 120, "Prüfbericht Kläranlage Nord", pwtest::TextStyle{pwtest::Font::HelveticaBold, 14});
    page.Text(60, 160, "Die folgenden Werte wurden im Zulauf der Becken gemessen.", body);
    const pwtest::LineStyle ruling{0.8};
    // The rulings between the two samples of a basin leave its cell out.
    for (size_t r = 0; r < kRows.size(); ++r) {
        const bool insideBasin = r == 2 || r == 4;
        page.StrokeLine(insideBasin ? kColumns[1] : kColumns.front(), kRows[r], kColumns.back(), kRows[r], ruling);
    }
    for (double x : kColumns)
        page.StrokeLine(x, kRows.front(), x, kRows.back(), ruling);
    for (int c = 0; c < 5; ++c)
        page.Text(kColumns[c] + 5, kRows[0] + 16, kHeader[c], pwtest::TextStyle{pwtest::Font::HelveticaBold, 10});
    for (int b = 0; b < 3; ++b) {
        const double top = kRows[1 + 2 * b];
        const double bottom = kRows[std::min<size_t>(3 + 2 * b, kRows.size() - 1)];
        page.Text(kColumns[0] + 5, (top + bottom) / 2 + 4, kBasins[b], body);
    }
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            page.Text(kColumns[c + 1] + 5, kRows[r + 1] + 16, kData[r][c], body);
    page.Text(60, 380, "Alle Werte in mg/l, gemessen am 12. März.", body);
}

// The report as a scanner gives it: a gray picture at 300 dpi.
void WriteScannedReport(const std::filesystem::path& dir)
{
    pwtest::PdfBuilder typed;
    DrawReport(typed.AddPage(612, 460));
    typed.Save(dir / "typed.pdf");
    const pwtest::RgbImage scan = pwtest::ScannedLook(pwtest::RenderPdfPage(dir / "typed.pdf", 0, 300), 11);
    pwtest::PdfBuilder scanned;
    scanned.AddPage(612, 460).Image(0, 0, 612, 460, scan);
    scanned.Save(dir / "scan.pdf");
}

void CollectWords(const CTextBase* item, std::vector<std::wstring>& out)
{
    if (const auto* word = dynamic_cast<const CTextWord*>(item)) {
        out.push_back(word->text);
        return;
    }
    const auto* line = dynamic_cast<const CTextLine*>(item);
    if (line == nullptr)
        return;
    for (const CTextBase* child : line->childLines)
        CollectWords(child, out);
    for (const CTextBase* child : line->children)
        CollectWords(child, out);
}

// Every word of the page: the flow, and each cell of each table.
std::vector<std::wstring> AllWords(const CTextPage& page)
{
    std::vector<std::wstring> words;
    for (const CTextBase* block : page.blocks)
        CollectWords(block, words);
    for (const DetectedTable& table : DescribePageTables(page))
        for (const DetectedCell& cell : table.cells) {
            size_t start = 0;
            const std::wstring& text = cell.text;
            while (start < text.size()) {
                const size_t end = text.find_first_of(L" \n", start);
                const size_t stop = end == std::wstring::npos ? text.size() : end;
                if (stop > start)
                    words.push_back(text.substr(start, stop - start));
                start = stop + 1;
            }
        }
    return words;
}

// The English model has no umlauts: it reads "ä" as "a" at best. It also
// reads the unit's "l" as a bar on the page and in the cell alike, which no
// reading can mend.
std::wstring Folded(std::wstring word, bool umlauts)
{
    if (umlauts)
        return word;
    for (wchar_t& c : word)
        c = c == L'ä' ? L'a' : c == L'ö' ? L'o' : c == L'ü' ? L'u' : c;
    return word == L"mg/|" ? L"mg/l" : word;
}

std::map<std::wstring, int> Counts(const std::vector<std::wstring>& words, bool umlauts)
{
    std::map<std::wstring, int> counts;
    for (const std::wstring& word : words)
        ++counts[Folded(word, umlauts)];
    return counts;
}

std::string Joined(const std::vector<std::wstring>& words)
{
    std::string out;
    for (const std::wstring& word : words)
        out += WStringToUtf8(word) + " ";
    return out;
}

class ScannedReport : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        WriteScannedReport(dir.path());
        options.measure = pwtest::FakeMeasure;
        options.ocr = true;
        options.ocrLanguage = GetParam();
        options.format = FORMAT_DOCX;
        options.detectTables = true;
        engine.Configure(pwtest::OcrTestSettings());
        ASSERT_EQ(engine.OpenDocument(Utf8ToWString((dir / "scan.pdf").string()), "", ""), 1);
    }

    pwtest::TempDir dir;
    CConversionEngine engine;
    PageOptions options;
};

// Cells were lost or garbled where the first column holds cells merged over
// two rows: the ruling between a basin's two samples, with the basin's name
// on the same line, passed for a faint ruling across the whole table, which
// was painted through the name and split the merged cell.
TEST_P(ScannedReport, EveryCellKeepsItsTextOnceAndTheTableItsShape)
{
    const std::unique_ptr<CTextPage> page = CConversionEngine::ConvertPage(engine, 1, options);
    ASSERT_NE(page, nullptr);
    const std::vector<std::wstring> words = AllWords(*page);
    const bool umlauts = options.ocrLanguage == "deu";
    const std::map<std::wstring, int> counts = Counts(words, umlauts);
    std::vector<const char*> cells(std::begin(kHeader), std::end(kHeader));
    cells.insert(cells.end(), std::begin(kBasins), std::end(kBasins));
    for (const auto& row : kData)
        cells.insert(cells.end(), std::begin(row), std::end(row));
    ASSERT_EQ(cells.size(), static_cast<size_t>(kCellCount));
    std::map<std::wstring, int> expected;
    for (const char* cell : cells)
        ++expected[Folded(Utf8ToWString(cell), umlauts)];
    // "Becken" is also a word of the sentence above the table.
    ++expected[L"Becken"];
    for (const auto& [word, count] : expected) {
        const auto found = counts.find(word);
        EXPECT_EQ(found == counts.end() ? 0 : found->second, count) << WStringToUtf8(word) << "\n" << Joined(words);
    }
    EXPECT_EQ(counts.count(L"mg/1"), 0u) << Joined(words);

    const std::vector<DetectedTable> tables = DescribePageTables(*page);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].rows, 6);
    EXPECT_EQ(tables[0].columns, 5);
    int filled = 0;
    for (const DetectedCell& cell : tables[0].cells)
        filled += cell.text.empty() ? 0 : 1;
    EXPECT_EQ(filled, kCellCount);
}

// A table area the user drew on the scan (the area editor saw neither text
// nor lines there, so it holds its borders only) became one cell holding the
// whole table; it takes the rows and columns of the rulings inside it.
TEST_P(ScannedReport, AUserAreaOnTheScanHoldsTheWordsInRowsAndColumns)
{
    auto area = std::make_unique<PageArea>();
    area->x = 55;
    area->y = 195;
    area->width = 500;
    area->height = 154;
    area->page = 1;
    CopyPageRulingsIntoArea(*area, {}, {});
    options.tableAreas = {area.get()};
    options.useAreaTables = true;
    const std::unique_ptr<CTextPage> page = CConversionEngine::ConvertPage(engine, 1, options);
    ASSERT_NE(page, nullptr);
    const std::vector<DetectedTable> tables = DescribePageTables(*page);
    ASSERT_EQ(tables.size(), 1u);
    // Each word in the row and column of its cell. (The margin between the
    // table's last rulings and the area's right and bottom borders still
    // makes an empty row and column of its own.)
    const bool umlauts = options.ocrLanguage == "deu";
    std::map<std::pair<int, int>, std::wstring> at;
    std::string cells;
    for (const DetectedCell& cell : tables[0].cells) {
        at[{cell.row, cell.column}] = Folded(cell.text, umlauts);
        cells += std::to_string(cell.row) + "," + std::to_string(cell.column) + "=" + WStringToUtf8(cell.text) + "|";
    }
    auto expect = [&](int row, int column, const char* text) {
        EXPECT_EQ(WStringToUtf8(at[{row, column}]), WStringToUtf8(Folded(Utf8ToWString(text), umlauts))) << cells;
    };
    for (int c = 0; c < 5; ++c)
        expect(1, c + 1, kHeader[c]);
    for (int b = 0; b < 3; ++b)
        expect(2 + 2 * b, 1, kBasins[b]);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            expect(r + 2, c + 2, kData[r][c]);
    EXPECT_GE(tables[0].rows, 6);
    EXPECT_GE(tables[0].columns, 5);
    EXPECT_EQ(area->horizontalRulings.size(), 2u) << "the document's own area stays as it was";
}

INSTANTIATE_TEST_SUITE_P(Languages, ScannedReport, ::testing::Values("deu", "eng"));

// The cells of a table as CSV: fields split at commas outside quotes.
std::vector<std::string> CsvCells(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> cells;
    std::string line;
    while (std::getline(in, line)) {
        std::string field;
        bool quoted = false;
        for (char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                cells.push_back(std::exchange(field, {}));
            else if (c != '\r')
                field += c;
        }
        cells.push_back(field);
    }
    std::erase_if(cells, [](const std::string& cell) { return cell.empty(); });
    return cells;
}

// What no reading of this scan tells apart: "O-01" reads "0-01" (as the OCR
// library's own command line reads it), and the English model has no umlauts.
std::wstring Comparable(const std::wstring& text, bool umlauts)
{
    std::wstring folded = Folded(text, umlauts);
    for (wchar_t& c : folded)
        c = c == L'O' ? L'0' : c;
    return folded;
}

// The first page of `file`, a scan of `pages` pages, converted for Word
// output with recognition in `language` and its tables detected; null when
// the file does not open with that many pages.
std::unique_ptr<CTextPage> RecognisedFirstPage(CConversionEngine& engine, const std::filesystem::path& file, int pages,
                                               const char* language)
{
    engine.Configure(pwtest::OcrTestSettings());
    if (engine.OpenDocument(Utf8ToWString(file.string()), "", "") != pages)
        return nullptr;
    PageOptions options;
    options.measure = pwtest::FakeMeasure;
    options.ocr = true;
    options.ocrLanguage = language;
    options.format = FORMAT_DOCX;
    options.detectTables = true;
    return CConversionEngine::ConvertPage(engine, 1, options);
}

class ScannedReportFromTheCorpus : public ::testing::TestWithParam<const char*> {};

// A scanned report page whose table has a shaded header row: the shade hid
// the grid, so the page's reading served, which lost the Probe and Messwert
// columns and read a ruling as "|"; no table reached the outputs. Each of
// the 28 cells keeps its text in a table of six rows and five columns.
TEST_P(ScannedReportFromTheCorpus, EveryCellOfTheShadedTableKeepsItsText)
{
    const std::filesystem::path folder = std::filesystem::path(PW_CORPUS_DIR) / "ocr-tables";
    if (!std::filesystem::exists(folder / "merged-table-de.scan.pdf") ||
        !std::filesystem::exists(folder / "merged-table-de.table1.csv"))
        GTEST_SKIP() << folder << " has no merged-table-de scan: the corpus is absent";
    const std::vector<std::string> expected = CsvCells(folder / "merged-table-de.table1.csv");
    ASSERT_EQ(expected.size(), 28u);
    CConversionEngine engine;
    const std::unique_ptr<CTextPage> page =
        RecognisedFirstPage(engine, folder / "merged-table-de.scan.pdf", 2, GetParam());
    ASSERT_NE(page, nullptr);
    const std::vector<DetectedTable> tables = DescribePageTables(*page);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].rows, 6);
    EXPECT_EQ(tables[0].columns, 5);
    const bool umlauts = std::string(GetParam()) == "deu";
    // Each expected cell in a cell of its own (a speck of the scan read
    // beside a cell's words is another matter).
    std::vector<std::wstring> found;
    std::string all;
    for (const DetectedCell& cell : tables[0].cells) {
        if (!cell.text.empty())
            found.push_back(Comparable(cell.text, umlauts));
        all += WStringToUtf8(cell.text) + " | ";
    }
    EXPECT_EQ(found.size(), expected.size()) << all;
    for (const std::string& cell : expected) {
        // The English model reads neither umlauts nor the unit's "l".
        if (!umlauts && (std::any_of(cell.begin(), cell.end(), [](char c) { return c & 0x80; }) || cell == "mg/l"))
            continue;
        const std::wstring text = Comparable(Utf8ToWString(cell), umlauts);
        const auto at = std::find_if(found.begin(), found.end(),
                                     [&](const std::wstring& f) { return f.rfind(text, 0) == 0; });
        EXPECT_TRUE(at != found.end()) << cell << " is missing from: " << all;
        if (at != found.end())
            found.erase(at);
    }
    const std::vector<std::wstring> words = AllWords(*page);
    EXPECT_EQ(std::count(words.begin(), words.end(), L"|"), 0) << Joined(words);
}

INSTANTIATE_TEST_SUITE_P(Languages, ScannedReportFromTheCorpus, ::testing::Values("deu", "eng"));

class ScannedTimetable : public ::testing::TestWithParam<const char*> {};

// A landscape timetable whose header row is shaded a light gray, near the
// paper: the shade was no solid ink but ink with holes, and was not seen as
// a shade; as a band darker than the paper across the grid it passed for a
// faint ruling as high as the row, which was painted white with the
// headers in it. The header row was lost and the rows came out as running
// text. It is the table's first row, and every cell keeps its text.
TEST_P(ScannedTimetable, TheShadedHeaderRowIsTheTablesFirstRow)
{
    pwtest::TempDir dir;
    pwtest::WriteScannedTimetable(dir.path(), 0.92);
    CConversionEngine engine;
    const std::unique_ptr<CTextPage> page = RecognisedFirstPage(engine, dir / "scan.pdf", 1, GetParam());
    ASSERT_NE(page, nullptr);
    const std::vector<DetectedTable> tables = DescribePageTables(*page);
    ASSERT_EQ(tables.size(), 1u) << Joined(AllWords(*page));
    EXPECT_EQ(tables[0].rows, pwtest::kTimetableRows);
    EXPECT_EQ(tables[0].columns, pwtest::kTimetableColumns);
    std::map<std::pair<int, int>, std::wstring> at;
    std::string all;
    for (const DetectedCell& cell : tables[0].cells) {
        at[{cell.row, cell.column}] = cell.text;
        all += WStringToUtf8(cell.text) + " | ";
    }
    for (int r = 0; r < pwtest::kTimetableRows; ++r)
        for (int c = 0; c < pwtest::kTimetableColumns; ++c) {
            const std::string& expected = pwtest::TimetableCells()[r][c];
            EXPECT_TRUE(pwtest::HoldsTimetableWords(at[{r + 1, c + 1}], expected))
                << expected << " at " << r + 1 << "," << c + 1 << " in: " << all;
        }
}

INSTANTIATE_TEST_SUITE_P(Languages, ScannedTimetable, ::testing::Values("pol", "swe"));

}  // namespace
