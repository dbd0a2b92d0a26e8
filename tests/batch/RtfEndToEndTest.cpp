// RTF and DOC output end to end: the real worker, page pipeline and
// rich-text writer, read back by the office suite's own text export. The
// corpus report is scored against its exact text beside the Word output of
// the same pages, normal and scanned; a cell merged over rows is printed by
// the office suite and read back from its PDF.
#include "batch/ConversionBatch.h"
#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "batch/StandardWriters.h"
#include "platform/ProgramFolder.h"
#include "tests/batch/BatchFakes.h"
#include "tests/batch/ConversionTestRun.h"
#include "tests/batch/EndToEndSupport.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/writers/rtf/RtfTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace e2etest;

namespace {

// Checks rich-text output at two levels. Two tests build PDFs or take them from the corpus, run
// them through Convert as one batch and inspect the files that land in a temporary folder; the
// last one hands a page model built in memory straight to CRtfWriter, so no PDF parsing or table
// detection takes part. In each test the checks on the written bytes come first and the office
// suite's reading of the same files comes second, so a machine without soffice still runs the
// first half before the test is reported as skipped.
const char* const kWords[] = {"Harbour", "survey", "results", "northern", "quay", "timber", "posts",
                              "measured", "twice", "depth", "status", "sound", "damaged"};

// A heading, running text, a linked word, a ruled table, a picture and a
// filled shape.
void MakeArticle(const fs::path& path)
{
    // Coordinates are in points with y growing downwards, and a text's y is its baseline. The
    // words drawn here and the list kWords belong together: a word in that list which this page no
    // longer draws makes the office suite check fail.
    pwtest::PdfBuilder pdf;
    pwtest::PdfPage& page = pdf.AddPage();
    pwtest::TextStyle heading;
    heading.font = pwtest::Font::HelveticaBold;
    heading.size = 18;
    page.Text(72, 80, "Harbour survey results", heading);
    page.Text(72, 120, "The northern quay has timber posts that were measured twice.");
    page.Text(72, 140, "Details at");
    page.Text(200, 140, "example.org");
    // The rectangle encloses the word drawn at (200, 140): it runs from 196 to 276 across and from
    // 126 to 144 down. The braces in the address are there on purpose, because they delimit groups
    // in RTF and so must come out escaped.
    page.LinkUri({196, 126, 80, 18}, "https://example.org/survey?a=1&b={x}");
    pwtest::LineStyle rule;
    // Three horizontal and three vertical rules close a grid of two by two cells, each 150 wide
    // and 30 high, and each of the four words below falls inside one of them.
    for (double y : {200.0, 230.0, 260.0})
        page.StrokeLine(72, y, 372, y, rule);
    for (double x : {72.0, 222.0, 372.0})
        page.StrokeLine(x, 200, x, 260, rule);
    page.Text(80, 220, "depth");
    page.Text(230, 220, "status");
    page.Text(80, 250, "sound");
    page.Text(230, 250, "damaged");
    page.Image(72, 300, 120, 90, pwtest::RgbImage::Quadrants(40, 30));
    pwtest::Path triangle;
    triangle.MoveTo(300, 300).LineTo(400, 300).LineTo(350, 380).Close();
    pwtest::FillStyle fill;
    fill.rgb = {0.8, 0.1, 0.1};
    page.FillPath(triangle, fill);
    pdf.Save(path);
}

std::optional<double> Metric(const std::string& json, const std::string& name)
{
    // The key is matched with its quotes, colon and exactly one space, so JSON printed without
    // that space counts as a missing figure.
    const std::string key = "\"" + name + "\": ";
    const std::size_t at = json.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    // std::stod stops at the first character that is not part of the number, so the comma or brace
    // after it does no harm. A value such as null makes it throw, which is reported like a missing
    // name.
    try {
        return std::stod(json.substr(at + key.size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// textmetrics.py's figures for an output against its exact text; empty when
// the script or its interpreter is missing.
std::string TextMetrics(const fs::path& truth, const fs::path& output)
{
    const fs::path script = fs::path(PW_CORPUS_DIR) / "tools/textmetrics.py";
    if (!fs::exists(script) || !fs::exists("/usr/bin/python3"))
        return std::string();
    int status = 0;
    const std::string json = docxtest::RunCommand("/usr/bin/python3 " + docxtest::Quote(script) + " " +
                                                      docxtest::Quote(truth) + " " + docxtest::Quote(output) +
                                                      " 2>/dev/null",
                                                  status);
    // A script that ran but failed also gives an empty string, so the caller falls back to its own
    // word comparison instead of parsing partial output. The script's error text has been
    // discarded by the redirection.
    return status == 0 ? json : std::string();
}

struct Request {
    fs::path pdf;
    int format;
    // The folder for the output, not the file's name; the tests find the result there under the
    // PDF's stem with the format's extension.
    fs::path out;
    bool ocr;
};

// Converts the requests as one batch of the document list, so that pages get
// their tables from automatic detection as in the program; the result of
// each, in order (empty when the worker did not finish in time).
std::vector<ConversionStatus> Convert(const std::vector<Request>& requests)
{
    CDocumentList list;
    std::vector<ConversionJob> jobs;
    for (const Request& request : requests) {
        // The index passed is one more than the items already in the list, so the files are
        // numbered from 1 in the order of the requests.
        std::unique_ptr<CDocumentItem> item = ImportForTest(request.pdf, request.format, list.Count() + 1);
        if (request.ocr) {
            item->ocr = 1;
            item->ocrLanguageIndex = OcrLanguageIndex("eng");
        }
        // The job has to be built before the item is moved into the list, since the unique_ptr is
        // empty afterwards. The recognition settings must likewise be on the item by now, because
        // the job is made from them.
        jobs.push_back(BuildConversionJob(*item, Utf8ToWString(request.out.string())));
        list.Append(std::move(item));
    }
    return ConvertJobsInList(&list, jobs);
}

}  // namespace

TEST(RtfEndToEnd, OnePdfToRtfAndDocGivesTheSameWellFormedTextTheOfficeSuiteReads)
{
    pwtest::TempDir dir;
    MakeArticle(dir / "article.pdf");
    const fs::path out = dir / "out";
    fs::create_directory(out);
    const std::vector<ConversionStatus> results =
        Convert({{dir / "article.pdf", FORMAT_RTF, out, false}, {dir / "article.pdf", FORMAT_DOC, out, false}});
    ASSERT_EQ(results.size(), 2u) << "the worker did not finish";
    for (const ConversionStatus& result : results)
        ASSERT_EQ(result.kind, CONVERT_DONE) << WStringToUtf8(result.message);

    const std::string rtf = ReadBytes(out / "article.rtf");
    // The DOC output is the same RTF under another extension, byte for byte, so the checks on the
    // RTF text below hold for both files.
    EXPECT_EQ(ReadBytes(out / "article.doc"), rtf);
    EXPECT_TRUE(rtftest::WellFormedRtfFile(rtf));
    EXPECT_NE(rtf.find("{\\shp"), std::string::npos) << "the shape and the picture frame";
    // The picture's data is written as hexadecimal on the line after its keyword, and ffd8 is the
    // marker that opens every JPEG stream.
    EXPECT_NE(rtf.find("\\jpegblip\r\nffd8"), std::string::npos) << "the picture";
    EXPECT_NE(rtf.find("\\trowd"), std::string::npos) << "the table";
    // The ampersand stays as it is, while each brace of the address gains a backslash; an
    // unescaped brace would open or close a group inside the field.
    EXPECT_NE(rtf.find("HYPERLINK \"https://example.org/survey?a=1&b=\\{x\\}\""), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2)
        << "no temporary file stays beside the outputs";

    if (!OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the RTF and DOC files are not opened in an office suite";
    // The exported texts are looked up by file stem, and article.rtf and article.doc share one.
    // The copy under another stem keeps the two results apart, and it is made outside the output
    // folder.
    fs::copy_file(out / "article.doc", dir / "article-doc.doc");
    const auto texts = OfficeTexts({out / "article.rtf", dir / "article-doc.doc"}, dir / "office");
    for (const char* stem : {"article", "article-doc"}) {
        ASSERT_EQ(texts.count(stem), 1u) << stem << " did not open";
        std::vector<std::string> expected(std::begin(kWords), std::end(kWords));
        // A share of 1.0 requires every listed word. Their order is left open, because the list
        // follows the page's drawing order and an export may place table cells and running text
        // differently.
        EXPECT_GE(AnyOrderShare(Tokens(texts.at(stem)), expected), 1.0) << texts.at(stem);
    }
}

TEST(RtfEndToEnd, CorpusReportsScoreAsTheWordOutput)
{
    const fs::path corpus = PW_CORPUS_DIR;
    const char* const languages[] = {"en", "de", "fr"};
    // The input files are looked for before anything is converted, so an incomplete corpus skips
    // the whole test rather than failing halfway.
    for (const char* language : languages) {
        const fs::path pdf = corpus / "roundtrip" / language / ("report-" + std::string(language) + ".pdf");
        if (!fs::exists(pdf))
            GTEST_SKIP() << pdf << " is not there: the corpus is absent";
    }
    const fs::path scan = corpus / "roundtrip/en/report-en.scan.pdf";
    if (!fs::exists(scan))
        GTEST_SKIP() << scan << " is not there: the corpus is absent";

    pwtest::TempDir dir;
    // Each format has a folder of its own, so the listing of this one below holds only RTF files:
    // three languages and the scan make the four expected.
    const fs::path rtfOut = dir / "rtf";
    const fs::path docxOut = dir / "docx";
    fs::create_directory(rtfOut);
    fs::create_directory(docxOut);
    std::vector<Request> jobs;
    for (const char* language : languages) {
        const fs::path pdf = corpus / "roundtrip" / language / ("report-" + std::string(language) + ".pdf");
        jobs.push_back({pdf, FORMAT_RTF, rtfOut, false});
        jobs.push_back({pdf, FORMAT_DOCX, docxOut, false});
    }
    jobs.push_back({scan, FORMAT_RTF, rtfOut, true});
    jobs.push_back({scan, FORMAT_DOCX, docxOut, true});
    const std::vector<ConversionStatus> results = Convert(jobs);
    ASSERT_EQ(results.size(), jobs.size()) << "the worker did not finish";
    for (const ConversionStatus& result : results)
        ASSERT_EQ(result.kind, CONVERT_DONE) << result.fileIndex << ": " << WStringToUtf8(result.message);

    std::vector<fs::path> rtfFiles;
    for (const auto& entry : fs::directory_iterator(rtfOut)) {
        rtfFiles.push_back(entry.path());
        EXPECT_TRUE(rtftest::WellFormedRtfFile(ReadBytes(entry.path()))) << entry.path();
    }
    ASSERT_EQ(rtfFiles.size(), 4u);

    if (!OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the RTF files are not opened in an office suite";
    const auto texts = OfficeTexts(rtfFiles, dir / "office");
    // One report to score: its stem names both the RTF's exported text and the DOCX file, and
    // tolerance is how far the RTF's figure may lie below the Word output's.
    struct Scored {
        std::string stem;
        fs::path truth;
        double tolerance;
    };
    std::vector<Scored> scored;
    for (const char* language : languages)
        scored.push_back({"report-" + std::string(language),
                          corpus / "roundtrip" / language / ("report-" + std::string(language) + ".gt.txt"), 0.0});
    // The scan shows the English report, so it is scored against that report's text. With 0.02 of
    // tolerance, a Word recall of 0.97 lets the RTF pass from 0.95 upwards; the unscanned reports
    // have no such margin.
    scored.push_back({"report-en.scan", corpus / "roundtrip/en/report-en.gt.txt", 0.02});
    for (const Scored& s : scored) {
        ASSERT_EQ(texts.count(s.stem), 1u) << s.stem << " did not open";
        // The RTF is scored through the text the office suite exported from it, whereas the DOCX
        // goes to the script as a file.
        const std::string rtfMetrics = TextMetrics(s.truth, dir / "office/txt" / (s.stem + ".txt"));
        const std::string docxMetrics = TextMetrics(s.truth, docxOut / (s.stem + ".docx"));
        if (rtfMetrics.empty() || docxMetrics.empty()) {
            // Without the scoring script the words must still come back in order.
            EXPECT_GE(InOrderShare(Tokens(texts.at(s.stem)), Tokens(ReadBytes(s.truth))), 0.9) << s.stem;
            continue;
        }
        for (const char* name : {"word_recall", "order"}) {
            const std::optional<double> rtf = Metric(rtfMetrics, name);
            const std::optional<double> docx = Metric(docxMetrics, name);
            ASSERT_TRUE(rtf && docx) << rtfMetrics << " / " << docxMetrics;
            EXPECT_GE(*rtf, *docx - s.tolerance) << s.stem << " " << name << ": " << rtfMetrics;
        }
        // The comparison above would also pass if both outputs lost the same words, so the
        // unscanned English report must reach full marks on its own.
        if (s.stem == "report-en") {
            EXPECT_EQ(Metric(rtfMetrics, "word_recall"), 1.0);
            EXPECT_EQ(Metric(rtfMetrics, "order"), 1.0);
        }
    }
}

namespace {

// A cell's content: one word in the cell's box, with its line, as both
// kinds of page have it.
nsPDFData::CTextLine* OneWordCell(const std::wstring& text, float x, float y, float width)
{
    // The word sits 4 right of and 8 below the cell's corner; 8 plus its height of 12 is 20, which
    // fits in a row 30 high. The line takes over the word's box exactly, while the column around
    // it takes the cell's width.
    nsPDFData::CTextWord* word = docxtest::Word(text);
    word->spacesAfter = 0;
    word->x = x + 4.0f;
    word->y = y + 8.0f;
    word->width = 60.0f;
    word->height = 12.0f;
    nsPDFData::CTextLine* line = docxtest::Line({word});
    line->x = word->x;
    line->y = word->y;
    line->width = word->width;
    line->height = word->height;
    nsPDFData::CTextLine* column = docxtest::Column({rtftest::SingleParagraph({line})});
    column->x = x;
    column->y = y;
    column->width = width;
    column->height = 30.0f;
    return column;
}

LogicTableCell* TableCell(int firstRow, int lastRow, int column, nsPDFData::CTextLine* content)
{
    // Rows and columns count from 1 and the last one is included, so rows 1 to 3 mean a cell over
    // three rows. All four sides get a visible border.
    auto* cell = new LogicTableCell;
    cell->firstRow = firstRow;
    cell->lastRow = lastRow;
    cell->firstColumn = cell->lastColumn = column;
    CellBorders& b = cell->borders;
    b.leftAlpha = b.rightAlpha = b.topAlpha = b.bottomAlpha = 255.0;
    b.leftWidth = b.rightWidth = b.topWidth = b.bottomWidth = 1.0f;
    cell->content = content;
    return cell;
}

// One ruled table of three rows: "MERGED" in a first-column cell over all
// three, one word in each row's second cell.
std::unique_ptr<nsPDFData::CTextPage> MergedCellPage()
{
    auto* table = new nsPDFData::CLogicTable;
    // These are boundaries, one more than there are rows or columns: four lines make three rows of
    // 30, three make two columns of 200. The table's box must agree with them, 472 - 72 = 400 wide
    // and 190 - 100 = 90 high.
    table->rowLines = {100, 130, 160, 190};
    table->columnLines = {72, 272, 472};
    table->x = 72.0f;
    table->y = 100.0f;
    table->width = 400.0f;
    table->height = 90.0f;
    table->cells.push_back(TableCell(1, 3, 1, OneWordCell(L"MERGED", 72.0f, 100.0f, 200.0f)));
    const wchar_t* const sides[] = {L"north", L"middle", L"south"};
    // The row counts from 1 and the arrays from 0, so row - 1 picks both the word and the row's
    // top line: row 2 gets "middle" at 130.
    for (int row = 1; row <= 3; ++row)
        table->cells.push_back(
            TableCell(row, row, 2, OneWordCell(sides[row - 1], 272.0f, table->rowLines[row - 1], 200.0f)));
    auto page = std::make_unique<nsPDFData::CTextPage>();
    docxtest::SetLetterPage(*page);
    nsPDFData::CTextLine* block = docxtest::Block({docxtest::Column({rtftest::SingleParagraph({table})})});
    block->width = 612.0f;
    block->height = 792.0f;
    page->blocks.push_back(block);
    return page;
}

}  // namespace

TEST(RtfEndToEnd, ACellMergedOverRowsCarriesItsTextInEveryRowAndTheOfficeSuiteShowsItOnce)
{
    // Each of the merged cells holds the whole text, so that a reader that
    // does not merge cells still finds it in every row; a reader that merges
    // draws the first cell's text alone over the rows.
    pwtest::TempDir dir;
    const std::unique_ptr<nsPDFData::CTextPage> page = MergedCellPage();
    std::vector<fs::path> files;
    // Both modes write the same page object, each through its own pair of calls to add the page
    // and to end the document. The file is read back only after the ending call has reported
    // success.
    for (const RtfInstance instance : {RtfInstance::Normal, RtfInstance::Ocr}) {
        const fs::path file = dir / (instance == RtfInstance::Ocr ? "merged-ocr.rtf" : "merged.rtf");
        CRtfWriter writer(instance);
        writer.BeginDocument(Utf8ToWString(file.string()));
        if (instance == RtfInstance::Ocr) {
            writer.AddOcrPage(*page, 1);
            ASSERT_TRUE(writer.EndOcrDocument());
        } else {
            writer.AddPage(1, *page);
            ASSERT_TRUE(writer.EndDocument());
        }
        const std::string rtf = ReadBytes(file);
        EXPECT_TRUE(rtftest::WellFormedRtfFile(rtf)) << file;
        // In RTF \clvmgf marks the first cell of a vertical merge and \clvmrg each cell that
        // continues it, so a merge over three rows gives one and two.
        EXPECT_EQ(rtftest::Count(rtf, "\\clvmgf"), 1) << file;
        EXPECT_EQ(rtftest::Count(rtf, "\\clvmrg"), 2) << file;
        EXPECT_EQ(rtftest::Count(rtf, "MERGED"), 3) << file;
        files.push_back(file);
    }

    if (!OnPath("soffice"))
        GTEST_SKIP() << "soffice is not installed: the merged cell is not drawn by an office suite";
    // The files are printed to PDF rather than exported as text, because only a laid-out page
    // shows what a reader draws for the continued cells.
    const auto printed = OfficeTexts(files, dir / "office", "pdf", "pdf");
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        ASSERT_EQ(printed.count(file.stem().string()), 1u) << "the office suite did not open the file";
        const pwtest::ReadBack back = pwtest::ReadBackPdf(dir / "office/pdf" / (file.stem().string() + ".pdf"));
        ASSERT_EQ(back.pages.size(), 1u);
        const std::vector<std::string> tokens = Tokens(back.pages[0].text);
        // The file holds the word three times, so a count of 1 proves that the merge was honoured;
        // 3 would mean that the rows were drawn as separate cells.
        EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "MERGED"), 1) << back.pages[0].text;
        for (const char* side : {"north", "middle", "south"})
            EXPECT_EQ(std::count(tokens.begin(), tokens.end(), side), 1) << side << ": " << back.pages[0].text;
    }
}
