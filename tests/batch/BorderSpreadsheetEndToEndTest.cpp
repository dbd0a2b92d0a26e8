// XLSX and CSV jobs of the border method through the real worker, engine and
// writer: a ruled table with a merged header cell, links of three kinds and a
// page that cannot be loaded, read back by openpyxl, the office suite and
// Python's csv module.
#include "batch/ConversionBatch.h"
#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "batch/OutputNaming.h"
#include "batch/StandardWriters.h"
#include "platform/ProgramFolder.h"
#include "platform/TempFolder.h"
#include "tests/batch/BatchFakes.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/writers/xlsx/BorderTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// The survey page: a heading, a table of two rows and three columns whose
// header row has no rule between columns 2 and 3, and three linked lines; a
// second page of text.
void MakeSurvey(const fs::path& path)
{
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& page = pdf.AddPage(612, 792);
    pwtest::TextStyle heading;
    heading.font = pwtest::Font::HelveticaBold;
    heading.size = 14;
    page.Text(72, 80, "Survey of stations", heading);
    pwtest::LineStyle rule;
    // Rules at y 120, 150 and 180 make two rows; those at x 72, 200 and 460 run through both of
    // them.
    for (double y : {120.0, 150.0, 180.0})
        page.StrokeLine(72, y, 460, y, rule);
    for (double x : {72.0, 200.0, 460.0})
        page.StrokeLine(x, 120, x, 180, rule);
    // This rule starts at y 150, below the header row, so the cell of "Readings" spans x 200 to
    // 460, two columns wide, while the row under it has three cells.
    page.StrokeLine(330, 150, 330, 180, rule);
    page.Text(80, 140, "Station");
    page.Text(210, 140, "Readings");
    page.Text(80, 170, "North");
    page.Text(210, 170, "12");
    page.Text(340, 170, "7.5");

    page.Text(72, 230, "Details online");
    // The area covers y 218 to 234, around the baseline at 230. The address holds an ampersand,
    // which XML has to escape and which must read back as a single character.
    page.LinkUri({70, 218, 90, 16}, "https://www.example.org/survey?year=2024&kind=rain");
    page.Text(72, 260, "Write to the desk");
    page.LinkMail({70, 248, 110, 16}, "desk@example.org");
    page.Text(72, 290, "Continued on page two");
    // The target counts from zero: 1 is the second page.
    page.LinkPage({70, 278, 140, 16}, 1);

    pdf.AddPage(612, 792).Text(72, 80, "Second page");
    pdf.Save(path);
}

// Adds a record for the file to the end of the list, which takes ownership. Indexes count from 1,
// so the first import is the one that Output(list, 1) finds.
CDocumentItem* Import(CDocumentList& list, const fs::path& path, int format, const ExcelOptions& options)
{
    auto item = std::make_unique<CDocumentItem>();
    item->inputPath = batchtest::Wide(path);
    item->fileName = FileNameOfPath(item->inputPath);
    item->pageRangeText = L"All Pages";
    item->index = list.Count() + 1;
    item->format = format;
    // Both option sets get the same values, so that one helper serves XLSX and CSV items.
    item->xlsxOptions = item->csvOptions = options;
    const int count = GetPdfPageCount(item->inputPath, "", "");
    // A negative count means that the file did not open; the record then keeps its page count
    // unset.
    if (count >= 0)
        item->SetPageCount(count);
    return list.Append(std::move(item));
}

// Options for the border method. `oneSheet` puts all pages on one sheet instead of a sheet each,
// and `keepFormatting` is what lets links into the workbook.
ExcelOptions Borders(bool oneSheet, bool keepFormatting)
{
    ExcelOptions options;
    options.tableDetectMethod = TABLE_DETECT_BORDERS;
    options.oneSheet = oneSheet;
    options.keepFormatting = keepFormatting;
    return options;
}

// Runs the list through the real worker; the outputs of the items in order.
std::vector<ConversionStatus> RunBatch(CDocumentList& list, const fs::path& out, const std::wstring& programFolder)
{
    CConversionWorker worker(MakeEnginePageSource(), MakeStandardWriters());
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    batchtest::RecordingObserver observer;
    // The batch stands between the two: the worker reports to it, and it passes the statuses on to
    // the observer. The last argument is called once the batch is over and wakes the wait below.
    CConversionBatch batch(list, worker, batchtest::Wide(out), &observer, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    // The worker has to be running, with the batch as its observer, before the batch hands it the
    // first job.
    worker.Start(&batch, &list, programFolder);
    batch.Start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The flag is tested under the lock, so an end told before the wait begins is not missed.
        // When the time runs out the function goes on, and the callers notice by the number of
        // results.
        ended.wait_for(lock, std::chrono::seconds(300), [&] { return done; });
    }
    // Stops the worker's thread before the batch, the observer and the mutex it reports through go
    // out of scope.
    worker.Stop();
    return observer.Results();
}

