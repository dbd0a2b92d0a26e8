// Spreadsheets rebuilt from the structure of the text, converted by a real
// worker from PDF files made here, and read back by openpyxl, Python's csv
// module and the office suite's spreadsheet program.
#include "batch/ConversionJob.h"
#include "batch/ConversionObserver.h"
#include "model/Encoding.h"
#include "tests/batch/BatchFakes.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/OfficeSuite.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/ScannedPdf.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/DocxTestSupport.h"
#include "tests/writers/xlsx/XlsxTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;
using docxtest::Quote;
using docxtest::RunCommand;
using namespace xlsxtest;

namespace {

// Three rows of three words, each word starting 40 points after the end of
// the one before.
void WriteGridPdf(const fs::path& path, const std::vector<std::vector<std::string>>& rows)
{
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& page = pdf.AddPage();
    pwtest::TextStyle style;
    style.font = pwtest::Font::Helvetica;
    style.size = 12;
    double y = 120;
    for (const auto& row : rows) {
        double x = 72;
        for (const std::string& word : row) {
            page.Text(x, y, word, style);
            x += 40 + 0.6 * 12 * static_cast<double>(word.size());  // Helvetica's widest glyphs stay below 0.6 em
        }
        y += 24;
    }
    pdf.Save(path);
}

// One page per turn in `rotations`, each holding the same heading and two
// rows of three cells, drawn in the unturned page's coordinates.
void WriteTurnedPagesPdf(const fs::path& path, const std::vector<int>& rotations)
{
    pwtest::PdfBuilder pdf;
    pwtest::TextStyle style;
    style.font = pwtest::Font::Helvetica;
    style.size = 12;
    for (int rotation : rotations) {
        pwtest::PdfPage& page = pdf.AddPage(612, 792, rotation);
        page.Text(72, 100, "Quarterly report of the roads fund", style);
        page.Text(72, 140, "Roads", style);
        page.Text(200, 140, "1200", style);
        page.Text(300, 140, "2448", style);
        page.Text(72, 160, "Library", style);
        page.Text(200, 160, "310", style);
        page.Text(300, 160, "620", style);
    }
    pdf.Save(path);
}

ConversionJob SpreadsheetJob(const fs::path& input, const fs::path& output, int format, int oneSheet,
                             std::vector<int> pages, int index)
{
    ConversionJob job;
    job.inputPath = batchtest::Wide(input);
    job.outputPath = batchtest::Wide(output);
    job.format = format;
    job.pageList = std::move(pages);
    job.fileIndex = index;
    job.excelOptions.tableDetectMethod = TABLE_DETECT_STRUCTURE;
    job.excelOptions.oneSheet = static_cast<unsigned char>(oneSheet);
    // A CSV job makes its folder itself, when its output is complete.
    return job;
}

// The first sheet of each workbook saved as CSV by the office suite in one
// headless run with its own profile: file stem -> records as CsvRecords
// gives them; missing when the suite made nothing.
std::map<std::string, std::string> OfficeCsv(const std::vector<fs::path>& workbooks, const fs::path& work)
{
    pwtest::RunOfficeSuite(workbooks, "csv", work / "csv", work);
    std::map<std::string, std::string> records;
    for (const fs::path& workbook : workbooks) {
        const fs::path csv = work / "csv" / (workbook.stem().string() + ".csv");
        if (fs::is_regular_file(csv))
            records[workbook.stem().string()] = CsvRecords(csv);
    }
    return records;
}

// A justified paragraph whose second line has one wide word gap (14 points,
// the others 7), above three rows set in columns. Courier's glyphs are 0.6 em
// wide, so every gap is known.
void WriteProseAndColumnsPdf(const fs::path& path)
{
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& page = pdf.AddPage();
    pwtest::TextStyle style;
    style.font = pwtest::Font::Courier;
    style.size = 10;
    const auto line = [&](double y, const std::vector<std::string>& words, int wideAfter) {
        double x = 72;
        for (std::size_t i = 0; i < words.size(); ++i) {
            page.Text(x, y, words[i], style);
            x += 6.0 * static_cast<double>(words[i].size()) + (static_cast<int>(i) == wideAfter ? 14 : 7);
        }
    };
    line(100, {"Lorem", "ipsum", "dolor", "sit", "amet,", "consectetur"}, -1);
    // The wide gap lies under "consectetur" and over a 7-point gap that meets
    // it by a point.
    line(112, {"adipiscing", "elit.", "Sed", "do", "eiusmod", "tempor"}, 4);
    line(124, {"incididunt", "ut", "labore", "et", "dolore", "magna"}, -1);
    line(136, {"aliqua."}, -1);
    for (const auto& [y, row] : std::vector<std::pair<double, std::vector<std::string>>>{
             {180, {"Roads", "1200", "2448"}}, {192, {"Library", "310", "620"}}, {204, {"Parks", "95", "235"}}}) {
        page.Text(72, y, row[0], style);
        page.Text(180, y, row[1], style);
        page.Text(260, y, row[2], style);
    }
    pdf.Save(path);
}

}  // namespace

