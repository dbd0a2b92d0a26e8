// A scanned timetable whose ruled table has a light gray header row,
// converted with recognition by a real worker into each format that takes
// recognised text, and read back: the package's XML, openpyxl, the CSV
// files, the plain text.
#include "batch/ConversionJob.h"
#include "batch/ConversionObserver.h"
#include "model/Encoding.h"
#include "tests/batch/BatchFakes.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/ScannedTimetablePdf.h"
#include "tests/support/TempDir.h"
#include "tests/writers/docx/DocxTestSupport.h"
#include "tests/writers/xlsx/XlsxTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

ConversionJob OcrJob(const fs::path& input, const fs::path& output, int format, int index)
{
    ConversionJob job;
    job.inputPath = batchtest::Wide(input);
    job.outputPath = batchtest::Wide(output);
    job.format = format;
    job.pageList = {1};
    job.fileIndex = index;
    job.ocr = 1;
    job.ocrLanguage = "pol";
    return job;
}

// Whether among the records (as CsvRecords and OpenpyxlSheets give them;
// a cell of two lines holds a line break, a sheet's line begins "Page") one
// has fields that begin with the header's four cells, in order.
bool HasHeaderRecord(std::string records)
{
    for (size_t at = records.find("\nPage"); at != std::string::npos; at = records.find("\nPage", at))
        records[at] = '|';
    const std::vector<std::string> header(pwtest::TimetableCells()[0].begin(), pwtest::TimetableCells()[0].end());
    size_t start = 0;
    while (start <= records.size()) {
        size_t end = records.find('|', start);
        end = end == std::string::npos ? records.size() : end;
        std::vector<std::wstring> fields;
        const std::string record = records.substr(start, end - start);
        for (size_t at = 0; at <= record.size();) {
            const size_t dot = std::min(record.find('.', at), record.size());
            fields.push_back(Utf8ToWString(record.substr(at, dot - at)));
            at = dot + 1;
        }
        bool all = fields.size() >= header.size();
        for (size_t i = 0; all && i < header.size(); ++i)
            all = pwtest::HoldsTimetableWords(fields[i], header[i]);
        if (all)
            return true;
        start = end + 1;
    }
    return false;
}

// The header row of a shaded gray near the paper was painted out with the
// faint rulings: its words reached no format and the rows went to the page's
// text. Every format holds the header; the Word document and the workbooks
// hold the table of five rows, the header its first.
TEST(ScannedTimetableEndToEnd, TheShadedHeaderReachesEveryFormat)
{
    pwtest::TempDir dir;
    pwtest::WriteScannedTimetable(dir.path(), 0.92);
    const fs::path scan = dir / "scan.pdf";
    const std::vector<ConversionJob> jobs = {
        OcrJob(scan, dir / "out.txt", FORMAT_TXT, 1),
        OcrJob(scan, dir / "out.docx", FORMAT_DOCX, 2),
        OcrJob(scan, dir / "out.xlsx", FORMAT_XLSX, 3),
        OcrJob(scan, dir / "csv", FORMAT_CSV, 4),
    };
    const std::vector<ConversionStatus> results = e2etest::ConvertJobs(jobs);
    ASSERT_EQ(results.size(), jobs.size());
    for (const ConversionStatus& result : results)
        ASSERT_EQ(result.kind, CONVERT_DONE) << result.fileIndex << " " << WStringToUtf8(result.message);

    const std::string text = docxtest::ReadBytes(dir / "out.txt");
    const std::string document = docxtest::ZipEntry(dir / "out.docx", "word/document.xml");
    std::string csv;
    for (const fs::directory_entry& file : fs::directory_iterator(dir / "csv"))
        csv += xlsxtest::CsvRecords(file.path());
    std::vector<std::pair<const char*, std::string>> outputs = {
        {"TXT", text}, {"DOCX", e2etest::XmlText(document)}, {"CSV", csv}};
    const bool openpyxl = xlsxtest::HaveOpenpyxl();
    const std::string sheets = openpyxl ? xlsxtest::OpenpyxlSheets(dir / "out.xlsx") : "";
    if (openpyxl)
        outputs.emplace_back("XLSX", sheets);
    for (const auto& [format, output] : outputs)
        for (const std::string& header : pwtest::TimetableCells()[0])
            EXPECT_TRUE(pwtest::HoldsTimetableWords(Utf8ToWString(output), header))
                << header << " is missing from " << format << ":\n" << output;

    EXPECT_EQ(docxtest::CountOf(document, "<w:tbl>"), 1);
    EXPECT_EQ(docxtest::CountOf(document, "<w:tr>") + docxtest::CountOf(document, "<w:tr "), pwtest::kTimetableRows);
    EXPECT_TRUE(HasHeaderRecord(csv)) << csv;
    if (!openpyxl)
        GTEST_SKIP() << "openpyxl is not installed: the workbook is not read back";
    EXPECT_TRUE(HasHeaderRecord(sheets)) << sheets;
}

}  // namespace