// The path comes from the record after the batch, not from the input's name: several items here
// convert the same PDF into one folder, so their outputs cannot all have the plain name.
fs::path Output(CDocumentList& list, int index)
{
    return batchtest::FsPath(list.FindByIndex(index)->outputPath);
}

// Prints one fact a line for the tests to search. A merge shows its top left value, then its width
// in columns and height in rows. `cells` is keyed by value, so looking up 12 and 7.5 succeeds only
// if they were stored as numbers and not as text. Links are sorted by row to give a fixed order,
// and `last` lists column A of the last sheet.
const char* const kWorkbookFacts = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print('sheets', ','.join(wb.sheetnames))
ws = wb.worksheets[0]
for r in ws.merged_cells.ranges:
    print('merge', ws.cell(r.min_row, r.min_col).value, r.max_col - r.min_col + 1, r.max_row - r.min_row + 1)
cells = {c.value: c for row in ws.iter_rows() for c in row if c.value is not None}
below = lambda name: ws.cell(cells[name].row + 1, cells[name].column).value
print('below', below('Station'), below('Readings'), ws.cell(cells['Readings'].row + 1, cells['Readings'].column + 1).value)
print('numbers', type(cells[12].value).__name__ if 12 in cells else 'none', 7.5 in cells)
for c in sorted((c for c in cells.values() if c.hyperlink), key=lambda c: c.row):
    print('link', c.value, c.hyperlink.target)
print('last', ','.join(str(c.value) for c in wb.worksheets[-1]['A'] if c.value is not None))
)PY";

}  // namespace