TEST(StructSpreadsheetEndToEnd, AGridOfWordsBecomesThreeRowsOfThreeCells)
{
    pwtest::TempDir dir;
    WriteGridPdf(dir / "grid.pdf", {{"Name", "Size", "Price"}, {"Pear", "Größe", "12"}, {"Plum", "Small", "-3.5"}});
    const std::vector<ConversionJob> jobs = {
        SpreadsheetJob(dir / "grid.pdf", dir / "grid.xlsx", FORMAT_XLSX, 0, {1}, 1),
        SpreadsheetJob(dir / "grid.pdf", dir / "one.xlsx", FORMAT_XLSX, 1, {1}, 2),
        SpreadsheetJob(dir / "grid.pdf", dir / "grid", FORMAT_CSV, 0, {1}, 3),
    };
    const std::vector<ConversionStatus> results = ConvertJobs(jobs);
    ASSERT_EQ(results.size(), 3u);
    for (const ConversionStatus& result : results)
        EXPECT_EQ(result.kind, CONVERT_DONE) << result.fileIndex << " " << WStringToUtf8(result.message);
    EXPECT_EQ(docxtest::PackageProblems(dir / "grid.xlsx"), "");

    const std::string expected = "Name.Size.Price|Pear.Größe.12|Plum.Small.-3.5";
    // The CSV record ends in a comma: a fourth, empty field.
    EXPECT_EQ(CsvRecords(dir / "grid" / "Page1.csv"), "Name.Size.Price.|Pear.Größe.12.|Plum.Small.-3.5.\n");
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "openpyxl is not installed: the workbooks are not read back";
    EXPECT_EQ(OpenpyxlSheets(dir / "grid.xlsx"), "Page1: " + expected + "\n");
    EXPECT_EQ(OpenpyxlSheets(dir / "one.xlsx"), "Sheet1: " + expected + "\n");
}

// One sentence of justified prose stays in one cell however wide a word gap
// grows; rows set in columns still split into their cells.
TEST(StructSpreadsheetEndToEnd, JustifiedProseStaysInOneCellWhileColumnsSplit)
{
    pwtest::TempDir dir;
    WriteProseAndColumnsPdf(dir / "prose.pdf");
    const std::vector<ConversionStatus> results = ConvertJobs({
        SpreadsheetJob(dir / "prose.pdf", dir / "prose", FORMAT_CSV, 0, {1}, 1),
        SpreadsheetJob(dir / "prose.pdf", dir / "prose.xlsx", FORMAT_XLSX, 0, {1}, 2),
    });
    ASSERT_EQ(results.size(), 2u);
    for (const ConversionStatus& result : results)
        EXPECT_EQ(result.kind, CONVERT_DONE) << result.fileIndex << " " << WStringToUtf8(result.message);
    // Each record ends in a comma: a fourth, empty field.
    EXPECT_EQ(CsvRecords(dir / "prose" / "Page1.csv"),
              "Lorem ipsum dolor sit amet, consectetur...|adipiscing elit. Sed do eiusmod tempor...|"
              "incididunt ut labore et dolore magna...|aliqua....|Roads.1200.2448.|Library.310.620.|Parks.95.235.\n");
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "openpyxl is not installed: the workbook is not read back";
    // The workbook's strings keep blanks for the width of each gap.
    EXPECT_EQ(OpenpyxlSheets(dir / "prose.xlsx"),
              "Page1: Lorem ipsum dolor sit amet, consectetur..|adipiscing elit. Sed do eiusmod  tempor..|"
              "incididunt ut labore et dolore magna..|aliqua...|Roads.1200.2448|Library.310.620|Parks.95.235\n");
}

// A page turned by a quarter or three quarters shows its lines vertical; a
// page turned half way shows them upside down, drawn from its bottom up and
// each from its right end: both table methods read every such page turned
// back, with every word in reading order.
TEST(StructSpreadsheetEndToEnd, PagesTurnedOnTheirSideKeepTheirRowsWithBothMethods)
{
    pwtest::TempDir dir;
    WriteTurnedPagesPdf(dir / "turned.pdf", {0, 90, 270, 180});
    ConversionJob borders = SpreadsheetJob(dir / "turned.pdf", dir / "borders", FORMAT_CSV, 0, {1, 2, 3, 4}, 2);
    borders.excelOptions.tableDetectMethod = TABLE_DETECT_BORDERS;
    ConversionJob bordersXlsx = SpreadsheetJob(dir / "turned.pdf", dir / "borders.xlsx", FORMAT_XLSX, 0, {1, 2, 3, 4}, 4);
    bordersXlsx.excelOptions.tableDetectMethod = TABLE_DETECT_BORDERS;
    const std::vector<ConversionStatus> results = ConvertJobs({
        SpreadsheetJob(dir / "turned.pdf", dir / "structure", FORMAT_CSV, 0, {1, 2, 3, 4}, 1),
        borders,
        SpreadsheetJob(dir / "turned.pdf", dir / "structure.xlsx", FORMAT_XLSX, 0, {1, 2, 3, 4}, 3),
        bordersXlsx,
    });
    ASSERT_EQ(results.size(), 4u);
    for (const ConversionStatus& result : results)
        EXPECT_EQ(result.kind, CONVERT_DONE) << result.fileIndex << " " << WStringToUtf8(result.message);

    for (const char* page : {"Page1.csv", "Page2.csv", "Page3.csv", "Page4.csv"})
        EXPECT_EQ(CsvRecords(dir / "structure" / page),
                  "Quarterly report of the roads fund...|Roads.1200.2448.|Library.310.620.\n")
            << page;
    // The border method writes a line outside a table as one field; the
    // upright page's layout sets its cells in columns, the turned pages keep
    // each row as one line.
    for (const char* page : {"Page2.csv", "Page3.csv", "Page4.csv"}) {
        const std::string records = CsvRecords(dir / "borders" / page);
        for (const char* text : {"Quarterly report of the roads fund.|Roads ", " 1200 ", " 2448.|Library ", " 310 ",
                                 " 620.|"})
            EXPECT_NE(records.find(text), std::string::npos) << page << ": " << records;
    }
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "openpyxl is not installed: the workbooks are not read back";
    const std::string rows = "Quarterly report of the roads fund..|Roads.1200.2448|Library.310.620";
    EXPECT_EQ(OpenpyxlSheets(dir / "structure.xlsx"),
              "Page1: " + rows + "\nPage2: " + rows + "\nPage3: " + rows + "\nPage4: " + rows + "\n");
    const std::string workbook = OpenpyxlSheets(dir / "borders.xlsx");
    for (const char* sheet : {"Page2: Quarterly report of the roads fund|Roads ",
                              "Page3: Quarterly report of the roads fund|Roads ",
                              "Page4: Quarterly report of the roads fund|Roads "})
        EXPECT_NE(workbook.find(sheet), std::string::npos) << workbook;
}