// Converts one PDF three ways in a single batch and lets other programs read the results, so that
// a mistake shared by our writer and our own reading of it would still show.
TEST(BorderSpreadsheetEndToEnd, WorkbooksAndCsvReadBackInTheirClients)
{
    pwtest::TempDir dir;
    if (!bordertest::HasOpenpyxl(dir.path()))
        GTEST_SKIP() << "openpyxl is not installed for /usr/bin/python3: the workbooks are not read back";
    MakeSurvey(dir / "survey.pdf");
    const fs::path out = dir / "out";
    fs::create_directory(out);
    CDocumentList list;
    // Item 1 has a sheet for each page and keeps formatting, item 2 has one sheet without
    // formatting, item 3 is CSV; the numbers are used with Output() below.
    Import(list, dir / "survey.pdf", FORMAT_XLSX, Borders(false, true));
    Import(list, dir / "survey.pdf", FORMAT_XLSX, Borders(true, false));
    Import(list, dir / "survey.pdf", FORMAT_CSV, Borders(false, false));
    const std::vector<ConversionStatus> results = RunBatch(list, out, ProgramFolderW());
    ASSERT_EQ(results.size(), 3u);
    for (const ConversionStatus& result : results)
        ASSERT_EQ(result.kind, CONVERT_DONE) << result.fileIndex << ": " << WStringToUtf8(result.message);

    int status = 0;
    const std::string perPage = bordertest::RunPython(dir.path(), kWorkbookFacts, {Output(list, 1).string()}, status);
    EXPECT_EQ(status, 0) << perPage;
    // The merge is two columns by one row, the missing rule of the header. Under "Station" stands
    // North, under "Readings" 12, and 7.5 in the column next to it, which the merged cell covers
    // in the row above.
    EXPECT_NE(perPage.find("sheets Page1,Page2\nmerge Readings 2 1\nbelow North 12 7.5\nnumbers int True\n"),
              std::string::npos)
        << perPage;
    // Web and mail links keep their addresses; the jump to page two has none.
    EXPECT_NE(perPage.find("link Details online https://www.example.org/survey?year=2024&kind=rain\n"
                           "link Write to the desk mailto:desk@example.org\nlast Second page\n"),
              std::string::npos)
        << perPage;

    const std::string oneSheet = bordertest::RunPython(dir.path(), kWorkbookFacts, {Output(list, 2).string()}, status);
    EXPECT_EQ(status, 0) << oneSheet;
    EXPECT_NE(oneSheet.find("sheets Sheet1\nmerge Readings 2 1\n"), std::string::npos) << oneSheet;
    EXPECT_EQ(oneSheet.find("link "), std::string::npos) << "links need keep formatting";
    // With a single sheet the second page's text has to follow on that sheet, not go missing.
    EXPECT_NE(oneSheet.find("Second page"), std::string::npos) << oneSheet;

    const std::string csv = bordertest::RunPython(
        dir.path(),
        "import csv, sys\nfor row in csv.reader(open(sys.argv[1], encoding='utf-8', newline='')):\n"
        "    print('|'.join(row))\n",
        {(Output(list, 3) / "Page1.csv").string()}, status);
    // Both rows have four fields. The merged header leaves the third one empty, hence two bars
    // after "Readings", and each row ends with an empty fourth.
    EXPECT_NE(csv.find("Station|Readings||\nNorth|12|7.5|\n"), std::string::npos) << csv;
    EXPECT_TRUE(fs::is_regular_file(Output(list, 3) / "Page2.csv"));

    // Skipping this late leaves the checks above in force: a failure among them still fails the
    // test.
    if (!e2etest::OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the workbooks are not opened in an office suite";
    const std::map<std::string, std::string> texts = e2etest::OfficeTexts({Output(list, 1), Output(list, 2)}, dir / "office", "csv", "csv");
    ASSERT_EQ(texts.size(), 2u) << "the office suite did not convert every workbook";
    // The office suite's rows have three fields, so the header closes with the empty field of the
    // merged column.
    for (const auto& [name, text] : texts)
        EXPECT_NE(text.find("Station,Readings,\nNorth,12,7.5\n"), std::string::npos) << name << ":\n" << text;
}

// Sheets and CSV files are numbered by the pages written, not by their place in the PDF: with the
// unloadable page left out, the closing page becomes Page2.
TEST(BorderSpreadsheetEndToEnd, APageThatCannotBeLoadedLeavesNoGap)
{
    pwtest::TempDir dir;
    e2etest::WritePdfWithUnloadablePage(dir / "gap.pdf", "Opening leaf", "Closing leaf");
    const fs::path out = dir / "out";
    fs::create_directory(out);
    CDocumentList list;
    Import(list, dir / "gap.pdf", FORMAT_XLSX, Borders(false, false));
    Import(list, dir / "gap.pdf", FORMAT_CSV, Borders(false, false));
    const std::vector<ConversionStatus> results = RunBatch(list, out, ProgramFolderW());
    ASSERT_EQ(results.size(), 2u);
    // Losing a page does not fail the job as long as others convert.
    for (const ConversionStatus& result : results)
        ASSERT_EQ(result.kind, CONVERT_DONE) << WStringToUtf8(result.message);

    const fs::path xlsx = Output(list, 1);
    EXPECT_EQ(e2etest::PackageProblems(xlsx), "");
    const std::string workbook = e2etest::ZipEntry(xlsx, "xl/workbook.xml");
    // Names, sheet ids and relationship ids must all run on without a hole.
    EXPECT_NE(workbook.find("<sheets><sheet name=\"Page1\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Page2\" "
                            "sheetId=\"2\" r:id=\"rId2\"/></sheets>"),
              std::string::npos)
        << workbook;
    // A row in the second sheet shows that it holds the closing page and is not an empty sheet
    // standing for the lost one.
    EXPECT_NE(e2etest::ZipEntry(xlsx, "xl/worksheets/sheet2.xml").find("<sheetData><row"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(Output(list, 2) / "Page2.csv"));
    EXPECT_FALSE(fs::exists(Output(list, 2) / "Page3.csv"));
}

TEST(BorderSpreadsheetEndToEnd, AJobThatCannotStartFailsAndLeavesNothing)
{
    pwtest::TempDir dir;
    MakeSurvey(dir / "survey.pdf");
    const fs::path out = dir / "out";
    fs::create_directory(out);
    CDocumentList list;
    Import(list, dir / "survey.pdf", FORMAT_XLSX, Borders(false, false));
    // A program folder without the spreadsheet template.
    const std::vector<ConversionStatus> results = RunBatch(list, out, batchtest::Wide(dir / "no-program"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].kind, CONVERT_FAILED);
    // The writer's own reason has to reach the status, where the user can see it.
    EXPECT_NE(results[0].message.find(L"template"), std::wstring::npos) << WStringToUtf8(results[0].message);
    // Neither an output nor a hidden working file may stay behind in the output folder.
    EXPECT_TRUE(fs::is_empty(out));
}

// Drives the writer directly, without a worker, to stop it between Begin and the first page.
TEST(BorderSpreadsheetEndToEnd, AbandonDeletesThePackageFolder)
{
    pwtest::TempDir dir;
    std::unique_ptr<WriterSet> writers = MakeStandardWriters();
    ConversionJob job;
    job.format = FORMAT_XLSX;
    // Format and method are both set, because the writer under test is the one for border tables.
    job.excelOptions.tableDetectMethod = TABLE_DETECT_BORDERS;
    job.outputPath = batchtest::Wide(dir / "out.xlsx");
    DocumentWriter* writer = writers->WriterFor(job);
    ASSERT_NE(writer, nullptr);
    const std::wstring temp = batchtest::Wide(dir / "temp") + L"/";
    fs::create_directory(dir / "temp");
    ASSERT_TRUE(writer->Begin(job, 1, temp, ProgramFolderW())) << WStringToUtf8(writer->ErrorText());
    // Makes sure that Begin did create the folder; without this the check after Abandon would pass
    // even if nothing had been there.
    EXPECT_TRUE(fs::is_directory(dir / "temp" / "TempCreateDir"));
    writer->Abandon();
    EXPECT_FALSE(fs::exists(dir / "temp" / "TempCreateDir"));
    EXPECT_FALSE(fs::exists(dir / "out.xlsx"));
    writer->Abandon();  // twice is harmless
}