TEST(StructSpreadsheetEndToEnd, APageThatCannotBeLoadedIsLeftOut)
{
    pwtest::TempDir dir;
    WritePdfWithUnloadablePage(dir / "gap.pdf", "Opening leaf", "Closing leaf");
    const std::vector<ConversionJob> jobs = {
        SpreadsheetJob(dir / "gap.pdf", dir / "one.xlsx", FORMAT_XLSX, 1, {1, 2, 3}, 1),
        SpreadsheetJob(dir / "gap.pdf", dir / "pages.xlsx", FORMAT_XLSX, 0, {1, 2, 3}, 2),
        SpreadsheetJob(dir / "gap.pdf", dir / "one", FORMAT_CSV, 1, {1, 2, 3}, 3),
        SpreadsheetJob(dir / "gap.pdf", dir / "pages", FORMAT_CSV, 0, {1, 2, 3}, 4),
    };
    const std::vector<ConversionStatus> results = ConvertJobs(jobs);
    ASSERT_EQ(results.size(), 4u);
    for (const ConversionStatus& result : results)
        EXPECT_EQ(result.kind, CONVERT_DONE) << result.fileIndex << " " << WStringToUtf8(result.message);
    for (const char* workbook : {"one.xlsx", "pages.xlsx"})
        EXPECT_EQ(docxtest::PackageProblems(dir / workbook), "") << workbook;
    EXPECT_EQ(docxtest::CountOf(docxtest::ZipEntry(dir / "pages.xlsx", "xl/workbook.xml"), "<sheet "), 2);
    EXPECT_EQ(CsvRecords(dir / "one" / "sheet.csv"), "Opening leaf.|.|Closing leaf.\n");
    EXPECT_TRUE(fs::is_regular_file(dir / "pages" / "Page1.csv"));
    EXPECT_FALSE(fs::exists(dir / "pages" / "Page2.csv"));
    EXPECT_TRUE(fs::is_regular_file(dir / "pages" / "Page3.csv"));

    if (HaveOpenpyxl()) {
        EXPECT_EQ(OpenpyxlSheets(dir / "one.xlsx"), "Sheet1: Opening leaf||Closing leaf\n");
        EXPECT_EQ(OpenpyxlSheets(dir / "pages.xlsx"), "Page1: Opening leaf\nPage3: Closing leaf\n");
    } else {
        std::cout << "openpyxl is not installed: the workbooks are not read back\n";
    }
}

TEST(StructSpreadsheetEndToEnd, TheSpreadsheetProgramReadsTheWorkbooks)
{
    if (!docxtest::OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the workbooks are not opened in a spreadsheet program";
    pwtest::TempDir dir;
    WriteGridPdf(dir / "grid.pdf", {{"Name", "Size", "Price"}, {"Pear", "Large", "12"}, {"Plum", "Small", "+5"}});
    WritePdfWithUnloadablePage(dir / "gap.pdf", "Opening leaf", "Closing leaf");
    const std::vector<ConversionJob> jobs = {
        SpreadsheetJob(dir / "grid.pdf", dir / "grid.xlsx", FORMAT_XLSX, 0, {1}, 1),
        SpreadsheetJob(dir / "gap.pdf", dir / "gap.xlsx", FORMAT_XLSX, 1, {1, 2, 3}, 2),
    };
    const std::vector<ConversionStatus> results = ConvertJobs(jobs);
    ASSERT_EQ(results.size(), 2u);
    const auto records = OfficeCsv({dir / "grid.xlsx", dir / "gap.xlsx"}, dir / "office");
    ASSERT_EQ(records.count("grid"), 1u) << "the spreadsheet program made no CSV of grid.xlsx";
    ASSERT_EQ(records.count("gap"), 1u) << "the spreadsheet program made no CSV of gap.xlsx";
    EXPECT_EQ(records.at("grid"), "Name.Size.Price|Pear.Large.12|Plum.Small.5\n");
    EXPECT_EQ(records.at("gap"), "Opening leaf||Closing leaf\n");
}

TEST(StructSpreadsheetEndToEnd, AnOutputThatCannotBeWrittenFailsTheJobAndLeavesNothing)
{
    pwtest::TempDir dir;
    WriteGridPdf(dir / "grid.pdf", {{"a", "b", "c"}});
    ConversionJob workbook = SpreadsheetJob(dir / "grid.pdf", dir / "missing" / "grid.xlsx", FORMAT_XLSX, 1, {1}, 1);
    ConversionJob csv = SpreadsheetJob(dir / "grid.pdf", dir / "absent" / "folder", FORMAT_CSV, 0, {1}, 2);
    const std::vector<ConversionStatus> results = ConvertJobs({workbook, csv});
    ASSERT_EQ(results.size(), 2u);
    for (const ConversionStatus& result : results) {
        EXPECT_EQ(result.kind, CONVERT_FAILED) << result.fileIndex;
        EXPECT_FALSE(result.message.empty()) << result.fileIndex;
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST(StructSpreadsheetEndToEnd, PagesFiveToSevenAreNamedByTheirPlaceInThePageList)
{
    pwtest::TempDir dir;
    pwtest::PdfBuilder pdf;
    for (int page = 1; page <= 7; ++page)
        pdf.AddPage().Text(72, 100, "Leaf " + std::to_string(page));
    pdf.Save(dir / "seven.pdf");
    const std::vector<ConversionStatus> results = ConvertJobs({
        SpreadsheetJob(dir / "seven.pdf", dir / "seven.xlsx", FORMAT_XLSX, 0, {5, 6, 7}, 1),
        SpreadsheetJob(dir / "seven.pdf", dir / "seven", FORMAT_CSV, 0, {5, 6, 7}, 2),
    });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].kind, CONVERT_DONE);
    EXPECT_EQ(results[1].kind, CONVERT_DONE);
    const std::string rels = docxtest::ZipEntry(dir / "seven.xlsx", "xl/_rels/workbook.xml.rels");
    std::size_t at = 0;
    for (const char* expected :
         {"Id=\"rId3\"", "worksheets/sheet3.xml", "Id=\"rId2\"", "worksheets/sheet2.xml", "Id=\"rId1\"",
          "worksheets/sheet1.xml", "Id=\"rId6\"", "sharedStrings.xml", "Id=\"rId5\"", "styles.xml", "Id=\"rId4\"",
          "theme/theme1.xml"}) {
        at = rels.find(expected, at);
        ASSERT_NE(at, std::string::npos) << expected << " in order in\n" << rels;
    }
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(CsvRecords(dir / "seven" / ("Page" + std::to_string(k) + ".csv")),
                  "Leaf " + std::to_string(k + 4) + ".\n");
    if (HaveOpenpyxl()) {
        EXPECT_EQ(OpenpyxlSheets(dir / "seven.xlsx"), "Page1: Leaf 5\nPage2: Leaf 6\nPage3: Leaf 7\n");
    }
}

// A scan's ruled table found on the page image is a table of its own, after
// the page's text, and not lines of recognised words among that text, whose
// rows only word gaps would cut into cells, running the numbers of
// neighbouring cells of narrow columns together.
TEST(StructSpreadsheetEndToEnd, AScannedRuledTableBecomesATableOfItsOwn)
{
    const std::array<std::array<const char*, 4>, 3> cells = {
        {{"Item", "2023", "2024", "Total"}, {"Library", "310", "310", "620"}, {"Consultancy", "95", "140", "235"}}};
    const std::array<double, 5> columns = {72, 200, 280, 360, 440};
    const std::array<double, 4> rows = {120, 150, 180, 210};
    pwtest::TempDir dir;
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& page = pdf.AddPage(612, 400);
    const pwtest::TextStyle text{pwtest::Font::TimesRoman, 14};
    page.Text(80, 80, "Quarterly results", pwtest::TextStyle{pwtest::Font::TimesRoman, 16});
    for (double y : rows)
        page.StrokeLine(columns.front(), y, columns.back(), y, pwtest::LineStyle{1.0});
    for (double x : columns)
        page.StrokeLine(x, rows.front(), x, rows.back(), pwtest::LineStyle{1.0});
    for (std::size_t r = 0; r < cells.size(); ++r)
        for (std::size_t c = 0; c < columns.size() - 1; ++c)
            page.Text(columns[c] + 6, rows[r] + 21, cells[r][c], text);
    page.Text(80, 280, "Unrelated footer line", pwtest::TextStyle{pwtest::Font::TimesRoman, 16});
    pdf.Save(dir / "typed.pdf");
    pwtest::SaveScannedCopy(dir / "typed.pdf", dir / "scan.pdf", 300);

    std::vector<ConversionJob> jobs = {
        SpreadsheetJob(dir / "scan.pdf", dir / "pages.xlsx", FORMAT_XLSX, 0, {1}, 1),
        SpreadsheetJob(dir / "scan.pdf", dir / "one.xlsx", FORMAT_XLSX, 1, {1}, 2),
        SpreadsheetJob(dir / "scan.pdf", dir / "pages", FORMAT_CSV, 0, {1}, 3),
    };
    for (ConversionJob& job : jobs) {
        job.ocr = 1;
        job.ocrLanguage = "eng";
    }
    const std::vector<ConversionStatus> results = ConvertJobs(jobs);
    ASSERT_EQ(results.size(), jobs.size());
    for (const ConversionStatus& result : results)
        EXPECT_EQ(result.kind, CONVERT_DONE) << result.fileIndex << " " << WStringToUtf8(result.message);
    for (const char* workbook : {"pages.xlsx", "one.xlsx"})
        EXPECT_EQ(docxtest::PackageProblems(dir / workbook), "") << workbook;

    const std::string table = "Item.2023.2024.Total|Library.310.310.620|Consultancy.95.140.235";
    const std::string page1 = CsvRecords(dir / "pages" / "Page1.csv");
    EXPECT_NE(page1.find("Quarterly results"), std::string::npos) << page1;
    EXPECT_NE(page1.find("Unrelated footer line"), std::string::npos) << page1;
    EXPECT_EQ(page1.find("Library"), std::string::npos) << "the table's words stay out of the page's table\n"
                                                         << page1;
    // Each CSV record ends in a comma: a fifth, empty field.
    EXPECT_EQ(CsvRecords(dir / "pages" / "Page1-2.csv"),
              "Item.2023.2024.Total.|Library.310.310.620.|Consultancy.95.140.235.\n");
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "openpyxl is not installed: the workbooks are not read back";
    const std::string sheets = OpenpyxlSheets(dir / "pages.xlsx");
    EXPECT_EQ(sheets.substr(sheets.find("\nPage1-2: ") + 1), "Page1-2: " + table + "\n") << sheets;
    EXPECT_EQ(sheets.rfind("Page1: Quarterly results", 0), 0u) << sheets;
    // One sheet: the page's text, an empty row, then the table, the rows
    // widened to the widest table's columns.
    const std::string one = OpenpyxlSheets(dir / "one.xlsx");
    EXPECT_NE(one.find("Unrelated footer line...|...|" + table + "\n"), std::string::npos) << one;
}
